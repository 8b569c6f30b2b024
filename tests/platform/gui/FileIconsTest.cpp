#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <plist/plist.h>
#include <ostream>
#include <thread>

#include "tests/fixtures/BinaryPlist.h"
#include "tests/fixtures/ByteNamed.h"
#include "tests/fixtures/TempHome.h"
#include "ui/graphics/FileIcons.h"

using FolderItemExtension::IconBRX;

namespace {

QImage solid(int size, QColor colour)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

void writeInfoPlist(const QString& bundle, const char* iconFile)
{
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string("com.example.icon"));
    if (iconFile) plist_dict_set_item(dict, "CFBundleIconFile", plist_new_string(iconFile));
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(dict, &xml, &len);
    QDir().mkpath(bundle + "/Contents/Resources");
    QFile f(bundle + "/Contents/Info.plist");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml, len);
    free(xml);
    plist_free(dict);
}

QColor centre(const QImage& img)
{
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

class FileIconsTest : public ::testing::Test {
protected:
    fixtures::TempHome home;
};

}  // namespace

TEST_F(FileIconsTest, MissingItemsHaveNoIconInAnyMethod)
{
    const FolderItem missing(home.path() + "/missing");
    for (int method : {-1, 1, 2, 3, 4, 99}) EXPECT_TRUE(IconBRX(missing, 32, false, method).isNull()) << method;
    EXPECT_TRUE(IconBRX(FolderItem(), 32).isNull());
    EXPECT_TRUE(IconBRX(FolderItem(home.path()), 0).isNull());
    EXPECT_TRUE(FileIcons::IconPairBRX(missing, 16).isNull());
}

TEST_F(FileIconsTest, BundlesShowTheirOwnIcon)
{
    const QString app = home.path() + "/Red.app";
    writeInfoPlist(app, "AppIcon.png");
    ASSERT_TRUE(solid(64, Qt::red).save(app + "/Contents/Resources/AppIcon.png"));
    const QImage icon = IconBRX(FolderItem(app), 32);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(centre(icon), QColor(Qt::red));
    EXPECT_EQ(IconBRX(FolderItem(app), 32, false, 3), icon);

    // A name without extension finds the file with one.
    const QString green = home.path() + "/Green.app";
    writeInfoPlist(green, "AppIcon");
    ASSERT_TRUE(solid(16, Qt::green).save(green + "/Contents/Resources/AppIcon.png"));
    EXPECT_EQ(centre(IconBRX(FolderItem(green), 48)), QColor(Qt::green));

    const FileIcons::IconPair pair = FileIcons::IconPairBRX(FolderItem(app), 16);
    EXPECT_EQ(pair.image1x.size(), QSize(16, 16));
    EXPECT_EQ(pair.image2x.size(), QSize(32, 32));
}

TEST_F(FileIconsTest, IcnsFilesThroughTheImagePlugin)
{
    if (!QImageWriter::supportedImageFormats().contains("icns")) GTEST_SKIP() << "no icns image plug-in";
    const QString app = home.path() + "/Blue.app";
    writeInfoPlist(app, "Blue.icns");
    QImageWriter writer(app + "/Contents/Resources/Blue.icns", "icns");
    ASSERT_TRUE(writer.write(solid(128, Qt::blue))) << writer.errorString().toStdString();
    const QImage icon = IconBRX(FolderItem(app), 64);
    ASSERT_EQ(icon.size(), QSize(64, 64));
    EXPECT_EQ(centre(icon), QColor(Qt::blue));
}

TEST_F(FileIconsTest, AnIconNameThatLeavesTheBundleIsNotFollowed)
{
    home.writeFile("outside.png", {});
    ASSERT_TRUE(solid(32, Qt::red).save(home.path() + "/outside.png"));
    const QString app = home.path() + "/Sly.app";
    writeInfoPlist(app, "../../../outside.png");
    const QImage icon = IconBRX(FolderItem(app), 32);
    ASSERT_FALSE(icon.isNull());
    EXPECT_NE(centre(icon), QColor(Qt::red));
}

