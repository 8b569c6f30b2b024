#pragma once
#include "ui/controls/CanvasBRX.h"

// The application's icon in a 64 × 64 square, beside messages and in the About
// and update windows. Draws the picture picAppIcon (with picAppIcon2x), or the
// bundle's own icon when that picture is missing; then raises Paint. It raises
// no Open of its own.
class ApplicationIconCanvas : public CanvasBRX {
    Q_OBJECT
public:
    explicit ApplicationIconCanvas(QWidget* parent = nullptr);

    // The pair drawn at each paint, built afresh; nullptr when there is nothing.
    static PictureBRXPtr CurrentIconPair();

protected:
    void Event_Paint(Graphics& g) override;
    void Event_Open() override;
};
