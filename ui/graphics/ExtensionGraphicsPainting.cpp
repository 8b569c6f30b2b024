// The gradient and glass painters of ExtensionGraphics.
#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ExtensionGraphics {

namespace {

struct Weights {
    double start;
    double end;
};

// Step s of n: the start colour weighs (n − s) / n, the end colour s / n. A
// divisor of 0 has no steps to spread over, so it stays on the start colour.
Weights weightsOf(int step, int divisor)
{
    if (divisor == 0) return {1.0, 0.0};
    const double n = divisor;
    return {(n - step) / n, step / n};
}

int blendChannel(const Weights& w, int from, int to)
{
    return std::clamp(static_cast<int>(w.start * from + w.end * to), 0, 255);
}

QColor blendRGB(const QColor& from, const QColor& to, int step, int divisor)
{
    const Weights w = weightsOf(step, divisor);
    return QColor(blendChannel(w, from.red(), to.red()), blendChannel(w, from.green(), to.green()),
                  blendChannel(w, from.blue(), to.blue()));
}

// Hue is blended as a plain number, not around the colour circle; a grey has hue 0.
QColor blendHSV(const QColor& from, const QColor& to, int step, int divisor)
{
    const Weights w = weightsOf(step, divisor);
    auto hue = [](const QColor& c) { return std::max(c.hsvHueF(), static_cast<float>(0)); };
    auto mix = [&w](double a, double b) { return std::clamp(w.start * a + w.end * b, 0.0, 1.0); };
    return QColor::fromHsvF(static_cast<float>(mix(hue(from), hue(to))),
                            static_cast<float>(mix(from.hsvSaturationF(), to.hsvSaturationF())),
                            static_cast<float>(mix(from.valueF(), to.valueF())));
}

QColor opaque(const QColor& c)
{
    return QColor(c.red(), c.green(), c.blue());
}

// The system path: one linear gradient from the band's top edge to its bottom
// edge, across the whole width of the graphics, nothing painted outside the band.
bool paintSystemGradient(Graphics& g, int top, int height, const QColor& from, const QColor& to)
{
    const int width = g.Width();
    const QColor start = opaque(from);
    const QColor end = opaque(to);
    return g.WithNativeContext([&](QPainter& p) {
        if (height <= 0 || width <= 0) return;
        QLinearGradient gradient(QPointF(width / 2.0, top), QPointF(width / 2.0, top + height));
        gradient.setColorAt(0.0, start);
        gradient.setColorAt(1.0, end);
        gradient.setSpread(QGradient::PadSpread);
        p.fillRect(QRectF(0, top, width, height), gradient);
    });
}

}  // namespace

void PaintGradientBRX(Graphics& g, int firstStep, int second, int offset, const QColor& startColor,
                      const QColor& endColor, int left, int fourth, bool horizontal)
{
    if (!horizontal) {
        const int right = fourth == -1 ? g.Width() : left + fourth - 1;
        for (int s = firstStep; s <= second; ++s) {
            g.SetForeColor(blendRGB(startColor, endColor, s, second));
            g.DrawLine(left, offset + s, right, offset + s);
        }
        return;
    }
    for (int s = firstStep; s <= fourth; ++s) {
        g.SetForeColor(blendHSV(startColor, endColor, s, fourth));
        g.DrawLine(left + s, offset, left + s, second - offset - 1);
    }
}

void PaintGradientNewBRX(Graphics& g, bool horizontal, int left, int top, int width, int height,
                         const QColor& startColor, const QColor& endColor, int firstStep, bool useSystemContext)
{
    if (horizontal) {
        for (int s = firstStep; s <= width; ++s) {
            g.SetForeColor(blendHSV(startColor, endColor, s, width));
            g.DrawLine(left + s, top, left + s, top + height);
        }
        return;
    }
    if (useSystemContext && paintSystemGradient(g, top, height, startColor, endColor)) return;
    const int right = width == -1 ? g.Width() : left + width - 1;
    for (int s = firstStep; s <= height - 1; ++s) {
        g.SetForeColor(blendRGB(startColor, endColor, s, height));
        g.DrawLine(left, top + s, right, top + s);
    }
}

void PaintGlassBRX(Graphics& g, int left, int top, int width, int height, const QColor& color1, const QColor& color2,
                   const QColor& color3, const QColor& color4, bool useSystemContext)
{
    const int upper = static_cast<int>(std::ceil(height / 2.0));
    const int lower = static_cast<int>(height / 2.0);
    PaintGradientNewBRX(g, false, left, top, width, upper, color1, color2, 0, useSystemContext);
    PaintGradientNewBRX(g, false, left, top + upper, width, lower, color3, color4, 0, useSystemContext);
}

}  // namespace ExtensionGraphics
