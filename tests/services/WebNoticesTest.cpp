#include <gtest/gtest.h>
#include <QPushButton>
#include <QTest>

#include "core/prefs/CorePreferences.h"
#include "platform/core/values/SystemLog.h"
#include "services/CoreWhiteLabel.h"
#include "services/LegacyUpdateEngine.h"
#include "services/TimerCheckWebGlobal.h"
#include "services/UpdateChecks.h"
#include "services/WebNotices.h"
#include "services/wndWebNotice.h"
#include "tests/services/ServicesFixture.h"
#include "ui/msgbox/MessageBoxCapture.h"
#include "ui/web/HTMLViewerBRX.h"

using servicestest::ServerHome;
using servicestest::WaitFor;

namespace {

const QString kNoticePath = QStringLiteral("/postback/checkannouncements.php");

QByteArray Notice(const QString& uuid, const QString& html = "<p>Scheduled maintenance on Sunday.</p>")
{
    return QStringLiteral(
               "<?xml version='1.0'?><notices><latestnotice><UUID>%1</UUID><message><![CDATA[%2]]>"
               "</message></latestnotice></notices>")
        .arg(uuid, html)
        .toUtf8();
}

QList<wndWebNotice*> NoticeWindows()
{
    QList<wndWebNotice*> windows;
    for (WindowBRX* w : WindowBRX::WindowsFrontToBack())
        if (auto* n = qobject_cast<wndWebNotice*>(w)) windows << n;
    return windows;
}

void CloseWindows()
{
    for (WindowBRX* w : WindowBRX::WindowsFrontToBack()) w->ForceCloseBRX();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class WebNoticesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.server.started()) << env.server.error().toStdString();
        CoreWhiteLabel::CreateWebNoticeChecker();
    }
    void TearDown() override
    {
        CloseWindows();
        Startup::ReleaseUpdateObjects();
        Startup::ApplicationStartupHandled() = false;
    }

    // Asks for the notice and waits for the answer (or for nothing to be sent).
    void Check()
    {
        CoreWhiteLabel::CheckForWebNotices();
        ASSERT_TRUE(WaitFor([] { return !CoreWhiteLabel::xWebNoticeChecker()->IsConnected(); }));
    }

    ServerHome env;
};

}  // namespace

TEST_F(WebNoticesTest, TheRequestCarriesProductVersionSystemAndStore)
{
    EXPECT_EQ(CoreWhiteLabel::CheckAnnouncementsURL(),
              env.server.baseURL() +
                  "/postback/checkannouncements.php?sku=Purgelane&version=1.0.0&osname=Mac%20OS%20X&osversion=10.8.5"
                  "&appstore=False");
    Check();
    ASSERT_EQ(env.server.requests().size(), 1);
    EXPECT_TRUE(env.server.requests().first().endsWith("&appstore=False"));
}

// Which answers show a window: the notice's id against the two answer lists.
TEST_F(WebNoticesTest, ANoticeShowsUnlessAnswered)
{
    struct Case {
        const char* name;
        QByteArray reply;
        QString acknowledged;
        QString ignored;
        int windows;
        int32_t id;
    };
    for (const Case& c :
         {Case{"new", Notice("12"), "", "", 1, 12}, Case{"acknowledged", Notice("12"), "3,12", "", 0, 0},
          Case{"ignored", Notice("12"), "", "12", 0, 0}, Case{"other ids", Notice("12"), "3", "9", 1, 12},
          Case{"no UUID is id 0", Notice(""), "", "", 1, 0}, Case{"id 0 answered", Notice(""), "0", "", 0, 0},
          Case{"no latestnotice", "<?xml version='1.0'?><notices/>", "", "", 0, 0},
          Case{"not XML", "<html>oops", "", "", 0, 0}, Case{"empty", "", "", "", 0, 0}}) {
        SCOPED_TRACE(c.name);
        env.server.setFile(kNoticePath, c.reply);
        CorePreferences::SetPrefsValue("WebNoticesAcknowledged", c.acknowledged);
        CorePreferences::SetPrefsValue("WebNoticesIgnored", c.ignored);
        Check();
        ASSERT_EQ(NoticeWindows().size(), c.windows);
        if (c.windows) {
            EXPECT_EQ(NoticeWindows().first()->ThisUUID, c.id);
        }
        CloseWindows();
    }
}

