/*
 * Checks the 1x/2x picture pair and the single pictures it is made of. A pair derives whichever
 * resolution is missing when it is constructed, then sends each drawing call to both pictures with
 * coordinates and text size doubled on the 2x, while its getters answer from the 1x. Transforms
 * return new pairs and leave their source alone. For single pictures the tests hold colour, mask
 * and composed image consistent after drawing, after a mask change and when several threads read
 * at once.
 */
#include "tests/ui/pictures/PictureTestHelpers.h"
#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"
#include "ui/graphics/PictureBRX.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace picturetest;

namespace {

// Grows a null rectangle by each pixel that differs from the background, ignoring the alpha byte.
// If nothing was drawn the result stays null, so isEmpty() tells that case apart.
QRect inkBounds(const QImage& img, QRgb background)
{
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if ((img.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) r |= QRect(x, y, 1, 1);
    return r;
}

}  // namespace

TEST(PictureBRXConstruction, DerivesTheMissingResolution)
{
    struct Case {
        int w1, h1, w2, h2;  // 0 × 0 = not given
        int want1w, want1h, want2w, want2h;
    };
    // The 33 × 32 case: half the width is 16 after truncation, and the height follows the aspect,
    // 32 * 16 / 33 = 15.5, cut to 15. In the last case 20 × 20 is not double 16 × 16, yet a given
    // pair is taken without adjustment.
    const Case cases[] = {
        {16, 16, 0, 0, 16, 16, 32, 32},                                      // 2x from 1x at double size
        {0, 0, 32, 32, 16, 16, 32, 32},                                      // 1x from 2x at half size
        {0, 0, 33, 32, 16, 15, 33, 32},                                      // aspect kept: an odd 2x loses a row
        {0, 0, 100, 50, 50, 25, 100, 50}, {16, 16, 20, 20, 16, 16, 20, 20},  // both given: neither touched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 / %3x%4").arg(c.w1).arg(c.h1).arg(c.w2).arg(c.h2).toStdString());
        // Width 0 stands for a picture that is not given, so null is passed and the pair has to
        // derive it.
        PicturePtr p1 = c.w1 ? solid(c.w1, c.h1, Qt::red) : nullptr;
        PicturePtr p2 = c.w2 ? solid(c.w2, c.h2, Qt::blue) : nullptr;
        PictureBRX pair(p1, p2);
        ASSERT_TRUE(pair.Pic && pair.Pic2x);
        EXPECT_EQ(pair.Pic->Width(), c.want1w);
        EXPECT_EQ(pair.Pic->Height(), c.want1h);
        EXPECT_EQ(pair.Pic2x->Width(), c.want2w);
        EXPECT_EQ(pair.Pic2x->Height(), c.want2h);
        // The pair reports its size in points, which is that of the 1x picture even when that one
        // was derived.
        EXPECT_EQ(pair.WidthBRX(), c.want1w);
        EXPECT_EQ(pair.HeightBRX(), c.want1h);
        // Given pictures are stored as they are, not copied.
        if (p1) {
            EXPECT_EQ(pair.Pic, p1);
        }
        if (p2) {
            EXPECT_EQ(pair.Pic2x, p2);
        }
    }
}

TEST(PictureBRXConstruction, EmptyPairStaysEmpty)
{
    PictureBRX pair(nullptr, nullptr);
    EXPECT_TRUE(pair.IsEmpty());
    // The size of an empty pair is 0, so callers can ask for it without checking for pictures
    // first.
    EXPECT_EQ(pair.WidthBRX(), 0);
}

TEST(PictureBRXConstruction, DoubledPictureIsPlainPixelCopy)
{
    PicturePtr one = patterned(16, 16);
    PictureBRX pair(one, nullptr);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Doubling repeats pixels without interpolation: columns 0 and 1 of the 2x both equal
            // column 0 of the 1x, columns 2 and 3 equal column 1, and the same holds for rows and
            // for the mask.
            ASSERT_EQ(pair.Pic2x->Colour().pixel(x, y), one->Colour().pixel(x / 2, y / 2)) << x << "," << y;
            ASSERT_EQ(maskAt(*pair.Pic2x, x, y), maskAt(*one, x / 2, y / 2));
        }
}

