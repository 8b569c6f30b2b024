/*
 * Submits bug reports by clicking through the real form and checks both ends: the request the test
 * server recorded, and the page and message boxes the user sees. The tests that send a report
 * build a ServerSetup first, because preferences, server address and trusted certificate are
 * process-wide and must be in place before the window is created. They then configure the form,
 * fill it, click the button and run the event loop until an outcome appears. The page index of
 * panMain is the state they watch: 0 is the form, 1 sending, 2 accepted. The excerpt test needs no
 * server and calls the trimming function directly.
 */
#include <gtest/gtest.h>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <memory>

#include "core/prefs/CorePreferences.h"
#include "core/refs/CorePreferencesLoad.h"
#include "services/HTTPSocketBRX.h"
#include "services/MakerWebServer.h"
#include "services/bugreport/BugReportSocket.h"
#include "services/bugreport/BugReporter.h"
#include "services/bugreport/SystemFacts.h"
#include "services/bugreport/ccBugReporter.h"
#include "services/bugreport/wndBugReporter.h"
#include "services/bugreport/wndBugReporterInteractive.h"
#include "tests/fixtures/MakerServer.h"
#include "tests/fixtures/ScopedEnv.h"
#include "tests/fixtures/TempHome.h"
#include "tests/services/bugreport/BugReportTestSupport.h"
#include "ui/controls/CheckboxBRX.h"
#include "ui/controls/TextAreaUndo.h"
#include "ui/controls/TextFieldUndo.h"
#include "ui/msgbox/MessageBoxCapture.h"

using namespace bugreporttest;

namespace {

// Replies, misbehaviour and recorded posts are all keyed by this path, so it has to equal the path
// the form posts to.
constexpr const char* kPath = "/postback/bugreporter.php";

// A form body decoded as a server decodes it: "+" is a space, then percent-escapes.
QList<QPair<QString, QString>> serverDecode(const QByteArray& body)
{
    // A list rather than a hash keeps the order of the fields and any duplicate names, and the
    // test compares by position.
    QList<QPair<QString, QString>> fields;
    for (QByteArray pair : body.split('&')) {
        // Plus signs have to go before the percent-escapes are decoded. "a%2Bb+c" becomes "a%2Bb
        // c" and then "a+b c"; in the other order the typed plus would turn into a space as well.
        pair.replace('+', ' ');
        // Only the first "=" separates name from value, so a later one stays part of the value.
        const int eq = pair.indexOf('=');
        fields << qMakePair(QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(eq))),
                            QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1))));
    }
    return fields;
}

// A home with loaded preferences and the stand-in server named by the server setting.
class ServerSetup {
public:
    explicit ServerSetup(const QStringList& serverArgs = {})
        : server(fixtures::MakerServer::Scheme::Https, serverArgs),
          m_env(MakerWebServer::kSettingVariable, server.baseURL().toUtf8())
    {
        // The flag is shared by the whole process, so it is cleared before loading; otherwise
        // preferences from an earlier test could pass for those of this home.
        CorePreferences::HasInitialized() = false;
        CorePreferences::Load();
        HTTPSocketBRX::TrustCertificatesForTesting(server.certificatePem());
    }
    ~ServerSetup()
    {
        // The trusted certificate and the flag outlive this object, so both are reset here for the
        // next test. The destructor body runs before the members are destroyed, while the home and
        // the server still exist.
        HTTPSocketBRX::TrustCertificatesForTesting({});
        CorePreferences::HasInitialized() = false;
    }
    // Members are built in the order declared, and m_env must come after server because its value
    // is server.baseURL(). They are destroyed in reverse, so the variable's override ends before
    // the server it names is gone.
    fixtures::TempHome home;
    fixtures::MakerServer server;

private:
    fixtures::ScopedEnv m_env;
};

}  // namespace

