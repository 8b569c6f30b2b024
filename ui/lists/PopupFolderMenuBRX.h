#pragma once
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "ui/controls/PopupMenuBRX.h"
#include "ui/window/FolderDialogsBRX.h"

class SmartFolderItemBRX;

// A pop-up menu that holds one chosen file or folder: None, the item itself,
// suggested items, "Choose..." (an open or save panel), and Reveal and Open rows
// for the chosen item. Items can be dropped on it. It keeps copies of the file
// references it is given, never the caller's objects.
class PopupFolderMenuBRX : public PopupMenuBRX {
    Q_OBJECT
public:
    explicit PopupFolderMenuBRX(QWidget* parent = nullptr);

    struct Events {
        std::function<void()> Open;
        std::function<void()> FileChanged;
        std::function<void()> SetupExtraMenuOptions;
        std::function<void()> CustomMenuItemSelected;
    } folderEvents;

    bool HideRevealMenuItem = false;
    bool HideLaunchMenuItem = false;
    bool ShowPathInsteadOfFileName = false;
    bool HideNoneOption = false;
    // 0 files and folders, 1 files only, 2 folders only; others act as 0.
    int32_t SelectionMode = 0;
    bool SaveFileMode = false;
    bool AllowDrop = true;
    QString SaveFileName;
    std::vector<FileTypeBRX> LimitFileTypes;

    std::shared_ptr<SmartFolderItemBRX> CurrentFile() const { return m_current; }
    // Stores a copy (or nil), rebuilds the rows and raises FileChanged, every time.
    void SetCurrentFile(const std::shared_ptr<SmartFolderItemBRX>& reference);
    QString NoneMenuItemName() const { return m_noneName; }
    void SetNoneMenuItemName(const QString& name);
    void SetAdditionalFiles(const std::vector<std::shared_ptr<SmartFolderItemBRX>>& items);
    void ClearAdditionalFiles();
    void ResetupMenu();

    // Whether a dropped item may become the current one (aliases resolved first):
    // one the selection mode takes, whose path is text. A drag is offered to the
    // control exactly when its item passes.
    bool AcceptsDroppedItem(const FolderItem& item) const;
    // A drop of the item: it becomes the current one when it passes the test.
    void DropItem(const FolderItem& item);

    // Opens the control once (raises Open, builds the rows, registers for drops).
    void OpenBRX();

    static const QString kMenuNone;
    static const QString kMenuShowOpenDialog;
    static const QString kMenuReveaFile;
    static const QString kMenuLaunchFile;

protected:
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void Event_Change();
    void RunPanel();
    QString RowCaption(const std::shared_ptr<SmartFolderItemBRX>& reference) const;
    FolderItem DraggedItem(const QMimeData* data) const;
    bool FitsSelectionMode(const FolderItem& item) const;

    std::shared_ptr<SmartFolderItemBRX> m_current;
    std::vector<std::shared_ptr<SmartFolderItemBRX>> m_additional;
    // Rows whose tag is a file reference: the reference of each such row.
    std::vector<std::pair<int, std::shared_ptr<SmartFolderItemBRX>>> m_referenceRows;
    QString m_noneName;
    bool m_assigning = false;
    bool m_opened = false;
};
