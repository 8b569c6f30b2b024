#pragma once
// How a bundle's Contents/Info.plist is read: by the program's readers and by the
// profile stand-in (which compiles this file in, without Qt), so that both know an
// installed bundle alike, whatever its name holds and however the file is stored.
//
// A symbolic link is followed, but only a regular file is opened and read: the file
// is looked at on a descriptor that opens nothing, and only that very file is opened
// for reading, without waiting, when the look shows a regular file; a device, a pipe
// or a socket is never opened, also when it takes the path's place meanwhile. Where
// /proc is not mounted, nothing can be opened so, and every Info.plist that stands is
// unreadable. At most kMaxBytes are read, however long the file gets while it is
// read. The bytes are parsed through PlistGuard, binary or XML, and must give a
// dictionary.
#include <plist/plist.h>

#include <cstdint>

namespace InfoPlistFile {

// An Info.plist is a few kilobytes; anything larger than this is no Info.plist.
constexpr int64_t kMaxBytes = int64_t(16) << 20;

enum class Status {
    Missing,     // nothing stands at the path
    Read,        // a property-list dictionary was read
    Unreadable,  // something stands there, but no dictionary could be read from it
};

// Whether anything stands at the path: a link counts, whether or not it leads
// anywhere, and so does a path that cannot be looked at (it may hide a file).
bool Stands(const char* path);

// The dictionary at the root of the property list at path, which the caller frees
// (plist_free); nullptr unless status (optional) says Read.
plist_t ReadDictionary(const char* path, Status* status = nullptr);
// The same for a path relative to the folder open at folderFd (an O_PATH descriptor
// too): what it names is found from that very folder, wherever it has been moved
// meanwhile.
plist_t ReadDictionaryAt(int folderFd, const char* path, Status* status = nullptr);

// For tests: called with the path after ReadDictionary has looked at a regular file
// and before it opens it for reading, where another may change what the path names.
// nullptr: none.
using BetweenLookAndOpen = void (*)(const char* path);
void SetBetweenLookAndOpenForTesting(BetweenLookAndOpen hook);

}  // namespace InfoPlistFile
