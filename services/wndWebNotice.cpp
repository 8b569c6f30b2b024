#include "services/wndWebNotice.h"

#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "core/convert/UniversalExtension.h"
#include "core/prefs/CorePreferences.h"
#include "services/AnchoredFrames.h"
#include "ui/web/HTMLViewerBRX.h"

wndWebNotice::wndWebNotice() : WindowBRX(DocumentWindow)
{
    setObjectName(QStringLiteral("wndWebNotice"));
    setWindowTitle(QString());
    SetMinimumSizeBRX(640, 550);
    SetMaximumSizeBRX(32000, 32000);
    resize(700, 550);
    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    setCentralWidget(content);
    auto* frames = new AnchoredFrames(content, QSize(700, 550));
    using E = AnchoredFrames::Edge;

    m_info = new QLabel(QStringLiteral("Important notice from Brellix Software!"), content);
    m_info->setObjectName(QStringLiteral("lblBigInfo"));
    m_info->setTextFormat(Qt::PlainText);
    m_info->setAlignment(Qt::AlignCenter);
    QFont bold = m_info->font();
    bold.setBold(true);
    m_info->setFont(bold);
    QPalette red = m_info->palette();
    red.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0x00));
    m_info->setPalette(red);
    frames->Add(m_info, QRect(20, 14, 660, 17), E::Left | E::Top | E::Right);

    m_rect = new QFrame(content);
    m_rect->setObjectName(QStringLiteral("Rectangle1"));
    m_rect->setStyleSheet(QStringLiteral("QFrame#Rectangle1 { background: #FFFFFF; border: 1px solid #B3B3B3; }"));
    frames->Add(m_rect, QRect(20, 42, 660, 448), E::All);

    m_viewer = new HTMLViewerBRX(content);
    m_viewer->setObjectName(QStringLiteral("htmlMessage"));
    m_viewer->setFrameShape(QFrame::NoFrame);
    frames->Add(m_viewer, QRect(21, 43, 658, 446), E::All);
    m_viewer->events.NewWindow = [this](const QUrl&) { return htmlMessage_NewWindow(); };
    // The notice's own styles do not pass the sanitiser: the margin is the window's.
    m_viewer->document()->setDocumentMargin(12);

    m_ignore = new QPushButton(QStringLiteral("Ignore"), content);
    m_ignore->setObjectName(QStringLiteral("btnIgnore"));
    frames->Add(m_ignore, QRect(20, 510, 80, 20), E::Left | E::Bottom);
    m_never = new QPushButton(QStringLiteral("Never Show These"), content);
    m_never->setObjectName(QStringLiteral("btnNeverShowThese"));
    frames->Add(m_never, QRect(314, 510, 147, 20), E::Right | E::Bottom);
    m_later = new QPushButton(QStringLiteral("Remind Later"), content);
    m_later->setObjectName(QStringLiteral("btnRemindMeLater"));
    frames->Add(m_later, QRect(473, 510, 115, 20), E::Right | E::Bottom);
    m_done = new QPushButton(QStringLiteral("Done"), content);
    m_done->setObjectName(QStringLiteral("btnDone"));
    m_done->setDefault(true);
    frames->Add(m_done, QRect(600, 510, 80, 20), E::Right | E::Bottom);

    setTabOrder(m_viewer, m_ignore);
    setTabOrder(m_ignore, m_later);
    setTabOrder(m_later, m_done);
    setTabOrder(m_done, m_never);

    connect(m_done, &QPushButton::clicked, this, [this] { btnDone_Action(); });
    connect(m_later, &QPushButton::clicked, this, [this] { btnRemindMeLater_Action(); });
    connect(m_ignore, &QPushButton::clicked, this, [this] { btnIgnore_Action(); });
    connect(m_never, &QPushButton::clicked, this, [this] { btnNeverShowThese_Action(); });

    // Centred on the main screen.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect r(0, 0, 700, 550);
        r.moveCenter(screen->availableGeometry().center());
        move(r.topLeft());
    }
}

void wndWebNotice::keyPressEvent(QKeyEvent* event)
{
    // Escape (and Cmd-period) is the harmless answer: Remind Later stores
    // nothing, whereas Never Show These would switch announcements off.
    const bool period = event->key() == Qt::Key_Period && (event->modifiers() & Qt::ControlModifier);
    if (event->key() == Qt::Key_Escape || period) return btnRemindMeLater_Action();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return btnDone_Action();
    WindowBRX::keyPressEvent(event);
}

void wndWebNotice::RecordAnswer(const QString& key, int32_t id)
{
    QList<int32_t> ids =
        UniversalExtension::SplitIntegerArrayBRX(CorePreferences::GetPrefsStrValue(key), QStringLiteral(","));
    if (ids.contains(id)) return;
    ids.append(id);
    CorePreferences::SetPrefsValue(key, UniversalExtension::JoinIntegerArrayBRX(ids, QStringLiteral(",")));
}

void wndWebNotice::btnDone_Action()
{
    RecordAnswer(QStringLiteral("WebNoticesAcknowledged"), ThisUUID);
    close();
}

void wndWebNotice::btnIgnore_Action()
{
    RecordAnswer(QStringLiteral("WebNoticesIgnored"), ThisUUID);
    close();
}

void wndWebNotice::btnRemindMeLater_Action()
{
    close();
}

HTMLViewerBRX* wndWebNotice::htmlMessage_NewWindow()
{
    return nullptr;
}

void wndWebNotice::btnNeverShowThese_Action()
{
    CorePreferences::SetPrefsValue(QStringLiteral("WebNoticesCheckEnabled"), false, false);
    close();
}
