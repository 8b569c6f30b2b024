#pragma once
#include "core/refs/SmartFolderItemBRX.h"
#include "platform/core/fs/FolderItem.h"
#include "ui/graphics/Picture.h"
#include "ui/graphics/PictureBRX.h"

#include <QColor>
#include <QString>

#include <functional>

class Graphics;

// Picture operations shared by the custom-drawn controls, the lists, the found
// items and the picture pair, and the gradient and glass painters of their
// backgrounds. Nothing here keeps state between calls, except the replaceable
// source of file icons.
namespace ExtensionGraphics {

// Draws the pair's 2x picture when scale is 2, else its 1x picture, into the
// rectangle at (x, y) of the picture's size divided by scale. An empty pair or an
// empty chosen picture draws nothing.
void DrawPictureBRX(Graphics& g, const PictureBRXPtr& pair, int x, int y, int scale);

// A copy brightened (linear) by 220 for mode 1, 75 for mode 2 and 150 otherwise,
// carrying a copy of the source's mask.
PicturePtr MakeDisabledBRX(const Picture& picture, int mode);
// A copy with red, green and blue each lowered by 64, carrying a copy of the mask.
PicturePtr MakePressedBRX(const Picture& picture);
PictureBRXPtr MakePressedBRX(const PictureBRX& pair);

// Aspect-fit scaling of a picture together with its mask. Returns the very same
// picture when it already measures width × height, or when it fits and neither
// enlarge nor fill is asked for; an empty picture or a failed scaling gives
// nullptr. With fill the result measures width × height, the scaled image at
// (0, 0) or, with centre, in the middle; outside it the mask is transparent.
PicturePtr ScaleBRX(const PicturePtr& picture, int width, int height, bool enlarge, bool centre, bool fill,
                    bool smooth);
PicturePtr ScalePictureWithMask(const PicturePtr& picture, int width, int height, bool enlarge, bool centre, bool fill,
                                bool smooth);

// Where file icons come from: the icon of the file at path at size × size pixels,
// or nullptr. The default asks the desktop's icon provider; the file-icon layer
// installs its own with SetFileIconSource (nullptr restores the default).
using FileIconSource = std::function<PicturePtr(const QString& path, int size, bool flag, int iconMethod)>;
void SetFileIconSource(FileIconSource source);
PicturePtr FileIconBRX(const QString& path, int size, bool flag, int iconMethod);

// The file's icon at size and twice size as a pair. A file that does not exist
// gives the fallback object itself; gaps are filled with copies of the fallback's
// pictures; without any 1x picture the fallback is returned.
PictureBRXPtr IconRetinaBRX(const QString& path, int size, const PictureBRXPtr& fallback, bool flag, int iconMethod);
// The same for a file item; a nil item counts as a file that does not exist.
PictureBRXPtr IconRetinaBRX(const FolderItem& file, int size, const PictureBRXPtr& fallback, bool flag, int iconMethod);
// The icon of a file reference, resolved with its GetFile, at size and twice
// size. A reference that resolves to nothing or to an item that does not exist
// (or no reference at all) gives the fallback; so does a missing 1x icon. The
// fallback's pictures never fill a gap here: a missing 2x is derived from the 1x.
PictureBRXPtr GetFileIconRetina(const std::shared_ptr<SmartFolderItemBRX>& reference, int size,
                                const PictureBRXPtr& fallback);
// The same for a reference already resolved to an item or a path (an empty path
// stands for a reference that resolves to nothing).
PictureBRXPtr GetFileIconRetina(const FolderItem& resolvedFile, int size, const PictureBRXPtr& fallback);
PictureBRXPtr GetFileIconRetina(const QString& resolvedPath, int size, const PictureBRXPtr& fallback);

// Gradients. Colours are opaque RGB; whole numbers from blends are truncated.
// Vertical (horizontal false): lines from (left, offset + s) to the right end for
// s = firstStep … second, the RGB blend of s over second; fourth is the lines'
// width, −1 for the whole graphics width. Horizontal: lines from (left + s, offset)
// to (left + s, second − offset − 1) for s = firstStep … fourth, the HSV blend of
// s over fourth.
void PaintGradientBRX(Graphics& g, int firstStep, int second, int offset, const QColor& startColor,
                      const QColor& endColor, int left, int fourth, bool horizontal);
// Vertical: with useSystemContext a linear gradient over the band from top to
// top + height across the whole graphics width, otherwise (or when the system
// context is missing) lines at top + s for s = firstStep … height − 1, the RGB
// blend of s over height. Horizontal: lines at left + s for s = firstStep … width,
// from top to top + height, the HSV blend of s over width.
void PaintGradientNewBRX(Graphics& g, bool horizontal, int left, int top, int width, int height,
                         const QColor& startColor, const QColor& endColor, int firstStep, bool useSystemContext);
// The glass bar body: an upper band of Ceil(height / 2) lines from colour1 to
// colour2 and a lower band of Int(height / 2) lines from colour3 to colour4.
void PaintGlassBRX(Graphics& g, int left, int top, int width, int height, const QColor& color1, const QColor& color2,
                   const QColor& color3, const QColor& color4, bool useSystemContext);

}  // namespace ExtensionGraphics