TEST(PictureBRXDrawingState, SettersWriteBothContextsGettersReadThe1x)
{
    PictureBRX pair(solid(16, 16, Qt::white), nullptr);
    pair.SetTextSizeBRX(11);
    EXPECT_DOUBLE_EQ(pair.Pic->GraphicsContext().TextSize(), 11);
    EXPECT_DOUBLE_EQ(pair.Pic2x->GraphicsContext().TextSize(), 22);
    // The contexts now hold 11 and 22; the getter must give back the value that was set, so it
    // reads the 1x.
    EXPECT_DOUBLE_EQ(pair.TextSizeBRX(), 11);

    pair.SetTextFontBRX("DejaVu Sans");
    EXPECT_EQ(pair.Pic2x->GraphicsContext().TextFont(), "DejaVu Sans");
    EXPECT_EQ(pair.TextFontBRX(), "DejaVu Sans");

    pair.SetForeColorBRX(QColor(10, 20, 30));
    EXPECT_EQ(pair.Pic2x->GraphicsContext().ForeColor(), QColor(10, 20, 30));
    EXPECT_EQ(pair.ForeColorBRX(), QColor(10, 20, 30));

    pair.SetBoldBRX(true);
    EXPECT_TRUE(pair.Pic->GraphicsContext().Bold());
    EXPECT_TRUE(pair.Pic2x->GraphicsContext().Bold());
    EXPECT_GT(pair.TextHeightBRX(), 0);
    EXPECT_GT(pair.TextAscentBRX(), 0);
    EXPECT_GT(pair.StringWidthBRX("Wide text"), pair.StringWidthBRX("W"));
    // At a wrap width of 40 the text needs more than one line, so its height has to exceed that of
    // a single line.
    EXPECT_GT(pair.StringHeightBRX("many words that will wrap at a narrow width", 40), pair.TextHeightBRX());
}

TEST(PictureBRXDrawingState, FillRectDoublesOnThe2xPicture)
{
    PictureBRX pair(solid(16, 16, Qt::white), nullptr);
    pair.SetForeColorBRX(Qt::black);
    // Position and size are both doubled on the 2x: (1, 2, 3, 4) becomes (2, 4, 6, 8).
    pair.FillRectBRX(1, 2, 3, 4);
    EXPECT_EQ(inkBounds(pair.Pic->Colour(), qRgb(255, 255, 255)), QRect(1, 2, 3, 4));
    EXPECT_EQ(inkBounds(pair.Pic2x->Colour(), qRgb(255, 255, 255)), QRect(2, 4, 6, 8));
}

TEST(PictureBRXDrawingState, DrawStringDoublesPositionOnThe2xPicture)
{
    PictureBRX pair(solid(40, 40, Qt::white), nullptr);
    pair.SetTextFontBRX("DejaVu Sans");
    pair.SetTextSizeBRX(12);
    pair.SetForeColorBRX(Qt::black);
    // The 10 is the baseline and not the top of the text.
    pair.DrawStringBRX("I", 3, 10, 0, false);
    const QRect ink1 = inkBounds(pair.Pic->Colour(), qRgb(255, 255, 255));
    const QRect ink2 = inkBounds(pair.Pic2x->Colour(), qRgb(255, 255, 255));
    ASSERT_FALSE(ink1.isEmpty());
    ASSERT_FALSE(ink2.isEmpty());
    // The letter starts just right of x and sits on the baseline y.
    EXPECT_GE(ink1.left(), 3);
    EXPECT_LE(ink1.left(), 3 + 3);
    // The letter stands on the baseline, so its last inked row is the one just above: 10 - 1 = 9
    // here and 20 - 1 = 19 on the 2x.
    EXPECT_EQ(ink1.bottom(), 9);
    EXPECT_GE(ink2.left(), 6);
    EXPECT_LE(ink2.left(), 6 + 6);
    EXPECT_EQ(ink2.bottom(), 19);
    // Glyph edges fall on whole pixels at each size, so the 2x letter need not be exactly twice as
    // high.
    EXPECT_NEAR(ink2.height(), 2 * ink1.height(), 2);
}

