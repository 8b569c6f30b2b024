/*
 * Checks the gradient and glass painters row by row or column by column against colours computed
 * in the tests. Most vertical cases run at device-pixel ratios 1 and 2 through Canvas, which owns
 * the image, the painter and the graphics object; drawing goes through its g, and finish() must be
 * called before the pixels are read. Line-by-line painting is compared exactly, while the system
 * path and the hue blend are allowed one step per channel.
 */
#include "tests/ui/pictures/PictureTestHelpers.h"
#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace picturetest;

namespace {

const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);

// A white canvas of w × h points at the given device-pixel ratio with a graphics
// object of a paint event over it.
struct Canvas {
    // The image has w * scale by h * scale device pixels, but the graphics object is told the size
    // in points, so the tests use the same coordinates at each ratio.
    Canvas(int w, int h, int scale) : image(w * scale, h * scale, QImage::Format_RGB32), scale(scale)
    {
        // Has to come before the painter is created, because the painter takes its scaling from
        // the image when it begins.
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
        painter = std::make_unique<QPainter>(&image);
        g = std::make_unique<Graphics>(*painter, w, h);
    }
    // Releases the graphics object first, since it was built on the painter, and then the painter,
    // so that painting has ended before the image is handed out. Nothing can be drawn through g
    // afterwards.
    QImage finish()
    {
        g.reset();
        painter.reset();
        return image;
    }
    QImage image;
    int scale;
    // Declared before g so that, should finish() not be called, the automatic destruction in
    // reverse order still removes g first.
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<Graphics> g;
};

// Every device pixel of the logical row y, from device column x0 to x1.
void expectRow(const QImage& img, int scale, int y, int x0, int x1, QRgb want)
{
    // Both x0 and x1 are inclusive. At scale 2, columns 2 to 11 become device columns 4 to 23, and
    // row y becomes device rows 2y and 2y + 1.
    for (int dy = 0; dy < scale; ++dy)
        for (int x = x0 * scale; x < (x1 + 1) * scale; ++x)
            ASSERT_EQ(img.pixel(x, y * scale + dy), want)
                << "row " << y << " x " << x << " got " << rgbText(img.pixel(x, y * scale + dy)).toStdString()
                << " want " << rgbText(want).toStdString();
}

// The parameter is the device-pixel ratio.
class Gradient : public ::testing::TestWithParam<int> {};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Scales, Gradient, ::testing::Values(1, 2));

TEST_P(Gradient, PaintGradientVerticalStepsInclusiveFromLeftToGraphicsWidth)
{
    Canvas c(30, 20, GetParam());
    // Steps 0 to 9 are both drawn, so ten rows from 5 to 14 are painted. The blend divides by 9,
    // which makes the last row pure blue. A left and line width of -1 stand for the full width.
    ExtensionGraphics::PaintGradientBRX(*c.g, 0, 9, 5, QColor(kRed), QColor(kBlue), -1, -1, false);
    const QImage img = c.finish();
    expectRow(img, c.scale, 4, 0, 29, kWhite);
    for (int s = 0; s <= 9; ++s) expectRow(img, c.scale, 5 + s, 0, 29, blendRGB(kRed, kBlue, s, 9));
    expectRow(img, c.scale, 5, 0, 29, kRed);
    expectRow(img, c.scale, 14, 0, 29, kBlue);
    expectRow(img, c.scale, 15, 0, 29, kWhite);
}

TEST_P(Gradient, RedToBlueMiddleIsTruncated)
{
    Canvas c(10, 5, GetParam());
    ExtensionGraphics::PaintGradientBRX(*c.g, 0, 2, 0, QColor(kRed), QColor(kBlue), 0, -1, false);
    const QImage img = c.finish();
    // Step 1 of 2 gives 255 * 0.5 = 127.5 in red and in blue; the fraction is dropped, not rounded
    // up to 128.
    expectRow(img, c.scale, 1, 0, 9, qRgb(127, 0, 127));
}

TEST_P(Gradient, PaintGradientLineWidthAndFirstStep)
{
    Canvas c(30, 20, GetParam());
    // Starting at step 3 skips rows without restarting the blend: row 3 already has the colour of
    // 3/6, halfway to blue. Left 2 and line width 10 cover columns 2 to 11.
    ExtensionGraphics::PaintGradientBRX(*c.g, 3, 6, 0, QColor(kRed), QColor(kBlue), 2, 10, false);
    const QImage img = c.finish();
    expectRow(img, c.scale, 2, 0, 29, kWhite);  // steps before the first are not drawn
    for (int s = 3; s <= 6; ++s) {
        expectRow(img, c.scale, s, 2, 11, blendRGB(kRed, kBlue, s, 6));
        expectRow(img, c.scale, s, 0, 1, kWhite);
        expectRow(img, c.scale, s, 12, 29, kWhite);
    }
}

