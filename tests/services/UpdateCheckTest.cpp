#include <gtest/gtest.h>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "core/prefs/CorePreferences.h"
#include "platform/core/process/UniqueFd.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/SystemLog.h"
#include "services/CoreWhiteLabel.h"
#include "services/LegacyUpdateEngine.h"
#include "services/SparkleBRX.h"
#include "services/UpdateChecks.h"
#include "services/ccBrellixWideSettings.h"
#include "services/wndUpdateAvailable.h"
#include "services/wndWebNotice.h"
#include "tests/fixtures/ScopedUrlOpener.h"
#include "tests/services/ServicesFixture.h"
#include "ui/controls/CheckboxBRX.h"
#include "ui/msgbox/MessageBoxCapture.h"
#include "ui/web/HTMLViewerBRX.h"

using fixtures::MakerServer;
using servicestest::ServerHome;
using servicestest::SettingsWindow;
using servicestest::WaitFor;

namespace {

// The path without its query: the server finds its file and its misbehaviour under this key
// although the real request carries a query string.
const QString kFeedPath = QStringLiteral("/postback/versioncheck.php");

// Builds a feed with one product. Version and address go in unescaped, so a '&' in either would
// make the XML invalid; the notes sit in CDATA and may hold tags. Feed("") gives a well-formed
// feed whose version element is empty.
QByteArray Feed(const QString& version, const QString& macpath = "https://www.brellix.example/dl/purgelane.zip",
                const QString& notes = "<p>Faster scans.</p>")
{
    // The three texts go into one arg() call, which replaces the markers in a single pass: a "%1"
    // inside the notes would stay as it is.
    return QStringLiteral(
               "<?xml version='1.0' encoding='utf-8'?><feed><purgelane><version>%1</version>"
               "<macpath>%2</macpath><releasenotes><![CDATA[%3]]></releasenotes></purgelane></feed>")
        .arg(version, macpath, notes)
        .toUtf8();
}

QList<wndUpdateAvailable*> UpdateWindows()
{
    QList<wndUpdateAvailable*> windows;
    // The cast drops other kinds of windows, such as an open preferences window, so that the tests
    // can count update windows alone.
    for (WindowBRX* w : WindowBRX::WindowsFrontToBack())
        if (auto* u = qobject_cast<wndUpdateAvailable*>(w)) windows << u;
    return windows;
}

void CloseWindows()
{
    for (WindowBRX* w : WindowBRX::WindowsFrontToBack()) w->ForceCloseBRX();
    // Runs pending deleteLater() calls now. Without it a closed window could live on until the
    // event loop returns, and a later count or guard would still meet it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Starts a check and waits for its end.
void RunCheck(bool userInitiated)
{
    // The engine must exist here, since the wait below dereferences it. A check that was refused
    // or has already ended meets the condition at the first look.
    CoreBasicUI::ShowCheckForUpdates(userInitiated);
    // A wait that runs out fails the test but returns only from this function; the caller goes on
    // to its own expectations.
    ASSERT_TRUE(WaitFor([] { return !CoreBasicUI::xUpdateChecker()->IsConnected(); }));
}

class UpdateCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a server the expectations say nothing about the check, so the test stops here
        // and shows the server's own error.
        ASSERT_TRUE(env.server.started()) << env.server.error().toStdString();
        // A new engine for each test, so that no timeout or unfinished check is carried over from
        // the one before.
        CoreBasicUI::xUpdateChecker() = std::make_unique<LegacyUpdateEngine>();
        // Answers the network question with yes, so that the results do not depend on the
        // machine's connection.
        CoreBasicUI::SetNetworkCheck([] { return true; });
        // Records addresses instead of starting a browser, and reports success at once. The opener
        // that was set before comes back as the return value and is kept for TearDown.
        m_opener = PlatformHooks::SetUrlOpener([this](const QString& url, const PlatformHooks::OpenDone& done) {
            opened << url;
            done(true);
        });
    }
    void TearDown() override
    {
        // Windows go first, while the engine, the opener and the server setting they may use are
        // still in place.
        CloseWindows();
        Startup::ReleaseUpdateObjects();
        Startup::SparkleLoaded() = false;
        Startup::ApplicationStartupHandled() = false;
        CoreBasicUI::SetNetworkCheck(nullptr);
        // The test's opener captures this fixture, so it has to be replaced before the fixture is
        // destroyed.
        PlatformHooks::SetUrlOpener(m_opener);
    }

    // As a member it is built before SetUp and destroyed after TearDown: the temporary home and
    // the server setting cover both.
    ServerHome env;
    // The addresses handed to the fixture's opener, in order. They add up over a test unless it
    // clears them.
    QStringList opened;

private:
    PlatformHooks::UrlOpener m_opener;
};

}  // namespace

