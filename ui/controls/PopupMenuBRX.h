#pragma once
#include "platform/core/values/Variant.h"
#include "ui/graphics/PictureBRX.h"

#include <QComboBox>
#include <QImage>

// The framework's pop-up menu with rows that carry a tag and an optional 1x/2x
// icon, selection by tag or by text with a fallback, and a row-icon setter.
//
// A row is chosen only from the open menu. A closed pop-up never steps its
// selection: the wheel scrolls what holds it, and the keys that would step or
// search (arrows, Page Up/Down, Home, End, letters, with or without Ctrl or
// Meta) open the menu instead or do nothing, so a stray notch or key press runs
// no row's command. Shortcuts of the window and the menu bar still fire.
class PopupMenuBRX : public QComboBox {
    Q_OBJECT
public:
    explicit PopupMenuBRX(QWidget* parent = nullptr);

    // Appends a row. With escapeAmpersands every "&" becomes "&&" first; the row
    // keeps that text (the menu shows "&&" as one literal "&"). An icon shows at
    // its 1x size, from its 2x picture on a screen of scale factor 2.
    void AddRowWithTagBRX(const QString& text, const Variant& tag, const PictureBRXPtr& icon, bool escapeAmpersands);
    // Selects the first row matching value (its tag when byTag, else its text,
    // without regard to case). With no match: when matchFallback, the first row
    // matching fallback the same way, else none; otherwise fallback is a row index
    // (-1 and -2 select none).
    void SetPopupSelectionBRX(const Variant& value, bool byTag, const Variant& fallback, bool matchFallback);
    // Gives row index the image, shown at 16 × 16 points. An index that names no
    // row is a programming error: std::out_of_range.
    void SetPopMenuIconBRX(int index, const QImage& image);

    // The framework's rows: the stored text and the tag of a row.
    QString List(int row) const;
    Variant RowTag(int row) const;
    void SetRowTag(int row, const Variant& tag);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Matches(int row, const Variant& v, bool byTag) const;
};
