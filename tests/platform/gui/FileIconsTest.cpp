#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QImageWriter>

#include <plist/plist.h>
#include <thread>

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