TEST_F(UpdateCheckTest, TheRequestNamesProductVersionAndSystem)
{
    EXPECT_EQ(CoreWhiteLabel::UpdateCheckURL(),
              env.server.baseURL() +
                  "/postback/versioncheck.php?type=standard&sku=Purgelane&version=1.0.0&system_platform=Mac%20OS%20X"
                  "&system_version=10.8.5");
    // Only the start of the Sparkle address is compared: it asks the same script with another
    // type.
    EXPECT_TRUE(CoreWhiteLabel::UpdateCheckSparkleURL().contains("versioncheck.php?type=sparkle&sku=Purgelane&"));
    env.server.setFile(kFeedPath, Feed("1.0.0"));
    RunCheck(false);
    ASSERT_EQ(env.server.requests().size(), 1);
    // The server logs the request in its encoded form. FullyEncoded keeps the space in the
    // system's name as %20; a decoded query would not match.
    EXPECT_EQ(env.server.requests().first(), "GET " + QUrl(CoreWhiteLabel::UpdateCheckURL()).path() + "?" +
                                                 QUrl(CoreWhiteLabel::UpdateCheckURL()).query(QUrl::FullyEncoded));
}

// Every way a check can end: the stored text, whether its time was stored, the
// box a user check shows, and whether the Update Available window opened.
TEST_F(UpdateCheckTest, OutcomesOfACheck)
{
    struct Case {
        const char* name;
        // An empty QByteArray is not the same as nullopt: the first is a file without content, the
        // second removes the file and brings the server's error page.
        std::optional<QByteArray> feed;  // nullopt: no file on the server
        QString misbehave;
        bool user;
        QString ignoreVersion;
        QString lastMsg;
        bool timeStored;
        QString box;  // after "Software Update check has been run.\n\n"; empty: no box
        int windows;
        // Comes last and has a default, so that only the case expecting a checked box needs to
        // name it.
        bool doNotRemind = false;
    };
    const QString found = "An update to version 1.2 is available.";
    const QString parsed = "Software Update XML could not be parsed.";
    const QString newer = "This copy is newer than posted on our site!";
    const QString none = "No new software updates were available.";
    const QString missing = "Software not found in Software Update XML feed.";
    // The versions are compared with the installed 1.0.0: "1.0" counts as equal, 0.9.9 as older
    // than this copy and 1.2 as an update. A reply that arrives stores its time even when it
    // cannot be parsed, while a broken connection or a timeout stores only an error text and shows
    // no box, even to a user. A found update opens its window in place of a box.
    const Case cases[] = {
        {"found, automatic", Feed("1.2"), "", false, "", found, true, "", 1},
        {"found, user", Feed("1.2"), "", true, "", found, true, "", 1},
        {"ignored, automatic", Feed("1.2"), "", false, "1.2", found, true, "", 0},
        {"ignored, user", Feed("1.2"), "", true, "1.2", found, true, "", 1, true},
        {"same version, short form", Feed("1.0"), "", true, "", none, true, none, 0},
        {"same version, automatic", Feed("1.0.0"), "", false, "", none, true, "", 0},
        {"older", Feed("0.9.9"), "", true, "", newer, true, newer, 0},
        {"damaged feed", QByteArray("<feed><purgelane>"), "", false, "", parsed, true, "", 0},
        {"empty reply", QByteArray(), "", true, "", parsed, true, parsed, 0},
        {"empty version", Feed(""), "", true, "", parsed, true, parsed, 0},
        {"no product", QByteArray("<?xml version='1.0'?><feed><other/></feed>"), "", true, "", missing, true, missing,
         0},
        {"cut off before the page", Feed("1.2"), "close", true, "", "Error: ", false, "", 0},
        {"cut off inside the page", Feed("1.2"), "partial", true, "", "Error: ", false, "", 0},
        {"cut off after the page", Feed("1.2"), "nolength", false, "", found, true, "", 1},
        {"slow server", Feed("1.2"), "delay:60000", true, "", "Error: Unknown Socket Error", false, "", 0},
        {"HTTP error page", std::nullopt, "", false, "", parsed, true, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.feed)
            env.server.setFile(kFeedPath, *c.feed);
        else
            env.server.removeFile(kFeedPath);
        // Set in every round, also when empty, so that the misbehaviour of the previous case does
        // not stay on the path.
        env.server.setMisbehaviour(kFeedPath, c.misbehave);
        // The three values are reset before each check, so that what is read afterwards was
        // written by this case and not by the one before.
        CorePreferences::SetPrefsValue("SoftwareUpdateIgnoreVersion", c.ignoreVersion);
        CorePreferences::SetPrefsValue("SoftwareUpdateLastCheck", 0.0, true);
        CorePreferences::SetPrefsValue("SoftwareUpdateLastMsg", QString());
        // Only the slow server's silence ends its check: the others get one longer
        // than a test waits, so a pause of a loaded machine is never taken for it.
        CoreBasicUI::xUpdateChecker()->SetTimeoutBRX(c.misbehave.startsWith("delay:") ? 0.5 : 60);
        // A new capture for each case: its messages are those of this check alone.
        MessageBoxCapture boxes;
        RunCheck(c.user);
        EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), c.lastMsg);
        EXPECT_EQ(CorePreferences::GetPrefsNumberValue("SoftwareUpdateLastCheck") != 0, c.timeStored);
        EXPECT_EQ(boxes.messages(),
                  c.box.isEmpty() ? QStringList() : QStringList{"Software Update check has been run.\n\n" + c.box});
        // Stops the test on a wrong count, so that first() below is not called on an empty list.
        ASSERT_EQ(UpdateWindows().size(), c.windows);
        if (c.windows) {
            wndUpdateAvailable* w = UpdateWindows().first();
            // An automatic check respects the ignored version, but a user's check opens the window
            // all the same. Its box then starts checked, because the ignored version is the
            // offered 1.2.
            EXPECT_EQ(w->chkDoNotRemind()->Value(), c.doNotRemind);
            EXPECT_EQ(w->foundVersion, QString("1.2"));
        }
        CloseWindows();
    }
}

