/*
 * Checks that the icon canvas draws the right picture for the window's resolution and that the
 * picture catalogue behind it loads, derives, masks and caches pictures. Test pictures are written
 * as plain coloured PNG files into a temporary bundle, the catalogue is pointed at that folder,
 * and the canvas is grabbed into an image whose pixels tell which file was drawn. The resources
 * folder, the file icon source and the catalogue's cache are shared by the whole process, so each
 * test has to put back what it sets. Log lines are captured to count how often a missing picture
 * is reported.
 */
#include "platform/core/values/SystemLog.h"
#include "tests/fixtures/TempHome.h"
#include "tests/ui/pictures/PictureTestHelpers.h"
#include "ui/controls/ApplicationIconCanvas.h"
#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"
#include "ui/graphics/ProjectPictures.h"

#include <QDir>
#include <QImageReader>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace picturetest;

namespace {

// A bundle in a temporary home with the chosen picture files in its Resources;
// the picture catalogue reads from it while the object lives.
class FakeBundle {
public:
    // The folder has to exist before the catalogue is pointed at it. Its place two levels below
    // Purgelane.app matters too: the bundle icon is later expected to be asked for under that
    // name.
    FakeBundle()
    {
        resources = home.makeDir("Purgelane.app/Contents/Resources");
        ProjectPictures::SetResourcesFolder(resources);
    }
    // Both settings outlive the object unless cleared here. The icon source may be a lambda
    // holding references to a test's locals, so it must not stay installed for the next test.
    ~FakeBundle()
    {
        ProjectPictures::SetResourcesFolder(QString());
        ExtensionGraphics::SetFileIconSource(nullptr);
    }
    // A failed ASSERT returns from this helper only; the calling test carries on with the failure
    // recorded.
    void addPng(const QString& file, int size, QColor colour) const
    {
        QImage img(size, size, QImage::Format_ARGB32);
        img.fill(colour);
        ASSERT_TRUE(img.save(resources + "/" + file, "PNG"));
    }
    fixtures::TempHome home;
    QString resources;
};

struct Shot {
    QImage image;
    int scale;
};

// Grabbing renders the canvas without a visible window. The image is in device pixels, so callers
// multiply coordinates by the scale, which is the pixel ratio rounded to the nearest whole number:
// 1.0 gives 1, 2.0 gives 2. RGB32 pixels read back with full alpha and compare directly with qRgb
// values.
Shot paintIcon(ApplicationIconCanvas& canvas)
{
    const QPixmap pm = canvas.grab();
    return {pm.toImage().convertToFormat(QImage::Format_RGB32), int(pm.devicePixelRatio() + 0.5)};
}

}  // namespace

TEST(ApplicationIconCanvas, OpenMakesIt64Square)
{
    FakeBundle bundle;
    QWidget window;
    auto* icon = new ApplicationIconCanvas(&window);
    bool openRaised = false;
    icon->events.Open = [&] { openRaised = true; };
    icon->setGeometry(10, 10, 30, 90);
    window.show();
    // No code here calls Open; showing the window has to be enough to turn 30 by 90 into 64 by 64.
    EXPECT_EQ(icon->size(), QSize(64, 64));
    // The canvas opens without passing the event on to its owner.
    EXPECT_FALSE(openRaised);
}

TEST(ApplicationIconCanvas, DrawsTheResolutionOfTheWindowAtTheTopLeft)
{
    FakeBundle bundle;
    bundle.addPng("picAppIcon.png", 64, Qt::red);
    bundle.addPng("picAppIcon@2x.png", 128, Qt::blue);
    QWidget window;
    auto* icon = new ApplicationIconCanvas(&window);
    // This window is never shown, so Open is called by hand to give the canvas its size before the
    // grab.
    icon->Open();
    QStringList raised;
    icon->events.Paint = [&](Graphics&) { raised << "Paint"; };
    const Shot shot = paintIcon(*icon);
    // The two files differ in colour, so one pixel tells which was used: blue for the @2x file at
    // scale 2, red otherwise.
    const QRgb want = shot.scale == 2 ? qRgb(0, 0, 255) : qRgb(255, 0, 0);
    EXPECT_EQ(shot.image.pixel(0, 0), want);
    // The last pixel of the icon, 63 at scale 1 and 127 at scale 2, proves that the picture fills
    // the whole square.
    EXPECT_EQ(shot.image.pixel(64 * shot.scale - 1, 64 * shot.scale - 1), want);
    EXPECT_EQ(raised, QStringList({"Paint"}));
}

