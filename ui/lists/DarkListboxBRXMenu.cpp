// The context menu of the found-items list: built after the owner's entries from
// the row and cell under the pointer, and carried out on the selected row.
#include "core/files/FolderItemExtension.h"
#include "platform/gui/FoundFileActions.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/lists/MenuItemBRX.h"
#include "ui/lists/SharedEngineQuickLook.h"

namespace {

// A clicked entry is known by its tag text alone, so an owner's entry that carries one of these
// texts can run the same command.
const QString kCheck = QStringLiteral("kMasterMenuActionCheck");
const QString kUncheck = QStringLiteral("kMasterMenuActionUncheck");
const QString kCheckAll = QStringLiteral("kMasterMenuActionCheckAll");
const QString kUncheckAll = QStringLiteral("kMasterMenuActionUncheckAll");
const QString kReveal = QStringLiteral("kMasterMenuRevealInFinder");
const QString kQuickLook = QStringLiteral("kMasterMenuQuickLook");
const QString kOpen = QStringLiteral("kMasterMenuOpen");
const QString kOpenPreferences = QStringLiteral("kMasterMenuOpenPreferencesFolder");
const QString kExpandAll = QStringLiteral("kMasterMenuExpandAll");
const QString kCollapseAll = QStringLiteral("kMasterMenuCollapseAll");
const QString kAddToExclusions = QStringLiteral("kMasterMenuAddToExclusionsList");
// The order is used: the menu below takes its entries by index, 0 to 4. A chosen text goes into
// m_currentSortBy, where SortStarting and RaiseCompareRows look for the same spellings.
const QString kSortTags[] = {
    QStringLiteral("kMasterMenuActionSortByName"), QStringLiteral("kMasterMenuActionSortByKind"),
    QStringLiteral("kMasterMenuActionSortBySize"), QStringLiteral("kMasterMenuActionSortByDateCreated"),
    QStringLiteral("kMasterMenuActionSortByDateModified")};

}  // namespace

bool DarkListboxBRX::RaiseConstructContextualMenu(MenuItemBRX& base, int32_t x, int32_t y)
{
    SidebarListbox::RaiseConstructContextualMenu(base, x, y);
    const int32_t row = RowFromXY(x, y);
    const int32_t column = ColumnFromXY(x, y, false);
    // The commands work on the selected row, not on the pointer, so the row under the pointer is
    // selected before the entries are built.
    SetListIndex(row);
    if (ListIndex() == -1 || !RowInBounds(row) || !ColumnInBounds(column)) return false;

    // Only whether this is above 0 matters: it tells the later parts that something stands before
    // them. A file row with a check box sets it to 1 twice over; a row with neither a check box
    // nor one of the two item types below leaves it at 0 and gets no Sort by, Expand All or
    // Collapse All.
    int32_t groups = 0;
    if (CellHasCheckboxBRX(row, column)) {
        if (CellCheck(row, column))
            base.AppendBRX(QStringLiteral("Uncheck"), kUncheck);
        else
            base.AppendBRX(QStringLiteral("Check"), kCheck);
        if (!Hierarchical()) {
            base.AppendBRX(QStringLiteral("Check All"), kCheckAll);
            base.AppendBRX(QStringLiteral("Uncheck All"), kUncheckAll);
        }
        ++groups;
    }
    if (const TRFoundItemPtr item = GetSourceFile(RowTag(row))) {
        if (item->Type == TRFoundItem::kFile) {
            if (groups > 0) base.AddSeparatorBRX();
            base.AppendBRX(QStringLiteral("Reveal in Finder"), kReveal);
            base.AppendBRX(QStringLiteral("QuickLook"), kQuickLook);
            base.AppendBRX(QStringLiteral("Open"), kOpen);
            groups = 1;
        } else if (item->Type == TRFoundItem::kPrefsKey) {
            if (groups > 0) base.AddSeparatorBRX();
            base.AppendBRX(QStringLiteral("Open \"Preferences\" Folder"), kOpenPreferences);
            groups = 1;
        }
        // A list whose rows can be dragged into an order gets no sort entries, because a sort
        // would undo that order.
        if (groups > 0 && ListCount() > 0 && !EnableDragReorder) {
            base.AddSeparatorBRX();
            // The empty tag makes this entry a mere holder of the submenu: its text matches no
            // command.
            MenuItemBRX* sortBy = base.AppendBRX(QStringLiteral("Sort by"), QVariant());
            sortBy->AppendBRX(QStringLiteral("Name"), kSortTags[0]);
            sortBy->AppendBRX(QStringLiteral("Kind"), kSortTags[1]);
            sortBy->AppendBRX(QStringLiteral("Size"), kSortTags[2]);
            sortBy->AddSeparatorBRX();
            sortBy->AppendBRX(QStringLiteral("Date Created"), kSortTags[3]);
            sortBy->AppendBRX(QStringLiteral("Date Modified"), kSortTags[4]);
        }
    }
    if (groups > 0 && ListCount() > 0 && Hierarchical()) {
        base.AddSeparatorBRX();
        base.AppendBRX(QStringLiteral("Expand All"), kExpandAll);
        base.AppendBRX(QStringLiteral("Collapse All"), kCollapseAll);
    }
    // The count takes in the owner's entries too, so the answer can be true even if nothing was
    // added here.
    return base.Count() > 0;
}