TEST(PictureBRXTransforms, ScaleAsksForDoubleSizeOnThe2x)
{
    auto pair = PictureBRX::Make(solid(16, 16, Qt::red), solid(32, 32, Qt::blue));
    auto enlarged = pair->ScaleBRX(20, 20, true, false, false, false);
    EXPECT_EQ(enlarged->Pic->Width(), 20);
    EXPECT_EQ(enlarged->Pic2x->Width(), 40);
    EXPECT_EQ(enlarged->Pic2x->Height(), 40);
    // Fitting pictures without enlarge or fill come back as the same objects.
    auto same = pair->ScaleBRX(20, 20, false, false, false, false);
    // The pair is a new object even though it holds the same two pictures. Drawing on the result
    // of such a call therefore also changes the source pair.
    EXPECT_NE(same, pair);
    EXPECT_EQ(same->Pic, pair->Pic);
    EXPECT_EQ(same->Pic2x, pair->Pic2x);
}

TEST(PictureBRXTransforms, MakeDisabledBrightensColourAndKeepsMask)
{
    auto pair = PictureBRX::Make(solid(4, 4, QColor(100, 0, 255), 40), solid(8, 8, QColor(100, 0, 255), 40));
    struct Case {
        int mode;
        int amount;
    };
    // Modes 0, 1 and 2 have their own amounts; 7 and -1 stand for unknown modes, above and below
    // the range, and must act like mode 0.
    for (const Case c : {Case{0, 150}, Case{1, 220}, Case{2, 75}, Case{7, 150}, Case{-1, 150}}) {
        SCOPED_TRACE(c.mode);
        auto disabled = pair->MakeDisabledBRX(c.mode);
        for (const PicturePtr& p : {disabled->Pic, disabled->Pic2x}) {
            const QRgb px = p->Colour().pixel(1, 1);
            // Each channel moves towards 255 by amount/255 of its distance, with integer division.
            // For red 100 and amount 150 that is 100 + 155 * 150 / 255 = 191; blue is already 255
            // and stays there.
            EXPECT_EQ(qRed(px), 100 + (255 - 100) * c.amount / 255);
            EXPECT_EQ(qGreen(px), 255 * c.amount / 255);
            EXPECT_EQ(qBlue(px), 255);
            ASSERT_TRUE(p->HasMask());
            EXPECT_EQ(maskAt(*p, 1, 1), 40);
        }
        EXPECT_NE(disabled->Pic, pair->Pic);
    }
    // The source is untouched.
    EXPECT_EQ(pair->Pic->Colour().pixel(0, 0), qRgb(100, 0, 255));
}

TEST(PictureBRXTransforms, MakePressedDarkensBy64AndKeepsMask)
{
    auto pair = PictureBRX::Make(patterned(8, 8), nullptr);
    // Only a 1x was given, so the pressed 2x comes from the doubled picture and is checked against
    // that one.
    auto pressed = ExtensionGraphics::MakePressedBRX(*pair);
    for (auto [src, dst] : {std::pair{pair->Pic, pressed->Pic}, std::pair{pair->Pic2x, pressed->Pic2x}}) {
        for (int y = 0; y < src->Height(); ++y)
            for (int x = 0; x < src->Width(); ++x) {
                const QRgb s = src->Colour().pixel(x, y);
                const QRgb d = dst->Colour().pixel(x, y);
                // Subtracts 64 and stops at 0, so 200 becomes 136 and 50 becomes 0 instead of
                // wrapping round.
                ASSERT_EQ(qRed(d), std::max(qRed(s) - 64, 0));
                ASSERT_EQ(qGreen(d), std::max(qGreen(s) - 64, 0));
                ASSERT_EQ(qBlue(d), std::max(qBlue(s) - 64, 0));
                ASSERT_EQ(maskAt(*dst, x, y), maskAt(*src, x, y));
            }
    }
}

