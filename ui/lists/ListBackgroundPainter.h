#pragma once
#include <cstdint>

class Graphics;
class SidebarListbox;

// The row painters of the nine background styles: each paints the background of
// one cell (the heading cells of the pinned header row included) before the list
// draws the cell's check box, icon, count box and text over it.
class ListBackgroundPainter {
public:
    explicit ListBackgroundPainter(SidebarListbox& list) : m_list(list) {}

    // Chooses the painter by the list's BackgroundStyle.
    void Paint(Graphics& g, int32_t row, int32_t column);

    void PaintBackground_Default(Graphics& g, int32_t row, int32_t column);
    void PaintBackground_Striped(Graphics& g, int32_t row, int32_t column, bool flag);
    void PaintBackground_SourcesList(Graphics& g, int32_t row, int32_t column);
    void PaintBackground_Dark(Graphics& g, int32_t row, int32_t column);
    void PaintBackground_Duranium(Graphics& g, int32_t row, int32_t column, bool flag);
    void PaintBackground_MessagesApp(Graphics& g, int32_t row, int32_t column);
    void PaintBackground_Minimal(Graphics& g, int32_t row, int32_t column);

private:
    struct HeadingColors;
    void paintHeadingCell(Graphics& g, int32_t row, int32_t column, bool pressed, const HeadingColors& colors);
    void paintHighlightRing(Graphics& g, int32_t row);
    bool selected(int32_t row) const;
    bool marked(int32_t row);

    SidebarListbox& m_list;
};
