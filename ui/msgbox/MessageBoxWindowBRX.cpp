#include "ui/msgbox/MessageBoxWindowBRX.h"

#include <QEvent>
#include <QScreen>

#include "ui/msgbox/ccMsgBox.h"

MessageBoxWindowBRX::MessageBoxWindowBRX(FrameType frame, bool closeBox) : WindowBRX(frame)
{
    setWindowTitle(QString());
    SetHasMinimizeBoxBRX(false);
    SetHasMaximizeBoxBRX(false);
    SetHasCloseBoxBRX(closeBox);
    SetMinimumSizeBRX(64, 64);
    SetMaximumSizeBRX(32000, 32000);
    resize(475, 106);
    SetResizeableBRX(false);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    setCentralWidget(content);
    m_box = new ccMsgBox(content);
    m_box->setObjectName(QStringLiteral("ctnMsgBox"));
    m_box->setGeometry(0, 0, 475, 106);
    content->installEventFilter(this);
}

bool MessageBoxWindowBRX::eventFilter(QObject* watched, QEvent* event)
{
    // Locked to all four edges of the content area.
    if (watched == centralWidget() && event->type() == QEvent::Resize) m_box->setGeometry(centralWidget()->rect());
    return WindowBRX::eventFilter(watched, event);
}

void MessageBoxWindowBRX::Event_Open()
{
    m_box->OpenBRX();
    WindowBRX::Event_Open();
}

void MessageBoxWindowBRX::setVisible(bool visible)
{
    if (visible && !m_placed) {
        m_placed = true;
        // Centred on its parent window's screen, else on the screen of the window in front.
        CenterOnFrontScreenBRX(parentWidget() ? parentWidget()->window()->screen() : nullptr);
    }
    WindowBRX::setVisible(visible);
}
