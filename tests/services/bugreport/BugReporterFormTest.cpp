#include <gtest/gtest.h>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include "core/prefs/CFPreferencesMBS.h"
#include "core/process/ThreadBRX.h"
#include "core/system/UserIdentity.h"
#include "platform/core/values/PlatformHooks.h"
#include "services/bugreport/BugReportSocket.h"
#include "services/bugreport/BugReporter.h"
#include "services/bugreport/ProgressWheelBRX.h"
#include "services/bugreport/ThreadSystemReport.h"
#include "services/bugreport/ccBugReporter.h"
#include "services/bugreport/wndBugReporter.h"
#include "services/bugreport/wndBugReporterFloating.h"
#include "services/bugreport/wndBugReporterInteractive.h"
#include "tests/fixtures/ScopedUrlOpener.h"
#include "tests/fixtures/TempHome.h"
#include "tests/services/bugreport/BugReportTestSupport.h"
#include "ui/controls/CanvasBRX.h"
#include "ui/controls/CheckboxBRX.h"
#include "ui/controls/TextAreaUndo.h"
#include "ui/controls/TextFieldUndo.h"
#include "ui/graphics/ProjectPictures.h"
#include "ui/msgbox/MessageBoxCapture.h"
#include "ui/window/FolderDialogsBRX.h"

using namespace bugreporttest;

namespace {

// Long enough that only work that never ends reaches it.
constexpr int kHangMs = 30000;

// Records what the form posts; the test answers for the server.
class FakeSocket : public BugReportSocket {
public:
    struct Log {
        int posts = 0;
        int closes = 0;
        QString path;
        QByteArray body;
    };
    explicit FakeSocket(std::shared_ptr<Log> log) : m_log(std::move(log)) {}
    void PostForm(const QString& path, const QByteArray& body) override
    {
        ++m_log->posts;
        m_log->path = path;
        m_log->body = body;
    }
    void CloseBRX() override { ++m_log->closes; }

private:
    std::shared_ptr<Log> m_log;
};

class BugReporterFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProjectPictures::SetResourcesFolder(QStringLiteral(PURGELANE_APP_DIR "/Contents/Resources"));
        GlobalMethods::SetSystemUserNameSource([this] { return m_systemName; });
        m_previousFactory = BugReportSocket::SetFactory([this] {
            auto socket = std::make_unique<FakeSocket>(m_log);
            m_sockets.push_back(socket.get());
            return socket;
        });
    }
    void TearDown() override
    {
        BugReportSocket::SetFactory(std::move(m_previousFactory));
        GlobalMethods::SetSystemUserNameSource(nullptr);
        ProjectPictures::SetResourcesFolder(QString());
    }

    void setStoreAddress(const QString& address)
    {
        CFPreferencesMBS prefs;
        const QString user = CFPreferencesMBS::kCFPreferencesCurrentUser();
        const QString host = CFPreferencesMBS::kCFPreferencesAnyHost();
        prefs.SetValue("AppleID", CFObject::NewString(address), "com.apple.storeagent", user, host);
        ASSERT_TRUE(prefs.Synchronize("com.apple.storeagent", user, host));
    }

    // An interactive window whose form is configured for the style.
    QPointer<wndBugReporterInteractive> openForm(int32_t style, const QString& crashLog = QString())
    {
        QPointer<wndBugReporterInteractive> w = new wndBugReporterInteractive();
        w->myBugReporter()->TheCrashLog = crashLog;
        w->myBugReporter()->ReporterStyle = style;
        w->myBugReporter()->ConfigureControls();
        w->Show(false);
        return w;
    }

    // Runs the event loop until the form has posted or given up.
    bool waitForPost(int postsBefore, int timeoutMs = 30000)
    {
        return QTest::qWaitFor([&] { return m_log->posts > postsBefore; }, timeoutMs);
    }

    fixtures::TempHome m_home;
    QString m_systemName;
    std::shared_ptr<FakeSocket::Log> m_log = std::make_shared<FakeSocket::Log>();
    std::vector<FakeSocket*> m_sockets;
    BugReportSocket::Factory m_previousFactory;
};

QMap<QString, QString> decodeBody(const QByteArray& body, QStringList* order = nullptr)
{
    QMap<QString, QString> fields;
    for (const QByteArray& pair : body.split('&')) {
        const int eq = pair.indexOf('=');
        const QString name = QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(eq)));
        fields[name] = QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
        if (order) *order << name;
    }
    return fields;
}

}  // namespace