TEST(ApplicationIconCanvas, MissingTwoXIsDerivedFromTheOneX)
{
    FakeBundle bundle;
    bundle.addPng("picAppIcon.png", 64, Qt::red);
    QWidget window;
    auto* icon = new ApplicationIconCanvas(&window);
    icon->Open();
    SystemLog::Capture log;
    const Shot shot = paintIcon(*icon);
    EXPECT_EQ(shot.image.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(shot.image.pixel(64 * shot.scale - 1, 64 * shot.scale - 1), qRgb(255, 0, 0));
    auto pair = ApplicationIconCanvas::CurrentIconPair();
    ASSERT_TRUE(pair && pair->Pic2x);
    // Only a 64 pixel file exists, so a width of 128 can come only from doubling it.
    EXPECT_EQ(pair->Pic2x->Width(), 128);
}

TEST(ApplicationIconCanvas, WithoutThePictureTheBundleIconStandsIn)
{
    FakeBundle bundle;
    QStringList asked;
    // Records each request as text and answers with a green square of the size asked for.
    ExtensionGraphics::SetFileIconSource([&](const QString& path, int size, bool flag, int method) -> PicturePtr {
        asked << QStringLiteral("%1 %2 %3 %4").arg(QDir(path).dirName()).arg(size).arg(flag).arg(method);
        return solid(size, size, Qt::green);
    });
    QWidget window;
    auto* icon = new ApplicationIconCanvas(&window);
    icon->Open();
    const Shot shot = paintIcon(*icon);
    EXPECT_EQ(shot.image.pixel(10, 10), qRgb(0, 255, 0));
    // One request for each half of the pair, 64 and 128 points wide, with the flag false (printed
    // as 0) and method -1.
    EXPECT_EQ(asked, QStringList({"Purgelane.app 64 0 -1", "Purgelane.app 128 0 -1"}));

    // No picture and no bundle icon: nothing is drawn.
    ExtensionGraphics::SetFileIconSource([](const QString&, int, bool, int) { return PicturePtr(); });
    // The new source has to count at the very next paint, so the green icon drawn before must not
    // be kept.
    const Shot empty = paintIcon(*icon);
    EXPECT_NE(empty.image.pixel(10, 10), qRgb(0, 255, 0));
}

// Nothing paints a missing picture: without picAppIcon and without a bundle icon
// the canvas shows only its erased background, however often it paints and
// however many canvases there are, and the missing picture is logged once.
TEST(ApplicationIconCanvas, MissingPicturePaintsNothingAndIsLoggedOnce)
{
    FakeBundle bundle;
    ExtensionGraphics::SetFileIconSource([](const QString&, int, bool, int) { return PicturePtr(); });
    SystemLog::Capture log;
    QWidget window;
    auto* first = new ApplicationIconCanvas(&window);
    auto* second = new ApplicationIconCanvas(&window);
    first->Open();
    second->Open();
    // Moved past the first canvas, which is 64 wide, so that the two do not overlap.
    second->move(70, 0);
    int raised = 0;
    first->events.Paint = [&](Graphics&) { ++raised; };
    const QRgb background = window.palette().color(QPalette::Window).rgb() | 0xFF000000u;
    for (ApplicationIconCanvas* canvas : {first, second, first}) {
        const QImage shot = paintIcon(*canvas).image;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) ASSERT_EQ(shot.pixel(x, y), background) << "at " << x << "," << y;
    }
    // Only the first canvas has the handler, and it is painted twice in the loop.
    EXPECT_EQ(raised, 2);  // the owner still gets Paint
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.filter("picAppIcon").size(), 1) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.size(), 1) << lines.join("\n").toStdString();
}

TEST(ProjectPictures, NamesMapToFiles)
{
    EXPECT_EQ(ProjectPictures::FileNameFor("picAppIcon"), "picAppIcon.png");
    EXPECT_EQ(ProjectPictures::FileNameFor("picAppIcon2x"), "picAppIcon@2x.png");
    EXPECT_EQ(ProjectPictures::FileNameFor("picToolbandEraseNormal2x"), "picToolbandEraseNormal@2x.png");
    // The suffix keeps its case: 2X becomes @2X, not @2x.
    EXPECT_EQ(ProjectPictures::FileNameFor("imgMiniIconPath2X"), "imgMiniIconPath@2X.png");
}

TEST(ProjectPictures, LoadedOnceAndMissingOnesLoggedOnce)
{
    FakeBundle bundle;
    bundle.addPng("picDot.png", 4, QColor(10, 20, 30, 255));
    SystemLog::Capture log;
    PicturePtr a = ProjectPictures::Get("picDot");
    ASSERT_TRUE(a);
    EXPECT_EQ(ProjectPictures::Get("picDot"), a);  // kept, not read again
    EXPECT_EQ(ProjectPictures::Get("picNothing"), nullptr);
    EXPECT_EQ(ProjectPictures::Get("picNothing"), nullptr);
    // Asking for the 2x name directly does not derive it from the 1x file; only GetPair does.
    EXPECT_EQ(ProjectPictures::Get("picDot2x"), nullptr);
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.filter("picNothing").size(), 1) << lines.join("\n").toStdString();
    EXPECT_EQ(lines.filter("picDot2x").size(), 1);
    // A pair of a 1x picture alone has its 2x derived.
    auto pair = ProjectPictures::GetPair("picDot");
    ASSERT_TRUE(pair);
    // Twice the 4 pixels of picDot.png.
    EXPECT_EQ(pair->Pic2x->Width(), 8);
    EXPECT_EQ(ProjectPictures::GetPair("picNothing"), nullptr);
}

