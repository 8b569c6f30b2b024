#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// The desktop's recent lists, where the original system keeps recent applications,
// documents and servers: the shared recently-used list of the desktop
// (~/.local/share/recently-used.xbel) and this application's own recent list.
namespace RecentItems {

constexpr int32_t kRecentApplications = 65537;
constexpr int32_t kRecentDocuments = 65538;
constexpr int32_t kRecentServers = 65539;

// The kind of one entry of the shared list: a launcher (".desktop") is an
// application, a local file a document, any other address a server.
int32_t KindOfEntry(const QString& href, const QString& mimeType);

// The most levels of elements the shared list may have, its root counted: the
// desktop's own lists have six (bookmark, info, metadata and the metadata's own two
// below the root). A list nested deeper is no list of the desktop's.
constexpr int kMaxListDepth = 16;

// The shared list's bytes without the entries of the kind. Unchanged when it holds
// none; Refused, with the reason in problem, when the bytes are no bookmark file or
// nest deeper than one ever does. The rest of the file is written back as it stood,
// its layout included: nothing is indented anew, however deep it lies.
enum class ListResult { Unchanged, Changed, Refused };
ListResult RemoveEntries(const QByteArray& list, int32_t kind, QByteArray& rewritten, QString& problem);

// Removes every entry of the kind from the shared list (a missing list has none) and
// clears this application's own list of that kind. False with the reason in
// problem when the shared list could not be read or written; it then stays as it was.
bool Clear(int32_t kind, QString& problem);

// This application's own recent list: the application installs its cleaner.
void SetOwnListCleaner(std::function<void(int32_t kind)> cleaner);

}  // namespace RecentItems
