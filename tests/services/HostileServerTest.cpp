// What a hostile or compromised maker's server can send into the windows that
// show its HTML: pages nested deep enough to stall or crash Qt's layout, and
// pictures or style sheets that name devices and files of the machine. Each
// arrives through the real check, socket and window.
#include <gtest/gtest.h>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "core/prefs/CorePreferences.h"
#include "services/CoreWhiteLabel.h"
#include "services/LegacyUpdateEngine.h"
#include "services/UpdateChecks.h"
#include "services/WebNotices.h"
#include "services/wndUpdateAvailable.h"
#include "services/wndWebNotice.h"
#include "tests/services/ServicesFixture.h"
#include "ui/msgbox/MessageBoxCapture.h"
#include "ui/web/HTMLViewerBRX.h"
#include "ui/web/ServerHTML.h"

using servicestest::ServerHome;
using servicestest::SettingsWindow;
using servicestest::WaitFor;

namespace {

const QString kFeedPath = QStringLiteral("/postback/versioncheck.php");
const QString kNoticePath = QStringLiteral("/postback/checkannouncements.php");

QByteArray Fixture(const char* name)
{
    QFile f(QStringLiteral(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

QString NestedTables(int levels)
{
    return QStringLiteral("<table><tr><td>").repeated(levels) + QStringLiteral("x") +
           QStringLiteral("</td></tr></table>").repeated(levels);
}

QByteArray Feed(const QString& notes)
{
    return QStringLiteral(
               "<feed><purgelane><version>1.1.0</version><releasenotes><![CDATA[%1]]></releasenotes>"
               "</purgelane></feed>")
        .arg(notes)
        .toUtf8();
}

QByteArray Notice(const QString& html)
{
    return QStringLiteral("<n><latestnotice><UUID>9</UUID><message><![CDATA[%1]]></message></latestnotice></n>")
        .arg(html)
        .toUtf8();
}

int TableDepth(QTextFrame* frame)
{
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, TableDepth(child) + (qobject_cast<QTextTable*>(child) ? 1 : 0));
    return deepest;
}

int Pictures(const QTextDocument* document)
{
    int pictures = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) ++pictures;
    return pictures;
}

template <typename Window>
Window* OpenWindow()
{
    for (WindowBRX* w : WindowBRX::WindowsFrontToBack())
        if (auto* found = qobject_cast<Window*>(w)) return found;
    return nullptr;
}

class HostileServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.server.started()) << env.server.error().toStdString();
        CoreBasicUI::xUpdateChecker() = std::make_unique<LegacyUpdateEngine>();
        CoreWhiteLabel::CreateWebNoticeChecker();
    }
    void TearDown() override
    {
        for (WindowBRX* w : WindowBRX::WindowsFrontToBack()) w->ForceCloseBRX();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Startup::ReleaseUpdateObjects();
    }

    ServerHome env;
};

}  // namespace

