/*
 * Keeps a picture at two resolutions, 1x and 2x, and applies each drawing call or setting to both.
 * Callers work in 1x units: positions and sizes are doubled for the 2x picture, and measurements
 * and settings are read from the 1x one. Operations that change the look build a new pair through
 * Make, whose constructor derives a missing half from the other. The pair shares the pictures it
 * is given, so drawing on it shows for everyone else who holds them.
 */
#include "ui/graphics/PictureBRX.h"

#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"

#include <cmath>

namespace {

// The mask brightened by the given amount, for the disabled look of a pair. A
// picture without a mask is taken as fully opaque, so it too comes out faded.
PicturePtr fadedCopy(const Picture& picture, int amount)
{
    PicturePtr copy = picture.CopyPictureWithoutMask();
    PicturePtr mask = picture.CopyMask();
    if (!mask) {
        // Grey 0 is fully opaque, so this stands for the mask the picture lacks.
        QImage black(picture.Width(), picture.Height(), QImage::Format_Grayscale8);
        black.fill(0);
        mask = std::make_shared<Picture>(black);
    }
    // Brightening the mask makes it more transparent. With an amount of 150, an opaque pixel goes
    // from grey 0 to 150, leaving an alpha of 105, while a fully transparent one stays at 255.
    copy->SetMask(mask->ChangeBrightnessLinear(amount)->Colour());
    return copy;
}

// Colour and mask are mirrored separately, the mask as a picture of its own, and must both be
// turned or the transparency would no longer fit the image.
PicturePtr mirroredCopy(const Picture& picture)
{
    PicturePtr copy = picture.CopyPictureWithoutMask()->HMirror();
    if (PicturePtr mask = picture.CopyMask()) copy->SetMask(mask->HMirror()->Colour());
    return copy;
}

}  // namespace

// When both pictures are given they are taken as they are, with no check that one is twice the
// size of the other. With neither, the pair stays empty: drawing does nothing and the measurements
// are 0.
PictureBRX::PictureBRX(PicturePtr pic1x, PicturePtr pic2x) : Pic(std::move(pic1x)), Pic2x(std::move(pic2x))
{
    if (!Pic && !Pic2x) return;
    if (!Pic) {
        // An odd size is rounded down: a 2x picture 33 pixels wide gives a 1x picture of 16.
        const int w = static_cast<int>(Pic2x->Width() / 2.0);
        const int h = static_cast<int>(Pic2x->Height() / 2.0);
        Pic = ExtensionGraphics::ScaleBRX(Pic2x, w, h, false, false, false, false);
    } else if (!Pic2x) {
        // Unlike the reduction above, this needs the enlarge flag set, as the target is bigger
        // than the source.
        Pic2x = ExtensionGraphics::ScaleBRX(Pic, Pic->Width() * 2, Pic->Height() * 2, true, false, false, false);
    }
}

PictureBRXPtr PictureBRX::Make(PicturePtr pic1x, PicturePtr pic2x)
{
    return std::make_shared<PictureBRX>(std::move(pic1x), std::move(pic2x));
}

int PictureBRX::WidthBRX() const
{
    return Pic ? Pic->Width() : 0;
}

int PictureBRX::HeightBRX() const
{
    return Pic ? Pic->Height() : 0;
}

void PictureBRX::DrawStringBRX(const QString& text, int x, int y, int wrapWidth, bool condense)
{
    if (Pic) Pic->GraphicsContext().DrawString(text, x, y, wrapWidth, condense);
    // The wrap width is doubled like the position, so a baseline at 10 and a width of 50 become 20
    // and 100. A wrap width of 0 stays 0 and means no wrapping in both pictures.
    if (Pic2x) Pic2x->GraphicsContext().DrawString(text, 2 * x, 2 * y, 2 * wrapWidth, condense);
}

void PictureBRX::SetTextFontBRX(const QString& name)
{
    if (Pic) Pic->GraphicsContext().SetTextFont(name);
    if (Pic2x) Pic2x->GraphicsContext().SetTextFont(name);
}

