#pragma once
#include "rules/TR9RemItem.h"

class ErrorMessageBRX;

// The removal rule for files and folders: a path pattern, complete or below one of
// eight well-known parent folders, and whether files it finds are emptied rather
// than deleted. Its class-level Execute is the in-process remover of every found
// item of type 0.
class TR9RemItem_FolderItem : public TR9RemItem {
public:
    static std::shared_ptr<TR9RemItem_FolderItem> Create() { return Construct<TR9RemItem_FolderItem>(); }

    int32_t TopLevelDirectoryUID = -1;
    bool IfResultIsFileEmptyOnly = false;
    QString UNIXPathToClean;

    // The parent folder of an id (0 home, 1 local caches, 2 system caches, 3 local
    // logs, 4 /private/var/log, 5 and 6 the user's temporary folder, 7 the root);
    // nil for -1 and any other id.
    static FolderItem GetParentFolderFromID(int32_t id);

    // Removes or empties the item's file or folder, through its parent folder opened
    // as the helper opens it (a folder swapped for a link since the scan is refused).
    // Work that needs administrator rights is left undone, without a record, and sets
    // needsAdministrator; the result is then false, else true (failures are reported
    // as records only).
    static bool Execute(TRFoundItem& item, std::vector<ErrorMessageBRX>& errors, bool& needsAdministrator);

protected:
    friend class TR9RemItem;
    TR9RemItem_FolderItem() = default;
    void Constructor() override;

    Dictionary GetUniqueDictionary() const override;
    void SetUniqueDictionary(const Dictionary& dictionary) override;
    TR9RemItemPtr GetUniqueDuplicate() const override;
    std::vector<TRFoundItemPtr> ResolveUnique() override;
    QString GetUniqueDescription() const override;

private:
    static void Execute_RemoveFile(const FolderItem& file, TRFoundItem& item, std::vector<ErrorMessageBRX>& errors,
                                   bool& needsAdministrator);
    static void Execute_RemoveDirectory(const FolderItem& folder, TRFoundItem& item,
                                        std::vector<ErrorMessageBRX>& errors, bool& needsAdministrator);
    static void Execute_EmptyFile(const FolderItem& file, TRFoundItem& item, std::vector<ErrorMessageBRX>& errors,
                                  bool& needsAdministrator);
};
