/*
 * Keeps a picture as opaque colour pixels and a separate mask, and puts the two together for
 * drawing. A picture made from an image with alpha starts as that image alone, and Split divides
 * it when colour, mask or graphics context is first needed. Composed caches its result and uses
 * the cache keys of both images to tell when it is stale; the cache and the split share one mutex.
 * The copying operations leave their source's look unchanged and return new pictures.
 */
#include "ui/graphics/Picture.h"

#include "ui/graphics/Graphics.h"

#include <algorithm>

namespace {

QImage toGrey(const QImage& image)
{
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// qRgb keeps only the low 8 bits of a channel, so without the clamp 260 would wrap round to 4.
int clampChannel(int v)
{
    return std::clamp(v, 0, 255);
}

}  // namespace

Picture::Picture(int width, int height)
    : m_colour(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32),
      m_graphics(std::make_unique<Graphics>(&m_colour))
{
    // Read back from the image, because a size with a zero or negative side gives a null image,
    // whose width and height are both 0.
    m_width = m_colour.width();
    m_height = m_colour.height();
    m_colour.fill(Qt::white);
}

Picture::Picture(const QImage& colour, const QImage& mask)
    : m_colour(colour.convertToFormat(QImage::Format_RGB32)), m_graphics(std::make_unique<Graphics>(&m_colour))
{
    m_width = m_colour.width();
    m_height = m_colour.height();
    // Comes after the colour pixels are set, since a mask of another size is scaled to them.
    SetMask(mask);
}

// Width and height are taken from the image here because reading them does not split the picture.
// The graphics context already points at the still empty m_colour, which is why GraphicsContext
// must call Split before handing it out.
Picture::Picture(Unsplit, const QImage& argb)
    : m_width(argb.width()),
      m_height(argb.height()),
      m_graphics(std::make_unique<Graphics>(&m_colour)),
      m_composed(argb),
      m_split(false)
{
}

// Defined here, where Graphics is a complete type; the header only declares it, and the unique_ptr
// could not delete it there.
Picture::~Picture() = default;

PicturePtr Picture::Create(int width, int height)
{
    return std::make_shared<Picture>(width, height);
}

PicturePtr Picture::FromImage(const QImage& image)
{
    if (image.isNull()) return nullptr;
    if (!image.hasAlphaChannel()) return std::make_shared<Picture>(image);
    // Split and Composed work on unmultiplied 32-bit pixels, so the image is brought to that
    // format first.
    return PicturePtr(new Picture(Unsplit{}, image.convertToFormat(QImage::Format_ARGB32)));
}

void Picture::Split() const
{
    // The usual path takes no lock: this acquire load pairs with the release store at the end, so
    // whoever sees true also sees the finished colour and mask. The second test, under the lock,
    // stops a thread that waited from splitting again.
    if (m_split.load(std::memory_order_acquire)) return;
    QMutexLocker lock(&m_composedMutex);
    if (m_split.load(std::memory_order_relaxed)) return;
    // Colour and mask in one pass over the pixels.
    const QImage& argb = m_composed;
    QImage colour(argb.size(), QImage::Format_RGB32);
    QImage mask(argb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        QRgb* rgb = reinterpret_cast<QRgb*>(colour.scanLine(y));
        uchar* dst = mask.scanLine(y);
        for (int x = 0; x < argb.width(); ++x) {
            rgb[x] = src[x] | 0xff000000u;
            // Mask grey is the reverse of alpha: alpha 200 becomes grey 55, and Composed turns it
            // back into 255 - 55 = 200. The colour of fully transparent pixels is kept as well.
            dst[x] = static_cast<uchar>(255 - qAlpha(src[x]));
        }
    }
    // Assigned into the existing member, so the address held by the graphics context stays valid.
    m_colour = colour;
    m_mask = mask;
    // Colour and mask put together again give back the image itself, so it stays
    // the composed picture until either changes.
    m_composedColourKey = m_colour.cacheKey();
    m_composedMaskKey = m_mask.cacheKey();
    m_split.store(true, std::memory_order_release);
}

bool Picture::HasMask() const
{
    // A picture not split yet came from an image with alpha: it has a mask.
    if (!m_split.load(std::memory_order_acquire)) return true;
    return !m_mask.isNull();
}

void Picture::SetMask(const QImage& mask)
{
    // Must come first: on a picture not yet split, a later Split would overwrite the new mask with
    // the one from the image's alpha.
    Split();
    if (mask.isNull()) {
        m_mask = QImage();
        return;
    }
    QImage grey = toGrey(mask);
    if (grey.size() != m_colour.size())
        grey = grey.scaled(m_colour.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    m_mask = grey;
}

QImage Picture::Composed() const
{
    // Any change to an image (a painter on it, a write to its pixels) gives it a
    // new cache key, so the keys tell whether the composed image is still good.
    QMutexLocker lock(&m_composedMutex);
    // Drawing alone never forces the split: the original image is already the composed picture.
    if (!m_split.load(std::memory_order_relaxed)) return m_composed;
    if (!m_composed.isNull() && m_composedColourKey == m_colour.cacheKey() && m_composedMaskKey == m_mask.cacheKey())
        return m_composed;
    QImage out = m_colour.convertToFormat(QImage::Format_ARGB32);
    if (!m_mask.isNull()) {
        for (int y = 0; y < out.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            const uchar* m = m_mask.constScanLine(y);
            for (int x = 0; x < out.width(); ++x)
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 255 - m[x]);
        }
    }
    m_composed = out;
    m_composedColourKey = m_colour.cacheKey();
    m_composedMaskKey = m_mask.cacheKey();
    return m_composed;
}

Graphics& Picture::GraphicsContext()
{
    Split();
    return *m_graphics;
}

const Graphics& Picture::GraphicsContext() const
{
    Split();
    return *m_graphics;
}

PicturePtr Picture::CopyPictureWithoutMask() const
{
    return std::make_shared<Picture>(Colour().copy());
}

PicturePtr Picture::CopyMask() const
{
    // The mask becomes the colour pixels of a new picture, with the grey in all three channels.
    // Brightness and mirroring can then work on it, and its Colour() can go back through SetMask.
    if (Mask().isNull()) return nullptr;
    return std::make_shared<Picture>(Mask());
}

// Pixels and mask are copied, but the drawing state is not: the new picture starts with the
// default font, colour and pen.
PicturePtr Picture::Clone() const
{
    return std::make_shared<Picture>(Colour().copy(), Mask().copy());
}

PicturePtr Picture::HMirror() const
{
    return std::make_shared<Picture>(Colour().mirrored(true, false),
                                     Mask().isNull() ? QImage() : Mask().mirrored(true, false));
}

PicturePtr Picture::ChangeBrightnessLinear(int amount) const
{
    amount = std::clamp(amount, -255, 255);
    QImage out = Colour().copy();
    // Stays within 0 to 255 without a clamp. For a channel of 100, an amount of 150 gives 100 +
    // 155 * 150 / 255 = 191, and -150 gives 100 - 58 = 42, as integer division cuts towards zero.
    auto shift = [amount](int c) { return amount >= 0 ? c + (255 - c) * amount / 255 : c + c * amount / 255; };
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgb(shift(qRed(line[x])), shift(qGreen(line[x])), shift(qBlue(line[x])));
    }
    return std::make_shared<Picture>(out);
}

PicturePtr Picture::ChangeBrightnessAbsolute(int red, int green, int blue) const
{
    QImage out = Colour().copy();
    for (int y = 0; y < out.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            line[x] = qRgb(clampChannel(qRed(line[x]) + red), clampChannel(qGreen(line[x]) + green),
                           clampChannel(qBlue(line[x]) + blue));
    }
    return std::make_shared<Picture>(out);
}

PicturePtr Picture::Scaled(int width, int height, bool smooth) const
{
    if (width <= 0 || height <= 0 || Colour().isNull()) return nullptr;
    const QImage scaled = Colour().scaled(width, height, Qt::IgnoreAspectRatio,
                                          smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    // Qt returns a null image when it cannot make one of the size asked for; callers get nullptr,
    // not an empty picture.
    if (scaled.isNull()) return nullptr;
    return std::make_shared<Picture>(scaled);
}
