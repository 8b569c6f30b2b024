#pragma once
#include <plist/plist.h>

#include <cstddef>
#include <cstdint>

#include "platform/core/values/PlistGuard.h"

// Our reader of XML property lists, in time linear in the document whatever its
// keys are (libplist's reader adds each key of a dictionary through a look-up in its
// hash table of 4,096 chains, so that keys chosen to share one hash made a 4 MB
// document take minutes). It walks the document's structure as libplist's reader
// does, so that the same documents are read and refused, but reads every value
// itself, as the form has it (PlistText): references decoded in every element,
// integers in decimal or after "0x" and never cut, reals in the C locale. A value
// whose text holds no value of its kind (an integer out of range or no number, a
// real that is no number, no date, no base64, a string or key holding a NUL) is
// left out with its key and counted in the notes; in a dictionary the last copy of
// a key wins, whether it holds a value or not.
//
// The tree is made of libplist's nodes straight from the text, and no tree is made
// twice. A dictionary of more than PlistGuard::kUnhashedDictionary pairs is made pair
// by pair as it is read (PlistNodes::DictionaryMaker), no key looked up in libplist's
// way and no dictionary hashed by libplist, a key read again kept in its first
// place as libplist's reader keeps it. In a document that holds more keys than
// that, one pass over the structure first learns every dictionary's size, reading no
// value but checking every element's text; no leaf is read twice. A text's or data's
// bytes are written once, into the buffer its node keeps
// (where libplist's nodes are laid out as 2.2 lays them out; else libplist copies
// them in once more). A thread keeps the buffers a reading works in for its next
// reading, each up to 256 kB, so that reading list after list does not grow and give
// back the heap for every one. Nesting deeper than PlistGuard::MaxDepth, a DOCTYPE
// internal subset and a NUL byte make the document refused. PlistGuard reads every
// XML document through it, as UTF-8.
//
// It uses libplist and the C++ library only (see PlistGuard.h).
namespace PlistXmlReader {

// What a reading did, in the units that its cost grows with: the tags it read to
// look over the document's structure and to make the tree (an element's start and
// end tags count apart, and an element read again counts again); and the most times
// one leaf element (a key, a text, a data, any other value) had its text read, and
// one data element its base64 decoded, which are counted only where the caller asks
// for this.
struct Work {
    uint64_t elementsScanned = 0;
    uint64_t elementsRead = 0;
    uint32_t mostLeafReadings = 0;
    uint32_t mostDataDecodings = 0;
};

// The root of the document (the caller frees it), or nullptr where libplist's
// reader gives none, or where the document is refused as above. The tree is ready
// for reading value after value: arrays indexed, no key twice, and no dictionary
// hashed.
plist_t Read(const char* xml, size_t size, PlistGuard::ReadNotes* notes = nullptr, Work* work = nullptr);

}  // namespace PlistXmlReader