// Every window that shows the server's HTML, fed the pages of the reports: the
// page is laid out and drawn, its tables nest no deeper than real notes do, its
// text is there, nothing of the machine is read into it, and the window still
// answers its keys.
TEST_F(HostileServerTest, HostilePagesLeaveEveryWindowResponsive)
{
    struct Case {
        const char* name;
        QByteArray feed;  // empty: an announcement instead
        QByteArray notice;
        QString text;  // what the page shows, at least
    };
    // The deepest "x" of the largest page lies past what is read of it: the page
    // ends in an ellipsis there.
    const QString cut(QChar(0x2026));
    const Case cases[] = {
        {"notes: 3,000 nested tables (99 KB)", Feed(NestedTables(3000)), {}, cut},
        {"notes: 26 nested tables", Feed(NestedTables(26)), {}, "x"},
        {"notes: a picture of /dev/zero", Fixture("H1-update-feed-release-notes-img-dev-zero.xml"), {}, "x"},
        {"announcement: 3,000 nested tables", {}, Notice(NestedTables(3000)), cut},
        {"announcement: 26 nested tables", {}, Fixture("H2-web-notice-nested-tables-26.xml"), "x"},
        {"announcement: a picture of /dev/zero", {}, Fixture("H1-web-notice-img-dev-zero.xml"), "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBoxCapture boxes;
        WindowBRX* window = nullptr;
        HTMLViewerBRX* viewer = nullptr;
        if (!c.feed.isEmpty()) {
            env.server.setFile(kFeedPath, c.feed);
            CoreBasicUI::ShowCheckForUpdates(false);
            ASSERT_TRUE(WaitFor([] { return !CoreBasicUI::xUpdateChecker()->IsConnected(); }));
            auto* update = OpenWindow<wndUpdateAvailable>();
            ASSERT_TRUE(update);
            window = update;
            viewer = update->htmlReleaseNotes();
        } else {
            env.server.setFile(kNoticePath, c.notice);
            CoreWhiteLabel::CheckForWebNotices();
            ASSERT_TRUE(WaitFor([] { return !CoreWhiteLabel::xWebNoticeChecker()->IsConnected(); }));
            auto* notice = OpenWindow<wndWebNotice>();
            ASSERT_TRUE(notice);
            window = notice;
            viewer = notice->htmlMessage();
        }
        window->grab();  // laid out and drawn
        QTextDocument* document = viewer->document();
        EXPECT_LE(TableDepth(document->rootFrame()), ServerHTML::kMaxTableDepth);
        EXPECT_TRUE(document->toPlainText().contains(c.text));
        EXPECT_EQ(Pictures(document), 0);
        EXPECT_TRUE(boxes.messages().isEmpty());

        // Escape closes either window, whatever has the focus.
        QPointer<WindowBRX> guard(window);
        viewer->setFocus();
        QTest::keyClick(viewer, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(guard.isNull());
    }
}

// An update check or an announcement check fed one byte every few moments ends at
// its deadline like a silent one: the stored result says so, "Checking..." ends,
// and the next check, the user's own, runs instead of being refused.
TEST_F(HostileServerTest, TrickledRepliesEndTheChecksAtTheirDeadline)
{
    SettingsWindow prefs;
    QPushButton* checkNow = prefs.pane->btnCheckNow();
    env.server.setFile(kFeedPath, Feed("<p>notes</p>"));
    env.server.setMisbehaviour(kFeedPath, "trickle:200");
    env.server.setFile(kNoticePath, Notice("<p>notice</p>"));
    env.server.setMisbehaviour(kNoticePath, "trickle:200");
    CoreBasicUI::xUpdateChecker()->SetDeadlineBRX(1.5);
    CoreWhiteLabel::xWebNoticeChecker()->SetDeadlineBRX(1.5);
    CoreBasicUI::SetNetworkCheck([] { return true; });
    MessageBoxCapture boxes;

    checkNow->click();
    CoreWhiteLabel::CheckForWebNotices();
    EXPECT_EQ(checkNow->text(), QString("Checking..."));
    ASSERT_TRUE(WaitFor([] {
        return !CoreBasicUI::xUpdateChecker()->IsConnected() && !CoreWhiteLabel::xWebNoticeChecker()->IsConnected();
    }));
    EXPECT_EQ(CorePreferences::GetPrefsStrValue("SoftwareUpdateLastMsg"), QString("Error: Unknown Socket Error"));
    EXPECT_EQ(checkNow->text(), QString("Check Now"));
    EXPECT_TRUE(checkNow->isEnabled());
    EXPECT_FALSE(OpenWindow<wndUpdateAvailable>());
    EXPECT_FALSE(OpenWindow<wndWebNotice>());

    // Both checks run again at once.
    env.server.setMisbehaviour(kFeedPath, QString());
    env.server.setMisbehaviour(kNoticePath, QString());
    checkNow->click();
    CoreWhiteLabel::CheckForWebNotices();
    ASSERT_TRUE(WaitFor([] { return OpenWindow<wndUpdateAvailable>() && OpenWindow<wndWebNotice>(); }));
    EXPECT_TRUE(boxes.messages().isEmpty());
    CoreBasicUI::SetNetworkCheck(nullptr);
    prefs.window->ForceCloseBRX();
}
