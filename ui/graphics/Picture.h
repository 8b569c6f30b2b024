#pragma once
#include <QImage>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

class Graphics;

class Picture;
using PicturePtr = std::shared_ptr<Picture>;

// The framework's picture: opaque colour pixels and, apart from them, an optional
// mask, a grey picture of the same size in which black is opaque and white fully
// transparent. Picture operations treat the two separately, which is why the mask
// is not folded into an alpha channel. Each picture has its own graphics context
// with its own drawing state. Pictures are shared by reference between picture
// pairs and the picture catalogue; nothing changes a shared picture in place.
class Picture {
public:
    // A new picture of the given size, filled with white; no mask.
    Picture(int width, int height);
    // Colour pixels (any format; alpha is dropped) and an optional mask.
    explicit Picture(const QImage& colour, const QImage& mask = QImage());
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    static PicturePtr Create(int width, int height);
    // Splits an image with an alpha channel into colour pixels and a mask; an image
    // without alpha gives a picture without mask. A null image gives nullptr.
    static PicturePtr FromImage(const QImage& image);

    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // The colour pixels (Format_RGB32) and the mask (Format_Grayscale8, null when none).
    const QImage& Colour() const
    {
        Split();
        return m_colour;
    }
    bool HasMask() const;
    const QImage& Mask() const
    {
        Split();
        return m_mask;
    }
    // Replaces the mask; it is converted to grey and must match the picture's size
    // (a mask of another size is scaled to it). A null image removes the mask.
    void SetMask(const QImage& mask);

    // The picture as it shows on screen: colour with alpha = 255 − mask grey. Kept
    // until the colour pixels or the mask change, so repeated paints cost nothing.
    QImage Composed() const;

    // The picture's own graphics context. Drawing through it changes the colour
    // pixels; the mask stays as it is.
    Graphics& GraphicsContext();
    const Graphics& GraphicsContext() const;

    // The kit's picture operations used by the transforms.
    PicturePtr CopyPictureWithoutMask() const;  // colour pixels, no mask
    PicturePtr CopyMask() const;                // the mask as a grey picture; nullptr when none
    PicturePtr Clone() const;                   // colour and mask
    PicturePtr HMirror() const;                 // colour and mask mirrored left to right
    // Linear brightness: a positive amount moves each channel towards white by
    // amount/255 of the distance, a negative one towards black; amounts are clamped
    // to −255…255. The mask is not carried over.
    PicturePtr ChangeBrightnessLinear(int amount) const;
    // Absolute brightness: each channel plus its delta, clamped to 0…255. No mask.
    PicturePtr ChangeBrightnessAbsolute(int red, int green, int blue) const;
    // Scaled colour pixels (nearest neighbour, or smooth); no mask. nullptr for an
    // empty target size.
    PicturePtr Scaled(int width, int height, bool smooth) const;

private:
    // A picture read from an image with alpha keeps only that image until colour
    // or mask is first asked for: most are only ever drawn, and the split would
    // cost a second and third buffer of the picture's size for nothing.
    struct Unsplit {};
    Picture(Unsplit, const QImage& argb);
    void Split() const;

    int m_width = 0;
    int m_height = 0;
    mutable QImage m_colour;
    mutable QImage m_mask;
    std::unique_ptr<Graphics> m_graphics;
    mutable QMutex m_composedMutex;
    mutable QImage m_composed;
    mutable qint64 m_composedColourKey = 0;
    mutable qint64 m_composedMaskKey = 0;
    mutable std::atomic<bool> m_split{true};
};
