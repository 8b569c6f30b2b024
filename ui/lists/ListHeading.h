#pragma once
#include <QWidget>

#include <cstdint>

class SidebarListbox;

// The list's own column heading, the bar above the rows of a list with HasHeading:
// each column's heading text in the column's alignment, the sorted column tinted
// with a triangle for its direction, and a pressed look while the mouse is held
// on a heading. A click (press and release on the same heading) goes to the list,
// which raises HeaderPressed and sorts; a heading of HeaderType 1 is never pressed.
class ListHeading : public QWidget {
    Q_OBJECT
public:
    // The bar's height in points.
    static constexpr int kHeight = 20;

    explicit ListHeading(SidebarListbox& list);

    // The column under x of the bar, -1 outside the columns.
    int32_t ColumnAt(int x) const;
    // The heading being pressed, -1 for none.
    int32_t PressedColumn() const { return m_pressed; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SidebarListbox& m_list;
    int32_t m_pressed = -1;
    bool m_pressedInside = false;
};
