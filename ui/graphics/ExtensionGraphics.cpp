/*
 * Draws, tints and scales pictures together with their masks, and looks up file icons as 1x and 2x
 * pairs. Scaling and the disabled tint split a picture into colour and mask, work on the colour
 * alone or on both separately, and join them again. The icon functions narrow a reference or file
 * item down to a path, check that it exists, and ask FileIconBRX once for each size. The
 * replaceable icon source is the one piece of shared state, and a mutex guards it.
 */
#include "ui/graphics/ExtensionGraphics.h"

#include "ui/graphics/Graphics.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QMutex>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ExtensionGraphics {

namespace {

QMutex& iconSourceMutex()
{
    static QMutex mutex;
    return mutex;
}

// Callers must hold iconSourceMutex while they use the returned reference.
FileIconSource& iconSource()
{
    static FileIconSource source;
    return source;
}

// The desktop's own icon for the file, made to measure size × size pixels.
PicturePtr desktopFileIcon(const QString& path, int size)
{
    if (size <= 0) return nullptr;
    const QFileIconProvider provider;
    const QIcon icon = provider.icon(QFileInfo(path));
    if (icon.isNull()) return nullptr;
    QImage image = icon.pixmap(size, size).toImage();
    if (image.isNull()) return nullptr;
    // The proportions are kept, so an icon that is not square still misses the square: 32 × 16
    // asked for at 64 becomes 64 × 32.
    if (image.size() != QSize(size, size))
        image = image.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return Picture::FromImage(image);
}

// A file item exists when its own directory entry does (lstat): a dangling
// symbolic link is an alias that exists.
bool itemExists(const QString& path)
{
    if (path.isEmpty()) return false;
    const FolderItem item(path);
    return !item.isNull() && item.exists();
}

}  // namespace

void DrawPictureBRX(Graphics& g, const PictureBRXPtr& pair, int x, int y, int scale)
{
    if (!pair) return;
    // There is no falling back from one size to the other: at scale 2 a pair without a 2x picture
    // draws nothing.
    const PicturePtr& picture = scale == 2 ? pair->Pic2x : pair->Pic;
    if (!picture || picture->Width() <= 0 || picture->Height() <= 0) return;
    // Keeps a scale of 0 from dividing by zero. A 2x picture 32 pixels wide is drawn 16 wide at
    // scale 2.
    const int divisor = std::max(scale, 1);
    const int w = static_cast<int>(static_cast<double>(picture->Width()) / divisor);
    const int h = static_cast<int>(static_cast<double>(picture->Height()) / divisor);
    g.DrawPicture(*picture, x, y, w, h, 0, 0, picture->Width(), picture->Height());
}

PicturePtr MakeDisabledBRX(const Picture& picture, int mode)
{
    const int amount = mode == 1 ? 220 : mode == 2 ? 75 : 150;
    // The mask is taken off first so that brightening changes the colours and not the
    // transparency; the copy put back below is the unchanged one.
    PicturePtr result = picture.CopyPictureWithoutMask()->ChangeBrightnessLinear(amount);
    result->SetMask(picture.Mask().copy());
    return result;
}

PicturePtr MakePressedBRX(const Picture& picture)
{
    PicturePtr result = picture.ChangeBrightnessAbsolute(-64, -64, -64);
    result->SetMask(picture.Mask().copy());
    return result;
}

PictureBRXPtr MakePressedBRX(const PictureBRX& pair)
{
    // A missing half is handed to Make as null instead of being dereferenced.
    return PictureBRX::Make(pair.Pic ? MakePressedBRX(*pair.Pic) : nullptr,
                            pair.Pic2x ? MakePressedBRX(*pair.Pic2x) : nullptr);
}

PicturePtr ScaleBRX(const PicturePtr& picture, int width, int height, bool enlarge, bool centre, bool fill, bool smooth)
{
    return ScalePictureWithMask(picture, width, height, enlarge, centre, fill, smooth);
}

