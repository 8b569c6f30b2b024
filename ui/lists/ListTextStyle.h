#pragma once
#include <cstdint>

class Graphics;
class SidebarListbox;

// The text style of a cell: font, size, weight, colour and the text shadow by the
// list's background style, the kind and selection of the row and the state of the
// list; in style 7 also the fields of a second, smaller text line.
class ListTextStyle {
public:
    explicit ListTextStyle(SidebarListbox& list) : m_list(list) {}
    void Apply(Graphics& g, int32_t row, int32_t column);

private:
    SidebarListbox& m_list;
};
