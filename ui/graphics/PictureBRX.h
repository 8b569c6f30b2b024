#pragma once
#include "ui/graphics/Picture.h"

#include <QColor>
#include <QString>

#include <memory>

class PictureBRX;
using PictureBRXPtr = std::shared_ptr<PictureBRX>;

// A picture held at normal resolution (Pic, 1x) and at twice the pixel size
// (Pic2x), the form in which every image is passed and drawn. The pair stores the
// pictures it is given without copying them; where only one is given it derives
// the other by scaling. Pairs are shared and never changed after they are built:
// the transforms make new pictures and a new pair.
class PictureBRX {
public:
    PictureBRX(PicturePtr pic1x, PicturePtr pic2x);
    static PictureBRXPtr Make(PicturePtr pic1x, PicturePtr pic2x);

    PicturePtr Pic;
    PicturePtr Pic2x;

    bool IsEmpty() const { return !Pic && !Pic2x; }

    int WidthBRX() const;
    int HeightBRX() const;

    // Drawing on both pictures at once: the 2x picture gets doubled coordinates.
    void DrawStringBRX(const QString& text, int x, int y, int wrapWidth, bool condense);
    void SetTextFontBRX(const QString& name);
    QString TextFontBRX() const;
    void SetTextSizeBRX(double size);
    double TextSizeBRX() const;
    QColor ForeColorBRX() const;
    void SetForeColorBRX(const QColor& color);
    void FillRectBRX(int x, int y, int width, int height);
    double StringWidthBRX(const QString& text) const;
    int TextHeightBRX() const;
    int StringHeightBRX(const QString& text, int wrapWidth) const;
    void SetBoldBRX(bool bold);
    int TextAscentBRX() const;

    // Transformed pairs; the source pair stays as it is.
    PictureBRXPtr CreateDisabledBRX() const;
    PictureBRXPtr HMirrorBRX() const;
    PictureBRXPtr MakeDisabledBRX(int mode) const;
    PictureBRXPtr ScaleBRX(int width, int height, bool enlarge, bool centre, bool fill, bool smooth) const;
};