TEST_F(UpdateCheckTest, ServerDownAndUntrustedCertificateStoreOnlyTheError)
{
    {
        // Names a loopback port where nothing is expected to listen, so the connection is refused
        // at once. At the end of the block the fixture's server is named again.
        fixtures::ScopedEnv down(MakerWebServer::kSettingVariable, "https://127.0.0.1:1");
        MessageBoxCapture boxes;
        RunCheck(true);
        // The prefix stands without a text after it: a refused connection adds no description,
        // unlike the certificate failure below.
        EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), QString("Error: "));
        EXPECT_TRUE(boxes.messages().isEmpty());
    }
    env.server.setFile(kFeedPath, Feed("1.2"));
    // Takes back the trust that the fixture gave to the server's certificate. The server itself is
    // running and has an update to offer, so only the certificate can stop this check.
    HTTPSocketBRX::TrustCertificatesForTesting({});
    RunCheck(false);
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), QString("Error: Unknown Socket Error"));
    // Still the zero of a fresh home: neither failure counts as a completed check.
    EXPECT_EQ(CorePreferences::GetPrefsNumberValue("SoftwareUpdateLastCheck"), 0);
    EXPECT_TRUE(UpdateWindows().isEmpty());
    // The connection fails while TLS is being set up, before any HTTP request is sent.
    EXPECT_TRUE(env.server.requests().isEmpty());
}

