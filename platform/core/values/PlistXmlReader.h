#pragma once
#include <plist/plist.h>

#include <cstddef>

#include "platform/core/values/PlistGuard.h"

// Our reader of XML property lists, in time linear in the document whatever its
// keys are (libplist's reader adds each key of a dictionary through a look-up in its
// hash table of 4,096 chains, so that keys chosen to share one hash made a 4 MB
// document take minutes). It walks the document's structure as libplist's reader
// does, so that the same documents are read and refused, but reads every value
// itself, as the form has it (PlistText): references decoded in every element,
// integers in decimal or after "0x" and never cut, reals in the C locale. A value
// whose text holds no value of its kind (an integer out of range or no number, a
// real that is no number, no date) is left out with its key and counted in the
// notes. The tree is built through our own binary writer. PlistGuard reads every XML
// document through it, as UTF-8, after its checks for what cannot be taken safely.
//
// It uses libplist and the C++ library only (see PlistGuard.h).
namespace PlistXmlReader {

// The root of the document (the caller frees it), or nullptr where libplist's
// reader gives none. The tree is not yet settled (see PlistGuard::Parse).
plist_t Read(const char* xml, size_t size, PlistGuard::ReadNotes* notes = nullptr);

}  // namespace PlistXmlReader