PicturePtr ScalePictureWithMask(const PicturePtr& picture, int width, int height, bool enlarge, bool centre, bool fill,
                                bool smooth)
{
    if (!picture || picture->Width() <= 0 || picture->Height() <= 0) return nullptr;
    const int pw = picture->Width();
    const int ph = picture->Height();
    // The result can be the caller's own object, here and in the early return below, so changing
    // it would change the source too.
    if (pw == width && ph == height) return picture;

    // The tighter side decides: 64 × 32 into 32 × 32 gives min(0.5, 1) = 0.5 and a target of 32 ×
    // 16. With fill and centre that image then sits at offY = 8.
    const double ratio =
        std::min(static_cast<double>(width) / std::max(pw, 1), static_cast<double>(height) / std::max(ph, 1));
    const bool fits = pw <= width && ph <= height;
    int targetW = 0;
    int targetH = 0;
    if (fits && !enlarge) {
        if (!fill) return picture;
        targetW = pw;
        targetH = ph;
    } else {
        // A very flat or narrow picture would round down to nothing: 300 × 2 into 32 × 32 gives a
        // height of 0.21, which is raised to 1.
        targetW = std::max(static_cast<int>(std::floor(ratio * pw)), 1);
        targetH = std::max(static_cast<int>(std::floor(ratio * ph)), 1);
    }

    // Colour and mask are scaled apart but to the same target size and later drawn at the same
    // offset, so they stay aligned.
    const PicturePtr colour = picture->CopyPictureWithoutMask();
    const PicturePtr mask = picture->HasMask() ? picture->CopyMask() : nullptr;
    const PicturePtr scaledColour = colour->Scaled(targetW, targetH, smooth);
    if (!scaledColour) return nullptr;
    PicturePtr scaledMask;
    if (mask) {
        scaledMask = mask->Scaled(targetW, targetH, smooth);
        // Gives up on the whole picture, since returning the colours alone would lose the
        // transparency.
        if (!scaledMask) return nullptr;
    }

    const int newW = fill ? width : targetW;
    const int newH = fill ? height : targetH;
    // Matters with fill, where the caller's width and height are used as they are; the target
    // sizes are at least 1.
    if (newW <= 0 || newH <= 0) return nullptr;
    const int offX = centre ? static_cast<int>((newW - targetW) / 2.0) : 0;
    const int offY = centre ? static_cast<int>((newH - targetH) / 2.0) : 0;

    QImage pixels(newW, newH, QImage::Format_RGB32);
    pixels.fill(Qt::white);
    {
        // The inner block ends the painter before pixels is handed to the new Picture.
        QPainter p(&pixels);
        p.drawImage(offX, offY, scaledColour->Colour());
    }
    // Stays null when the source has no mask, so with fill the white around the image remains
    // visible.
    QImage newMask;
    if (scaledMask) {
        // Everything outside the drawn image is transparent.
        newMask = QImage(newW, newH, QImage::Format_Grayscale8);
        newMask.fill(255);
        QPainter p(&newMask);
        p.drawImage(offX, offY, scaledMask->Colour().convertToFormat(QImage::Format_Grayscale8));
    }
    return std::make_shared<Picture>(pixels, newMask);
}

void SetFileIconSource(FileIconSource source)
{
    QMutexLocker lock(&iconSourceMutex());
    iconSource() = std::move(source);
}

PicturePtr FileIconBRX(const QString& path, int size, bool flag, int iconMethod)
{
    // The source is copied under the lock and called after its release. QMutex is not recursive,
    // so a source that itself calls FileIconBRX or SetFileIconSource would otherwise deadlock.
    FileIconSource source;
    {
        QMutexLocker lock(&iconSourceMutex());
        source = iconSource();
    }
    if (!itemExists(path)) return nullptr;
    if (source) return source(path, size, flag, iconMethod);
    // The default lookup takes no account of flag and iconMethod.
    return desktopFileIcon(path, size);
}

PictureBRXPtr IconRetinaBRX(const QString& path, int size, const PictureBRXPtr& fallback, bool flag, int iconMethod)
{
    if (!itemExists(path)) return fallback;
    PicturePtr pic1 = FileIconBRX(path, size, flag, iconMethod);
    PicturePtr pic2 = FileIconBRX(path, 2 * size, flag, iconMethod);
    // Each size is filled on its own, so a pair may mix the file's 1x icon with the fallback's 2x.
    // Clones keep the new pair from sharing pictures with the fallback.
    if (fallback) {
        if (!pic1 && fallback->Pic) pic1 = fallback->Pic->Clone();
        if (!pic2 && fallback->Pic2x) pic2 = fallback->Pic2x->Clone();
    }
    // A 2x icon alone is not enough: it is dropped and the fallback returned.
    if (!pic1) return fallback;
    return PictureBRX::Make(std::move(pic1), std::move(pic2));
}

PictureBRXPtr IconRetinaBRX(const FolderItem& file, int size, const PictureBRXPtr& fallback, bool flag, int iconMethod)
{
    // A nil item becomes an empty path, which itemExists rejects, so the path overload returns the
    // fallback.
    return IconRetinaBRX(file.isNull() ? QString() : file.path(), size, fallback, flag, iconMethod);
}

PictureBRXPtr GetFileIconRetina(const std::shared_ptr<SmartFolderItemBRX>& reference, int size,
                                const PictureBRXPtr& fallback)
{
    if (!reference) return fallback;
    return GetFileIconRetina(reference->GetFile(), size, fallback);
}

PictureBRXPtr GetFileIconRetina(const FolderItem& resolvedFile, int size, const PictureBRXPtr& fallback)
{
    return GetFileIconRetina(resolvedFile.isNull() ? QString() : resolvedFile.path(), size, fallback);
}

PictureBRXPtr GetFileIconRetina(const QString& resolvedPath, int size, const PictureBRXPtr& fallback)
{
    if (!itemExists(resolvedPath)) return fallback;
    PicturePtr pic1 = FileIconBRX(resolvedPath, size, false, -1);
    // Returns before the 2x lookup, so a file without a 1x icon costs one request to the source.
    if (!pic1) return fallback;
    PicturePtr pic2 = FileIconBRX(resolvedPath, 2 * size, false, -1);
    return PictureBRX::Make(std::move(pic1), std::move(pic2));
}

}  // namespace ExtensionGraphics
