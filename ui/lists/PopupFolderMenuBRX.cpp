/*
 * Builds the rows of a pop-up menu around one chosen file reference and turns a picked row into an
 * action. Setters, drops and the panel change the stored state and then go through ResetupMenu,
 * which rebuilds the rows from it; Event_Change reads the picked row and either replaces the
 * current item or runs a command. m_referenceRows ties row numbers to references and holds good
 * only until the next rebuild. m_assigning keeps Event_Change quiet while a rebuild runs.
 */
#include "ui/lists/PopupFolderMenuBRX.h"

#include <QDragEnterEvent>
#include <QDropEvent>

#include "core/files/FolderItemExtension.h"
#include "core/refs/SmartFolderItemBRX.h"
#include "platform/core/fs/FileURL.h"
#include "platform/core/values/Utf8Name.h"
#include "platform/gui/FoundFileActions.h"
#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/ProjectPictures.h"

const QString PopupFolderMenuBRX::kMenuNone = QStringLiteral("kMenuNone");
const QString PopupFolderMenuBRX::kMenuShowOpenDialog = QStringLiteral("kMenuShowOpenDialog");
const QString PopupFolderMenuBRX::kMenuReveaFile = QStringLiteral("kMenuReveaFile");
const QString PopupFolderMenuBRX::kMenuLaunchFile = QStringLiteral("kMenuLaunchFile");

namespace {

std::shared_ptr<SmartFolderItemBRX> copyOf(const std::shared_ptr<SmartFolderItemBRX>& reference)
{
    return reference ? reference->DuplicateMe() : nullptr;
}

// The item a drop would make the current one: an alias's target.
FolderItem droppedTarget(const FolderItem& dropped)
{
    if (dropped.isNull()) return {};
    return dropped.isAlias() ? FolderItemExtension::ResolveAliasBRX(dropped) : dropped;
}

PictureBRXPtr iconOf(const std::shared_ptr<SmartFolderItemBRX>& reference)
{
    return ExtensionGraphics::GetFileIconRetina(reference, 16,
                                                ProjectPictures::GetPair(QStringLiteral("picIconSmallFile16px")));
}

// Reference rows carry their slot number as a whole-number tag; the control's own
// rows carry their texts.
Variant referenceTag(int slot)
{
    return Variant(int32_t(slot));
}

}  // namespace

PopupFolderMenuBRX::PopupFolderMenuBRX(QWidget* parent) : PopupMenuBRX(parent)
{
    // Qt emits activated only for a choice the user makes, including the row already selected, so
    // setCurrentIndex in a rebuild does not come through here.
    connect(this, &QComboBox::activated, this, [this] { Event_Change(); });
}

void PopupFolderMenuBRX::OpenBRX()
{
    if (m_opened) return;
    m_opened = true;
    // Set before Open runs and read after the rows are built, so the Open handler can still switch
    // dropping off.
    AllowDrop = true;
    if (folderEvents.Open) folderEvents.Open();
    ResetupMenu();
    setAcceptDrops(AllowDrop);
}

void PopupFolderMenuBRX::showEvent(QShowEvent* event)
{
    OpenBRX();
    PopupMenuBRX::showEvent(event);
}

void PopupFolderMenuBRX::SetCurrentFile(const std::shared_ptr<SmartFolderItemBRX>& reference)
{
    // Copied before the rebuild: Event_Change passes a reference that lives in m_referenceRows,
    // which ResetupMenu clears. FileChanged comes last, so its handler sees the new item and rows.
    m_current = copyOf(reference);
    ResetupMenu();
    if (folderEvents.FileChanged) folderEvents.FileChanged();
}

void PopupFolderMenuBRX::SetNoneMenuItemName(const QString& name)
{
    m_noneName = name;
    ResetupMenu();
}

void PopupFolderMenuBRX::SetAdditionalFiles(const std::vector<std::shared_ptr<SmartFolderItemBRX>>& items)
{
    m_additional.clear();
    for (const auto& item : items) m_additional.push_back(copyOf(item));
    ResetupMenu();
}

void PopupFolderMenuBRX::ClearAdditionalFiles()
{
    m_additional.clear();
    ResetupMenu();
}

QString PopupFolderMenuBRX::RowCaption(const std::shared_ptr<SmartFolderItemBRX>& reference) const
{
    return ShowPathInsteadOfFileName ? reference->LocateUNIXPath : reference->GetFileDisplayName();
}

void PopupFolderMenuBRX::ResetupMenu()
{
    // The earlier value is put back at the end, so a nested rebuild does not lift the guard of the
    // outer one.
    const bool old = m_assigning;
    m_assigning = true;
    setCurrentIndex(-1);
    clear();
    m_referenceRows.clear();
    if (!HideNoneOption) {
        AddRowWithTagBRX(m_noneName.isEmpty() ? QStringLiteral("None") : m_noneName, Variant(kMenuNone), nullptr, true);
        insertSeparator(count());
    }
    bool listed = false;
    if (m_current) {
        // count() is taken before the row is added and so equals its index. With None shown, None
        // is row 0 and the separator row 1, so the current item is row 2 with tag 0 and the first
        // suggested one row 3 with tag 1.
        m_referenceRows.emplace_back(count(), m_current);
        AddRowWithTagBRX(RowCaption(m_current), referenceTag(int(m_referenceRows.size() - 1)), iconOf(m_current), true);
        setCurrentIndex(count() - 1);
        listed = true;
    }
    for (const auto& entry : m_additional) {
        // Checked at each rebuild: an entry whose file is gone stays in m_additional and is listed
        // again once the file is back.
        if (!entry || !entry->GetFileExists()) continue;
        if (m_current && FolderItemExtension::IsSameFileBRX(entry->GetFile(), m_current->GetFile())) continue;
        m_referenceRows.emplace_back(count(), entry);
        AddRowWithTagBRX(RowCaption(entry), referenceTag(int(m_referenceRows.size() - 1)), iconOf(entry), true);
        listed = true;
    }
    if (listed) insertSeparator(count());
    AddRowWithTagBRX(QStringLiteral("Choose..."), Variant(kMenuShowOpenDialog), nullptr, true);
    if (m_current && !(HideRevealMenuItem && HideLaunchMenuItem)) {
        insertSeparator(count());
        const QString name = m_current->GetFileDisplayName();
        if (!HideRevealMenuItem)
            AddRowWithTagBRX(QStringLiteral("Reveal \"") + name + QLatin1Char('"'), Variant(kMenuReveaFile), nullptr,
                             true);
        if (!HideLaunchMenuItem)
            AddRowWithTagBRX(QStringLiteral("Open \"") + name + QLatin1Char('"'), Variant(kMenuLaunchFile), nullptr,
                             true);
    }
    if (folderEvents.SetupExtraMenuOptions) folderEvents.SetupExtraMenuOptions();
    // With no selection by now, the menu falls back to its first row; a row already selected, such
    // as the current item, is kept.
    if (currentIndex() < 0 && count() > 0) setCurrentIndex(0);
    m_assigning = old;
}

