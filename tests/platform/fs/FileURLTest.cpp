// The items a dragged "text/uri-list" names: read from the list's own bytes, so that a
// byte a careless source sends as itself stays that byte and never becomes U+FFFD,
// the name of another item.
#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

#include "platform/core/fs/FileURL.h"
#include "tests/fixtures/DraggedUriList.h"

namespace {

QByteArray PathOf(const QByteArray& uri)
{
    return FileURL::LocalItem(uri).nativePath();
}

TEST(FileURL, ALineNamesThePathOfItsBytes)
{
    const struct {
        const char* uri;
        QByteArray path;  // empty: no item
    } cases[] = {
        {"file:///Applications/Cafe.app", "/Applications/Cafe.app"},
        {"file:///Applications/Caf%E9.app", "/Applications/Caf\xE9.app"},
        {"file:///Applications/Caf\xE9.app", "/Applications/Caf\xE9.app"},
        {"file:///Applications/Z\xFF.app", "/Applications/Z\xFF.app"},
        {"file:///Applications/Sub\xE9/In.app", "/Applications/Sub\xE9/In.app"},
        {"file:///Applications/Caf%C3%A9.app", "/Applications/Caf\xC3\xA9.app"},
        {"file:///Applications/Caf\xC3\xA9.app", "/Applications/Caf\xC3\xA9.app"},
        {"file:///Applications/Caf%ef%bf%bd.app", "/Applications/Caf\xEF\xBF\xBD.app"},
        {"file:///Users/me/My%20Files", "/Users/me/My Files"},
        {"file:///Users/me/100%.txt", "/Users/me/100%.txt"},
        {"file:///Users/me/a%4", "/Users/me/a%4"},
        {"FILE:///Users/me/a", "/Users/me/a"},
        {"file://localhost/Users/me/a", "/Users/me/a"},
        {"file://LocalHost/Users/me/a", "/Users/me/a"},
        {"file:/Users/me/a", "/Users/me/a"},
        {"file:///Users/me/a/", "/Users/me/a"},
        // Another host's path names nothing here; nor another scheme.
        {"file://server/Users/me/a", ""},
        {"file://user@localhost/Users/me/a", ""},
        {"file://localhost:80/Users/me/a", ""},
        {"file://localhost", ""},
        {"http:///Users/me/a", ""},
        {"/Users/me/a", ""},
        {"", ""},
        {"file:relative/a", ""},
        // A NUL would end the path early; a query or fragment would cut the name.
        {"file:///Users/me/a%00b", ""},
        {"file:///Users/me/My#1.app", ""},
        {"file:///Users/me/What?.app", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(PathOf(c.uri), c.path);
    }
}

TEST(FileURL, AListIsReadLineByLineAsItsBytes)
{
    const fixtures::DraggedUriList data(
        "# a comment\r\n"
        "file:///a/Caf\xE9.app\r\n"
        "http://example.com/x\r\n"
        "\r\n"
        "file:///b/ends%20with%20a%20blank \r\n"
        "file:///c/lone-LF\n"
        "file:///d/last-line-unended");
    // Qt's own reading of the list gives U+FFFD for the byte: the neighbour's name.
    ASSERT_GE(data.urls().size(), 2);
    EXPECT_EQ(data.urls().at(1).toString(QUrl::FullyEncoded), QStringLiteral("file:///a/Caf%EF%BF%BD.app"));
    std::vector<QByteArray> paths;
    for (const FolderItem& item : FileURL::LocalItems(&data)) paths.push_back(item.nativePath());
    const std::vector<QByteArray> expected{"/a/Caf\xE9.app", "/b/ends with a blank ", "/c/lone-LF",
                                           "/d/last-line-unended"};
    EXPECT_EQ(paths, expected);
}

// Qt's own URL list, as an in-process drag carries it, reads the same.
TEST(FileURL, UrlsSetByQtReadAsTheirBytes)
{
    QMimeData data;
    data.setUrls(QList<QUrl>{QUrl::fromEncoded("file:///a/Caf%E9.app"),
                             QUrl::fromLocalFile(QStringLiteral("/b/Caf\u00E9.app"))});
    std::vector<QByteArray> paths;
    for (const FolderItem& item : FileURL::LocalItems(&data)) paths.push_back(item.nativePath());
    const std::vector<QByteArray> expected{"/a/Caf\xE9.app", "/b/Caf\xC3\xA9.app"};
    EXPECT_EQ(paths, expected);

    QMimeData none;
    none.setText(QStringLiteral("file:///a"));
    EXPECT_TRUE(FileURL::LocalItems(&none).empty());
    EXPECT_TRUE(FileURL::LocalItems(nullptr).empty());
}

}  // namespace