TEST(BugReportSubmission, EveryFieldReachesTheServerExactly)
{
    EnglishLocale en;
    ScopedFacts facts(FixtureMachine());
    ToolOverride profiler("/usr/sbin/system_profiler", "printf 'Hardware:\\n  Model: fixture\\n'");
    ServerSetup setup;
    ASSERT_TRUE(setup.server.started()) << setup.server.error().toStdString();
    // The link holds "&" and "+" and is followed by a space and a line end. SupportTicketLink() is
    // expected to keep the first two as they are and to stop before the white space.
    setup.server.setFile(kPath, "Thank you. success https://support.brellix.example/ticket?id=77&k=a+b \n");
    const QByteArray prefs =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>WebNoticesIgnored</key>"
        "<string>1,2,3</string><key>Long</key><string>" +
        QByteArray(200, 'x') + "</string></dict></plist>\n";
    setup.home.file("Library/Preferences/com.brellix.Purgelane.plist", prefs);
    MessageBoxCapture boxes;

    // These texts mix the characters that form encoding treats specially (+ & = %) with line ends,
    // outer spaces and non-ASCII letters. A missing, doubled or wrongly ordered encoding step, or
    // any trimming, changes at least one decoded value.
    const QString name = QString::fromUtf8("Zoë + Ann & Co = 1\nsecond line");
    const QString email = " ann+tag@example.org ";
    const QString subject = QString::fromUtf8("Ümlaut & = + %20 äöü");
    const QString message = QString::fromUtf8("a+b&c=d\r\nnew line ✓ 日本語");
    const QString crashLog = QString::fromUtf8("------> JD Stack: Begin <------\nMessage: x+y=z & more ✗");

    // QPointer does not own the window; it only turns null if the window is destroyed. The test
    // ends by closing it.
    QPointer<wndBugReporter> w = new wndBugReporter();
    ccBugReporter* f = w->myBugReporter();
    f->TheCrashLog = crashLog;
    f->ReporterStyle = -1;
    f->ConfigureControls();
    w->Show(false);
    f->txtName()->setText(name);
    f->txtEMail()->setText(email);
    f->txtNameOfFeature()->setText(subject);
    f->txtReproducing()->setPlainText(message);
    f->btnSubmitReport()->click();
    // The wait ends as soon as the page is not 1, which works only because the click itself
    // switches to page 1 before returning. A failure goes back to page 0 and also ends the wait,
    // so the next checks report it without using up the 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f->panMain()->currentIndex() != 1; }, 30000));
    EXPECT_TRUE(boxes.messages().isEmpty()) << boxes.messages().join("|").toStdString();
    EXPECT_EQ(f->panMain()->currentIndex(), 2);
    EXPECT_EQ(f->SupportTicketLink(), "https://support.brellix.example/ticket?id=77&k=a+b");

    const QList<QByteArray> bodies = setup.server.postedBodies(kPath);
    // Exactly one post is required, and the assertion also guards bodies[0] below.
    ASSERT_EQ(bodies.size(), 1);
    const QByteArray headers = setup.server.postedHeaders(kPath).value(0);
    EXPECT_TRUE(headers.startsWith("POST /postback/bugreporter.php ")) << headers.constData();
    EXPECT_TRUE(headers.toLower().contains("content-type: application/x-www-form-urlencoded"));

    const QByteArray prefsBase64 = prefs.toBase64();
    QByteArray prefsLines;
    // The expected file data is base64 in lines of 76 characters, with a line end between lines
    // but none after the last: 152 characters give two lines and one "\n". The 200 filler bytes in
    // prefs make sure there is more than one line.
    for (qsizetype i = 0; i < prefsBase64.size(); i += 76) prefsLines += (i ? "\n" : "") + prefsBase64.mid(i, 76);
    // The text area holds line ends as LF.
    const QString typedMessage = QString(message).replace("\r\n", "\n");
    const QList<QPair<QString, QString>> expected = {
        {"reporttype", "bugreport"},
        {"appname", "Purgelane"},
        {"appversion", SystemFactsSource::ShortVersion()},
        {"sysversion", expectedSystemVersion()},
        {"systemprofile", BugReporter::GetSystemProfile(true, true)},
        {"name", name},
        {"email", email},
        {"subject", subject},
        {"message", typedMessage},
        {"crashlog", crashLog},
        {"contact_us_style", "n"},
        {"filedata", QString::fromLatin1(prefsLines)},
        {"filename", "com.brellix.Purgelane.plist"},
    };
    const QList<QPair<QString, QString>> received = serverDecode(bodies[0]);
    // Stops here on a wrong count, since the loop and received[4] index the list without further
    // checks.
    ASSERT_EQ(received.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].first.toStdString());
        EXPECT_EQ(received[i].first, expected[i].first);
        EXPECT_EQ(received[i].second, expected[i].second);
    }
    // The expected profile comes from the same function the form relies on, so equality alone
    // could hide a fault common to both. This line checks on its own that the profiler script's
    // output ended up in field 4, systemprofile.
    EXPECT_TRUE(received[4].second.endsWith("===> Apple System Profiler <===\nHardware:\n  Model: fixture\n"));
    w->close();
}

