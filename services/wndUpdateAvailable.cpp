#include "services/wndUpdateAvailable.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "buildinfo/BuildInfo.h"
#include "core/prefs/CorePreferences.h"
#include "platform/core/values/PlatformHooks.h"
#include "services/AnchoredFrames.h"
#include "services/CoreWhiteLabel.h"
#include "services/MakerWebServer.h"
#include "ui/controls/ApplicationIconCanvas.h"
#include "ui/controls/CheckboxBRX.h"
#include "ui/msgbox/MsgBoxBRX.h"
#include "ui/web/HTMLViewerBRX.h"
#include "ui/web/ServerHTML.h"
#include "ui/window/GlobalLocalization.h"

namespace {

QLabel* PlainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Versions come from the server: never rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

wndUpdateAvailable::wndUpdateAvailable() : WindowBRX(DocumentWindow)
{
    setObjectName(QStringLiteral("wndUpdateAvailable"));
    setWindowTitle(QStringLiteral("Update Available"));
    SetMinimumSizeBRX(500, 368);
    resize(650, 550);

    auto* content = new QWidget(this);
    content->setObjectName(QStringLiteral("content"));
    setCentralWidget(content);
    auto* frames = new AnchoredFrames(content, QSize(650, 550));
    using E = AnchoredFrames::Edge;

    m_icon = new ApplicationIconCanvas(content);
    m_icon->setObjectName(QStringLiteral("cvsAppIcon"));
    m_icon->setFocusPolicy(Qt::NoFocus);
    frames->Add(m_icon, QRect(20, 15, 64, 64), E::Left | E::Top);

    m_message = PlainLabel(QStringLiteral("A new version of ^0 is available!"), content);
    m_message->setObjectName(QStringLiteral("lblMessage"));
    QFont bold = m_message->font();
    bold.setBold(true);
    m_message->setFont(bold);
    frames->Add(m_message, QRect(104, 15, 526, 17), E::Left | E::Top | E::Right);

    m_details = PlainLabel(QStringLiteral("IMPORTANT: Please read the release notes carefully prior to downloading to "
                                          "ensure this computer meets the minimum requirements to run this latest "
                                          "version."),
                           content);
    m_details->setObjectName(QStringLiteral("lblDetails"));
    m_details->setWordWrap(true);
    QFont small = m_details->font();
    small.setPointSizeF(small.pointSizeF() - 2);
    m_details->setFont(small);
    QPalette red = m_details->palette();
    red.setColor(QPalette::WindowText, QColor(0xFF, 0x00, 0x00));
    m_details->setPalette(red);
    frames->Add(m_details, QRect(104, 40, 526, 28), E::Left | E::Top | E::Right);

    m_installed = PlainLabel(QStringLiteral("Installed Version: ^0"), content);
    m_installed->setObjectName(QStringLiteral("lblThixVersionName"));
    m_installed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    frames->Add(m_installed, QRect(382, 88, 248, 17), E::Top | E::Right);

    m_current = PlainLabel(QStringLiteral("What's new in version ^0:"), content);
    m_current->setObjectName(QStringLiteral("lblCurrentVersion"));
    QFont heading = m_current->font();
    heading.setBold(true);
    heading.setPointSize(12);
    m_current->setFont(heading);
    frames->Add(m_current, QRect(104, 88, 266, 17), E::Left | E::Top);

    m_notes = new HTMLViewerBRX(content);
    m_notes->setObjectName(QStringLiteral("htmlReleaseNotes"));
    m_notes->setFrameShape(QFrame::NoFrame);
    frames->Add(m_notes, QRect(104, 117, 526, 318), E::All);

    m_updates = new CheckboxBRX(QStringLiteral("Check for updates periodically"), content);
    m_updates->setObjectName(QStringLiteral("chkUpdates"));
    frames->Add(m_updates, QRect(104, 447, 526, 18), E::Left | E::Bottom);

    m_doNotRemind = new CheckboxBRX(QStringLiteral("Do not automatically remind me again for this version"), content);
    m_doNotRemind->setObjectName(QStringLiteral("chkDoNotRemind"));
    frames->Add(m_doNotRemind, QRect(104, 472, 526, 18), E::Left | E::Bottom);

    m_download = new QPushButton(QStringLiteral("Download"), content);
    m_download->setObjectName(QStringLiteral("btnClose"));
    m_download->setDefault(true);
    m_download->setAutoDefault(true);
    frames->Add(m_download, QRect(526, 510, 104, 20), E::Right | E::Bottom);

    setTabOrder(m_notes, m_updates);
    setTabOrder(m_updates, m_doNotRemind);
    setTabOrder(m_doNotRemind, m_download);

    m_updates->events.Action = [this] { chkUpdates_Action(); };
    m_doNotRemind->events.Action = [this] { chkDoNotRemind_Action(); };
    connect(m_download, &QPushButton::clicked, this, [this] { btnClose_Action(); });
    chkUpdates_Open();
}

void wndUpdateAvailable::Event_Open()
{
    WindowBRX::Event_Open();
    m_installed->setText(
        GlobalLocalization::LocalizeBRX(m_installed->text(), QStringList{QString::fromLatin1(PURGELANE_VERSION)}));
    m_message->setText(GlobalLocalization::LocalizeBRX(m_message->text(), QStringList{CoreWhiteLabel::kProductName}));
}

void wndUpdateAvailable::keyPressEvent(QKeyEvent* event)
{
    // Return presses the default button, Download. Escape (and Cmd-period) closes
    // the window and stores nothing, like its close button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return btnClose_Action();
    const bool period = event->key() == Qt::Key_Period && (event->modifiers() & Qt::ControlModifier);
    if (event->key() == Qt::Key_Escape || period) {
        close();
        return;
    }
    WindowBRX::keyPressEvent(event);
}

void wndUpdateAvailable::chkUpdates_Open()
{
    const bool previous = assigning_values;
    assigning_values = true;
    m_updates->SetValue(CorePreferences::GetPrefsBoolValue(QStringLiteral("CheckUpdatesAtStartup")));
    assigning_values = previous;
}

void wndUpdateAvailable::chkUpdates_Action()
{
    if (assigning_values) return;
    CoreWhiteLabel::SoftwareUpdateRefreshAutoCheckGUI(m_updates->Value());
    CorePreferences::SetPrefsValue(QStringLiteral("CheckUpdatesAtStartup"), m_updates->Value(), false);
}

void wndUpdateAvailable::chkDoNotRemind_Action()
{
    if (assigning_values) return;
    CorePreferences::SetPrefsValue(QStringLiteral("SoftwareUpdateIgnoreVersion"),
                                   m_doNotRemind->Value() ? foundVersion : QString());
}

void wndUpdateAvailable::btnClose_Action()
{
    // The address comes from the server: only a web address goes to the browser.
    const QString address = MakerWebServer::OpenableAddress(downloadURL) ? downloadURL : MakerWebServer::RootPageURL();
    // The window closes either way, before the address goes out: an opener that
    // fails at once shows its box from inside this call, and the window must not
    // wait behind it. The box names the address, which is all the window had to
    // offer for downloading.
    close();
    PlatformHooks::OpenURL(address, [address] {
        CoreBasicUI::MsgBoxBRX(PlatformHooks::NotOpenedMessage(address), false, true, false, nullptr);
    });
}

void wndUpdateAvailable::Event_Paint(QPainter& g)
{
    const QPen previous = g.pen();
    g.setPen(palette().color(QPalette::Dark));
    const QRect viewer(m_notes->mapTo(this, QPoint(0, 0)), m_notes->size());
    g.drawRect(viewer.adjusted(-1, -1, 0, 0));
    g.setPen(previous);
    WindowBRX::Event_Paint(g);
}

QString wndUpdateAvailable::ReleaseNotesPage(const QString& releaseNotes)
{
    // The notes are the server's HTML: only their sanitised form reaches the page.
    return QStringLiteral("<html><head><title>Update Available</title>") +
           QStringLiteral(
               "<style type='text/css'>body {font-family:Verdana;font-size:11px;padding:0px;margin:10px;}</style>") +
           QStringLiteral("</head><body bgcolor='#FFFFFF'>") + ServerHTML::Sanitize(releaseNotes) +
           QStringLiteral("</body></html>");
}

wndUpdateAvailable* wndUpdateAvailable::OpenForUpdate(const QString& version, const QString& macpath,
                                                      const QString& releaseNotes)
{
    auto* w = new wndUpdateAvailable();
    w->EnsureOpenBRX();
    w->m_current->setText(
        GlobalLocalization::LocalizeBRX(QStringLiteral("What's new in version ^0:"), QStringList{version}));
    w->downloadURL = macpath;
    w->foundVersion = version;
    const bool previous = w->assigning_values;
    w->assigning_values = true;
    if (CorePreferences::GetPrefsStrValue(QStringLiteral("SoftwareUpdateIgnoreVersion")) == version)
        w->m_doNotRemind->SetValue(true);
    w->assigning_values = previous;
    w->m_notes->LoadTemporaryPageBRX(ReleaseNotesPage(releaseNotes));
    w->SetWindowCenterBRX();
    w->Show(true);
    return w;
}
