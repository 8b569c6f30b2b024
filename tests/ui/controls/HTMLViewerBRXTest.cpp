// The HTML viewer: its temporary pages on disk, and that a page reaches nothing
// beyond the machine except through a clicked web link.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <sys/stat.h>

#include "core/files/FolderItemExtension.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/SystemLog.h"
#include "tests/fixtures/ScopedUrlOpener.h"
#include "ui/msgbox/MessageBoxCapture.h"
#include "ui/web/HTMLViewerBRX.h"

namespace {

// Whether a resource as the text document holds it carries anything read (a
// refused picture is one transparent pixel).
bool HoldsSomething(const QVariant& resource)
{
    if (resource.typeId() == QMetaType::QPixmap) return resource.value<QPixmap>().width() > 1;
    if (resource.typeId() == QMetaType::QImage) return resource.value<QImage>().width() > 1;
    return !resource.toByteArray().isEmpty();
}

class HTMLViewerBRXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousOpener = PlatformHooks::SetUrlOpener([this](const QString& url, const PlatformHooks::OpenDone& done) {
            opened << url;
            done(true);
        });
        viewer = new HTMLViewerBRX();
        viewer->resize(300, 200);
        viewer->show();
    }
    void TearDown() override
    {
        delete viewer.data();
        PlatformHooks::SetUrlOpener(std::move(previousOpener));
    }

    QStringList opened;
    PlatformHooks::UrlOpener previousOpener;
    QPointer<HTMLViewerBRX> viewer;
};

TEST_F(HTMLViewerBRXTest, TemporaryPageIsPrivateAndGoesWithTheViewer)
{
    viewer->LoadTemporaryPageBRX(QStringLiteral("<p>first page</p>"));
    ASSERT_EQ(viewer->TemporaryPagesBRX().size(), 1);
    const FolderItem first = viewer->TemporaryPagesBRX().first();
    EXPECT_TRUE(viewer->toPlainText().contains(QStringLiteral("first page")));
    EXPECT_EQ(first.parent(), FolderItemExtension::TemporaryFolder());
    EXPECT_EQ(first.permissions() & 0777, 0600);
    // A page file by its name, as a browser opening it would take it.
    EXPECT_EQ(QFileInfo(first.path()).suffix(), QStringLiteral("html"));
    EXPECT_FALSE(QFileInfo(first.path()).completeBaseName().isEmpty());

    // The next page replaces it on screen and on disk.
    viewer->LoadTemporaryPageBRX(QString());  // an empty page is a page
    ASSERT_EQ(viewer->TemporaryPagesBRX().size(), 1);
    const FolderItem second = viewer->TemporaryPagesBRX().first();
    EXPECT_NE(second, first);
    EXPECT_FALSE(first.exists());
    EXPECT_TRUE(second.exists());
    EXPECT_TRUE(viewer->toPlainText().trimmed().isEmpty());
    viewer->backward();  // the replaced page cannot come back
    viewer->reload();
    EXPECT_TRUE(viewer->toPlainText().trimmed().isEmpty());
    EXPECT_TRUE(second.exists());

    delete viewer.data();
    EXPECT_FALSE(second.exists());
}

TEST_F(HTMLViewerBRXTest, PageThatVanishedIsNotLogged)
{
    SystemLog::Capture log;
    viewer->LoadTemporaryPageBRX(QStringLiteral("<p>x</p>"));
    viewer->TemporaryPagesBRX().first().remove();
    delete viewer.data();
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(HTMLViewerBRXTest, NoTemporaryFolderIsReportedAndNothingLoads)
{
    MessageBoxCapture boxes;
    // A temporary folder below a file cannot be made.
    FolderItem blocker = FolderItemExtension::GetTempFolderItemBRX(true, QString());
    const QByteArray previous = qgetenv("TMPDIR");
    qputenv("TMPDIR", blocker.nativePath());
    viewer->LoadTemporaryPageBRX(QStringLiteral("<p>never shown</p>"));
    qputenv("TMPDIR", previous);
    blocker.remove();
    EXPECT_TRUE(viewer->TemporaryPagesBRX().isEmpty());
    EXPECT_FALSE(viewer->toPlainText().contains(QStringLiteral("never shown")));
    EXPECT_EQ(boxes.messages(),
              QStringList{QStringLiteral("Could not load temporary HTML page because a temporary item could not be "
                                         "allocated on the startup disk.\n\nPlease ensure you have permission to "
                                         "write to this disk.")});
}

TEST_F(HTMLViewerBRXTest, PageMakesNoNetworkRequest)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    viewer->LoadTemporaryPageBRX(QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"%1/style.css\"></head>"
                                                "<body><img src=\"%1/picture.png\" width=\"20\" height=\"20\">"
                                                "<img src=\"//127.0.0.1:%2/relative.png\"><p>text</p></body></html>")
                                     .arg(base)
                                     .arg(server.serverPort()));
    viewer->repaint();
    // Give a request every chance to arrive before concluding there was none.
    for (int i = 0; i < 5; ++i) server.waitForNewConnection(100);
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_FALSE(HoldsSomething(
        viewer->document()->resource(QTextDocument::ImageResource, QUrl(base + QStringLiteral("/picture.png")))));
    EXPECT_TRUE(viewer->toPlainText().contains(QStringLiteral("text")));
}

