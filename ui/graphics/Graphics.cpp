/*
 * Draws lines, shapes, pictures and text through Qt's QPainter using a drawing state kept in the
 * object. A drawing method wraps its Qt calls in a function and hands it to paint, which runs it
 * on the caller's painter or on one opened just for that call on the target image. The constructor
 * settles which of the two is used, and with a null target image nothing is drawn. DrawString and
 * the text measuring methods take their font from CurrentFont, so they share the same face, size
 * and style.
 */
#include "ui/graphics/Graphics.h"

#include "ui/graphics/Picture.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>

// Qt counts alpha the other way round, so the byte is subtracted from 255: rgb 0x336699 with alpha
// byte 64 gives red 0x33, green 0x66, blue 0x99 and a Qt alpha of 191. The clamp keeps an alpha
// outside 0 to 255 from making the QColor invalid.
QColor FrameworkColor(uint32_t rgb, int alphaByte)
{
    return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255 - std::clamp(alphaByte, 0, 255));
}

QColor FrameworkColor(const FWColor& color)
{
    return QColor(color.Red, color.Green, color.Blue, 255 - color.Alpha);
}

FWColor ToFWColor(const QColor& color)
{
    // A QColor may be held in another model such as HSV; converting first makes the channels read
    // below plain RGB values.
    const QColor rgb = color.toRgb();
    return FWColor{static_cast<uint8_t>(rgb.red()), static_cast<uint8_t>(rgb.green()), static_cast<uint8_t>(rgb.blue()),
                   static_cast<uint8_t>(255 - rgb.alpha())};
}

// Only the painter's address is kept, so the painter must outlive this object and be active
// whenever something is drawn.
Graphics::Graphics(QPainter& painter, int width, int height) : m_painter(&painter), m_width(width), m_height(height) {}

// Keeps the address, not the pixels: the image object must outlive this one, but its contents may
// be replaced, since size and pixels are looked up again at each call.
Graphics::Graphics(QImage* target) : m_target(target) {}

int Graphics::Width() const
{
    return m_target ? m_target->width() : m_width;
}

int Graphics::Height() const
{
    return m_target ? m_target->height() : m_height;
}

// Builds the font afresh from the current state, so a setter takes effect at the next text call. A
// size of 0 or less picks a standard size that depends on the kind of font: 13, 11 or 12.
QFont Graphics::CurrentFont() const
{
    QFont font;
    double size = m_textSize;
    if (m_textFont.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0 || m_textFont.isEmpty()) {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        if (size <= 0) size = 13;
    } else if (m_textFont.compare(QLatin1String("SmallSystem"), Qt::CaseInsensitive) == 0) {
        font = QFontDatabase::systemFont(QFontDatabase::SmallestReadableFont);
        if (size <= 0) size = 11;
    } else {
        font = QFont(m_textFont);
        if (size <= 0) size = 12;
    }
    // A framework point is one pixel at 1x.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setBold(m_bold);
    font.setItalic(m_italic);
    font.setUnderline(m_underline);
    return font;
}

void Graphics::paint(const std::function<void(QPainter&)>& draw)
{
    // The caller goes on using its painter, so pen, brush, font and hints set during the call are
    // undone by save and restore. An early return inside the drawing function is fine, because
    // restore runs after it.
    if (m_painter) {
        m_painter->save();
        m_painter->setRenderHint(QPainter::Antialiasing, m_antiAlias);
        m_painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        draw(*m_painter);
        m_painter->restore();
        return;
    }
    if (!m_target || m_target->isNull()) return;
    // The painter ends with this scope, leaving the image free for reading or for the next call.
    // Painting also gives the image a new cache key, by which Picture::Composed notices the
    // change.
    QPainter p(m_target);
    p.setRenderHint(QPainter::Antialiasing, m_antiAlias);
    draw(p);
}

void Graphics::DrawLine(int x1, int y1, int x2, int y2)
{
    const QColor color = m_foreColor;
    const int pw = std::max(m_penWidth, 1);
    const int ph = std::max(m_penHeight, 1);
    paint([&](QPainter& p) {
        if (y1 == y2 || x1 == x2) {
            // Axis-aligned lines cover whole pixel cells from end to end.
            const int left = std::min(x1, x2);
            const int top = std::min(y1, y2);
            // Adding the pen size makes both end points count: from x 2 to x 5 with a pen of 1 the
            // width is 3 + 1 = 4, covering cells 2 to 5. Equal end points give a single pen-sized
            // cell.
            p.fillRect(QRect(left, top, std::abs(x2 - x1) + pw, std::abs(y2 - y1) + ph), color);
            return;
        }
        // A slanted line has one thickness, the pen width; the pen height only shifts it. The
        // half-pen offset moves the stroke to the middle of the cells at its ends, and the square
        // cap carries it half a pen past each end point.
        QPen pen(color, pw);
        pen.setCapStyle(Qt::SquareCap);
        p.setPen(pen);
        p.drawLine(QPointF(x1 + pw / 2.0, y1 + ph / 2.0), QPointF(x2 + pw / 2.0, y2 + ph / 2.0));
    });
}

void Graphics::FillRect(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0) return;
    const QColor color = m_foreColor;
    paint([&](QPainter& p) { p.fillRect(QRect(x, y, width, height), color); });
}

