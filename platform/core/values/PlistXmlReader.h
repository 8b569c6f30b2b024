#pragma once
#include <plist/plist.h>

#include <cstddef>

// A reader of XML property lists that gives the tree libplist 2.2's XML reader
// gives, in time linear in the document whatever its keys are. libplist's reader
// adds each key of a dictionary through a look-up in its hash table of 4,096
// chains, so that keys chosen to share one hash made a 4 MB document take minutes.
// This reader walks the document's structure as libplist's does, has libplist read
// each value and key element on its own (so every value reads as libplist reads
// it), and builds the dictionaries through our own binary writer. PlistGuard uses
// it for documents with a dictionary larger than libplist keeps unhashed, after its
// checks for what libplist cannot take safely.
//
// It uses libplist and the C++ library only (see PlistGuard.h).
namespace PlistXmlReader {

// The root of the document (the caller frees it), or nullptr where libplist's
// reader gives none. The tree is not yet settled (see PlistGuard::Parse).
plist_t Read(const char* xml, size_t size);

}  // namespace PlistXmlReader