TEST_F(FileIconsTest, OtherItemsGetTheDesktopsOrTheGenericIcon)
{
    const QString text = home.writeFile("notes.txt", "hello");
    for (const QString& path : {text, home.path() + "/Documents", home.path() + "/Plain.app"}) {
        if (path.endsWith(".app")) writeInfoPlist(path, nullptr);  // a bundle without an icon of its own
        const QImage icon = IconBRX(FolderItem(path), 32);
        ASSERT_FALSE(icon.isNull()) << path.toStdString();
        EXPECT_EQ(icon.size(), QSize(32, 32));
        EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0) << "the corners stay transparent";
    }
    const QImage generic = FileIcons::GenericIcon(32, false);
    EXPECT_EQ(generic.size(), QSize(32, 32));
    EXPECT_GT(centre(generic).alpha(), 0);
    EXPECT_EQ(generic.pixelColor(0, 0).alpha(), 0);
}

TEST_F(FileIconsTest, PreviewMethodShowsImagesAndFallsBackToTheWorkspaceIcon)
{
    ASSERT_TRUE(solid(200, Qt::green).save(home.path() + "/photo.png"));
    const QImage preview = IconBRX(FolderItem(home.path() + "/photo.png"), 32, false, 4);
    EXPECT_EQ(centre(preview), QColor(Qt::green));
    const QString text = home.writeFile("notes.txt", "not a picture");
    EXPECT_EQ(IconBRX(FolderItem(text), 32, false, 4), IconBRX(FolderItem(text), 32, false, 3));
    EXPECT_EQ(IconBRX(FolderItem(text), 32, false, -1), IconBRX(FolderItem(text), 32, false, 3));
}

TEST_F(FileIconsTest, NeverMadeOffTheMainThread)
{
    const QString text = home.writeFile("notes.txt", "x");
    ASSERT_FALSE(IconBRX(FolderItem(text), 16).isNull());
    QImage fromWorker(1, 1, QImage::Format_ARGB32);
    std::thread worker([&] { fromWorker = IconBRX(FolderItem(text), 16); });
    worker.join();
    EXPECT_TRUE(fromWorker.isNull());
}

namespace {

constexpr qint64 kMostRead = qint64(16) << 20;

// Writes the bytes at the offsets given, nothing between them: what lies between is a
// hole, no room on the disk, read as zeros. The file ends with the last piece.
bool WriteSparse(const QString& path, const QList<QPair<qint64, QByteArray>>& pieces)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = true;
    for (const auto& [offset, bytes] : pieces)
        ok = ok && ::pwrite(fd, bytes.constData(), size_t(bytes.size()), offset) == bytes.size();
    return ::close(fd) == 0 && ok;
}

// A binary Info.plist of `size` bytes naming the icon "Red.png": its head at the start,
// its objects, offsets and trailer at the end, a hole between them.
bool WriteSparseBinaryInfoPlist(const QString& path, qint64 size)
{
    using namespace fixtures::bplist;
    const QList<QByteArray> objects{Marker(0xD, 1) + Refs({1, 2}, 1), String8("CFBundleIconFile"), String8("Red.png")};
    QByteArray body, table;
    for (const QByteArray& object : objects) body += object;
    const qint64 first = size - body.size() - 4 * objects.size() - 32;
    qint64 at = first;
    for (const QByteArray& object : objects) {
        AppendBE(table, uint64_t(at), 4);
        at += object.size();
    }
    body += table;
    body += QByteArray(6, '\0');
    body += char(4);
    body += char(1);
    AppendBE(body, uint64_t(objects.size()), 8);
    AppendBE(body, 0, 8);
    AppendBE(body, uint64_t(at), 8);
    return WriteSparse(path, {{0, "bplist00"}, {first, body}});
}

// An XML Info.plist naming the icon "Red.png", padded with a string to `size` bytes.
bool WritePaddedXmlInfoPlist(const QString& path, qint64 size)
{
    const QByteArray head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIconFile</key>"
        "<string>Red.png</string><key>Padding</key><string>";
    const QByteArray tail = "</string></dict></plist>\n";
    return WriteSparse(path, {{0, head + QByteArray(size - head.size() - tail.size(), 'p') + tail}});
}

