/*
 * Paints the application's icon from a pair of pictures, one normal and one double size, then lets
 * the owner draw over it.
 */
#include "ui/controls/ApplicationIconCanvas.h"

#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"
#include "ui/graphics/ProjectPictures.h"

ApplicationIconCanvas::ApplicationIconCanvas(QWidget* parent) : CanvasBRX(parent) {}

PictureBRXPtr ApplicationIconCanvas::CurrentIconPair()
{
    if (PicturePtr icon = ProjectPictures::Get(QStringLiteral("picAppIcon")))
        return PictureBRX::Make(icon, ProjectPictures::Get(QStringLiteral("picAppIcon2x")));
    // Without the picture the bundle's own icon stands in, as the desktop shows it.
    const QString bundle = ProjectPictures::BundleFolder();
    if (bundle.isEmpty()) return nullptr;
    // The 64-pixel icon is required, and without it there is no pair; the 128-pixel one serves as
    // its double-size partner.
    PicturePtr icon64 = ExtensionGraphics::FileIconBRX(bundle, 64, false, -1);
    if (!icon64) return nullptr;
    return PictureBRX::Make(icon64, ExtensionGraphics::FileIconBRX(bundle, 128, false, -1));
}

void ApplicationIconCanvas::Event_Open()
{
    resize(64, 64);
}

void ApplicationIconCanvas::Event_Paint(Graphics& g)
{
    // The backing scale is read at each paint, so it follows the canvas's current value.
    ExtensionGraphics::DrawPictureBRX(g, CurrentIconPair(), 0, 0, BackingScaleFactorOf(this));
    if (events.Paint) events.Paint(g);
}
