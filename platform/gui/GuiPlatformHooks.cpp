#include "platform/gui/GuiPlatformHooks.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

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
    PlatformHooks::SetUrlOpener([](const QString& text) {
        // Only web and mail addresses and local files leave the program.
        const QUrl url(text);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || !(scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                                scheme == QLatin1String("mailto") || scheme == QLatin1String("file")))
            return false;
        return QDesktopServices::openUrl(url);
    });
}

}  // namespace GuiPlatformHooks