enum class Stored { SparseBinary, PaddedXml, LinkToPipe };

struct StoredInfoPlist {
    const char* name;
    Stored stored;
    qint64 size;
    bool iconShown;
};

// Test names and failures show the case by its name.
void PrintTo(const StoredInfoPlist& c, std::ostream* os)
{
    *os << c.name;
}

class BundleIconInfoPlist : public ::testing::TestWithParam<StoredInfoPlist> {
protected:
    fixtures::TempHome home;
};

}  // namespace

// A bundle's Info.plist is read for its icon by the one rule of every reader of it: a
// regular file of at most 16 MiB. One past that (of gigabytes, read whole, it held the
// list up for seconds and took its size in memory) and a pipe in its place give no
// icon of the bundle's, and the item shows the desktop's or the generic one.
TEST_P(BundleIconInfoPlist, TheBundlesIconOnlyFromARegularFileOfAtMost16MiB)
{
    const StoredInfoPlist& shape = GetParam();
    const QString app = home.path() + "/Red.app";
    QDir().mkpath(app + "/Contents/Resources");
    ASSERT_TRUE(solid(32, Qt::red).save(app + "/Contents/Resources/Red.png"));
    const QString info = app + "/Contents/Info.plist";
    switch (shape.stored) {
        case Stored::SparseBinary:
            ASSERT_TRUE(WriteSparseBinaryInfoPlist(info, shape.size));
            break;
        case Stored::PaddedXml:
            ASSERT_TRUE(WritePaddedXmlInfoPlist(info, shape.size));
            break;
        case Stored::LinkToPipe:
            ASSERT_EQ(::mkfifo(QFile::encodeName(home.path() + "/pipe").constData(), 0600), 0);
            ASSERT_EQ(
                ::symlink(QFile::encodeName(home.path() + "/pipe").constData(), QFile::encodeName(info).constData()),
                0);
            break;
    }
    if (shape.size > 0) {
        ASSERT_EQ(QFileInfo(info).size(), shape.size);
    }
    const QImage icon = IconBRX(FolderItem(app), 32);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(centre(icon) == QColor(Qt::red), shape.iconShown);
}

INSTANTIATE_TEST_SUITE_P(
    FileIcons, BundleIconInfoPlist,
    ::testing::Values(StoredInfoPlist{"SparseBinaryOf16MiB", Stored::SparseBinary, kMostRead, true},
                      StoredInfoPlist{"SparseBinaryOf512MiB", Stored::SparseBinary, qint64(512) << 20, false},
                      StoredInfoPlist{"XmlOf16MiB", Stored::PaddedXml, kMostRead, true},
                      StoredInfoPlist{"XmlOf16MiBAndAByte", Stored::PaddedXml, kMostRead + 1, false},
                      StoredInfoPlist{"LinkToAPipe", Stored::LinkToPipe, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A bundle whose path is not text shows no picture read by its path as text: that
// path names its neighbour, whose name reads the same with U+FFFD in place of the
// byte, and whose picture it would show.
TEST_F(FileIconsTest, ABundleWhosePathIsNotTextNeverShowsItsNeighboursIcon)
{
    const QString made = home.path() + "/Made.app";
    writeInfoPlist(made, "AppIcon.png");
    ASSERT_TRUE(solid(32, Qt::red).save(made + "/Contents/Resources/AppIcon.png"));
    const fixtures::ByteNamed cafe(made, "Caf\xE9.app");
    const QString neighbour = home.path() + "/" + cafe.shownName();
    writeInfoPlist(neighbour, "AppIcon.png");
    ASSERT_TRUE(solid(32, Qt::green).save(neighbour + "/Contents/Resources/AppIcon.png"));
    ASSERT_EQ(centre(IconBRX(FolderItem(neighbour), 32)), QColor(Qt::green));

    const QImage icon = IconBRX(FolderItem::FromNativePath(cafe.nativePath()), 32);
    ASSERT_FALSE(icon.isNull());
    EXPECT_NE(centre(icon), QColor(Qt::green));
}
