#pragma once
// Small builders and pixel probes shared by the picture and control tests.
#include "ui/graphics/Picture.h"

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <memory>

namespace picturetest {

// A picture of one colour, with an optional uniform mask grey.
inline PicturePtr solid(int w, int h, QColor colour, int maskGrey = -1)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QImage mask;
    if (maskGrey >= 0) {
        mask = QImage(w, h, QImage::Format_Grayscale8);
        mask.fill(maskGrey);
    }
    return std::make_shared<Picture>(img, mask);
}

// A picture whose every pixel is distinct: red = x, green = y, blue = (x*7+y*13)%256;
// the mask is a left-to-right ramp of grey x*4 % 256.
inline PicturePtr patterned(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QImage mask(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            img.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256));
            mask.scanLine(y)[x] = static_cast<uchar>((x * 4) % 256);
        }
    return std::make_shared<Picture>(img, mask);
}

inline int maskAt(const Picture& p, int x, int y)
{
    return p.Mask().constScanLine(y)[x];
}

inline bool near(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

inline QString rgbText(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Truncating RGB blend of step s over n, the painters' rule.
inline QRgb blendRGB(QRgb from, QRgb to, int s, int n)
{
    const double a = double(n - s) / n;
    const double b = double(s) / n;
    return qRgb(int(a * qRed(from) + b * qRed(to)), int(a * qGreen(from) + b * qGreen(to)),
                int(a * qBlue(from) + b * qBlue(to)));
}

// A continuous gradient at fraction t, rounded; the system path's rule.
inline QRgb lerp(QRgb from, QRgb to, double t)
{
    auto ch = [t](int a, int b) { return int(a + (b - a) * t + 0.5); };
    return qRgb(ch(qRed(from), qRed(to)), ch(qGreen(from), qGreen(to)), ch(qBlue(from), qBlue(to)));
}

}  // namespace picturetest
