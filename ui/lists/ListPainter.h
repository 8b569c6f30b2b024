#pragma once
#include "ui/graphics/PictureBRX.h"

#include <QColor>

#include <cstdint>
#include <memory>

class Graphics;
class ListBackgroundPainter;
class ListTextStyle;
class QPainter;
class SidebarListbox;

// Paints the list: every row slot of the view (also below the last row), each
// cell as the framework's CellBackgroundPaint asks for it: the background of the
// list's style, the right border, the check box, the row icon, the count box, the
// owner's paint event and the text. The disclosure triangles of folder rows are
// the base list's, drawn over column 0.
class ListPainter {
public:
    explicit ListPainter(SidebarListbox& list);
    ~ListPainter();

    void PaintView(QPainter& painter, int width, int height);
    bool Event_CellBackgroundPaint(Graphics& g, int32_t row, int32_t column);
    void PaintCellText(Graphics& g, int32_t row, int32_t column, bool skipOwner);
    void PaintGradient(Graphics& g, const QColor& lineColor, const QColor& topColor, const QColor& bottomColor);
    PictureBRXPtr GetCheckboxImage(bool checked) const;
    void SetProperListTextStyle(Graphics& g, int32_t row, int32_t column);

    // The base list's disclosure triangle of a folder row at its level.
    static void DrawDisclosure(QPainter& painter, int level, int rowHeight, bool expanded, const QColor& color);

private:
    // The line between rows where a reordered row would land.
    void paintDropLine(QPainter& painter, int width);
    // Draws the count box at the right of the cell; answers the width it takes.
    int32_t paintCountBox(Graphics& g, int32_t row, int32_t x, int32_t rightReserve, bool marked);

    SidebarListbox& m_list;
    std::unique_ptr<ListTextStyle> m_textStyle;
    std::unique_ptr<ListBackgroundPainter> m_background;
};