// What a page may read of the machine: the application's own resources, and for a
// page the application loads by its address the files of its folder; a
// temporary page (the server's text) nothing else. Whatever is read is a regular
// file of bounded size, opened without blocking.
TEST_F(HTMLViewerBRXTest, PagesReadOnlyTheApplicationsOwnFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString resources = dir.filePath(QStringLiteral("Purgelane.app/Contents/Resources"));
    ASSERT_TRUE(QDir().mkpath(resources));
    FolderItemExtension::SetApplicationBundleOverride(dir.filePath(QStringLiteral("Purgelane.app")));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QByteArray css = "p { color: red; }";
    write(resources + QStringLiteral("/notes.css"), css);
    write(dir.filePath(QStringLiteral("elsewhere.css")), css);
    QDir().mkpath(dir.filePath(QStringLiteral("pages")));
    write(dir.filePath(QStringLiteral("pages/own.css")), css);
    write(dir.filePath(QStringLiteral("pages/history.html")), "<p>history</p>");
    ASSERT_EQ(::mkfifo(QFile::encodeName(resources + QStringLiteral("/pipe.png")).constData(), 0600), 0);
    QFile huge(resources + QStringLiteral("/huge.png"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly) && huge.resize(HTMLViewerBRX::kMaxResourceBytes + 1));
    huge.close();
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), resources + QStringLiteral("/link.css")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), resources + QStringLiteral("/zero.png")));

    struct Case {
        const char* name;
        QString url;
        bool loads;
    };
    const QString res = QUrl::fromLocalFile(resources).toString();
    const Case onTemporaryPage[] = {
        {"own resource", res + "/notes.css", true},
        {"another local file", QUrl::fromLocalFile(dir.filePath(QStringLiteral("elsewhere.css"))).toString(), false},
        {"a device by address", "file:///dev/zero", false},
        {"a device by path", "/dev/zero", false},
        {"a pipe among the resources", res + "/pipe.png", false},
        {"a file beyond the size limit", res + "/huge.png", false},
        {"a link out of the resources", res + "/link.css", false},
        {"a link to a device", res + "/zero.png", false},
        {"a folder climbed out of", res + "/../../../elsewhere.css", false},
    };
    viewer->LoadTemporaryPageBRX(QStringLiteral("<p>server page</p>"));
    for (const Case& c : onTemporaryPage) {
        SCOPED_TRACE(c.name);
        // As the viewer answers, and as the text document holds it (which reads a
        // file itself when the viewer gives no answer).
        EXPECT_EQ(HoldsSomething(viewer->loadResource(QTextDocument::StyleSheetResource, QUrl(c.url))), c.loads);
        EXPECT_EQ(HoldsSomething(viewer->document()->resource(QTextDocument::StyleSheetResource, QUrl(c.url))),
                  c.loads);
        if (!c.loads) {
            EXPECT_FALSE(HoldsSomething(viewer->document()->resource(QTextDocument::ImageResource, QUrl(c.url))));
        }
    }
    EXPECT_EQ(viewer->loadResource(QTextDocument::StyleSheetResource, QUrl(res + "/notes.css")).toByteArray(), css);

    // The application's own page may use the files beside it, within the same bounds.
    viewer->LoadURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("pages/history.html"))));
    EXPECT_TRUE(viewer->toPlainText().contains(QStringLiteral("history")));
    EXPECT_TRUE(HoldsSomething(viewer->document()->resource(QTextDocument::StyleSheetResource, QUrl("own.css"))));
    EXPECT_FALSE(
        HoldsSomething(viewer->document()->resource(QTextDocument::StyleSheetResource, QUrl("../elsewhere.css"))));
    EXPECT_FALSE(HoldsSomething(viewer->document()->resource(QTextDocument::ImageResource, QUrl("/dev/zero"))));
    FolderItemExtension::SetApplicationBundleOverride(QString());
}