TEST(BugReportSubmission, ExcerptOfTheServersReply)
{
    // One visible character but two UTF-16 units. After 999 letters it would fill units 1000 and
    // 1001, so a plain cut at 1000 would leave half of it; the expected excerpt drops it whole.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // An excerpt ends at 1000 units or twenty lines, whichever comes first, and gets an ellipsis
    // only if something was cut. Twenty "l\n" and a last "l" make 21 lines: 19 line ends and the
    // twentieth "l" stay, and the ellipsis follows directly. A lone CR counts as a line end too.
    const struct {
        const char* what;
        QString reply;
        QString shown;
    } cases[] = {
        {"short", "Queue full", "Queue full"},
        {"exactly the limit", QString(1000, 'a'), QString(1000, 'a')},
        {"one past the limit", QString(1001, 'a'), QString(1000, 'a') + QChar(0x2026)},
        {"a character across the limit", QString(999, 'a') + emoji, QString(999, 'a') + QChar(0x2026)},
        {"twenty lines", QString("l\n").repeated(19) + "l", QString("l\n").repeated(19) + "l"},
        {"twenty-one lines", QString("l\n").repeated(20) + "l", QString("l\n").repeated(19) + "l" + QChar(0x2026)},
        {"old line ends", QString("l\r").repeated(30), QString("l\r").repeated(19) + "l" + QChar(0x2026)},
    };
    for (const auto& c : cases) EXPECT_EQ(ccBugReporter::ReplyExcerpt(c.reply), c.shown) << c.what;
}