TEST_F(WebNoticesTest, OneWindowPerNoticeAndItsHtmlShownSafely)
{
    env.server.setFile("/pixel.png", "not a picture");
    env.server.setFile(
        kNoticePath, Notice("5", "<p>Hello</p><img src='" + env.server.baseURL() + "/pixel.png'><script>x()</script>"));
    Check();
    Check();  // the same notice while its window is open: no second window
    ASSERT_EQ(NoticeWindows().size(), 1);
    wndWebNotice* first = NoticeWindows().first();
    EXPECT_TRUE(first->htmlMessage()->toPlainText().contains("Hello"));
    EXPECT_FALSE(first->htmlMessage()->toPlainText().contains("x()"));
    env.server.setFile(kNoticePath, Notice("8"));
    Check();
    EXPECT_EQ(NoticeWindows().size(), 2);
    // Only the notices were asked for: the picture in the page was never fetched.
    EXPECT_EQ(env.server.requests().size(), 3);
}

// The answers of the notice window and what each stores.
TEST_F(WebNoticesTest, AnswersOfTheNoticeWindow)
{
    struct Case {
        const char* button;  // object name, or "escape" / "return" / "close"
        int32_t id;
        QString acknowledgedBefore;
        QString ignoredBefore;
        QString acknowledgedAfter;
        QString ignoredAfter;
        bool enabledAfter;
    };
    for (const Case& c :
         {Case{"btnDone", 12, "", "", "12", "", true}, Case{"btnDone", 12, "3,9", "", "3,9,12", "", true},
          Case{"btnDone", 12, "3,12,9", "", "3,12,9", "", true}, Case{"btnIgnore", 7, "", "3,x", "", "3,0,7", true},
          Case{"btnNeverShowThese", 7, "1", "2", "1", "2", false},
          Case{"btnRemindMeLater", 7, "1", "2", "1", "2", true}, Case{"escape", 7, "", "", "", "", true},
          Case{"return", 4, "", "", "4", "", true}, Case{"close", 7, "", "", "", "", true}}) {
        SCOPED_TRACE(std::string(c.button) + " " + c.acknowledgedBefore.toStdString());
        CorePreferences::SetPrefsValue("WebNoticesAcknowledged", c.acknowledgedBefore);
        CorePreferences::SetPrefsValue("WebNoticesIgnored", c.ignoredBefore);
        CorePreferences::SetPrefsValue("WebNoticesCheckEnabled", true, false);
        QPointer<wndWebNotice> w = new wndWebNotice();
        w->ThisUUID = c.id;
        w->Show(true);
        const QString button = c.button;
        if (button == "escape")
            QTest::keyClick(w->htmlMessage(), Qt::Key_Escape);
        else if (button == "return")
            QTest::keyClick(w->btnIgnore(), Qt::Key_Return);
        else if (button == "close")
            w->close();
        else
            w->findChild<QPushButton*>(button)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.isNull());
        EXPECT_EQ(CorePreferences::GetPrefsStrValue("WebNoticesAcknowledged"), c.acknowledgedAfter);
        EXPECT_EQ(CorePreferences::GetPrefsStrValue("WebNoticesIgnored"), c.ignoredAfter);
        EXPECT_EQ(CorePreferences::GetPrefsBoolValue("WebNoticesCheckEnabled"), c.enabledAfter);
    }
}