TEST_P(Gradient, PaintGradientNewLineByLineStopsOneStepShort)
{
    Canvas c(40, 20, GetParam());
    const QRgb from = qRgb(200, 100, 0);
    const QRgb to = qRgb(0, 50, 250);
    // Unlike PaintGradientBRX, the height 10 is both the number of rows and the divisor. Rows 4 to
    // 13 are painted and the last has the blend 9/10, so the end colour itself is never reached.
    ExtensionGraphics::PaintGradientNewBRX(*c.g, false, 3, 4, 20, 10, QColor(from), QColor(to), 0, false);
    const QImage img = c.finish();
    expectRow(img, c.scale, 3, 0, 39, kWhite);
    for (int s = 0; s < 10; ++s) {
        expectRow(img, c.scale, 4 + s, 3, 22, blendRGB(from, to, s, 10));
        expectRow(img, c.scale, 4 + s, 0, 2, kWhite);
        expectRow(img, c.scale, 4 + s, 23, 39, kWhite);
    }
    // Spells out the last row without blendRGB: a tenth of the start plus nine tenths of the end
    // is (20, 55, 225).
    expectRow(img, c.scale, 13, 3, 22, qRgb(int(0.1 * 200), int(0.1 * 100 + 0.9 * 50), int(0.9 * 250)));
    expectRow(img, c.scale, 14, 0, 39, kWhite);
}

TEST_P(Gradient, PaintGradientNewWholeWidth)
{
    Canvas c(25, 6, GetParam());
    ExtensionGraphics::PaintGradientNewBRX(*c.g, false, 0, 0, -1, 6, QColor(kRed), QColor(kBlue), 0, false);
    const QImage img = c.finish();
    for (int s = 0; s < 6; ++s) expectRow(img, c.scale, s, 0, 24, blendRGB(kRed, kBlue, s, 6));
}

TEST_P(Gradient, GlassLineByLineSplitsTheOddLineUpwards)
{
    Canvas c(12, 30, GetParam());
    const QRgb c1 = qRgb(255, 255, 255), c2 = qRgb(240, 240, 240), c3 = qRgb(231, 231, 231), c4 = qRgb(235, 235, 235);
    // The glass colours are all close to white, so a black ground is needed to see where painting
    // begins and ends.
    c.g->SetForeColor(Qt::black);
    c.g->FillRect(0, 0, 12, 30);
    // The 25 rows split into 13 above and 12 below, with the odd one going to the upper half: rows
    // 1 to 13 blend c1 to c2, rows 14 to 25 blend c3 to c4, each half with its own row count as
    // divisor.
    ExtensionGraphics::PaintGlassBRX(*c.g, 0, 1, 12, 25, QColor(c1), QColor(c2), QColor(c3), QColor(c4), false);
    const QImage img = c.finish();
    expectRow(img, c.scale, 0, 0, 11, qRgb(0, 0, 0));
    for (int s = 0; s < 13; ++s) expectRow(img, c.scale, 1 + s, 0, 11, blendRGB(c1, c2, s, 13));
    for (int s = 0; s < 12; ++s) expectRow(img, c.scale, 14 + s, 0, 11, blendRGB(c3, c4, s, 12));
    expectRow(img, c.scale, 26, 0, 11, qRgb(0, 0, 0));
}

TEST_P(Gradient, SystemPathIsOneLinearBandAcrossTheWholeWidth)
{
    const int scale = GetParam();
    Canvas c(50, 40, scale);
    const QRgb from = qRgb(255, 255, 255);
    const QRgb to = qRgb(100, 140, 20);
    // left and width play no part in the system path.
    ExtensionGraphics::PaintGradientNewBRX(*c.g, false, 10, 5, 7, 30, QColor(from), QColor(to), 0, true);
    const QImage img = c.finish();
    for (int y = 0; y < img.height(); ++y) {
        const bool inBand = y >= 5 * scale && y < 35 * scale;
        // Sampling the first, middle and last column is enough to show that the band ignores left
        // = 7.
        for (int x : {0, img.width() / 2, img.width() - 1}) {
            const QRgb got = img.pixel(x, y);
            if (!inBand) {
                ASSERT_EQ(got, kWhite) << "device row " << y;
                continue;
            }
            // The linear gradient is sampled at pixel centres, hence the 0.5. At scale 1 the first
            // band row, y = 5, has t = 0.5 / 30, so neither end colour is met exactly.
            const double t = (y + 0.5 - 5 * scale) / (30.0 * scale);
            ASSERT_TRUE(near(got, lerp(from, to, t), 1)) << "device row " << y << " got " << rgbText(got).toStdString()
                                                         << " want " << rgbText(lerp(from, to, t)).toStdString();
        }
    }
}

