/*
 * Draws, sorts, expands and previews the rows whose tag holds a found item, on top of what
 * SidebarListbox does for plain rows. The row's tag is the link to the data: painting, comparing,
 * expanding and previewing find the item through it. A sort runs in three steps that share
 * m_sortKeys: SortStarting fills it, RaiseCompareRows reads it and SortEnded empties it.
 * m_assigningValues is shared in the same way between RaiseExpandRow, which sets it while it fills
 * child rows, and RaiseCellAction, which passes nothing on meanwhile.
 */
#include "ui/lists/DarkListboxBRX.h"

#include "core/files/FolderItemExtension.h"
#include "ui/graphics/Graphics.h"
#include "ui/lists/SharedEngineQuickLook.h"

#include <algorithm>

namespace {

// Values of m_currentSortBy. The context menu stores its own tag text there, so the spelling must
// stay the same in both places; a text that matches none of the other four sorts by name.
const QString kSortByName = QStringLiteral("kMasterMenuActionSortByName");
const QString kSortByKind = QStringLiteral("kMasterMenuActionSortByKind");
const QString kSortBySize = QStringLiteral("kMasterMenuActionSortBySize");
const QString kSortByDateCreated = QStringLiteral("kMasterMenuActionSortByDateCreated");
const QString kSortByDateModified = QStringLiteral("kMasterMenuActionSortByDateModified");

template <class T>
int32_t compareValues(const T& a, const T& b)
{
    // Gives 1, 0 or -1; values that cannot be ordered, such as a NaN, count as equal. Text
    // comparisons pass their result through here against 0, so that a result of, say, -7 becomes
    // -1.
    return a > b ? 1 : a < b ? -1 : 0;
}

QColor rgb(uint32_t value)
{
    return QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

}  // namespace

DarkListboxBRX::DarkListboxBRX(QWidget* parent) : SidebarListbox(parent) {}

TRFoundItemPtr DarkListboxBRX::GetSourceFile(const Variant& tag)
{
    return tag.ObjectAs<TRFoundItem>();
}

// Unlike GetSourceFile this keeps no share in the item: the pointer holds only while the row's
// tag, or another owner, keeps the item alive.
TRFoundItem* DarkListboxBRX::itemOfRow(int32_t row)
{
    return RowTagRef(row).ObjectAs<TRFoundItem>().get();
}

bool DarkListboxBRX::isFileRow(int32_t row)
{
    const TRFoundItem* item = itemOfRow(row);
    return item && item->Type == TRFoundItem::kFile && item->SourceFile;
}

// ---- painting

bool DarkListboxBRX::RaiseCellTextPaint(Graphics& g, int32_t row, int32_t column, int32_t x, int32_t y)
{
    if (column != 0) return false;
    const TRFoundItemPtr item = GetSourceFile(RowTagRef(row));
    if (!item) return SidebarListbox::RaiseCellTextPaint(g, row, column, x, y);
    const bool file = item->Type == TRFoundItem::kFile && item->SourceFile;
    const QString title = file ? item->SourceFile->DisplayName : item->GetEnglishName();
    const QString subtitle = file ? item->SourceFile->DisplayKind : QString();
    const int32_t W = g.Width();
    const int32_t H = RowHeight();
    const bool twoLines = H >= 40;

    int32_t block = 0;
    g.SetTextSize(13);
    if (twoLines) {
        g.SetBold(true);
        // The title's height is measured in bold 13 and the subtitle's in 11, as they are drawn
        // below, so that the block is centred as a whole. With a row height of 44 and text heights
        // of 16 and 13 the block is 29 and starts at 7.
        block = g.TextHeight();
        g.SetBold(false);
        g.SetTextSize(11);
        block += g.TextHeight();
        g.SetTextSize(13);
    } else {
        block = g.TextHeight();
    }
    int32_t top = (H - block) / 2;
    double textWidth = 0;

    if (twoLines) g.SetBold(true);
    textWidth = std::max(textWidth, g.StringWidth(title));
    g.DrawString(title, x, top + g.TextAscent(), W - x - 4, true);
    top += g.TextHeight();
    if (twoLines) {
        g.SetBold(false);
        g.SetTextSize(11);
        g.SetForeColor(rgb(Selected(row) ? 0xD6E6FF : 0x44525F));
        textWidth = std::max(textWidth, g.StringWidth(subtitle));
        g.DrawString(subtitle, x, top + g.TextAscent(), W - x - 4, true);
    }
    if (Selected(row) && W - textWidth > 50 && file) paintPathTrail(g, *item, x, static_cast<int32_t>(textWidth));
    return true;
}

void DarkListboxBRX::paintPathTrail(Graphics& g, const TRFoundItem& item, int32_t x, int32_t textWidth)
{
    const QString path = FolderItemExtension::PathToRelativeBRX(item.SourceFile->UnixPath());
    const int32_t W = g.Width();
    const int32_t H = RowHeight();
    g.SetTextSize(13);
    g.SetBold(false);
    const int32_t baseline = static_cast<int32_t>((H - g.TextHeight()) / 2.0 + g.TextAscent());
    double pen = x + textWidth + 16;
    for (const QChar c : path) {
        // The trail fades out over the last 100 points before the right margin.
        const int alpha = pen < W - 104 ? 0 : std::clamp(static_cast<int>(255 * (pen - (W - 104)) / 100), 0, 255);
        // An alpha of 0 is opaque here and 255 invisible. With a width of 400 the fade starts at
        // 296, and a character at 346 gets 255 * 50 / 100 = 127.
        g.SetForeColor(FrameworkColor(0xD6E6FF, alpha));
        g.DrawString(QString(c), pen, baseline, W - pen - 4, true);
        pen += g.StringWidth(QString(c));
        if (pen >= W - 4) {
            g.DrawString(QStringLiteral("\u2026"), pen, baseline);
            return;
        }
    }
}

// ---- sorting

void DarkListboxBRX::SortStarting()
{
    const bool numeric = m_currentSortBy == kSortByDateCreated || m_currentSortBy == kSortByDateModified ||
                         m_currentSortBy == kSortBySize;
    m_sortNumeric = numeric;
    // The keys are indexed by row number as the rows stand now, so they answer for the right rows
    // only while the comparisons use this same numbering.
    m_sortKeys.assign(static_cast<size_t>(ListCount()), SortKey());
    for (int32_t row = 0; row < ListCount(); ++row) {
        const TRFoundItem* item = itemOfRow(row);
        SortKey& key = m_sortKeys[static_cast<size_t>(row)];
        if (!item) continue;
        if (item->Type != TRFoundItem::kFile || !item->SourceFile) {
            key.kind = 1;
            continue;
        }
        key.kind = 2;
        const TRFound_FileInfo& file = *item->SourceFile;
        if (m_currentSortBy == kSortByDateCreated)
            key.number = file.DateCreatedDouble;
        else if (m_currentSortBy == kSortByDateModified)
            key.number = file.DateModifiedDouble;
        else if (m_currentSortBy == kSortBySize)
            key.number = static_cast<double>(file.Size);
        // Folding the case once here spares each comparison that work; numeric sorts leave the
        // text empty since they never read it.
        if (!numeric) key.text = (m_currentSortBy == kSortByKind ? file.DisplayKind : file.Name).toCaseFolded();
    }
}

void DarkListboxBRX::SortEnded()
{
    m_sortKeys.clear();
}

// Kinds are compared first: a row without an item comes below a non-file, which comes below a
// file. Two rows without an item, or two non-files, give false and leave result untouched; two
// files are decided by their keys.
bool DarkListboxBRX::compareCachedKeys(int32_t row1, int32_t row2, int32_t& result) const
{
    const SortKey& a = m_sortKeys[static_cast<size_t>(row1)];
    const SortKey& b = m_sortKeys[static_cast<size_t>(row2)];
    if (a.kind == 0 && b.kind == 0) return false;
    if (a.kind != b.kind) {
        if (a.kind == 0 || b.kind == 0) {
            result = a.kind == 0 ? -1 : 1;
            return true;
        }
        result = a.kind == 2 ? 1 : -1;
        return true;
    }
    if (a.kind == 1) return false;
    result = m_sortNumeric ? compareValues(a.number, b.number) : compareValues(a.text.compare(b.text), 0);
    return true;
}

bool DarkListboxBRX::RaiseCompareRows(int32_t row1, int32_t row2, int32_t, int32_t& result)
{
    // During a sort the cached keys answer. Outside one m_sortKeys is empty, so the size test
    // fails for every row and the items are read directly below, with the same ranking of kinds.
    if (row1 >= 0 && row2 >= 0 && static_cast<size_t>(std::max(row1, row2)) < m_sortKeys.size())
        return compareCachedKeys(row1, row2, result);
    const TRFoundItem* a = itemOfRow(row1);
    const TRFoundItem* b = itemOfRow(row2);
    if (a && b) {
        const bool fa = a->Type == TRFoundItem::kFile && a->SourceFile;
        const bool fb = b->Type == TRFoundItem::kFile && b->SourceFile;
        if (fa && fb) {
            const TRFound_FileInfo& x = *a->SourceFile;
            const TRFound_FileInfo& y = *b->SourceFile;
            if (m_currentSortBy == kSortByDateCreated)
                result = compareValues(x.DateCreatedDouble, y.DateCreatedDouble);
            else if (m_currentSortBy == kSortByDateModified)
                result = compareValues(x.DateModifiedDouble, y.DateModifiedDouble);
            else if (m_currentSortBy == kSortBySize)
                result = compareValues(x.Size, y.Size);
            else if (m_currentSortBy == kSortByKind)
                result = compareValues(x.DisplayKind.compare(y.DisplayKind, Qt::CaseInsensitive), 0);
            else
                result = compareValues(x.Name.compare(y.Name, Qt::CaseInsensitive), 0);
            return true;
        }
        if (fa != fb) {
            result = fa ? 1 : -1;
            return true;
        }
        return false;
    }
    if (a || b) {
        result = a ? 1 : -1;
        return true;
    }
    return false;
}

// ---- keys

bool DarkListboxBRX::RaiseKeyDown(const QString& key)
{
    if (SidebarListbox::RaiseKeyDown(key)) return true;
    const char16_t code = key.isEmpty() ? 0 : key.at(0).unicode();
    if (code == 32 && (CurrentModifiers() & Qt::ShiftModifier)) {
        if (ListIndex() == -1) return false;
        // From the bottom up, so that rows added or removed below in answer to a check do not
        // shift the rows still to be visited.
        for (int32_t row = ListCount() - 1; row >= 0; --row)
            if (Selected(row)) SetCellCheck(row, 0, !CellCheck(row, 0));
        return true;
    }
    if (code == 32) {
        ShowQuickLook(false);
        return true;
    }
    // Backspace and Delete only clear the checks of the selected rows; the rows stay.
    if (code == 8 || code == 127) {
        if (ListIndex() == -1) return false;
        for (int32_t row = ListCount() - 1; row >= 0; --row)
            if (Selected(row)) SetCellCheck(row, 0, false);
        return true;
    }
    return false;
}

// ---- expansion

void DarkListboxBRX::RaiseExpandRow(int32_t row)
{
    SidebarListbox::RaiseExpandRow(row);
    const TRFoundItemPtr item = GetSourceFile(RowTag(row));
    if (!item) return;
    // The former value is put back at the end rather than false, so that an expansion begun inside
    // another does not end the outer one's silence early.
    const bool remembered = m_assigningValues;
    m_assigningValues = true;
    const int32_t level = RowLevelBRX(row) + 1;
    // A copy: an owner answering the events below may replace the item's array.
    const std::vector<TRFoundItemPtr> related = item->RelatedFiles;
    for (const TRFoundItemPtr& child : related) {
        if (!child) continue;
        AddRowSmartBRX(child->GetEnglishName(), false, Variant::FromObject(child), nullptr, 0);
        const int32_t added = LastIndex();
        SetRowLevelBRX(added, level);
        SetCellCheck(added, 0, child->UserEnabled);
        SetCellHasCheckBoxBRX(added, 0, true);
        const double size = child->SourceFile ? static_cast<double>(child->SourceFile->Size) : 0.0;
        SetRowCountBoxValue(added, FolderItemExtension::FormatFileSize(size, 0, false));
        SetRowShowCount(added, true);
    }
    Sort();
    m_assigningValues = remembered;
}

// ---- the rest of the events

void DarkListboxBRX::ShowQuickLook(bool refresh)
{
    std::vector<FolderItem> files;
    for (int32_t row = 0; row < ListCount(); ++row) {
        if (!Selected(row) || !isFileRow(row)) continue;
        files.push_back(itemOfRow(row)->SourceFile->Source);
    }
    // Without a selected file row a preview already shown is left as it is, not emptied.
    if (files.empty()) return;
    SharedEngine::QuickLookFilesBRX(files, refresh);
}

void DarkListboxBRX::RaiseChange()
{
    if (SharedEngine::xQuickLook()) ShowQuickLook(true);
    SidebarListbox::RaiseChange();
}

void DarkListboxBRX::RaiseOpen()
{
    // Set before the base handles the event, so that a sort it sets off already goes by name.
    m_currentSortBy = kSortByName;
    SetSortedColumn(0);
    SidebarListbox::RaiseOpen();
}

void DarkListboxBRX::RaiseCellAction(int32_t row, int32_t column)
{
    if (!m_assigningValues) SidebarListbox::RaiseCellAction(row, column);
}

void DarkListboxBRX::RaiseUpdateScrollbar()
{
    // Calling an empty std::function throws, so a list without this callback has to be tested for.
    if (AcquireCustomScrollbar) AcquireCustomScrollbar();
}

void DarkListboxBRX::setAllChecks(bool checked)
{
    // Acts on column 0 of every row, selected or not. m_assigningValues is not set here, so this
    // does not hold back cell actions.
    for (int32_t row = ListCount() - 1; row >= 0; --row) SetCellCheck(row, 0, checked);
}
