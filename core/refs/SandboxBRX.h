#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/fs/FolderItem.h"

// Bookmark texts: a one-line form of a file item that finds the item again after
// it was renamed. The text is the item's URL path, "_bookmark:", a two-digit kind
// ("01" bookmark data, "02" save-info data) and the data in Base64.
//
// There is no sandbox on this platform: both kinds of data are our own (device,
// inode and path of the item), and the functions that open and close
// security-scoped access are absent unless a test installs stand-ins.
namespace SandboxBRX {

class simpleCFURLRef;

// A token for one opened security-scoped access; releasing it closes the access.
class CFURLSecurityAccess {
public:
    explicit CFURLSecurityAccess(std::weak_ptr<simpleCFURLRef> ref = {}) : Ref(std::move(ref)) {}
    ~CFURLSecurityAccess() { stopAccessing(); }
    CFURLSecurityAccess(const CFURLSecurityAccess&) = delete;
    CFURLSecurityAccess& operator=(const CFURLSecurityAccess&) = delete;
    void stopAccessing();
    std::weak_ptr<simpleCFURLRef> Ref;
};

// One resolved bookmark, kept in the registry for the rest of the run.
class simpleCFURLRef : public std::enable_shared_from_this<simpleCFURLRef> {
public:
    QString URLPath;
    QString CFURLRef;  // the resolved URL; empty once released
    std::shared_ptr<CFURLSecurityAccess> startAccessing();
    // A number that tells this URL object apart for the length of the run.
    quintptr Identity() const { return reinterpret_cast<quintptr>(this); }
};

QString CreateBookmarkDataBRX(const FolderItem& item, const FolderItem& base);
FolderItem RestoreFileFromBookmarkData(const QString& text, const FolderItem& base);
std::shared_ptr<CFURLSecurityAccess> startAccessing(const FolderItem& item);
std::shared_ptr<simpleCFURLRef> findBookmarkRef(const FolderItem& item);
bool useSecutiryScopedBookmarks();

// Module state.
int32_t& museSecutiryScopedBookmarks();
QString& lastError();
// Number of resolved bookmarks in the registry.
int OpenBookmarkCount();

// The framework's save-info data of an item: opaque bytes from which
// FolderItemFromSaveInfo finds the item again (also after a rename within its
// folder). Empty for nil.
QByteArray SaveInfo(const FolderItem& item, const FolderItem& base);
// The item the data names, or nil. A renamed item is found in its old folder.
FolderItem FolderItemFromSaveInfo(const QByteArray& data, const FolderItem& root);

// The file URL of an item ("file:///…", with "/" at the end for a folder) and back;
// back gives nil when the URL is no file URL or the item's folder is gone.
QString URLPathOf(const FolderItem& item);
FolderItem FromURLPath(const QString& urlPath);

// The functions that open and close security-scoped access. Absent here; tests
// install their own. Pass nullptr to remove them.
using StartAccessFunction = std::function<bool(const QString& url)>;
using StopAccessFunction = std::function<void(const QString& url)>;
void SetSecurityScopeFunctions(StartAccessFunction start, StopAccessFunction stop);

// Forgets the cached system test and the registry (tests only).
void ResetForTesting();

}  // namespace SandboxBRX