void PopupFolderMenuBRX::Event_Change()
{
    if (m_assigning) return;
    const int row = currentIndex();
    if (row < 0) return;
    const Variant tag = RowTag(row);
    for (const auto& [rowIndex, reference] : m_referenceRows) {
        if (rowIndex == row) {
            // SetCurrentFile rebuilds m_referenceRows, the vector this loop walks, so the method
            // must return without touching the iteration again.
            SetCurrentFile(reference);
            return;
        }
    }
    const QString text = tag.StringValue();
    if (text == kMenuNone) {
        SetCurrentFile(nullptr);
    } else if (text == kMenuLaunchFile) {
        // An item that cannot be found is not opened, and no beep says so: only
        // Reveal answers a missing item.
        const FolderItem item = m_current ? m_current->GetFile() : FolderItem();
        if (!item.isNull() && item.exists()) FoundFileActions::Launch(item);
    } else if (text == kMenuReveaFile) {
        FoundFileActions::RevealBRX(m_current ? m_current->GetFile() : FolderItem());
    } else if (text == kMenuShowOpenDialog) {
        RunPanel();
    } else {
        // Rows added by SetupExtraMenuOptions land here as long as their tag text differs from the
        // four command texts.
        if (folderEvents.CustomMenuItemSelected) folderEvents.CustomMenuItemSelected();
    }
    // Moves the selection from the command row back to the current item, also after a cancelled
    // panel.
    ResetupMenu();
}

void PopupFolderMenuBRX::RunPanel()
{
    FolderDialogOptionsBRX options;
    options.FilterExtensions = LimitFileTypes;
    if (SelectionMode == 1) options.AllowFolderSelection = false;
    if (SelectionMode == 2) options.AllowFileSelection = false;
    options.AllowMultipleSelection = false;
    options.AllowOpeningPackages = true;
    options.ShowInvisibleFiles = false;
    options.Prompt.clear();
    options.SaveFileName = SaveFileName;
    if (SaveFileMode) {
        // A null result here, or an empty list below, leaves the current item as it was and raises
        // no FileChanged.
        const FolderItem chosen = FolderItemExtension::GetSaveMasterDialogbRX(options);
        if (!chosen.isNull()) SetCurrentFile(SmartFolderItemBRX::Create(chosen));
    } else {
        const std::vector<FolderItem> chosen = FolderItemExtension::GetOpenMasterDialogBRX(options);
        if (!chosen.empty()) SetCurrentFile(SmartFolderItemBRX::Create(chosen.front()));
    }
}

bool PopupFolderMenuBRX::FitsSelectionMode(const FolderItem& item) const
{
    if (item.isNull()) return false;
    // An item that does not exist counts as no folder: mode 1 takes it, mode 2 refuses it, and
    // mode 0 takes any item that is not null.
    const bool folder = item.exists() && item.resolved().isFolder();
    if (SelectionMode == 1) return !folder;
    if (SelectionMode == 2) return folder;
    return true;
}

bool PopupFolderMenuBRX::AcceptsDroppedItem(const FolderItem& dropped) const
{
    const FolderItem item = droppedTarget(dropped);
    // A path that is not text would be kept, shown and searched as the item whose
    // name reads the same with U+FFFD in place of its bytes.
    return FitsSelectionMode(item) && IsUtf8Name(item.nativePath());
}

void PopupFolderMenuBRX::DropItem(const FolderItem& dropped)
{
    // Tested here as well because callers can reach this method without a drag.
    if (!AcceptsDroppedItem(dropped)) return;
    // The alias is resolved again, so the stored reference is to the target and not to the alias.
    SetCurrentFile(SmartFolderItemBRX::Create(droppedTarget(dropped)));
}

FolderItem PopupFolderMenuBRX::DraggedItem(const QMimeData* data) const
{
    const std::vector<FolderItem> items = FileURL::LocalItems(data);
    // Only the first local item counts, whatever else the drag carries.
    return items.empty() ? FolderItem() : items.front();
}

void PopupFolderMenuBRX::dragEnterEvent(QDragEnterEvent* event)
{
    if (AcceptsDroppedItem(DraggedItem(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PopupFolderMenuBRX::dragMoveEvent(QDragMoveEvent* event)
{
    if (AcceptsDroppedItem(DraggedItem(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void PopupFolderMenuBRX::dropEvent(QDropEvent* event)
{
    const FolderItem item = DraggedItem(event->mimeData());
    if (!AcceptsDroppedItem(item)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    DropItem(item);
}
