#include "tests/ui/pictures/PictureTestHelpers.h"
#include "ui/controls/GlassBevelBar.h"
#include "ui/graphics/Graphics.h"

#include <gtest/gtest.h>

using namespace picturetest;

// The bar as the panes place it: 600 × 67, erase off. Rows are checked in device
// pixels, so the same test holds at a backing scale factor of 1 and of 2.
TEST(GlassBevelBar, RowsFollowTheLinesAndTheTwoGlassBands)
{
    QWidget pane;
    pane.resize(600, 500);
    auto* bar = new GlassBevelBar(&pane);
    bar->SetEraseBackground(false);
    bar->setGeometry(0, 433, 600, 67);
    bool raised = false;
    bar->events.Paint = [&](Graphics&) { raised = true; };

    const QPixmap pm = bar->grab();
    const QImage img = pm.toImage().convertToFormat(QImage::Format_RGB32);
    const int d = int(pm.devicePixelRatio() + 0.5);
    ASSERT_EQ(img.height(), 67 * d);
    ASSERT_EQ(img.width(), 600 * d);
    EXPECT_FALSE(raised);  // the owner cannot paint on the bar

    const QRgb dark = qRgb(0x88, 0x88, 0x88), light = qRgb(0xEF, 0xEF, 0xEF);
    const QRgb c1 = qRgb(0xFF, 0xFF, 0xFF), c2 = qRgb(0xF0, 0xF0, 0xF0);
    const QRgb c3 = qRgb(0xE7, 0xE7, 0xE7), c4 = qRgb(0xEB, 0xEB, 0xEB);
    for (int y = 0; y < img.height(); ++y) {
        QRgb want;
        int tolerance = 1;
        if (y < d) {
            want = dark;
            tolerance = 0;
        } else if (y < 34 * d) {  // upper band: rows 1 to 33, one linear gradient
            want = lerp(c1, c2, (y + 0.5 - d) / (33.0 * d));
        } else if (y < 66 * d) {  // lower band: rows 34 to 65
            want = lerp(c3, c4, (y + 0.5 - 34 * d) / (32.0 * d));
        } else {
            want = light;
            tolerance = 0;
        }
        for (int x : {0, 1, img.width() / 2, img.width() - 1})
            ASSERT_TRUE(near(img.pixel(x, y), want, tolerance))
                << "device row " << y << " col " << x << " got " << rgbText(img.pixel(x, y)).toStdString() << " want "
                << rgbText(want).toStdString();
    }
    // The bands meet without a gap: the last upper row is near F0F0F0, the first lower near E7E7E7.
    EXPECT_TRUE(near(img.pixel(10, 34 * d - 1), c2, 1));
    EXPECT_TRUE(near(img.pixel(10, 34 * d), c3, 1));
}
