#include "ui/msgbox/MsgBoxBRX.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <algorithm>

#include "ui/controls/ApplicationIconCanvas.h"
#include "ui/msgbox/ccMsgBox.h"
#include "ui/msgbox/wndMsgBox.h"
#include "ui/msgbox/wndMsgBoxModal.h"
#include "ui/msgbox/wndMsgBoxSheet.h"
#include "ui/window/ExtensionRectControl.h"
#include "ui/window/WindowBRX.h"

namespace CoreBasicUI {

void MsgBoxBRX(const QString& message, bool quoteFlag, bool modal, bool asSheet, WindowBRX* parent)
{
    QPointer<WindowBRX> parentGuard(parent);
    const bool sheet = asSheet && parentGuard;
    if (modal && sheet) {
        auto* box = new wndMsgBoxSheet();
        MsgBoxBRX_Setup(box->ctnMsgBox(), message, quoteFlag);
        box->ShowModalWithin(parentGuard.data());
    } else if (modal) {
        auto* box = new wndMsgBoxModal();
        box->SetAnimationStyle(2);
        MsgBoxBRX_Setup(box->ctnMsgBox(), message, quoteFlag);
        box->ShowModal();
    } else if (sheet) {
        auto* box = new wndMsgBoxSheet();
        MsgBoxBRX_Setup(box->ctnMsgBox(), message, quoteFlag);
        box->ShowWithin(parentGuard.data(), -1);
    } else {
        auto* box = new wndMsgBox();
        box->SetAnimationStyle(2);
        MsgBoxBRX_Setup(box->ctnMsgBox(), message, quoteFlag);
        box->Show(true);
    }
}

void MsgBoxBRX_Setup(ccMsgBox* box, const QString& message, bool quoteFlag)
{
    if (!box) return;
    box->setProperty(ccMsgBox::kMessageProperty, message);
    // Text preparation: quotes, then every line end made the platform's.
    QString text = message;
    if (quoteFlag) text.replace(QLatin1Char('\''), QLatin1Char('"'));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.remove(QChar(0));
    const qsizetype separator = text.indexOf(QLatin1String("\n\n"));
    const QString header = separator < 0 ? text : text.left(separator);
    const QString description = separator < 0 ? QString() : text.mid(separator + 2);

    QLabel* lblHeader = box->lblHeader();
    QLabel* lblDescription = box->lblDescription();
    QPushButton* btnDismiss = box->btnDismiss();
    QWidget* icon = box->cvsAppIcon();

    if (!header.isEmpty()) {
        lblHeader->setText(header);
        lblHeader->resize(lblHeader->width(), ExtensionRectControl::GetBestHeightBRX(lblHeader));
        lblDescription->move(lblDescription->x(), lblHeader->y() + lblHeader->height() + 8);
        lblHeader->setVisible(true);
    } else {
        lblHeader->setVisible(false);
        lblDescription->move(lblDescription->x(), lblHeader->y());
    }
    lblDescription->setText(description);
    lblDescription->resize(lblDescription->width(), ExtensionRectControl::GetBestHeightBRX(lblDescription));

    const int buttonTop =
        std::max(lblDescription->y() + lblDescription->height() + 12, icon->y() + icon->height() + 12);
    btnDismiss->move(btnDismiss->x(), buttonTop);
    if (auto* window = qobject_cast<WindowBRX*>(box->window()))
        window->SetHeight(buttonTop + btnDismiss->height() + 20);
}
}  // namespace CoreBasicUI
