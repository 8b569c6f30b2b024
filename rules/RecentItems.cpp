/*
 * Clears one kind of recent entry in two places: first through the application's installed
 * cleaner, then in the desktop's shared list, which is read whole, filtered by RemoveEntries and
 * saved only if it changed. The cleaner has already run when the shared list fails, so a false
 * result does not mean that nothing was cleared.
 */
#include "rules/RecentItems.h"

#include <QFile>

#include <mutex>

#include "core/files/FolderItemExtension.h"

namespace RecentItems {

namespace {

// The list is a small file; anything larger is not read into memory.
constexpr qint64 kMaxListSize = 16 * 1024 * 1024;

std::mutex& cleanerMutex()
{
    // Built on first use, so a cleaner can be installed even during static initialisation.
    static std::mutex m;
    return m;
}

std::function<void(int32_t)>& ownCleaner()
{
    static std::function<void(int32_t)> cleaner;
    return cleaner;
}

FolderItem sharedList()
{
    const FolderItem home = FolderItemExtension::HomeFolder();
    if (home.isNull()) return {};
    return FolderItem(home.path() + QStringLiteral("/.local/share/recently-used.xbel"));
}

}  // namespace

bool Clear(int32_t kind, QString& problem)
{
    problem.clear();
    {
        std::function<void(int32_t)> cleaner;
        {
            // Only the copy is made under the lock. A cleaner that itself called SetOwnListCleaner
            // would otherwise lock the same mutex twice.
            std::lock_guard lock(cleanerMutex());
            cleaner = ownCleaner();
        }
        if (cleaner) cleaner(kind);
    }

    FolderItem list = sharedList();
    if (list.isNull() || !list.exists()) return true;  // no list: nothing recent
    QFile file;
    if (!FolderItemExtension::OpenRegularFileForReading(list, file)) {
        problem = list.path() + QStringLiteral(": the list could not be read.");
        return false;
    }
    // Checked before anything is read; a list of exactly 16 MiB still passes.
    if (file.size() > kMaxListSize) {
        problem = list.path() + QStringLiteral(": the list is too large.");
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();

    QByteArray rewritten;
    switch (RemoveEntries(bytes, kind, rewritten, problem)) {
        case ListResult::Unchanged:
            return true;
        case ListResult::Refused:
            // RemoveEntries gets only bytes and cannot name the file, so the path is added here.
            problem = list.path() + QStringLiteral(": ") + problem;
            return false;
        case ListResult::Changed:
            break;
    }
    if (!FolderItemExtension::SaveInfoToFileBRX(list, EncodedText(rewritten), false)) {
        problem = list.path() + QStringLiteral(": the list could not be written.");
        return false;
    }
    return true;
}

void SetOwnListCleaner(std::function<void(int32_t kind)> cleaner)
{
    std::lock_guard lock(cleanerMutex());
    ownCleaner() = std::move(cleaner);
}

}  // namespace RecentItems
