// The rendered artwork in the built bundle: every picture the program asks for by
// name loads through the picture catalogue, its 2x form is exactly twice its 1x
// size, and the busy frames are single files.
#include "ui/graphics/PictureBRX.h"
#include "ui/graphics/ProjectPictures.h"

#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Blank lines and lines starting with # are skipped, after trimming. A file that won't open only
// records a failure here and gives an empty list, because an ASSERT can't be used in a function
// that returns a value; the size check in the caller then stops the test.
QStringList requiredNames()
{
    QFile f(QStringLiteral(PURGELANE_SOURCE_DIR "/resources/RequiredPictures.txt"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList names;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#'))) names << line;
    }
    return names;
}

// The resources folder is state shared through ProjectPictures, so it is set for one test's scope
// and put back to an empty string even when an ASSERT returns early. Construct it before the first
// Get.
struct BundleResources {
    BundleResources() { ProjectPictures::SetResourcesFolder(QStringLiteral(PURGELANE_APP_DIR "/Contents/Resources")); }
    ~BundleResources() { ProjectPictures::SetResourcesFolder(QString()); }
};

}  // namespace

TEST(Artwork, EveryNamedPictureLoadsWithATwiceAsLargeSecondForm)
{
    BundleResources bundle;
    const QStringList names = requiredNames();
    // Without a lower bound, an empty or cut-off list would let the loop below pass having checked
    // little or nothing.
    ASSERT_GT(names.size(), 50);
    QFile inventory(QStringLiteral(PURGELANE_APP_DIR "/Contents/Resources/ResourceInventory.txt"));
    ASSERT_TRUE(inventory.open(QIODevice::ReadOnly));
    // Split into lines so that contains compares whole entries; a search in the raw text would
    // also accept a name that is merely part of a longer one.
    const QStringList listed = QString::fromUtf8(inventory.readAll()).split(QLatin1Char('\n'));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        PicturePtr pic = ProjectPictures::Get(name);
        ASSERT_TRUE(pic);
        EXPECT_TRUE(pic->HasMask());  // drawn on a transparent ground
        EXPECT_TRUE(listed.contains(ProjectPictures::FileNameFor(name)));
        if (name.startsWith(QLatin1String("picBusyAnimated"))) {
            EXPECT_FALSE(QFileInfo::exists(ProjectPictures::ResourcesFolder() + "/" + name + "@2x.png"));
            continue;
        }
        // The suffix is case-sensitive: picDropHere pairs with picDropHere2x, but imgMiniIconPath
        // pairs with imgMiniIconPath2X.
        const QString second = name + (name == QLatin1String("imgMiniIconPath") ? "2X" : "2x");
        PicturePtr pic2x = ProjectPictures::Get(second);
        ASSERT_TRUE(pic2x) << second.toStdString();
        EXPECT_TRUE(listed.contains(ProjectPictures::FileNameFor(second)));
        EXPECT_EQ(pic2x->Width(), pic->Width() * 2);
        EXPECT_EQ(pic2x->Height(), pic->Height() * 2);
    }
}

TEST(Artwork, SizesTheLayoutsCountOn)
{
    BundleResources bundle;
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {
        {"picToolbandScanNormal", 104, 32},
        {"picToolbandStopSelected", 32, 32},
        {"picToolbandCancelNormal", 105, 32},
        {"picToolbandEraseSelected", 94, 32},
        {"picToolbandRescanNormal", 112, 32},
        {"picToolbandSendToUninstallerNormal", 207, 32},
        {"picToolbandBackNormal", 90, 32},
        {"picToolbandViewLogSelected", 134, 32},
        {"picDropHere", 256, 256},
        {"picDropHereSelected", 256, 256},
        {"picErasureComplete", 256, 256},
        {"picModernInfo16px", 16, 16},
        {"picModernAlert16px", 16, 16},
        {"picFlatCheckboxOn", 16, 16},
        {"imgMiniIconPath", 16, 16},
        {"picReportABug", 64, 64},
        {"picReportReceived128px", 128, 128},
        {"picToolbarAppsSelected", 32, 32},
        // busy frames are drawn at half their pixel size in a 256-point circle
        {"picBusyAnimated84", 192, 192},
    };
    // A missing picture ends the test, since its size can't be read; a wrong size is recorded and
    // the remaining cases still run.
    for (const Case& c : cases) {
        PicturePtr pic = ProjectPictures::Get(QString::fromLatin1(c.name));
        ASSERT_TRUE(pic) << c.name;
        EXPECT_EQ(pic->Width(), c.width) << c.name;
        EXPECT_EQ(pic->Height(), c.height) << c.name;
    }
}
