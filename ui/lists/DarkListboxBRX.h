#pragma once
#include "scan/TRFoundItem.h"
#include "ui/lists/SidebarListbox.h"

#include <QString>

#include <functional>
#include <vector>

class QObject;

// The found-items list of the panes: rows whose tag is a found item are drawn as
// two lines (display name over kind, with a fading path trail on a selected file
// row), sorted by the key the user chose with children kept under their parents,
// expanded into their related items as checkable child rows with sizes, previewed,
// revealed, opened, checked and unchecked from the keyboard and the context menu.
// Rows with other tags keep the plain list's behaviour.
class DarkListboxBRX : public SidebarListbox {
    Q_OBJECT
public:
    explicit DarkListboxBRX(QWidget* parent = nullptr);

    // Raised on every scroll-bar update of the list; the answer is not used.
    std::function<QObject*()> AcquireCustomScrollbar;

    // Shows (or, with refresh, reloads) the preview of the selected file rows.
    void ShowQuickLook(bool refresh);
    // The tag as a found item, or nullptr.
    static TRFoundItemPtr GetSourceFile(const Variant& tag);
    // The sort key in force, one of the "Sort by" tags.
    QString CurrentSortBy() const { return m_currentSortBy; }

    bool Event_ContextualMenuAction(MenuItemBRX& hitItem) override;

protected:
    bool RaiseKeyDown(const QString& key) override;
    void RaiseChange() override;
    void RaiseOpen() override;
    bool RaiseCompareRows(int32_t row1, int32_t row2, int32_t column, int32_t& result) override;
    bool RaiseConstructContextualMenu(MenuItemBRX& base, int32_t x, int32_t y) override;
    void RaiseExpandRow(int32_t row) override;
    void RaiseCellAction(int32_t row, int32_t column) override;
    bool RaiseCellTextPaint(Graphics& g, int32_t row, int32_t column, int32_t x, int32_t y) override;
    void RaiseUpdateScrollbar() override;
    void SortStarting() override;
    void SortEnded() override;

private:
    TRFoundItem* itemOfRow(int32_t row);
    bool isFileRow(int32_t row);
    void setAllChecks(bool checked);
    void paintPathTrail(Graphics& g, const TRFoundItem& item, int32_t x, int32_t textWidth);

    // The sort key of every row, read once per sort: what the comparisons of the
    // chosen key look at, with text keys case-folded.
    struct SortKey {
        int kind = 0;  // 0 not a found item, 1 a found item that is no file, 2 a file
        double number = 0;
        QString text;
    };
    bool compareCachedKeys(int32_t row1, int32_t row2, int32_t& result) const;

    bool m_assigningValues = false;
    QString m_currentSortBy;
    std::vector<SortKey> m_sortKeys;
    bool m_sortNumeric = false;
};