namespace {

// Ends the test process when the main thread has not come back within `seconds`:
// what it guards against holds the main thread for good.
class Watchdog {
public:
    // The thread keeps only the pointer, so the text must outlive the object. The callers pass
    // string literals.
    Watchdog(const char* what, int seconds)
        : m_thread([this, what, seconds] {
              std::unique_lock lock(m_mutex);
              // Returns true once m_done is set, also when that happened before the wait began,
              // and false only when the time has run out with m_done still unset. Spurious wakeups
              // go back to waiting.
              if (m_ended.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) return;
              std::fprintf(stderr, "%s: the main thread was held for %d s\n", what, seconds);
              // Ends the process without destructors or exit handlers. The main thread is stuck,
              // so a failed expectation would not be reported and an orderly exit could hang as
              // well.
              std::_Exit(1);
          })
    {
    }
    // Calls the watchdog off. It must be destroyed within the time limit, which therefore covers
    // everything in the enclosing block.
    ~Watchdog()
    {
        {
            // Setting the flag under the lock keeps the wakeup from being lost between the
            // thread's look at m_done and its sleep.
            std::lock_guard lock(m_mutex);
            m_done = true;
        }
        // Notified after the lock is released, so that the woken thread can take the mutex at
        // once.
        m_ended.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    // Declared last because members are built in the order of their declaration: the thread starts
    // at once and uses the mutex, the condition and the flag above.
    std::thread m_thread;
};

}  // namespace

// Help > Check for Updates and Check Now with the maker's server down: the check
// ends at once in its error path, and the network question asked first answers
// at once even when the system bus (behind which the desktop's network service
// sits) takes connections and never replies.
TEST_F(UpdateCheckTest, TheUsersCheckOfADownServerEndsAtOnce)
{
    QTemporaryDir busDir;
    ASSERT_TRUE(busDir.isValid());
    const QByteArray busPath = QFile::encodeName(busDir.filePath("bus"));
    // This socket listens but accept() is never called: the kernel completes connections into the
    // backlog, and a client then waits for an answer that does not come.
    UniqueFd bus(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves one byte for the terminating zero, which the zeroed structure supplies.
    // With the 108 bytes that Linux gives sun_path, a path may have up to 107.
    ASSERT_LT(size_t(busPath.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, busPath.constData(), size_t(busPath.size()));
    ASSERT_EQ(::bind(bus.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(bus.Get(), 16), 0);
    fixtures::ScopedEnv systemBus("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + busPath);
    fixtures::ScopedEnv down(MakerWebServer::kSettingVariable, "https://127.0.0.1:1");
    CoreBasicUI::SetNetworkCheck(nullptr);  // the real question

    SettingsWindow prefs;
    QPushButton* checkNow = prefs.pane->btnCheckNow();
    const QString noNetwork =
        "Cannot check for updates without an internet connection.\n\nPlease connect to the internet and try again.";
    for (const char* from : {"Check Now", "Help > Check for Updates"}) {
        SCOPED_TRACE(from);
        // A marker that no check writes, so that "Error: " below must come from this round.
        CorePreferences::SetPrefsValue("SoftwareUpdateLastMsg", QString("before"));
        MessageBoxCapture boxes;
        {
            // Covers the start of the check as well as the wait. Its 15 seconds are shorter than
            // the 20 of WaitFor, so a check that hangs ends the process before the wait can give
            // up.
            Watchdog watchdog(from, 15);
            if (QString(from) == "Check Now")
                checkNow->click();
            else
                CoreBasicUI::ShowCheckForUpdates(true);
            ASSERT_TRUE(WaitFor([] { return !CoreBasicUI::xUpdateChecker()->IsConnected(); }));
        }
        // A machine without any network says so; any other ends in the stored error.
        if (boxes.messages() != QStringList{noNetwork}) {
            EXPECT_TRUE(boxes.messages().isEmpty());
            EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), QString("Error: "));
        }
        // The button must be usable again whichever way the check was started or refused.
        EXPECT_EQ(checkNow->text(), QString("Check Now"));
        EXPECT_TRUE(checkNow->isEnabled());
    }
    prefs.window->ForceCloseBRX();
}

TEST_F(UpdateCheckTest, ConnectionClosedAfterThePageIsNoError)
{
    // The socket itself ends a request with its page; a closed connection that a
    // server reports after it must leave the result alone.
    struct Engine : LegacyUpdateEngine {
        // Makes the engine's protected event handlers callable, so that the order of page and
        // closed connection is fixed and needs no server.
        void Deliver(const QString& page) { Event_PageReceived("u", 200, {}, page); }
        void Closed() { Event_Error(102); }
    } engine;
    engine.Deliver(QString::fromUtf8(Feed("1.0.0")));
    engine.Closed();
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"),
              QString("No new software updates were available."));
}

TEST_F(UpdateCheckTest, RefusalsOfTheCheckEntry)
{
    env.server.setFile(kFeedPath, Feed("1.0.0"));
    // Keeps the first accepted check running while the next two calls are made.
    env.server.setMisbehaviour(kFeedPath, "delay:300");
    MessageBoxCapture boxes;
    CoreBasicUI::SetNetworkCheck([] { return false; });
    CoreBasicUI::ShowCheckForUpdates(true);
    CoreBasicUI::SetNetworkCheck([] { return true; });
    // Accepted: it only starts the request. The event loop does not run before WaitFor, so the
    // check is still active for both calls below.
    CoreBasicUI::ShowCheckForUpdates(true);
    CoreBasicUI::ShowCheckForUpdates(true);   // busy: refused with a box
    CoreBasicUI::ShowCheckForUpdates(false);  // busy: skipped silently
    ASSERT_TRUE(WaitFor([] { return !CoreBasicUI::xUpdateChecker()->IsConnected(); }));
    // Without an engine, and with no framework loaded, the entry reports a damaged copy, here even
    // for an automatic check.
    CoreBasicUI::xUpdateChecker().reset();
    CoreBasicUI::ShowCheckForUpdates(false);
    const QString damaged =
        "Cannot check for updates as this copy of Purgelane is damaged.\n\nPlease redownload this product from our "
        "web site.";
    // The boxes in the order they appeared. The result of the accepted check comes after the busy
    // refusal, because its reply is handled only inside WaitFor.
    EXPECT_EQ(boxes.messages(),
              (QStringList{"Cannot check for updates without an internet connection.\n\nPlease connect to the "
                           "internet and try again.",
                           "Cannot check for updates while another update checking process is still active.",
                           "Software Update check has been run.\n\nNo new software updates were available.", damaged}));
    // Only the accepted check reached the server; the refusals ended before any request.
    EXPECT_EQ(env.server.requests().size(), 1);
}

TEST_F(UpdateCheckTest, CheckNowShowsTheRunningCheck)
{
    SettingsWindow prefs;
    QPushButton* button = prefs.pane->btnCheckNow();
    env.server.setFile(kFeedPath, Feed("1.0.0"));
    env.server.setMisbehaviour(kFeedPath, "delay:400");
    MessageBoxCapture boxes;
    button->click();
    // Read straight after the click, before the event loop runs: the button changes as part of
    // starting the check and not with the reply.
    EXPECT_EQ(button->text(), QString("Checking..."));
    EXPECT_FALSE(button->isEnabled());
    ASSERT_TRUE(WaitFor([] { return !CoreBasicUI::xUpdateChecker()->IsConnected(); }));
    EXPECT_EQ(button->text(), QString("Check Now"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(boxes.messages().size(), 1);

    // An error ends the display as well.
    env.server.setMisbehaviour(kFeedPath, "close");
    button->click();
    EXPECT_EQ(button->text(), QString("Checking..."));
    ASSERT_TRUE(WaitFor([] { return !CoreBasicUI::xUpdateChecker()->IsConnected(); }));
    EXPECT_EQ(button->text(), QString("Check Now"));
    prefs.window->ForceCloseBRX();
}

TEST_F(UpdateCheckTest, UpdateAvailableWindowWritesItsBoxes)
{
    // Opened first, so that the test can see changes made in the update window arrive in a pane
    // that is already showing.
    SettingsWindow prefs;
    // Has to be stored before the window opens, because the box takes its state from it. It equals
    // the offered version, so the box starts checked.
    CorePreferences::SetPrefsValue("SoftwareUpdateIgnoreVersion", QString("1.2"));
    wndUpdateAvailable* w = wndUpdateAvailable::OpenForUpdate("1.2", "https://www.brellix.example/dl", "<b>New</b>");
    // Opening stores nothing: the box follows the stored version.
    EXPECT_TRUE(w->chkDoNotRemind()->Value());
    EXPECT_TRUE(w->chkUpdates()->Value());
    EXPECT_EQ(w->lblMessage()->text(), QString("A new version of Purgelane is available!"));
    EXPECT_EQ(w->lblThixVersionName()->text(), QString("Installed Version: 1.0.0"));
    EXPECT_EQ(w->lblCurrentVersion()->text(), QString("What's new in version 1.2:"));
    EXPECT_EQ(w->windowTitle(), QString("Update Available"));
    EXPECT_TRUE(w->htmlReleaseNotes()->toPlainText().contains("New"));

    // The first click unchecks the box and clears the stored version; the second stores the
    // offered 1.2 again.
    w->chkDoNotRemind()->click();
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateIgnoreVersion"), QString());
    w->chkDoNotRemind()->click();
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateIgnoreVersion"), QString("1.2"));

    // Unchecking "Check for updates periodically" reaches the open preferences pane.
    w->chkUpdates()->click();
    EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("CheckUpdatesAtStartup"));
    EXPECT_FALSE(prefs.pane->chkSUCheckAtStartup()->Value());
    w->chkUpdates()->click();
    EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("CheckUpdatesAtStartup"));
    EXPECT_TRUE(prefs.pane->chkSUCheckAtStartup()->Value());

    // The viewer grows with the window.
    const QSize before = w->htmlReleaseNotes()->size();
    w->resize(w->width() + 100, w->height() + 50);
    // The viewer takes the whole change: 100 wider and 50 higher, the same as the window.
    EXPECT_EQ(w->htmlReleaseNotes()->size(), before + QSize(100, 50));
    prefs.window->ForceCloseBRX();
}

// The designed texts and frames of the windows, each checked once.
TEST_F(UpdateCheckTest, DesignOfTheWindows)
{
    wndUpdateAvailable* w = wndUpdateAvailable::OpenForUpdate("1.2", "", "");
    EXPECT_EQ(w->lblDetails()->text(),
              QString("IMPORTANT: Please read the release notes carefully prior to downloading to ensure this "
                      "computer meets the minimum requirements to run this latest version."));
    EXPECT_EQ(w->chkUpdates()->text(), QString("Check for updates periodically"));
    EXPECT_EQ(w->chkDoNotRemind()->text(), QString("Do not automatically remind me again for this version"));
    EXPECT_EQ(w->btnClose()->text(), QString("Download"));
    EXPECT_EQ(w->size(), QSize(650, 550));
    // Viewer and button share a right edge 20 inside the window: 104 + 526 and 526 + 104 both give
    // 630 of 650. The button's lower edge, 510 + 20 = 530, leaves the same 20 below.
    EXPECT_EQ(w->htmlReleaseNotes()->geometry(), QRect(104, 117, 526, 318));
    EXPECT_EQ(w->btnClose()->geometry(), QRect(526, 510, 104, 20));
    EXPECT_EQ(wndUpdateAvailable::ReleaseNotesPage("<p>x</p>"),
              QString("<html><head><title>Update Available</title><style type='text/css'>body "
                      "{font-family:Verdana;font-size:11px;padding:0px;margin:10px;}</style></head>"
                      "<body bgcolor='#FFFFFF'><p>x</p></body></html>"));
    // Return presses Download.
    QPointer<wndUpdateAvailable> guard(w);
    // The key goes to a checkbox and not to the button, which shows that Return works as the
    // window's default action.
    QTest::keyClick(w->chkUpdates(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    // Download hands over an address even though the window was opened with an empty one.
    EXPECT_EQ(opened.size(), 1);

    wndWebNotice notice;
    notice.show();
    EXPECT_EQ(notice.lblBigInfo()->text(), QString("Important notice from Brellix Software!"));
    EXPECT_EQ(notice.btnIgnore()->text(), QString("Ignore"));
    EXPECT_EQ(notice.btnNeverShowThese()->text(), QString("Never Show These"));
    EXPECT_EQ(notice.btnRemindMeLater()->text(), QString("Remind Later"));
    EXPECT_EQ(notice.btnDone()->text(), QString("Done"));
    EXPECT_EQ(notice.size(), QSize(700, 550));
    EXPECT_EQ(notice.htmlMessage()->geometry(), QRect(21, 43, 658, 446));
    // The bordered viewer grows, Ignore stays bottom left, the others bottom right.
    notice.resize(800, 600);
    // From 700 x 550 to 800 x 600 the viewer gains 100 and 50: 658 becomes 758 and 446 becomes
    // 496. Done keeps 20 to the right and below: 800 - 20 - 80 = 700 and 600 - 20 - 20 = 560.
    EXPECT_EQ(notice.htmlMessage()->geometry(), QRect(21, 43, 758, 496));
    EXPECT_EQ(notice.btnIgnore()->geometry(), QRect(20, 560, 80, 20));
    EXPECT_EQ(notice.btnDone()->geometry(), QRect(700, 560, 80, 20));
    EXPECT_EQ(QSize(notice.MinWidth(), notice.MinHeight()), QSize(640, 550));
}

// The first start may open Update Available and an announcement together:
// Escape closes Update Available as it does the announcement, from any control,
// and stores nothing.
TEST_F(UpdateCheckTest, EscapeClosesUpdateAvailableAndStoresNothing)
{
    for (const char* focus : {"chkUpdates", "chkDoNotRemind", "htmlReleaseNotes", "btnClose"}) {
        SCOPED_TRACE(focus);
        // Neither empty nor the offered 1.2, so that storing or clearing the ignored version on
        // the way out would show.
        CorePreferences::SetPrefsValue("SoftwareUpdateIgnoreVersion", QString("0.9"));
        QPointer<wndUpdateAvailable> w = wndUpdateAvailable::OpenForUpdate("1.2", "https://www.brellix.example/dl", "");
        // The controls are looked up by object name, so the names in the list must match those the
        // window gives them.
        QWidget* control = w->findChild<QWidget*>(QLatin1String(focus));
        ASSERT_TRUE(control);
        control->setFocus();
        QTest::keyClick(control, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateIgnoreVersion"), QString("0.9"));
        EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("CheckUpdatesAtStartup"));
    }
}

TEST_F(UpdateCheckTest, DownloadOpensOnlyWebAddresses)
{
    struct Case {
        QString macpath;
        QString opened;  // "root": the server's root page
    };
    // An address is used as it stands only with http or https. An empty, relative or differently
    // schemed one is replaced by the server's root page, so Download still opens something.
    for (const Case& c :
         {Case{"https://www.brellix.example/dl/p.zip", "https://www.brellix.example/dl/p.zip"},
          Case{"http://mirror.example/p.zip", "http://mirror.example/p.zip"}, Case{"", "root"},
          Case{"javascript:alert(1)", "root"}, Case{"file:///etc/passwd", "root"}, Case{"/relative/p.zip", "root"}}) {
        // The list belongs to the fixture and would otherwise still hold the address of the
        // previous round.
        opened.clear();
        QPointer<wndUpdateAvailable> w = wndUpdateAvailable::OpenForUpdate("1.2", c.macpath, "");
        w->btnClose()->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(opened, QStringList{c.opened == "root" ? env.server.baseURL() + "/" : c.opened})
            << c.macpath.toStdString();
        EXPECT_TRUE(w.isNull()) << c.macpath.toStdString();
    }
}

// When the desktop cannot open the download address, a message box names it, also
// when the answer comes after the window has gone; the window closes either way.
TEST_F(UpdateCheckTest, DownloadThatDoesNotOpenNamesTheAddress)
{
    using Answer = fixtures::ScopedUrlOpener::Answer;
    struct Case {
        QString macpath;
        Answer answer;
        QString address;  // the address handed over; "root": the server's root page
    };
    for (const Case& c :
         {Case{"https://www.brellix.example/dl/p.zip", Answer::NotOpened, "https://www.brellix.example/dl/p.zip"},
          Case{"", Answer::NotOpened, "root"},
          Case{"https://mirror.example/p.zip?v=1.2&os=mac", Answer::NotOpenedLater,
               "https://mirror.example/p.zip?v=1.2&os=mac"},
          Case{"https://www.brellix.example/dl/p.zip", Answer::Opened, "https://www.brellix.example/dl/p.zip"}}) {
        SCOPED_TRACE(c.macpath.toStdString());
        MessageBoxCapture boxes;
        // Takes the place of the fixture's opener for this round and gives the answer that the
        // case asks for.
        fixtures::ScopedUrlOpener opener(c.answer);
        QPointer<wndUpdateAvailable> w = wndUpdateAvailable::OpenForUpdate("1.2", c.macpath, "");
        // A box shown from inside the opener must not have the window behind it.
        bool shownWhenAsked = false;
        // SetUrlOpener returns the opener in place, which is the scoped one. It is taken out here
        // and wrapped below, so that the window can be observed before the request is passed on.
        const PlatformHooks::UrlOpener answer = PlatformHooks::SetUrlOpener({});
        PlatformHooks::SetUrlOpener([&](const QString& url, const PlatformHooks::OpenDone& done) {
            // The QPointer is tested first, since the window may already be deleted when the
            // opener is asked.
            shownWhenAsked = w && w->isVisible();
            answer(url, done);
        });
        w->btnClose()->click();
        EXPECT_FALSE(shownWhenAsked);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
        const QString address = c.address == "root" ? env.server.baseURL() + "/" : c.address;
        EXPECT_EQ(opener.asked, QStringList{address});
        if (c.answer == Answer::Opened) {
            // Gives a box that was only queued the chance to appear before its absence is checked.
            QCoreApplication::processEvents();
            EXPECT_TRUE(boxes.messages().isEmpty());
            continue;
        }
        // NotOpenedLater answers after the click has returned and the window is gone, so the box
        // has to be waited for.
        ASSERT_TRUE(WaitFor([&] { return !boxes.messages().isEmpty(); }));
        EXPECT_EQ(boxes.messages(),
                  QStringList{"The address could not be opened.\n\nPlease open this address in your web browser:\n" +
                              address});
    }
}

namespace {

// The update framework as the delegate side sees it.
struct FakeFramework : UpdateFrameworkBRX {
    // Lives outside the framework object, which is handed over to the code under test. Through the
    // shared pointer the test can still read the log and change the flags.
    struct Calls {
        QStringList log;
        bool inProgress = false;
        bool throwOnCheck = false;
    };
    explicit FakeFramework(std::shared_ptr<Calls> calls) : calls(std::move(calls)) {}
    bool updateInProgress() const override { return calls->inProgress; }
    void checkForUpdates() override
    {
        // Logged before the exception, so a check that throws is on record too.
        calls->log << "checkForUpdates";
        if (calls->throwOnCheck) throw UpdateFrameworkException("appcast unreachable");
    }
    void checkForUpdatesInBackground() override { calls->log << "checkForUpdatesInBackground"; }
    // The bool is formatted as a number: false is logged as "automatic=0".
    void setAutomaticallyChecksForUpdates(bool value) override { calls->log << QString("automatic=%1").arg(value); }
    void setUpdateCheckInterval(double seconds) override { calls->log << QString("interval=%1").arg(seconds); }
    void setFeedURL(const QString& url) override { calls->log << "feed=" + url; }
    std::shared_ptr<Calls> calls;
};

}  // namespace

TEST_F(UpdateCheckTest, WithoutTheFrameworkTheOwnCheckerServes)
{
    SystemLog::Capture log;
    // No factory is set here, so loading the framework fails, and the own checker has to remain
    // usable afterwards.
    Startup::StandardInitialize_ConfigureSU(true, true);
    EXPECT_TRUE(log.contains("Failed to load Sparkle updater framework as it could not be found!"));
    EXPECT_FALSE(Startup::SparkleLoaded());
    EXPECT_FALSE(CoreBasicUI::xSparkleChecker());
    ASSERT_TRUE(CoreBasicUI::xUpdateChecker());
    env.server.setFile(kFeedPath, Feed("1.0.0"));
    RunCheck(false);
    EXPECT_EQ(env.server.requests().size(), 1);
}

TEST_F(UpdateCheckTest, TheFrameworksDelegateEvents)
{
    auto calls = std::make_shared<FakeFramework::Calls>();
    // The factory is needed only while the framework is being configured, so the previous one is
    // put back right after that call.
    auto previous =
        UpdateFrameworkLoader::SetFactoryForTesting([calls] { return std::make_unique<FakeFramework>(calls); });
    Startup::StandardInitialize_ConfigureSU(true, true);
    UpdateFrameworkLoader::SetFactoryForTesting(previous);
    ASSERT_TRUE(Startup::SparkleLoaded());
    // The framework's own schedule is switched off, and the feed address is set before any check
    // is asked for.
    EXPECT_EQ(calls->log,
              (QStringList{"automatic=0", "interval=3600", "feed=" + CoreWhiteLabel::UpdateCheckSparkleURL()}));
    calls->log.clear();

    SettingsWindow prefs;
    MessageBoxCapture boxes;
    CoreBasicUI::ShowCheckForUpdates(true);
    CoreBasicUI::ShowCheckForUpdates(false);
    // A user's check and an automatic one take different calls of the framework.
    EXPECT_EQ(calls->log, (QStringList{"checkForUpdates", "checkForUpdatesInBackground"}));
    EXPECT_EQ(prefs.pane->btnCheckNow()->text(), QString("Checking..."));

    SparkleBRX& sparkle = *CoreBasicUI::xSparkleChecker();
    struct Event {
        std::function<void()> raise;
        QString lastMsg;
    };
    for (const Event& e :
         {Event{[&] { sparkle.updaterDidNotFindUpdate(); }, "No updates are available."},
          Event{[&] { sparkle.didFindValidUpdate("2.1"); }, "Update to version 2.1 available!"},
          Event{[&] { sparkle.didFinishLoadingAppcast(false); }, "Software update information not found!"}}) {
        // Puts the button back into its running state, since the event of the previous round has
        // ended it.
        CoreWhiteLabel::SoftwareUpdateProgress(0, 0, true, "Checking...");
        e.raise();
        EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), e.lastMsg);
        EXPECT_NE(CorePreferences::GetPrefsNumberValue("SoftwareUpdateLastCheck"), 0);
        EXPECT_EQ(prefs.pane->btnCheckNow()->text(), QString("Check Now"));
    }
    CorePreferences::SetPrefsValue("SoftwareUpdateLastMsg", QString("kept"));
    // A loaded appcast is not yet a result, so the stored text has to stay; whether there is an
    // update is told by the other events.
    sparkle.didFinishLoadingAppcast(true);
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), QString("kept"));

