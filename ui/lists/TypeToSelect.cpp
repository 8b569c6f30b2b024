/*
 * Gathers quick key presses into a prefix and selects the first non-header row whose cell text
 * starts with it, searching from row 0 after each accepted key.
 */
#include "ui/lists/TypeToSelect.h"

#include "ui/controls/FrameworkTicks.h"
#include "ui/lists/ListController.h"
#include "ui/lists/SidebarListbox.h"

#include <algorithm>

TypeToSelect::TypeToSelect(SidebarListbox& list) : m_list(list) {}

bool TypeToSelect::HandleKeyDownSearch(const QString& key)
{
    SidebarListbox& l = m_list;
    const Qt::KeyboardModifiers held = l.m_controller->Modifiers();
    if (held & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (key.isEmpty()) return false;
    const char16_t code = key.at(0).unicode();
    if (code == 3 || code == 13 || code == 8 || (code >= 28 && code <= 31) || code == 127) return false;

    int32_t column = l.SortedColumn() != -1 ? l.SortedColumn() : l.DefaultSearchColumn;
    if (column == -1) column = 0;
    column = std::clamp(column, 0, l.ColumnCount() - 1);

    const double now = FrameworkTicks::Ticks();
    const double elapsed = now - LastKeyPressedAt;
    // A repeat within 20 ticks is dropped without moving LastKeyPressedAt, so a held key counts
    // again 20 ticks after its last accepted press.
    if (elapsed < 20 && !LastKeyPressed.isEmpty() && key.compare(LastKeyPressed.right(1), Qt::CaseInsensitive) == 0)
        return false;
    // Typing a at tick 100 and b at 150 searches for ab; b at 160 starts afresh.
    LastKeyPressed = elapsed < 60 ? LastKeyPressed + key : key;
    LastKeyPressedAt = now;

    const QString wanted = LastKeyPressed.toLower();
    for (int32_t row = 0; row < l.ListCount(); ++row) {
        if (l.RowIsHeader(row)) continue;
        if (l.Cell(row, column).left(LastKeyPressed.size()).toLower() == wanted) {
            l.SetListIndex(row);
            return true;
        }
    }
    // The unmatched prefix stays, so the next quick key extends it.
    if (!l.RequiresSelection) l.SetListIndex(-1);
    return false;
}