void Graphics::DrawRect(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0) return;
    const int pw = std::max(m_penWidth, 1);
    const int ph = std::max(m_penHeight, 1);
    const QColor color = m_foreColor;
    // The frame is four filled bands lying inside the rectangle, with no stroke centred on its
    // edge. For a width of 10 and a pen of 2, the right band starts at x + 8 and ends at x + 10.
    paint([&](QPainter& p) {
        p.fillRect(QRect(x, y, width, std::min(ph, height)), color);
        p.fillRect(QRect(x, y + height - ph, width, std::min(ph, height)), color);
        p.fillRect(QRect(x, y, std::min(pw, width), height), color);
        p.fillRect(QRect(x + width - pw, y, std::min(pw, width), height), color);
    });
}

void Graphics::FillRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight)
{
    if (width <= 0 || height <= 0) return;
    const QColor color = m_foreColor;
    paint([&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // The framework's arcs are diameters; Qt's radii are half of them.
        p.drawRoundedRect(QRectF(x, y, width, height), arcWidth / 2.0, arcHeight / 2.0);
    });
}

void Graphics::DrawRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight)
{
    if (width <= 0 || height <= 0) return;
    const QColor color = m_foreColor;
    const int pw = std::max(m_penWidth, 1);
    paint([&](QPainter& p) {
        p.setPen(QPen(color, pw));
        p.setBrush(Qt::NoBrush);
        // Qt centres a stroke on the outline, so the outline moves in by half a pen to keep the
        // stroke within the rectangle. With a width of 10 and a pen of 2 it runs from x + 1 to x +
        // 9, and the stroke covers x to x + 10.
        const double inset = pw / 2.0;
        p.drawRoundedRect(QRectF(x + inset, y + inset, width - pw, height - pw), arcWidth / 2.0, arcHeight / 2.0);
    });
}

void Graphics::FillOval(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0) return;
    const QColor color = m_foreColor;
    paint([&](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(x, y, width, height));
    });
}

void Graphics::DrawOval(int x, int y, int width, int height)
{
    if (width <= 0 || height <= 0) return;
    const QColor color = m_foreColor;
    const int pw = std::max(m_penWidth, 1);
    paint([&](QPainter& p) {
        p.setPen(QPen(color, pw));
        p.setBrush(Qt::NoBrush);
        // The same half-pen inset as in DrawRoundRect keeps the ring inside the rectangle. The pen
        // height plays no part in either.
        const double inset = pw / 2.0;
        p.drawEllipse(QRectF(x + inset, y + inset, width - pw, height - pw));
    });
}

void Graphics::DrawPicture(const Picture& picture, int x, int y, int width, int height, int sourceX, int sourceY,
                           int sourceWidth, int sourceHeight)
{
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0 || picture.Width() <= 0) return;
    // The composed image carries the mask as alpha, so drawing it blends masked pixels with what
    // is already there. It is fetched before paint opens a painter on the target.
    const QImage image = picture.Composed();
    paint([&](QPainter& p) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRectF(x, y, width, height), image, QRectF(sourceX, sourceY, sourceWidth, sourceHeight));
    });
}

void Graphics::DrawPicture(const Picture& picture, int x, int y)
{
    DrawPicture(picture, x, y, picture.Width(), picture.Height(), 0, 0, picture.Width(), picture.Height());
}

void Graphics::DrawString(const QString& text, double x, double y, double wrapWidth, bool condense)
{
    const QFont font = CurrentFont();
    const QColor color = m_foreColor;
    paint([&](QPainter& p) {
        p.setFont(font);
        p.setPen(color);
        // Measured for the device being painted on, so that the ellipsis and the baseline fit the
        // text as drawn there.
        const QFontMetricsF fm(font, p.device());
        if (wrapWidth <= 0) {
            p.drawText(QPointF(x, y), text);
            return;
        }
        if (condense) {
            p.drawText(QPointF(x, y), fm.elidedText(text, Qt::ElideRight, wrapWidth));
            return;
        }
        // Wrapped: the first line's baseline at y, following lines a line apart.
        const QRectF box(x, y - fm.ascent(), wrapWidth, 100000);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
    });
}

double Graphics::StringWidth(const QString& text) const
{
    return QFontMetricsF(CurrentFont()).horizontalAdvance(text);
}

int Graphics::TextHeight() const
{
    // Rounded up, so that a row of this height does not cut off a fraction of a pixel.
    return static_cast<int>(std::ceil(QFontMetricsF(CurrentFont()).height()));
}

int Graphics::TextAscent() const
{
    return static_cast<int>(std::ceil(QFontMetricsF(CurrentFont()).ascent()));
}

// Without a wrap width the result is the height of one line, whatever the text. Otherwise the text
// is laid out in the same kind of tall box as in DrawString and the height it takes up is rounded
// up.
int Graphics::StringHeight(const QString& text, int wrapWidth) const
{
    const QFontMetricsF fm(CurrentFont());
    if (wrapWidth <= 0) return static_cast<int>(std::ceil(fm.height()));
    const QRectF r = fm.boundingRect(QRectF(0, 0, wrapWidth, 100000), Qt::AlignLeft | Qt::TextWordWrap, text);
    return static_cast<int>(std::ceil(r.height()));
}

bool Graphics::WithNativeContext(const std::function<void(QPainter&)>& draw)
{
    // The same test that makes paint do nothing, made beforehand so the caller learns whether its
    // function ran.
    if (!m_painter && (!m_target || m_target->isNull())) return false;
    paint(draw);
    return true;
}