TEST_F(BugReporterFormTest, StylesAdaptTitlePictureTextsAndButtons)
{
    struct Case {
        int32_t style;
        const char* title;
        const char* picture;
        const char* bold;
        const char* subject;
        const char* steps;
        const char* firstClose;  // nullptr: hidden
        const char* lastClose;
        bool save;
    } cases[] = {
        {0, "Contact Support", "picBugReporterContactUs64px", "Create a technical support ticket.",
         "Subject:", "Message:", nullptr, nullptr, false},
        {1, "Submit Crash Logs", "picBugReporterSendLogs64px", "Purgelane crashed last time it was used.",
         "Summary of issue:", "Steps to reproduce:", nullptr, nullptr, true},
        {-1, "Purgelane has crashed!", "picBugReporterCrashed64px",
         "This program has become unstable and must be closed.", "Summary of issue:", "Steps to reproduce:", "Quit Now",
         "Quit Now", true},
        {5, "", "picReportABug", "Create a technical support ticket.", "Subject:", "Message:", "Close", "Done", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        QPointer<wndBugReporterInteractive> w = openForm(c.style);
        ccBugReporter* f = w->myBugReporter();
        EXPECT_EQ(w->windowTitle(), c.title);
        ASSERT_TRUE(f->cvsAppIcon()->BackdropBRX());
        EXPECT_EQ(f->cvsAppIcon()->BackdropBRX()->Pic, ProjectPictures::Get(c.picture));
        EXPECT_TRUE(f->cvsAppIcon()->BackdropBRX()->Pic);
        EXPECT_EQ(f->lblBigBoldInfo()->text(), c.bold);
        EXPECT_EQ(f->lblShortHelp()->text(),
                  "Providing as much information as possible can help dramatically reduce the time required to "
                  "isolate and fix bugs.");
        EXPECT_EQ(f->lblSubjectTitle()->text(), c.subject);
        EXPECT_EQ(f->lblStepsTitle()->text(), c.steps);
        EXPECT_EQ(!f->btnCloseQuitFirstPage()->isHidden(), c.firstClose != nullptr);
        EXPECT_EQ(!f->btnCloseQuitLastPage()->isHidden(), c.lastClose != nullptr);
        if (c.firstClose) {
            EXPECT_EQ(f->btnCloseQuitFirstPage()->text(), c.firstClose);
        }
        if (c.lastClose) {
            EXPECT_EQ(f->btnCloseQuitLastPage()->text(), c.lastClose);
        }
        EXPECT_EQ(!f->btnSaveReport()->isHidden(), c.save);
        EXPECT_EQ(f->panMain()->currentIndex(), 0);
        if (c.style == -1) {
            EXPECT_EQ(f->btnCloseQuitFirstPage()->geometry(), QRect(96, 505, 95, 20));
            EXPECT_EQ(f->btnCloseQuitLastPage()->geometry(), QRect(252, 332, 95, 20));
        }
        EXPECT_EQ(f->cvsSmile()->BackdropBRX()->Pic, ProjectPictures::Get("picReportReceived128px"));
        w->close();
    }
}

TEST_F(BugReporterFormTest, SenderIsPrefilledFromTheUserIdentityInEveryStyle)
{
    for (const bool known : {false, true}) {
        m_systemName = known ? "Ann Lee" : "";
        setStoreAddress(known ? "ann@store.example" : "");
        for (const int32_t style : {0, 1, -1}) {
            SCOPED_TRACE(QString("known %1 style %2").arg(known).arg(style).toStdString());
            QPointer<wndBugReporterInteractive> w = openForm(style);
            ccBugReporter* f = w->myBugReporter();
            EXPECT_EQ(f->txtName()->text(), known ? "Ann Lee" : "");
            EXPECT_EQ(f->txtEMail()->text(), known ? "ann@store.example" : "");
            EXPECT_EQ(f->txtName()->placeholderText(), "your full name");
            EXPECT_FALSE(f->txtEMail()->placeholderText().isEmpty());
            EXPECT_EQ(f->txtNameOfFeature()->placeholderText(), "a brief description of the problem");
            EXPECT_TRUE(f->chkIncludeProfile()->Value());
            w->close();
        }
    }
}

TEST_F(BugReporterFormTest, ResizingKeepsPagesOneAndTwoCentred)
{
    QPointer<wndBugReporterInteractive> w = openForm(-1);
    ccBugReporter* f = w->myBugReporter();
    struct Case {
        int width;
        int busy, received, smile, view, done, uploadingWidth;
    } cases[] = {
        {600, 284, 20, 236, 228, 252, 560},
        {800, 384, 120, 336, 328, 352, 760},
        {500, 234, -30, 186, 178, 202, 460},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        f->resize(c.width, 550);
        EXPECT_EQ(f->arwBusy()->x(), c.busy);
        EXPECT_EQ(f->lblReportReceived()->x(), c.received);
        EXPECT_EQ(f->cvsSmile()->x(), c.smile);
        EXPECT_EQ(f->btnViewReport()->x(), c.view);
        EXPECT_EQ(f->btnCloseQuitLastPage()->x(), c.done);  // the 95-point Quit Now button
        EXPECT_EQ(f->lblUploadingReport()->width(), c.uploadingWidth);
        EXPECT_EQ(f->btnSubmitReport()->x(), 466 + c.width - 600);  // locked right
        EXPECT_EQ(f->txtName()->width(), 419 + c.width - 600);      // locked left and right
    }
    w->close();
}

TEST_F(BugReporterFormTest, SendChecksTheAddressThenGathersAndPostsEveryField)
{
    EnglishLocale en;
    ScopedFacts facts(FixtureMachine());
    ToolOverride profiler("/usr/sbin/system_profiler", "echo profiler output");
    MessageBoxCapture boxes;

    struct Case {
        const char* what;
        int32_t style;
        QString email;
        QString message;
        bool profile;
        bool prefsFile;
        bool refused;
    } cases[] = {
        {"blank address refused", 0, "   ", "", true, false, true},
        {"contact support, empty message", 0, " ann@example.org ", "", true, false, false},
        {"crash log, blank message kept, no profile", 1, "a@b", "   ", false, true, false},
        {"crash now", -1, "a@b", "It broke\nwhen I clicked", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(m_home.preferences() + "/com.brellix.Purgelane.plist");
        if (c.prefsFile) {
            CFObject dict = CFObject::NewMutableDictionary();
            dict.Set("LastVersion", CFObject::NewString("1.0.0"));
            m_home.file("Library/Preferences/com.brellix.Purgelane.plist", dict.XML());
        }
        QPointer<wndBugReporterInteractive> w = openForm(c.style, c.style ? "crash text of style" : "");
        ccBugReporter* f = w->myBugReporter();
        f->txtName()->setText("Ann");
        f->txtEMail()->setText(c.email);
        f->txtNameOfFeature()->setText("Subject line");
        f->txtReproducing()->setPlainText(c.message);
        f->chkIncludeProfile()->SetValue(c.profile);
        const int posts = m_log->posts;
        const qsizetype messages = boxes.messages().size();
        f->btnSubmitReport()->click();
        if (c.refused) {
            EXPECT_EQ(boxes.messages().size(), messages + 1);
            EXPECT_EQ(boxes.messages().last(),
                      "Sorry, we cannot submit this report as you have not specified an e-mail address, and we need "
                      "it to process this request.\n\nIf we cannot reproduce this issue from the details in the "
                      "report, we may need to contact you for more information. Additionally, without specifying an "
                      "e-mail address, we would not be able to contact you when this bug has been resolved.");
            EXPECT_EQ(f->panMain()->currentIndex(), 0);
            EXPECT_FALSE(f->xSystemProfilerThread());
            QTest::qWait(50);
            EXPECT_EQ(m_log->posts, posts);
            w->close();
            continue;
        }
        EXPECT_EQ(f->panMain()->currentIndex(), 1);
        EXPECT_TRUE(f->tmrThreadCheckFinished()->isActive());
        EXPECT_EQ(f->tmrThreadCheckFinished()->interval(), 25);
        ASSERT_TRUE(waitForPost(posts));
        EXPECT_FALSE(f->tmrThreadCheckFinished()->isActive());
        EXPECT_EQ(m_log->path, "/postback/bugreporter.php");
        QStringList order;
        const QMap<QString, QString> sent = decodeBody(m_log->body, &order);
        QStringList expectedOrder = {"reporttype", "appname", "appversion", "sysversion", "systemprofile",   "name",
                                     "email",      "subject", "message",    "crashlog",   "contact_us_style"};
        if (c.prefsFile)
            expectedOrder << "filedata"
                          << "filename";
        EXPECT_EQ(order, expectedOrder);
        EXPECT_EQ(sent["reporttype"], "bugreport");
        EXPECT_EQ(sent["appname"], "Purgelane");
        EXPECT_EQ(sent["appversion"], SystemFactsSource::ShortVersion());
        EXPECT_EQ(sent["sysversion"], expectedSystemVersion());
        EXPECT_EQ(sent["systemprofile"], c.profile ? BugReporter::GetSystemProfile(true, true) : QString());
        EXPECT_EQ(sent["name"], "Ann");
        EXPECT_EQ(sent["email"], c.email);
        EXPECT_EQ(sent["subject"], "Subject line");
        EXPECT_EQ(sent["message"], c.message.isEmpty() ? "No information from the user provided." : c.message);
        EXPECT_EQ(sent["crashlog"], c.style ? "crash text of style" : "");
        EXPECT_EQ(sent["contact_us_style"], c.style == 0 ? "y" : "n");
        if (c.prefsFile) {
            QFile prefs(m_home.preferences() + "/com.brellix.Purgelane.plist");
            ASSERT_TRUE(prefs.open(QIODevice::ReadOnly));
            const QByteArray bytes = prefs.readAll();
            const QStringList base64Lines = sent["filedata"].split('\n');
            for (qsizetype i = 0; i + 1 < base64Lines.size(); ++i) EXPECT_EQ(base64Lines[i].size(), 76);
            EXPECT_LE(base64Lines.last().size(), 76);
            EXPECT_EQ(QByteArray::fromBase64(sent["filedata"].toLatin1()), bytes);
            EXPECT_EQ(sent["filename"], "com.brellix.Purgelane.plist");
        }
        EXPECT_EQ(f->panMain()->currentIndex(), 1);  // until the reply
        w->close();
    }
}

TEST_F(BugReporterFormTest, OnlyOurOwnPropertyListIsAttached)
{
    ToolOverride profiler("/usr/sbin/system_profiler", "true");
    MessageBoxCapture boxes;
    struct Case {
        const char* what;
        QByteArray content;
        bool link;
        bool attached;
    } cases[] = {
        {"a private key in its place", "-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n", false, false},
        {"a link to another file", "", true, false},
        {"a property list that is no dictionary", "<plist version=\"1.0\"><array/></plist>", false, false},
        {"our preferences", "<plist version=\"1.0\"><dict><key>a</key><string>b</string></dict></plist>", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString prefsPath = m_home.preferences() + "/com.brellix.Purgelane.plist";
        QFile::remove(prefsPath);
        if (c.link) {
            const QString secret = m_home.file("secret.txt", "not for the server");
            ASSERT_TRUE(QFile::link(secret, prefsPath));
        } else {
            m_home.file("Library/Preferences/com.brellix.Purgelane.plist", c.content);
        }
        QPointer<wndBugReporterInteractive> w = openForm(0);
        w->myBugReporter()->txtEMail()->setText("a@b");
        const int posts = m_log->posts;
        w->myBugReporter()->btnSubmitReport()->click();
        ASSERT_TRUE(waitForPost(posts));
        const QMap<QString, QString> sent = decodeBody(m_log->body);
        EXPECT_EQ(sent.contains("filedata"), c.attached);
        EXPECT_EQ(sent.contains("filename"), c.attached);
        if (c.attached) {
            EXPECT_EQ(QByteArray::fromBase64(sent["filedata"].toLatin1()), c.content);
        }
        w->close();
    }
}

TEST_F(BugReporterFormTest, RepliesAndErrorsLeadToTheirPages)
{
    ToolOverride profiler("/usr/sbin/system_profiler", "true");
    MessageBoxCapture boxes;
    struct Case {
        const char* what;
        int status;
        QByteArray reply;  // empty with error != 0: a socket error instead
        int error;
        int page;
        const char* link;
        const char* message;  // nullptr: none
    } cases[] = {
        {"bare success", 200, "success", 0, 2, "", nullptr},
        {"ticket link after success", 200, "ok success  https://support.example/t/42 \n", 0, 2,
         "https://support.example/t/42", nullptr},
        {"only the text between two successes", 200, "success a b success c", 0, 2, "a b", nullptr},
        {"error status with success in the body", 500, "success", 0, 2, "", nullptr},
        {"ok status without success", 200, "<b>Database busy</b>", 0, 0, "",
         "Report failed to be submitted!\n\n<b>Database busy</b>"},
        {"empty reply", 200, "", 0, 0, "", "Report failed to be submitted!\n\n"},
        {"socket error", 0, "", 102, 0, "", "Report failed to be submitted!\n\nError Code: 102"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPointer<wndBugReporterInteractive> w = openForm(0);
        ccBugReporter* f = w->myBugReporter();
        f->txtEMail()->setText("a@b");
        f->txtReproducing()->setPlainText("typed text");
        const int posts = m_log->posts;
        f->btnSubmitReport()->click();
        ASSERT_TRUE(waitForPost(posts));
        const qsizetype before = boxes.messages().size();
        FakeSocket* socket = m_sockets.back();
        if (c.error)
            socket->events.Error(c.error);
        else
            socket->events.PageReceived("http://x/postback/bugreporter.php", c.status, c.reply);
        EXPECT_EQ(f->panMain()->currentIndex(), c.page);
        EXPECT_EQ(f->SupportTicketLink(), c.link);
        if (c.message) {
            ASSERT_EQ(boxes.messages().size(), before + 1);
            EXPECT_EQ(boxes.messages().last(), c.message);
            // Everything typed is still there, and the form sends again.
            EXPECT_EQ(f->txtReproducing()->toPlainText(), "typed text");
            f->btnSubmitReport()->click();
            EXPECT_TRUE(waitForPost(m_log->posts));
            EXPECT_EQ(f->panMain()->currentIndex(), 1);
        } else {
            EXPECT_EQ(boxes.messages().size(), before);
        }
        w->close();
    }
}

TEST_F(BugReporterFormTest, ViewReportOnlineOpensOnlyWebAddresses)
{
    std::vector<QString> opened;
    PlatformHooks::UrlOpener previous =
        PlatformHooks::SetUrlOpener([&](const QString& url, const PlatformHooks::OpenDone& done) {
            opened.push_back(url);
            done(true);
        });
    ToolOverride profiler("/usr/sbin/system_profiler", "true");
    struct Case {
        const char* link;
        bool opens;
    } cases[] = {
        {"https://support.example/t/1", true},
        {"http://support.example/t/2", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
        {"support.example/t/3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        QPointer<wndBugReporterInteractive> w = openForm(0);
        ccBugReporter* f = w->myBugReporter();
        f->txtEMail()->setText("a@b");
        const int posts = m_log->posts;
        f->btnSubmitReport()->click();
        ASSERT_TRUE(waitForPost(posts));
        m_sockets.back()->events.PageReceived("", 200, QByteArray("success ") + c.link);
        opened.clear();
        f->btnViewReport()->click();
        EXPECT_EQ(opened, c.opens ? std::vector<QString>{c.link} : std::vector<QString>{});
        w->close();
    }
    PlatformHooks::SetUrlOpener(std::move(previous));
}

// A ticket link that does not open is named in a message box; the received page
// stays, so the user may try again.
TEST_F(BugReporterFormTest, ViewReportOnlineThatDoesNotOpenNamesTheLink)
{
    ToolOverride profiler("/usr/sbin/system_profiler", "true");
    const QString link = "https://support.example/t/1?key=a&b";
    using Answer = fixtures::ScopedUrlOpener::Answer;
    for (const Answer answer : {Answer::NotOpened, Answer::NotOpenedLater}) {
        SCOPED_TRACE(int(answer));
        QPointer<wndBugReporterInteractive> w = openForm(0);
        ccBugReporter* f = w->myBugReporter();
        f->txtEMail()->setText("a@b");
        const int posts = m_log->posts;
        f->btnSubmitReport()->click();
        ASSERT_TRUE(waitForPost(posts));
        m_sockets.back()->events.PageReceived("", 200, ("success " + link).toUtf8());
        MessageBoxCapture boxes;
        fixtures::ScopedUrlOpener opener(answer);
        f->btnViewReport()->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.messages().isEmpty(); }, 20000));
        EXPECT_EQ(opener.asked, QStringList{link});
        EXPECT_EQ(
            boxes.messages(),
            QStringList{"The address could not be opened.\n\nPlease open this address in your web browser:\n" + link});
        EXPECT_EQ(f->panMain()->currentIndex(), 2);
        w->close();
    }
}

TEST_F(BugReporterFormTest, ClosingWhileTheProfileIsGatheredEndsTheWorkerSilently)
{
    // The profiler says when it runs by a file of its own.
    QTemporaryDir marks;
    ASSERT_TRUE(marks.isValid());
    const QString started = marks.filePath("profiler-started");
    ToolOverride profiler("/usr/sbin/system_profiler", "touch '" + started.toUtf8() + "'\nsleep 60");
    MessageBoxCapture boxes;
    QPointer<wndBugReporterInteractive> w = openForm(0);
    ccBugReporter* f = w->myBugReporter();
    f->txtEMail()->setText("a@b");
    const int workersBefore = ThreadBRX::RunningWorkers();
    f->btnSubmitReport()->click();
    std::shared_ptr<ThreadSystemReport> worker = f->xSystemProfilerThread();
    ASSERT_TRUE(worker);
    // Past the refresh, into the profiler.
    ASSERT_TRUE(QTest::qWaitFor([&] { return worker->SuspendReasonFinished && worker->State() == ThreadBRX::Running; },
                                kHangMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(started); }, kHangMs)) << "the profiler never ran";
    FakeSocket* socket = m_sockets.back();
    const int closes = m_log->closes;
    w->close();
    EXPECT_FALSE(w && w->isVisible());
    EXPECT_EQ(m_log->closes, closes + 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return worker->State() == ThreadBRX::NotRunning; }, kHangMs));
    EXPECT_FALSE(worker->Finished);
    EXPECT_TRUE(worker->SystemProfileResult.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ThreadBRX::RunningWorkers() == workersBefore; }, kHangMs));
    QTest::qWait(100);
    EXPECT_EQ(m_log->posts, 0);
    EXPECT_TRUE(boxes.messages().isEmpty());
    (void)socket;
}