TEST(PictureBRXTransforms, CreateDisabledChangesOnlyTheMask)
{
    auto pair = PictureBRX::Make(solid(4, 4, QColor(10, 20, 30), 0), solid(8, 8, QColor(10, 20, 30), 100));
    auto faded = pair->CreateDisabledBRX();
    EXPECT_EQ(faded->Pic->Colour().pixel(2, 2), qRgb(10, 20, 30));
    // The mask moves towards transparent by 150/255 of what is left to 255. From 0 that gives 150;
    // from 100 it gives 100 + 155 * 150 / 255 = 191, so partly transparent pixels never pass 255.
    EXPECT_EQ(maskAt(*faded->Pic, 2, 2), 150);
    EXPECT_EQ(maskAt(*faded->Pic2x, 2, 2), 100 + 155 * 150 / 255);
    EXPECT_EQ(maskAt(*pair->Pic, 2, 2), 0);
}

TEST(PictureBRXTransforms, HMirrorMirrorsColourAndMask)
{
    auto pair = PictureBRX::Make(patterned(6, 3), nullptr);
    auto mirrored = pair->HMirrorBRX();
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) {
            // In a width of 6, column x swaps with 5 - x, so 0 takes the value of 5. The mask has
            // to move with the colour, or the outline would no longer match the image.
            EXPECT_EQ(mirrored->Pic->Colour().pixel(x, y), pair->Pic->Colour().pixel(5 - x, y));
            EXPECT_EQ(maskAt(*mirrored->Pic, x, y), maskAt(*pair->Pic, 5 - x, y));
        }
    EXPECT_EQ(mirrored->Pic2x->Width(), 12);
}

TEST(PictureBasics, ComposedFollowsChangesToColourAndMask)
{
    PicturePtr pic = solid(4, 4, Qt::red, 0);
    // Asking for the composed image before drawing matters: the later checks would fail if this
    // first result were kept and handed out again.
    EXPECT_EQ(pic->Composed().pixel(0, 0), qRgba(255, 0, 0, 255));
    pic->GraphicsContext().SetForeColor(Qt::blue);
    pic->GraphicsContext().FillRect(0, 0, 1, 1);
    // The drawn pixel is opaque because drawing changed the colour only and the mask is still 0.
    EXPECT_EQ(pic->Composed().pixel(0, 0), qRgba(0, 0, 255, 255));
    EXPECT_EQ(pic->Composed().pixel(1, 1), qRgba(255, 0, 0, 255));
    QImage clear(4, 4, QImage::Format_Grayscale8);
    // 255 in each mask pixel makes the whole picture transparent, so the composed alpha has to
    // drop to 0.
    clear.fill(255);
    pic->SetMask(clear);
    EXPECT_EQ(qAlpha(pic->Composed().pixel(1, 1)), 0);
}