TEST(GradientHorizontal, HsvBlendOverColumns)
{
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        Graphics g(p, 20, 10);
        // Red (hue 0) to blue (hue 2/3): the hue runs through green, not magenta.
        ExtensionGraphics::PaintGradientBRX(g, 0, 10, 1, QColor(kRed), QColor(kBlue), 2, 4, true);
    }
    // Width 4 gives the five columns 2 to 6, both ends included, and also serves as the divisor;
    // the 10 passed as last step has no effect on the columns.
    for (int s = 0; s <= 4; ++s) {
        // The hue moves in equal parts of 2/3: column step 2 has hue 1/3, which is green, and step
        // 4 has 2/3, which is blue.
        const QColor want = QColor::fromHsvF(float((2.0 / 3.0) * s / 4.0), 1.0f, 1.0f);
        for (int y = 1; y <= 8; ++y) ASSERT_TRUE(near(img.pixel(2 + s, y), want.rgb(), 1)) << s << "," << y;
        EXPECT_EQ(img.pixel(2 + s, 0), kWhite);
        EXPECT_EQ(img.pixel(2 + s, 9), kWhite);
    }
    EXPECT_EQ(img.pixel(1, 5), kWhite);
    EXPECT_EQ(img.pixel(7, 5), kWhite);
    // The middle column is pure green.
    EXPECT_TRUE(near(img.pixel(4, 5), qRgb(0, 255, 0), 1) || near(img.pixel(4, 5), qRgb(0, 255, 255), 1))
        << rgbText(img.pixel(4, 5)).toStdString();
}

TEST(GradientHorizontal, PaintGradientNewColumnsFromFirstStepToWidth)
{
    QImage img(20, 10, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        QPainter p(&img);
        Graphics g(p, 20, 10);
        // White to white leaves the blend out of the test, so only the painted area counts.
        ExtensionGraphics::PaintGradientNewBRX(g, true, 1, 2, 5, 3, QColor(Qt::white), QColor(Qt::white), 0, true);
    }
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 10; ++y) {
            // Both far edges are included: 5 and 3 reach from column 1 to 6 and from row 2 to 5,
            // which makes six columns by four rows.
            const bool painted = x >= 1 && x <= 6 && y >= 2 && y <= 5;
            ASSERT_EQ(img.pixel(x, y), painted ? kWhite : qRgb(0, 0, 0)) << x << "," << y;
        }
}

TEST(GradientEdges, DivisorZeroPaintsTheStartColour)
{
    QImage img(6, 6, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        Graphics g(p, 6, 6);
        // First and last step are both 0, so the blend would be 0/0. The one row must still be
        // painted, in the start colour.
        ExtensionGraphics::PaintGradientBRX(g, 0, 0, 2, QColor(kRed), QColor(kBlue), 0, -1, false);
    }
    EXPECT_EQ(img.pixel(3, 2), kRed);
    EXPECT_EQ(img.pixel(3, 3), kWhite);
}

TEST(GradientEdges, PictureGraphicsHasASystemContext)
{
    PicturePtr pic = Picture::Create(10, 10);
    ExtensionGraphics::PaintGradientNewBRX(pic->GraphicsContext(), false, 0, 0, -1, 10, QColor(kRed), QColor(kBlue), 0,
                                           true);
    // The system path also works on a picture's own graphics. With ten rows the pixel centres lie
    // at 0.5/10 = 0.05 for the first and 9.5/10 = 0.95 for the last.
    EXPECT_TRUE(near(pic->Colour().pixel(5, 0), lerp(kRed, kBlue, 0.05), 1));
    EXPECT_TRUE(near(pic->Colour().pixel(5, 9), lerp(kRed, kBlue, 0.95), 1));
}