TEST_F(BugReporterFormTest, MessageIsSpellCheckedAsItIsTyped)
{
    QPointer<wndBugReporterInteractive> w = openForm(0);
    ccBugReporter* f = w->myBugReporter();
    EXPECT_TRUE(f->txtReproducing()->SpellCheck());
    f->txtReproducing()->setFocus(Qt::OtherFocusReason);
    QTest::keyClicks(f->txtReproducing(), "The scan shows a foldr twice. ");
    QStringList underlined;
    const QTextBlock block = f->txtReproducing()->document()->firstBlock();
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            underlined << block.text().mid(r.start, r.length);
    EXPECT_EQ(underlined, QStringList{"foldr"});
    w->close();
}

TEST_F(BugReporterFormTest, SaveReportWritesProfileAndCrashLog)
{
    EnglishLocale en;
    ScopedFacts facts(FixtureMachine());
    MessageBoxCapture boxes;
    // The application's save panel, answered for the user.
    int panels = 0;
    QString offered;
    QString destination = m_home.path() + "/saved.txt";
    FolderItemExtension::DialogRunner previous = FolderItemExtension::SetDialogRunner([&](QFileDialog& d) {
        ++panels;
        offered = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        return destination.isEmpty() ? QStringList() : QStringList{destination};
    });
    // A file dialog of any other kind would wait for a user; close it so the test can fail.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (auto* other = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) other->reject();
    });
    guard.start(500);

    QPointer<wndBugReporterInteractive> w = openForm(1, "the crash\nlog");
    w->myBugReporter()->btnSaveReport()->click();
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(offered, "Crash log for Purgelane (" + SystemFactsSource::ShortVersion() + ").txt");
    EXPECT_EQ(offered, FolderItemExtension::SaveDefaultName(ccBugReporter::SavedReportName()));
    QFile saved(destination);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), BugReporter::GetSystemProfile(false, false) + "\n\nthe crash\nlog");
    saved.close();

    // Cancelled: nothing written.
    QFile::remove(destination);
    destination.clear();
    w->myBugReporter()->btnSaveReport()->click();
    EXPECT_EQ(panels, 2);
    EXPECT_FALSE(QFile::exists(m_home.path() + "/saved.txt"));
    EXPECT_TRUE(boxes.messages().isEmpty());
    w->close();
    FolderItemExtension::SetDialogRunner(std::move(previous));
}

TEST(BugReporterForm, EncodedBodyKeepsEveryCharacter)
{
    const ccBugReporter::FormFields fields = {
        {"name", "A+B & C=D"}, {"message", QString::fromUtf8("line1\nline2\r\nÜmlaut ✓ 100%")}, {"empty", ""}};
    const QByteArray body = ccBugReporter::EncodeFormBody(fields);
    EXPECT_EQ(body, "name=A%2BB%20%26%20C%3DD&message=line1%0Aline2%0D%0A%C3%9Cmlaut%20%E2%9C%93%20100%25&empty=");
}