TEST_F(WebNoticesTest, AnsweredNoticesStayAwayAndNeverShowTheseStopsTheCheck)
{
    env.server.setFile(kNoticePath, Notice("21"));
    Check();
    ASSERT_EQ(NoticeWindows().size(), 1);
    NoticeWindows().first()->btnRemindMeLater()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Check();  // Remind Later: it comes back
    ASSERT_EQ(NoticeWindows().size(), 1);
    NoticeWindows().first()->btnDone()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Check();  // acknowledged: it stays away
    EXPECT_TRUE(NoticeWindows().isEmpty());

    env.server.setFile(kNoticePath, Notice("22"));
    Check();
    ASSERT_EQ(NoticeWindows().size(), 1);
    NoticeWindows().first()->btnNeverShowThese()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const qsizetype sent = env.server.requests().size();
    Check();
    EXPECT_EQ(env.server.requests().size(), sent);  // switched off: no request at all
    EXPECT_TRUE(NoticeWindows().isEmpty());
}

TEST_F(WebNoticesTest, FailuresAreSilentAndLoggedOnlyWhenDebugging)
{
    SystemLog::Capture log;
    MessageBoxCapture boxes;
    CorePreferences::SetPrefsValue("ShowDebugMenu", true, false);
    env.server.setFile(kNoticePath, Notice("3"));
    env.server.setMisbehaviour(kNoticePath, "close");
    Check();  // 102: not even logged
    env.server.setMisbehaviour(kNoticePath, "");
    env.server.setFile(kNoticePath, "<notices/>");
    Check();
    {
        fixtures::ScopedEnv elsewhere(MakerWebServer::kSettingVariable, "https://127.0.0.1:1");
        Check();
    }
    EXPECT_TRUE(boxes.messages().isEmpty());
    EXPECT_TRUE(NoticeWindows().isEmpty());
    EXPECT_TRUE(
        log.contains("WebNotices.PageReceived(); There was no notice for this product in the Web Notice XML feed."));
    EXPECT_FALSE(log.contains("WebNotices.Error()"));
    CorePreferences::SetPrefsValue("ShowDebugMenu", false, false);
}

// The four-hour timer, its ticks driven by hand in place of the clock.
TEST_F(WebNoticesTest, TheCheckTimerRerunsBothChecks)
{
    struct Case {
        bool startupHandled;
        bool updates;
        bool notices;
        int versionRequests;
        int noticeRequests;
    };
    Startup::StandardInitialize_ConfigureSU(true, false);
    env.server.setFile("/postback/versioncheck.php",
                       "<?xml version='1.0'?><f><purgelane><version>1.0.0</version>"
                       "</purgelane></f>");
    env.server.setFile(kNoticePath, "<n/>");
    Startup::StartCheckTimer();
    TimerCheckWebGlobal& timer = *Startup::xTimerCheckGlobalWeb();
    EXPECT_EQ(timer.interval(), 14'400'000);
    EXPECT_FALSE(timer.isSingleShot());
    EXPECT_TRUE(timer.isActive());
    for (const Case& c : {Case{false, true, true, 0, 0}, Case{true, true, true, 1, 1}, Case{true, false, true, 0, 1},
                          Case{true, true, false, 1, 0}, Case{true, true, true, 1, 1}}) {
        Startup::ApplicationStartupHandled() = c.startupHandled;
        CorePreferences::SetPrefsValue("CheckUpdatesAtStartup", c.updates, false);
        CorePreferences::SetPrefsValue("WebNoticesCheckEnabled", c.notices, false);
        const QStringList before = env.server.requests();
        timer.Action();
        ASSERT_TRUE(WaitFor([] {
            return !CoreBasicUI::xUpdateChecker()->IsConnected() && !CoreWhiteLabel::xWebNoticeChecker()->IsConnected();
        }));
        const QStringList sent = env.server.requests().mid(before.size());
        EXPECT_EQ(sent.filter("versioncheck.php").size(), c.versionRequests);
        EXPECT_EQ(sent.filter("checkannouncements.php").size(), c.noticeRequests);
    }

    // Without any checker every tick that would check says the copy is damaged.
    CoreBasicUI::xUpdateChecker().reset();
    MessageBoxCapture boxes;
    CorePreferences::SetPrefsValue("WebNoticesCheckEnabled", false, false);
    timer.Action();
    timer.Action();
    EXPECT_EQ(boxes.messages().size(), 2);
    EXPECT_TRUE(boxes.messages().first().startsWith("Cannot check for updates as this copy of Purgelane is damaged."));
}