bool DarkListboxBRX::Event_ContextualMenuAction(MenuItemBRX& hitItem)
{
    if (ListIndex() == -1) return false;
    // The base goes first, so an owner that handles the entry keeps the built-in command from
    // running.
    if (SidebarListbox::Event_ContextualMenuAction(hitItem)) return true;
    const QString tag = hitItem.Tag.toString();
    // The row commands look at the selection again: the owner may have changed it.
    const auto selectedFileItem = [this]() -> TRFoundItem* {
        const int32_t row = ListIndex();
        if (row == -1) return nullptr;
        TRFoundItem* item = itemOfRow(row);
        // The file is tested here because the commands below use SourceFile without a test of
        // their own.
        return item && item->SourceFile ? item : nullptr;
    };
    if (tag == kCheck || tag == kUncheck) {
        const int32_t row = ListIndex();
        if (row == -1) return false;
        SetCellCheck(row, 0, tag == kCheck);
        return true;
    }
    if (tag == kCheckAll || tag == kUncheckAll) {
        setAllChecks(tag == kCheckAll);
        return true;
    }
    if (tag == kReveal || tag == kQuickLook || tag == kOpen) {
        if (ListIndex() == -1) return false;
        TRFoundItem* item = selectedFileItem();
        // Only rows that stand for a file offer these; an owner's entry with the
        // same tag on another row has nothing to act on.
        if (!item) return true;
        // QuickLook from the menu shows this one file, while ShowQuickLook takes every selected
        // file row.
        if (tag == kReveal)
            FoundFileActions::RevealBRX(item->SourceFile->Source);
        else if (tag == kQuickLook)
            SharedEngine::QuickLookFilesBRX({item->SourceFile->Source}, false);
        else
            FoundFileActions::Launch(item->SourceFile->Source);
        return true;
    }
    if (tag == kOpenPreferences) {
        const FolderItem library = FolderItemExtension::HomeFolder().child(QStringLiteral("Library"));
        const FolderItem preferences = FolderItemExtension::GetSubFolderItem(library, {QStringLiteral("Preferences")});
        // A missing folder is passed over in silence; the entry still counts as handled.
        if (!preferences.isNull() && preferences.exists()) FoundFileActions::Launch(preferences);
        return true;
    }
    for (const QString& sortTag : kSortTags) {
        if (tag == sortTag) {
            // The key has to be stored before Sort(), since SortStarting picks the values to read
            // by it.
            m_currentSortBy = tag;
            Sort();
            return true;
        }
    }
    if (tag == kExpandAll) {
        // ListCount() is read anew on each pass, so the loop runs on over the child rows that
        // expanding adds.
        for (int32_t row = 0; row < ListCount(); ++row) SetExpanded(row, true);
        return true;
    }
    if (tag == kCollapseAll) {
        // From the bottom up: collapsing a row takes away rows below it, so the numbers still to
        // come stay valid.
        for (int32_t row = ListCount() - 1; row >= 0; --row) SetExpanded(row, false);
        return true;
    }
    if (tag == kAddToExclusions) return true;
    return SidebarListbox::Event_ContextualMenuAction(hitItem);
}
