/*
 * Checks scaling of masked pictures, drawing of 1x/2x pairs and building of icon pairs for files.
 * Expected sizes, masks and blended colours are worked out in the tests and compared with the
 * pixels that come back. The icon tests share global state, the file-icon source, which
 * IconSourceScope replaces with green squares and clears again, while a TempHome supplies real
 * paths. Pointer identity carries meaning here: getting the fallback object itself back is how the
 * tests recognise that no new pair was built.
 */
#include "tests/fixtures/TempHome.h"
#include "tests/ui/pictures/PictureTestHelpers.h"
#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"

#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

using namespace picturetest;

TEST(ScaleBRX, SizesOffsetsAndIdentity)
{
    // In a mask 0 is opaque and 255 is transparent, so image describes the rectangle of zeros and
    // the rest of the result has to be 255.
    struct Case {
        const char* name;
        int srcW, srcH, w, h;
        bool enlarge, centre, fill;
        bool same;       // the very same object comes back
        int outW, outH;  // result size
        QRect image;     // where the opaque image lies in the result's mask
    };
    // Traced examples: 100 × 50 into 50 × 50 is halved to 50 × 25, and centring leaves (50 - 25) /
    // 2 = 12 rows above it, the half row being dropped. For 33 × 32 into 16 × 16 the width limits
    // the factor to 16/33, so the height is 32 * 16 / 33 = 15.5, cut to 15. A picture that already
    // has the asked size comes back as the same object even with all flags set.
    const Case cases[] = {
        {"shrink keeps aspect", 100, 50, 50, 50, false, false, false, false, 50, 25, QRect(0, 0, 50, 25)},
        {"fill and centre", 100, 50, 50, 50, false, true, true, false, 50, 50, QRect(0, 12, 50, 25)},
        {"fill without centre", 100, 50, 50, 50, false, false, true, false, 50, 50, QRect(0, 0, 50, 25)},
        {"fits, no flags", 10, 10, 20, 20, false, false, false, true, 10, 10, QRect(0, 0, 10, 10)},
        {"fits, fill", 10, 10, 20, 20, false, false, true, false, 20, 20, QRect(0, 0, 10, 10)},
        {"fits, fill and centre", 10, 10, 20, 20, false, true, true, false, 20, 20, QRect(5, 5, 10, 10)},
        {"fits, enlarge", 10, 10, 20, 20, true, false, false, false, 20, 20, QRect(0, 0, 20, 20)},
        {"already that size", 10, 10, 10, 10, true, true, true, true, 10, 10, QRect(0, 0, 10, 10)},
        {"odd 2x to 1x", 33, 32, 16, 16, false, false, false, false, 16, 15, QRect(0, 0, 16, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mask is zero throughout the source, so a 255 in the result can only come from the
        // border added around the image.
        PicturePtr src = solid(c.srcW, c.srcH, Qt::red, 0);
        // Smoothing must change neither the geometry nor the mask edge, so both settings are held
        // to the same expectations.
        for (bool smooth : {false, true}) {
            PicturePtr out = ExtensionGraphics::ScaleBRX(src, c.w, c.h, c.enlarge, c.centre, c.fill, smooth);
            ASSERT_TRUE(out);
            EXPECT_EQ(out == src, c.same);
            EXPECT_EQ(out->Width(), c.outW);
            EXPECT_EQ(out->Height(), c.outH);
            ASSERT_TRUE(out->HasMask());
            for (int y = 0; y < out->Height(); ++y)
                for (int x = 0; x < out->Width(); ++x)
                    ASSERT_EQ(maskAt(*out, x, y), c.image.contains(x, y) ? 0 : 255) << x << "," << y;
        }
    }
}

TEST(ScaleBRX, EmptyPictureGivesNothing)
{
    EXPECT_EQ(ExtensionGraphics::ScaleBRX(nullptr, 10, 10, true, true, true, true), nullptr);
}

TEST(ScaleBRX, PictureWithoutMaskStaysWithoutMask)
{
    PicturePtr out = ExtensionGraphics::ScalePictureWithMask(solid(10, 10, Qt::blue), 20, 20, false, true, true, false);
    ASSERT_TRUE(out);
    EXPECT_FALSE(out->HasMask());
    // The 10 × 10 picture is centred on 20 × 20 and covers 5 to 14 in both directions, so (10, 10)
    // lies inside the image and not in the added border.
    EXPECT_EQ(out->Colour().pixel(10, 10), qRgb(0, 0, 255));
}

TEST(DrawPictureBRX, PicksTheResolutionOfTheScale)
{
    // The two pictures differ in content, plain red against a pattern, so the pixels tell which
    // one was drawn.
    auto pair = PictureBRX::Make(solid(16, 16, Qt::red), patterned(32, 32));
    for (int scale : {1, 2}) {
        SCOPED_TRACE(scale);
        QImage target(40 * scale, 40 * scale, QImage::Format_RGB32);
        // With the ratio set, coordinates passed to the painter stay in points: the same call at
        // (4, 5) lands on device pixel (8, 10) at scale 2.
        target.setDevicePixelRatio(scale);
        target.fill(Qt::white);
        {
            // The inner block ends the painter before the target's pixels are read.
            QPainter p(&target);
            Graphics g(p, 40, 40);
            ExtensionGraphics::DrawPictureBRX(g, pair, 4, 5, scale);
        }
        // The picture covers the 1x footprint (4, 5, 16, 16) in device pixels.
        const QRect footprint(4 * scale, 5 * scale, 16 * scale, 16 * scale);
        for (int y = 0; y < target.height(); ++y)
            for (int x = 0; x < target.width(); ++x) {
                const QRgb got = target.pixel(x, y);
                if (!footprint.contains(x, y)) {
                    ASSERT_EQ(got, qRgb(255, 255, 255)) << x << "," << y;
                    continue;
                }
                if (scale == 1) {
                    ASSERT_EQ(got, qRgb(255, 0, 0));
                } else {
                    // Every pixel of the 2x picture, blended over white by its mask.
                    const QRgb src = pair->Pic2x->Colour().pixel(x - footprint.left(), y - footprint.top());
                    // The mask counts the other way round from alpha: mask 0 gives alpha 255, mask
                    // 255 gives alpha 0.
                    const int alpha = 255 - maskAt(*pair->Pic2x, x - footprint.left(), y - footprint.top());
                    // Source-over on a white ground, where adding 127 rounds to nearest. For c = 0
                    // and alpha = 128 it is (0 + 255 * 127 + 127) / 255 = 127.
                    const auto over = [alpha](int c) { return (c * alpha + 255 * (255 - alpha) + 127) / 255; };
                    // One step per channel is allowed, since the painter may round its blend
                    // differently from the formula above.
                    ASSERT_TRUE(near(got, qRgb(over(qRed(src)), over(qGreen(src)), over(qBlue(src))), 1))
                        << x << "," << y << " " << rgbText(got).toStdString();
                }
            }
    }
}

TEST(DrawPictureBRX, EmptyPairsDrawNothing)
{
    QImage target(20, 20, QImage::Format_RGB32);
    target.fill(Qt::white);
    QPainter p(&target);
    Graphics g(p, 20, 20);
    ExtensionGraphics::DrawPictureBRX(g, nullptr, 0, 0, 1);
    // Two kinds of emptiness are covered: no pair at all, and a pair that holds neither picture.
    ExtensionGraphics::DrawPictureBRX(g, PictureBRX::Make(nullptr, nullptr), 0, 0, 2);
    // The painter is still in scope here, so it is ended explicitly before the target is read.
    p.end();
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(target.pixel(x, y), qRgb(255, 255, 255));
}

namespace {

// Installs a file-icon source for one test: icons of the listed sizes, green.
class IconSourceScope {
public:
    // The installed source captures this, so the scope must stay alive for as long as icons may be
    // asked for. A size that is not listed yields no picture, which is how the tests simulate a
    // missing resolution.
    explicit IconSourceScope(QList<int> sizes)
    {
        ExtensionGraphics::SetFileIconSource([sizes, this](const QString& path, int size, bool, int method) {
            calls << QStringLiteral("%1@%2 m%3").arg(QFileInfo(path).fileName()).arg(size).arg(method);
            return sizes.contains(size) ? solid(size, size, Qt::green) : nullptr;
        });
    }
    // Clears the source instead of restoring an earlier one, so scopes must not be nested: the
    // inner one would leave the outer without its source.
    ~IconSourceScope() { ExtensionGraphics::SetFileIconSource(nullptr); }
    // One entry per request in the order made, for example "a.txt@16 m-1" for size 16 and method
    // -1.
    QStringList calls;
};

}  // namespace

TEST(FileIcons, IconRetinaReturnsTheFallbackObjectForAMissingFile)
{
    IconSourceScope icons({16, 32});
    auto fallback = PictureBRX::Make(solid(16, 16, Qt::gray), nullptr);
    EXPECT_EQ(ExtensionGraphics::IconRetinaBRX("/no/such/file", 16, fallback, false, -1), fallback);
    EXPECT_EQ(ExtensionGraphics::IconRetinaBRX("", 16, fallback, false, -1), fallback);
    // The path is checked before the icon source is asked, so neither call may leave an entry.
    EXPECT_TRUE(icons.calls.isEmpty());
}

TEST(FileIcons, IconRetinaFillsGapsWithCopiesOfTheFallback)
{
    fixtures::TempHome home;
    const QString file = home.writeFile("Documents/a.txt", "x");
    auto fallback = PictureBRX::Make(solid(16, 16, Qt::gray), solid(32, 32, Qt::darkGray));

    {
        IconSourceScope icons({16});  // the 2x icon is missing
        auto pair = ExtensionGraphics::IconRetinaBRX(file, 16, fallback, false, -1);
        ASSERT_NE(pair, fallback);
        EXPECT_EQ(pair->Pic->Colour().pixel(0, 0), QColor(Qt::green).rgb());
        ASSERT_TRUE(pair->Pic2x);
        EXPECT_NE(pair->Pic2x, fallback->Pic2x);  // a copy, not the fallback's picture
        EXPECT_EQ(pair->Pic2x->Colour().pixel(0, 0), QColor(Qt::darkGray).rgb());
        // The 1x size is asked for first, then the double size, and the method number reaches the
        // source unchanged.
        EXPECT_EQ(icons.calls, QStringList({"a.txt@16 m-1", "a.txt@32 m-1"}));
    }
    {
        IconSourceScope icons({});  // no icon at all
        // With neither an icon nor a fallback there is nothing to build a pair from, so the result
        // is null and not an empty pair.
        EXPECT_EQ(ExtensionGraphics::IconRetinaBRX(file, 16, nullptr, false, -1), nullptr);
        auto pair = ExtensionGraphics::IconRetinaBRX(file, 16, fallback, false, -1);
        // Even when both pictures come from the fallback, the caller gets a new pair with new
        // pictures, so drawing on the result leaves the fallback as it was.
        EXPECT_NE(pair, fallback);
        EXPECT_NE(pair->Pic, fallback->Pic);
        EXPECT_EQ(pair->Pic->Colour().pixel(0, 0), QColor(Qt::gray).rgb());
    }
}

TEST(FileIcons, GetFileIconRetinaNeverFillsGapsFromTheFallback)
{
    fixtures::TempHome home;
    const QString folder = home.makeDir("Documents/Folder");
    auto fallback = PictureBRX::Make(solid(16, 16, Qt::gray), solid(32, 32, Qt::darkGray));
    {
        IconSourceScope icons({16});
        auto pair = ExtensionGraphics::GetFileIconRetina(folder, 16, fallback);
        ASSERT_NE(pair, fallback);
        // The missing 2x is derived from the 1x icon, not taken from the fallback.
        EXPECT_EQ(pair->Pic2x->Width(), 32);
        EXPECT_EQ(pair->Pic2x->Colour().pixel(5, 5), QColor(Qt::green).rgb());
    }
    {
        IconSourceScope icons({32});
        // The 1x icon decides: without it the fallback itself is returned, although a 2x icon is
        // available.
        EXPECT_EQ(ExtensionGraphics::GetFileIconRetina(folder, 16, fallback), fallback);
    }
    {
        // Both sizes are on offer here, so only the path can be the reason for getting the
        // fallback.
        IconSourceScope icons({16, 32});
        EXPECT_EQ(ExtensionGraphics::GetFileIconRetina("", 16, fallback), fallback);
        EXPECT_EQ(ExtensionGraphics::GetFileIconRetina(folder + "/gone", 16, fallback), fallback);
    }
}

TEST(FileIcons, ADanglingLinkIsAnItemThatExists)
{
    fixtures::TempHome home;
    const QString link = home.path() + "/dangling";
    // The link's target is never created. QFileInfo::exists() follows links and reports false for
    // such a path, so an existence check built on it alone would treat the link as missing.
    ASSERT_TRUE(QFile::link(home.path() + "/nowhere", link));
    IconSourceScope icons({16, 32});
    auto fallback = PictureBRX::Make(solid(16, 16, Qt::gray), nullptr);
    auto pair = ExtensionGraphics::IconRetinaBRX(link, 16, fallback, false, -1);
    EXPECT_NE(pair, fallback);
}

TEST(FileIcons, FileItemFormsFollowThePathForms)
{
    fixtures::TempHome home;
    const QString file = home.writeFile("Documents/b.txt", "x");
    IconSourceScope icons({16, 32});
    auto fallback = PictureBRX::Make(solid(16, 16, Qt::gray), nullptr);
    // A default-constructed FolderItem has to behave like the empty path.
    EXPECT_EQ(ExtensionGraphics::IconRetinaBRX(FolderItem(), 16, fallback, false, -1), fallback);
    EXPECT_EQ(ExtensionGraphics::GetFileIconRetina(FolderItem(), 16, fallback), fallback);
    EXPECT_NE(ExtensionGraphics::IconRetinaBRX(FolderItem(file), 16, fallback, false, -1), fallback);
    EXPECT_NE(ExtensionGraphics::GetFileIconRetina(FolderItem(file), 16, fallback), fallback);
}

TEST(FileIcons, GetFileIconRetinaResolvesTheReference)
{
    fixtures::TempHome home;
    const QString file = home.writeFile("Documents/c.txt", "x");
    IconSourceScope icons({16, 32});
    auto fallback = PictureBRX::Make(solid(16, 16, Qt::gray), nullptr);
    auto reference = SmartFolderItemBRX::Create(FolderItem(file));
    ASSERT_TRUE(reference);
    auto pair = ExtensionGraphics::GetFileIconRetina(reference, 16, fallback);
    ASSERT_NE(pair, fallback);
    EXPECT_EQ(pair->Pic->Width(), 16);
    EXPECT_EQ(pair->Pic2x->Width(), 32);
    // The typed null pointer selects the overload that takes a reference; it has to yield the
    // fallback too.
    EXPECT_EQ(ExtensionGraphics::GetFileIconRetina(std::shared_ptr<SmartFolderItemBRX>(), 16, fallback), fallback);
    // The same reference is used again after its file is gone. Getting the fallback now shows that
    // the reference is resolved at the time of each call and that the earlier icons are not
    // reused.
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(ExtensionGraphics::GetFileIconRetina(reference, 16, fallback), fallback);
}
