#include "platform/gui/GuiPlatformHooks.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/core/values/PlatformHooks.h"

namespace GuiPlatformHooks {

void Install()
{
    PlatformHooks::SetPlainMessageBox([](const QString& text) {
        QMessageBox box;
        box.setIcon(QMessageBox::NoIcon);
        // The text may carry paths and server replies: never rich text.
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    });
    PlatformHooks::SetBeep([] { QApplication::beep(); });
}

}  // namespace GuiPlatformHooks