    int almostQuit = 0;
    SparkleBRX::SetAlmostQuitHook([&almostQuit] { ++almostQuit; });
    sparkle.updaterWillRelaunchApplication();
    // The hook holds a reference to a local variable and must be removed before the test returns.
    SparkleBRX::SetAlmostQuitHook(nullptr);
    EXPECT_EQ(almostQuit, 1);

    // The framework's exception becomes the result; a running update refuses.
    calls->throwOnCheck = true;
    // The exception must not leave the entry: its text is stored as the result, and the button
    // returns to "Check Now".
    CoreBasicUI::ShowCheckForUpdates(true);
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), QString("appcast unreachable"));
    EXPECT_EQ(prefs.pane->btnCheckNow()->text(), QString("Check Now"));
    calls->inProgress = true;
    CoreBasicUI::ShowCheckForUpdates(true);
    CoreBasicUI::ShowCheckForUpdates(false);
    // One box for two calls: the user's check is refused with a message, the automatic one
    // silently.
    EXPECT_EQ(boxes.messages(), QStringList{"Cannot check for updates while an update is in progress.\n\nPlease "
                                            "wait for the existing update check to complete and try again."});
    // With the framework loaded, none of these checks goes through the own engine to the server.
    EXPECT_TRUE(env.server.requests().isEmpty());
    prefs.window->ForceCloseBRX();
}
