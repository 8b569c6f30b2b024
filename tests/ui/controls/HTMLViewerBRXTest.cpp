// The HTML viewer: its temporary pages on disk, and that a page reaches nothing
// beyond the machine except through a clicked web link.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTest>
#include <QTextDocument>

#include <sys/stat.h>

#include "core/files/FolderItemExtension.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/SystemLog.h"
#include "ui/msgbox/MessageBoxCapture.h"
#include "ui/web/HTMLViewerBRX.h"

namespace {

class HTMLViewerBRXTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousOpener = PlatformHooks::SetUrlOpener([this](const QString& url) {
            opened << url;
            return true;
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
    EXPECT_FALSE(
        viewer->loadResource(QTextDocument::ImageResource, QUrl(base + QStringLiteral("/picture.png"))).isValid());
    EXPECT_TRUE(viewer->toPlainText().contains(QStringLiteral("text")));
}

TEST_F(HTMLViewerBRXTest, LocalResourcesOfThePageStillLoad)
{
    FolderItem css = FolderItemExtension::GetTempFolderItemBRX(true, QStringLiteral("css"));
    ASSERT_TRUE(FolderItemExtension::SaveInfoToFileBRX(css, QStringLiteral("p { color: red; }"), false));
    EXPECT_TRUE(viewer->loadResource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(css.path())).isValid());
    css.remove();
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