QString PictureBRX::TextFontBRX() const
{
    // Even reading a setting goes through GraphicsContext, which splits a picture still held as a
    // single image.
    return Pic ? Pic->GraphicsContext().TextFont() : QString();
}

void PictureBRX::SetTextSizeBRX(double size)
{
    // The contexts keep text sizes in single precision.
    if (Pic) Pic->GraphicsContext().SetTextSize(static_cast<float>(size));
    // A size of 12 is set as 24 here, to match the doubled coordinates; TextSizeBRX gives back the
    // 12.
    if (Pic2x) Pic2x->GraphicsContext().SetTextSize(static_cast<float>(2 * size));
}

double PictureBRX::TextSizeBRX() const
{
    return Pic ? Pic->GraphicsContext().TextSize() : 0;
}

QColor PictureBRX::ForeColorBRX() const
{
    return Pic ? Pic->GraphicsContext().ForeColor() : QColor(Qt::black);
}

void PictureBRX::SetForeColorBRX(const QColor& color)
{
    if (Pic) Pic->GraphicsContext().SetForeColor(color);
    if (Pic2x) Pic2x->GraphicsContext().SetForeColor(color);
}

void PictureBRX::FillRectBRX(int x, int y, int width, int height)
{
    if (Pic) Pic->GraphicsContext().FillRect(x, y, width, height);
    if (Pic2x) Pic2x->GraphicsContext().FillRect(2 * x, 2 * y, 2 * width, 2 * height);
}

double PictureBRX::StringWidthBRX(const QString& text) const
{
    // Measured with the 1x font, so the result can be used directly as a coordinate for the
    // drawing methods, which do the doubling.
    return Pic ? Pic->GraphicsContext().StringWidth(text) : 0;
}

int PictureBRX::TextHeightBRX() const
{
    return Pic ? Pic->GraphicsContext().TextHeight() : 0;
}

int PictureBRX::StringHeightBRX(const QString& text, int wrapWidth) const
{
    return Pic ? Pic->GraphicsContext().StringHeight(text, wrapWidth) : 0;
}

void PictureBRX::SetBoldBRX(bool bold)
{
    if (Pic) Pic->GraphicsContext().SetBold(bold);
    if (Pic2x) Pic2x->GraphicsContext().SetBold(bold);
}

int PictureBRX::TextAscentBRX() const
{
    return Pic ? Pic->GraphicsContext().TextAscent() : 0;
}

PictureBRXPtr PictureBRX::CreateDisabledBRX() const
{
    // Each half is faded from its own pixels, so the 2x picture keeps its detail.
    return Make(Pic ? fadedCopy(*Pic, 150) : nullptr, Pic2x ? fadedCopy(*Pic2x, 150) : nullptr);
}

PictureBRXPtr PictureBRX::HMirrorBRX() const
{
    return Make(Pic ? mirroredCopy(*Pic) : nullptr, Pic2x ? mirroredCopy(*Pic2x) : nullptr);
}

PictureBRXPtr PictureBRX::MakeDisabledBRX(int mode) const
{
    // A half that is missing is passed on as nullptr, and the constructor then derives it from the
    // finished other half.
    return Make(Pic ? ExtensionGraphics::MakeDisabledBRX(*Pic, mode) : nullptr,
                Pic2x ? ExtensionGraphics::MakeDisabledBRX(*Pic2x, mode) : nullptr);
}

PictureBRXPtr PictureBRX::ScaleBRX(int width, int height, bool enlarge, bool centre, bool fill, bool smooth) const
{
    // Width and height are in 1x units: 16 by 16 asks for 32 by 32 from the 2x picture, with the
    // same flags for both.
    return Make(ExtensionGraphics::ScaleBRX(Pic, width, height, enlarge, centre, fill, smooth),
                ExtensionGraphics::ScaleBRX(Pic2x, 2 * width, 2 * height, enlarge, centre, fill, smooth));
}
