// The desktop's recent list, read and rewritten as the recent-items cleaner does for
// each kind of entry: whatever it is handed, it refuses it with a reason or writes a
// list no longer than a fixed multiple of what it read (escapes may lengthen a
// character, nothing is indented) that holds no entry of that kind.
#include <cstddef>
#include <cstdint>

#include "rules/RecentItems.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray list(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const int32_t kind :
         {RecentItems::kRecentApplications, RecentItems::kRecentDocuments, RecentItems::kRecentServers}) {
        QByteArray rewritten;
        QString problem;
        const RecentItems::ListResult result = RecentItems::RemoveEntries(list, kind, rewritten, problem);
        if (result == RecentItems::ListResult::Refused && problem.isEmpty()) __builtin_trap();
        if (result != RecentItems::ListResult::Changed) {
            if (!rewritten.isEmpty()) __builtin_trap();
            continue;
        }
        if (rewritten.size() > 8 * list.size() + 64) __builtin_trap();
        QByteArray again;
        if (RecentItems::RemoveEntries(rewritten, kind, again, problem) == RecentItems::ListResult::Changed)
            __builtin_trap();
    }
    return 0;
}