// A picture read from an image with alpha gives the same colour, mask and composed
// image whichever of them is asked for first, and from several threads at once
// (the catalogue's pictures are shared between the threads that read ahead).
TEST(PictureBasics, AnImageWithAlphaSplitsTheSameWhateverIsAskedFirst)
{
    QImage source(3, 2, QImage::Format_ARGB32);
    // The alphas include both ends, 0 and 255, and their neighbours 1 and 254, where an inexact
    // conversion between alpha and mask would show.
    const QRgb pixels[] = {qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 128),  qRgba(0, 0, 255, 0),
                           qRgba(10, 20, 30, 1),  qRgba(40, 50, 60, 254), qRgba(70, 80, 90, 200)};
    for (int i = 0; i < 6; ++i) source.setPixel(i % 3, i / 3, pixels[i]);

    enum class First { Composed, Colour, Mask, HasMask, Graphics, Copy };
    for (First first : {First::Composed, First::Colour, First::Mask, First::HasMask, First::Graphics, First::Copy}) {
        SCOPED_TRACE(static_cast<int>(first));
        // Each round needs a fresh picture, because the first access is what is being varied; a
        // reused one would already have been split.
        PicturePtr pic = Picture::FromImage(source);
        ASSERT_TRUE(pic);
        EXPECT_EQ(pic->Width(), 3);
        EXPECT_EQ(pic->Height(), 2);
        switch (first) {
            case First::Composed:
                EXPECT_EQ(pic->Composed(), source);
                break;
            case First::Colour:
                EXPECT_EQ(pic->Colour().pixel(1, 0), qRgb(0, 255, 0));
                break;
            case First::Mask:
                EXPECT_EQ(maskAt(*pic, 2, 0), 255);
                break;
            case First::HasMask:
                EXPECT_TRUE(pic->HasMask());
                break;
            case First::Graphics:
                EXPECT_EQ(pic->GraphicsContext().Width(), 3);
                break;
            case First::Copy:
                // The copied mask is a picture of greys: pixel (0, 1) has alpha 1, so its grey is
                // 255 - 1 = 254.
                EXPECT_EQ(pic->CopyMask()->Colour().pixel(0, 1), qRgb(254, 254, 254));
                break;
        }
        EXPECT_TRUE(pic->HasMask());
        EXPECT_EQ(pic->Colour().format(), QImage::Format_RGB32);
        for (int i = 0; i < 6; ++i) {
            // The colour is kept as stored, without premultiplying. The pixel with alpha 0 still
            // has to read as blue.
            EXPECT_EQ(pic->Colour().pixel(i % 3, i / 3), pixels[i] | 0xff000000u);
            EXPECT_EQ(maskAt(*pic, i % 3, i / 3), 255 - qAlpha(pixels[i]));
        }
        EXPECT_EQ(pic->Composed(), source);
    }

    // Nothing reads this picture before the threads start, so the first access happens among them.
    // Odd threads begin with the colour and even ones with the mask, and each then asks for the
    // composed image.
    PicturePtr shared = Picture::FromImage(source);
    std::vector<std::thread> threads;
    // The threads only count mismatches here, and the main thread makes the assertion once they
    // are done.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            const bool same =
                t % 2 ? shared->Colour().pixel(2, 1) == qRgb(70, 80, 90) : maskAt(*shared, 2, 1) == 255 - 200;
            if (!same || shared->Composed() != source) ++wrong;
        });
    // All readers must have finished before the count is checked and before the drawing below
    // changes the picture.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);

    // Drawing goes to the colour pixels, and the composed image follows.
    shared->GraphicsContext().SetForeColor(Qt::black);
    shared->GraphicsContext().FillRect(0, 0, 1, 1);
    EXPECT_EQ(shared->Composed().pixel(0, 0), qRgba(0, 0, 0, 255));
    // A neighbouring pixel with alpha 128 has to keep both its colour and its alpha after the
    // drawing.
    EXPECT_EQ(shared->Composed().pixel(1, 0), source.pixel(1, 0));
}

TEST(PictureBasics, FrameworkColoursCarryAnInvertedAlphaByte)
{
    EXPECT_EQ(FrameworkColor(0x102030), QColor(0x10, 0x20, 0x30, 255));
    // In the framework's form 0 is opaque and 0xFF is transparent, so 0x40 = 64 becomes the Qt
    // alpha 255 - 64 = 191. Leaving the byte out gives an opaque colour.
    EXPECT_EQ(FrameworkColor(0x102030, 0x40), QColor(0x10, 0x20, 0x30, 191));
    EXPECT_EQ(FrameworkColor(0x102030, 0xFF).alpha(), 0);
    const FWColor fw{0x10, 0x20, 0x30, 0x40};
    EXPECT_EQ(FrameworkColor(fw), QColor(0x10, 0x20, 0x30, 191));
    // The way back inverts the alpha again, 255 - 191 = 64 = 0x40, so a round trip loses nothing.
    EXPECT_EQ(ToFWColor(FrameworkColor(fw)), fw);
}