// The pages of the reports: pictures and style sheets that name a device, a file
// of the user or a pipe show the page's text and nothing of those.
TEST_F(HTMLViewerBRXTest, ServerPageNamingLocalFilesShowsItsTextOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0666), 0);
    viewer->LoadTemporaryPageBRX(QStringLiteral("<html><head><link rel=\"stylesheet\" href=\"/dev/zero\">"
                                                "<link rel=\"stylesheet\" href=\"file:///etc/passwd\"></head>"
                                                "<body><p>x</p><img src=\"/dev/zero\"><img src=\"file:///dev/zero\">"
                                                "<img src=\"%1\"></body></html>")
                                     .arg(QString::fromLocal8Bit(fifo)));
    viewer->grab();
    // The pictures stand in the text as empty objects.
    EXPECT_EQ(viewer->toPlainText().remove(QChar::ObjectReplacementCharacter).trimmed(), QStringLiteral("x"));
    for (const char* url : {"/dev/zero", "file:///dev/zero", "file:///etc/passwd"})
        EXPECT_FALSE(HoldsSomething(viewer->document()->resource(QTextDocument::StyleSheetResource, QUrl(url))));
}

struct LinkCase {
    const char* href;
    bool opens;
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.href;
}

class LinkCases : public HTMLViewerBRXTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkCases, OnlyWebLinksLeaveTheProgram)
{
    SystemLog::Capture log;
    const QUrl url(QString::fromUtf8(GetParam().href));
    viewer->LoadTemporaryPageBRX(QStringLiteral("<a href=\"%1\">link</a>").arg(url.toString()));
    emit viewer->anchorClicked(url);
    if (GetParam().opens) {
        EXPECT_EQ(opened, QStringList{url.toString(QUrl::FullyEncoded)});
    } else {
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("ignored a link")));
    }
}

INSTANTIATE_TEST_SUITE_P(Viewer, LinkCases,
                         ::testing::Values(LinkCase{"https://www.brellix.example/notes", true},
                                           LinkCase{"http://www.brellix.example/a%20b", true},
                                           LinkCase{"file:///etc/passwd", false},
                                           LinkCase{"javascript:alert(1)", false},
                                           LinkCase{"purgelane-update://install", false},
                                           LinkCase{"mailto:someone@brellix.example", false}));

// A web link the desktop could not open is named in a message box, as it was
// handed over; the viewer and its page stay.
TEST_F(HTMLViewerBRXTest, LinkThatDoesNotOpenNamesTheAddress)
{
    const QUrl url(QStringLiteral("https://www.brellix.example/notes?a=1&b=two words"));
    viewer->LoadTemporaryPageBRX(QStringLiteral("<a href=\"%1\">link</a>").arg(url.toString()));
    using Answer = fixtures::ScopedUrlOpener::Answer;
    for (const Answer answer : {Answer::NotOpened, Answer::NotOpenedLater}) {
        SCOPED_TRACE(int(answer));
        MessageBoxCapture boxes;
        fixtures::ScopedUrlOpener opener(answer);
        emit viewer->anchorClicked(url);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.messages().isEmpty(); }, 20000));
        const QString address = url.toString(QUrl::FullyEncoded);
        EXPECT_EQ(opener.asked, QStringList{address});
        EXPECT_EQ(
            boxes.messages(),
            QStringList{
                QStringLiteral("The address could not be opened.\n\nPlease open this address in your web browser:\n") +
                address});
        EXPECT_TRUE(viewer->toPlainText().contains(QStringLiteral("link")));
    }
}

TEST_F(HTMLViewerBRXTest, NewWindowLinksAskTheOwner)
{
    const QUrl url(QStringLiteral("https://www.brellix.example/elsewhere"));
    viewer->LoadTemporaryPageBRX(QStringLiteral("<a target=\"_blank\" href='%1'>new</a>").arg(url.toString()));
    QList<QUrl> asked;
    viewer->events.NewWindow = [&asked](const QUrl& u) -> HTMLViewerBRX* {
        asked << u;
        return nullptr;
    };
    emit viewer->anchorClicked(url);
    EXPECT_EQ(asked, QList<QUrl>{url});
    EXPECT_TRUE(opened.isEmpty());  // no viewer given: nothing opens

    HTMLViewerBRX other;
    viewer->events.NewWindow = [&other](const QUrl&) { return &other; };
    emit viewer->anchorClicked(url);
    EXPECT_EQ(opened, QStringList{url.toString()});
}

TEST_F(HTMLViewerBRXTest, RemoteAddressIsNotLoaded)
{
    SystemLog::Capture log;
    viewer->LoadURL(QUrl(QStringLiteral("https://www.brellix.example/versionhistory.html")));
    EXPECT_TRUE(viewer->toPlainText().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("not local")));
}

}  // namespace