TEST(BugReportSubmission, FailedRepliesAndBrokenConnectionsReturnToTheForm)
{
    ToolOverride profiler("/usr/sbin/system_profiler", "true");
    // The messages expected for long replies follow the excerpt limits: "refused " has 8
    // characters, so 125 of them fill the 1000 exactly. A CR LF pair counts as one line end and is
    // shown unchanged.
    struct Case {
        const char* what;
        QByteArray reply;      // served at the path; empty: nothing
        QString misbehaviour;  // of the path
        bool serverDown;
        QString message;  // the whole message shown
    } cases[] = {
        {"reply without success", "<b>Queue full</b> & try later", "", false,
         "Report failed to be submitted!\n\n<b>Queue full</b> & try later"},
        {"not found page", "", "", false, "Report failed to be submitted!\n\nnot found\n"},
        {"server closes before answering", "success", "close", false,
         "Report failed to be submitted!\n\nError Code: 102"},
        {"server cuts the reply short", "success https://support.brellix.example/t/1", "partial", false,
         "Report failed to be submitted!\n\nError Code: 102"},
        {"server down", "", "", true, "Report failed to be submitted!\n\nError Code: 102"},
        // The server's words are the server's to make as long as it likes: the box
        // shows the first thousand characters or twenty lines of them.
        {"a 1 MB refusal", QByteArray("refused ").repeated(131072), "", false,
         "Report failed to be submitted!\n\n" + QString("refused ").repeated(125) + QChar(0x2026)},
        {"a refusal of 5,000 lines", QByteArray("line\r\n").repeated(5000), "", false,
         "Report failed to be submitted!\n\n" + QString("line\r\n").repeated(19) + "line" + QChar(0x2026)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home and server for each case, so a reply or misbehaviour set for one cannot reach
        // the next.
        auto setup = std::make_unique<ServerSetup>();
        ASSERT_TRUE(setup->server.started()) << setup->server.error().toStdString();
        if (!c.reply.isEmpty()) setup->server.setFile(kPath, c.reply);
        if (!c.misbehaviour.isEmpty()) setup->server.setMisbehaviour(kPath, c.misbehaviour);
        // Declared after setup and so destroyed before it: the two overrides of the same variable
        // unwind in reverse order.
        std::unique_ptr<fixtures::ScopedEnv> downServer;
        if (c.serverDown) {
            // A port on which nothing listens any more.
            auto other = std::make_unique<fixtures::MakerServer>(fixtures::MakerServer::Scheme::Https);
            const QString base = other->baseURL();
            other.reset();
            downServer = std::make_unique<fixtures::ScopedEnv>(MakerWebServer::kSettingVariable, base.toUtf8());
        }
        MessageBoxCapture boxes;
        QPointer<wndBugReporterInteractive> w = new wndBugReporterInteractive();
        ccBugReporter* f = w->myBugReporter();
        f->ReporterStyle = 0;
        f->ConfigureControls();
        w->Show(false);
        f->txtEMail()->setText("a@b");
        f->txtReproducing()->setPlainText("kept");
        f->btnSubmitReport()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.messages().isEmpty(); }, 40000));
        // Comparing the whole list also proves that the failure raised one box and not several.
        EXPECT_EQ(boxes.messages(), QStringList{c.message});
        EXPECT_EQ(f->panMain()->currentIndex(), 0);
        EXPECT_EQ(f->txtReproducing()->toPlainText(), "kept");
        w->close();
    }
}

// A server that answers one byte now and then never falls silent: the report ends
// at its deadline all the same, through the failure that a broken connection
// takes, and the form keeps what the user typed for another try.
TEST(BugReportSubmission, ATrickledReplyEndsAtTheDeadline)
{
    ToolOverride profiler("/usr/sbin/system_profiler", "true");
    ServerSetup setup;
    ASSERT_TRUE(setup.server.started()) << setup.server.error().toStdString();
    // Whole, the reply would be a success, some minutes from now.
    setup.server.setFile(kPath, "success https://support.brellix.example/t/1 " + QByteArray(1000, ' '));
    // The reply begins with the word that means success, so the failure expected below also shows
    // that an unfinished reply is not judged by its opening words.
    setup.server.setMisbehaviour(kPath, "trickle:200");
    MessageBoxCapture boxes;
    QPointer<wndBugReporterInteractive> w = new wndBugReporterInteractive();
    ccBugReporter* f = w->myBugReporter();
    f->ReporterStyle = 0;
    f->ConfigureControls();
    w->Show(false);
    // Set on this form's own socket before the click, so that the request starts under this
    // deadline.
    f->sktReport()->SetDeadlineBRX(1.5);
    f->txtName()->setText("Ann");
    f->txtEMail()->setText("a@b");
    f->txtNameOfFeature()->setText("Slow");
    f->txtReproducing()->setPlainText("kept");
    f->btnSubmitReport()->click();
    EXPECT_EQ(f->panMain()->currentIndex(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.messages().isEmpty(); }, 30000));
    // The code differs from the 102 of a broken connection, which tells that the deadline ended
    // the report.
    EXPECT_EQ(boxes.messages(), QStringList{"Report failed to be submitted!\n\nError Code: -1"});
    EXPECT_EQ(f->panMain()->currentIndex(), 0);
    EXPECT_EQ(f->txtName()->text(), "Ann");
    EXPECT_EQ(f->txtEMail()->text(), "a@b");
    EXPECT_EQ(f->txtNameOfFeature()->text(), "Slow");
    EXPECT_EQ(f->txtReproducing()->toPlainText(), "kept");
    // The post did arrive, so the report failed while waiting for the reply and not while
    // connecting.
    EXPECT_FALSE(setup.server.postedBodies(kPath).isEmpty());
    w->close();
}
