#include "ui/msgbox/ccMsgBox.h"

#include <QKeySequence>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>

#include "ui/controls/AnywhereWrapLabel.h"
#include "ui/controls/ApplicationIconCanvas.h"
#include "ui/window/ExtensionRectControl.h"
#include "ui/window/WindowBRX.h"

namespace {

// The design: 475 x 106; labels and button keep 24 points to the right edge.
constexpr int kRightMargin = 24;
constexpr int kLabelLeft = 104;
constexpr int kButtonWidth = 80;

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& fontName, bool bold, const QRect& frame)
{
    // Message boxes carry file paths and server replies: long runs without a
    // space must wrap inside the label too.
    auto* label = new AnywhereWrapLabel(parent);
    label->setObjectName(name);
    label->setText(name);  // the design's placeholder; the service replaces it
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAutoFillBackground(true);  // not transparent
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(p);
    ExtensionRectControl::SetControlFontBRX(label, fontName, 0, bold);
    label->setGeometry(frame);
    return label;
}

}  // namespace

ccMsgBox::ccMsgBox(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ccMsgBox"));
    resize(475, 106);

    m_icon = new ApplicationIconCanvas(this);
    m_icon->setObjectName(QStringLiteral("cvsAppIcon"));
    m_icon->setGeometry(24, 15, 64, 64);
    m_icon->setFocusPolicy(Qt::NoFocus);
    // A box without its icon still shows its message; the picture catalogue has
    // said once in the system log which picture could not be loaded.

    m_header = makeLabel(this, QStringLiteral("lblHeader"), QStringLiteral("System"), true, QRect(104, 15, 347, 17));
    m_description = makeLabel(this, QStringLiteral("lblDescription"), QStringLiteral("SmallSystem"), false,
                              QRect(104, 40, 347, 14));

    m_dismiss = new QPushButton(QStringLiteral("OK"), this);
    m_dismiss->setObjectName(QStringLiteral("btnDismiss"));
    ExtensionRectControl::SetControlFontBRX(m_dismiss, QStringLiteral("System"));
    m_dismiss->setGeometry(371, 66, kButtonWidth, 20);
    m_dismiss->setDefault(true);
    connect(m_dismiss, &QPushButton::clicked, this, &ccMsgBox::btnDismiss_Action);

    // The default button: Return and Enter press it wherever the focus is.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_dismiss, [this] { m_dismiss->click(); });
    }
    m_dismiss->setFocus();
}

void ccMsgBox::btnDismiss_Action()
{
    if (QWidget* w = window(); w && w != this) w->close();
}

void ccMsgBox::OpenBRX()
{
    if (m_opened) return;
    m_opened = true;
    if (auto* w = qobject_cast<WindowBRX*>(window())) w->IncludeInWindowMenu = false;
    if (events.Open) events.Open();
}

void ccMsgBox::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Labels are locked left, top and right; the button right only.
    const int labelWidth = std::max(1, width() - kLabelLeft - kRightMargin);
    m_header->setGeometry(kLabelLeft, m_header->y(), labelWidth, m_header->height());
    m_description->setGeometry(kLabelLeft, m_description->y(), labelWidth, m_description->height());
    m_dismiss->move(width() - kRightMargin - kButtonWidth, m_dismiss->y());
}