TEST(ProjectPictures, AlphaBecomesTheMask)
{
    FakeBundle bundle;
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgba(255, 0, 0, 255));
    img.setPixel(1, 0, qRgba(0, 0, 255, 0));
    ASSERT_TRUE(img.save(bundle.resources + "/picHalf.png", "PNG"));
    PicturePtr p = ProjectPictures::Get("picHalf");
    ASSERT_TRUE(p && p->HasMask());
    // The mask is the alpha turned round: alpha 255 gives 0 (drawn), alpha 0 gives 255 (left out).
    EXPECT_EQ(maskAt(*p, 0, 0), 0);
    EXPECT_EQ(maskAt(*p, 1, 0), 255);
    // Shown, it is the file's image again, until its pixels change.
    EXPECT_EQ(p->Composed().pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(p->Composed().pixel(1, 0)), 0);
    p->GraphicsContext().SetForeColor(QColor(0, 255, 0));
    // Covers the first pixel alone, and Composed must then show the new green instead of the
    // file's red.
    p->GraphicsContext().FillRect(0, 0, 1, 1);
    EXPECT_EQ(p->Composed().pixel(0, 0), qRgba(0, 255, 0, 255));
}

// Pictures read ahead on a worker thread are the very ones asked for later, each
// read once, also when the main thread asks while the reading is under way.
TEST(ProjectPictures, ReadAheadPicturesAreReadOnce)
{
    FakeBundle bundle;
    bundle.addPng("picOne.png", 8, QColor(10, 20, 30, 255));
    bundle.addPng("picOne@2x.png", 16, QColor(10, 20, 30, 255));
    SystemLog::Capture log;
    ProjectPictures::PrefetchPairs({"picOne", "picNone"});
    const PicturePtr one = ProjectPictures::Get("picOne");
    const PicturePtr none = ProjectPictures::Get("picNone");
    // The worker may still be reading, so wait before counting its log lines and before the
    // temporary bundle goes away.
    QThreadPool::globalInstance()->waitForDone();
    ASSERT_TRUE(one);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(ProjectPictures::Get("picOne"), one);
    ASSERT_TRUE(ProjectPictures::Get("picOne2x"));
    EXPECT_EQ(ProjectPictures::Get("picOne2x")->Width(), 16);
    const QStringList lines = log.lines();
    // The quotes keep picNone2x from matching as well.
    EXPECT_EQ(lines.filter("\"picNone\"").size(), 1) << lines.join("\n").toStdString();
    // The test never asks for picNone2x itself, so this line comes from the reading ahead.
    EXPECT_EQ(lines.filter("\"picNone2x\"").size(), 1);
    // Forgetting the pictures forgets the ones read ahead too.
    ProjectPictures::ClearCache();
    EXPECT_NE(ProjectPictures::Get("picOne"), one);
}

TEST(ProjectPictures, EnvironmentNamesTheResourcesFolder)
{
    fixtures::TempHome home;
    const QString dir = home.makeDir("Elsewhere/Resources");
    qputenv("PURGELANE_RESOURCES_DIR", dir.toLocal8Bit());
    // The variable counts only while no folder has been set through the setter, which an empty
    // string undoes.
    EXPECT_EQ(ProjectPictures::ResourcesFolder(), QDir::cleanPath(dir));
    ProjectPictures::SetResourcesFolder("/tmp/override");  // the setter wins
    EXPECT_EQ(ProjectPictures::ResourcesFolder(), "/tmp/override");
    ProjectPictures::SetResourcesFolder(QString());
    qunsetenv("PURGELANE_RESOURCES_DIR");
}

// The artwork rendered into the bundle by the build.
TEST(ProjectPictures, AppIconArtworkIsInTheBundle)
{
    ProjectPictures::SetResourcesFolder(QStringLiteral(PURGELANE_APP_DIR) + "/Contents/Resources");
    PicturePtr icon = ProjectPictures::Get("picAppIcon");
    PicturePtr icon2x = ProjectPictures::Get("picAppIcon2x");
    // Reset before the assertions, since a failing ASSERT leaves the test at once and would leave
    // the folder set for later tests.
    ProjectPictures::SetResourcesFolder(QString());
    ASSERT_TRUE(icon);
    ASSERT_TRUE(icon2x);
    EXPECT_EQ(icon->Width(), 64);
    EXPECT_EQ(icon->Height(), 64);
    EXPECT_EQ(icon2x->Width(), 128);
    ASSERT_TRUE(icon->HasMask());
    EXPECT_EQ(maskAt(*icon, 0, 0), 255);    // rounded corner: transparent
    EXPECT_LT(maskAt(*icon, 32, 32), 128);  // body: opaque
}
