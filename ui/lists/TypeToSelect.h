#pragma once
#include <QString>

class SidebarListbox;

// Type-to-select: letters typed in quick succession select the first row whose
// text in the search column begins with them, ignoring case. Time is counted in
// the framework's ticks (FrameworkTicks).
class TypeToSelect {
public:
    explicit TypeToSelect(SidebarListbox& list);

    // True when the key selected a row.
    bool HandleKeyDownSearch(const QString& key);

    QString LastKeyPressed;
    double LastKeyPressedAt = 0;

private:
    SidebarListbox& m_list;
};
