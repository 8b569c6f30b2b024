#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/PlistWriter.h"

// Our reader of binary property lists, for the lists that libplist 2.2's reader
// would read as something they do not hold: a 16-byte integer that is negative (it
// keeps the low eight bytes as an unsigned number: -5 read as 2^64-5) or outside
// -2^63...2^64-1, a UTF-16 string or key holding a lone surrogate (it leaves the
// surrogate out, so that "abc"+U+DCFF read as "abc" and merged with a real "abc"), an
// empty UTF-16 string (refused whole), a string holding a NUL (kept as a C string,
// cut there), or a UID past 2^32-1 (refused whole, but that of more than 8 bytes it
// cuts to its last 8: 2^64+5 read as 5). Every value reads as the list holds it: a
// lone surrogate is kept in UTF-8's three-byte form (the key stays apart from every
// other), a UID of any width as the number its bytes state, and a value that no tree
// of ours can hold (an integer out of range, a string with a NUL, a UID past 2^32-1)
// is left out with its key and counted in the notes. A dictionary holding a key
// twice keeps its last copy, in the last place, whether that copy can be read or not:
// an earlier copy's value never stands in for a last one left out. Everything else
// reads as libplist reads it: the same lists are refused.
//
// Only for bytes PlistGuard's checks passed (references in range, no cycle, bounded
// depth and expansion). It uses libplist and the C++ library only (see PlistGuard.h).
namespace PlistBinaryReader {

// The root as a tree of items (values of our own), or nullopt for a list that is
// not well formed or whose root is a value left out.
std::optional<PlistWriter::Item> Read(std::string_view bin, PlistGuard::ReadNotes* notes);

// The number a UID object's size bytes (1 to 16, big-endian) state, or nullopt when
// no tree holds it: libplist's reader, which makes every node of ours, takes a UID up
// to 2^32-1 and refuses the list for a larger one. The guard and the reader both
// decide by it, so that a UID is read or left out alike whatever its width.
std::optional<uint64_t> UidValue(const unsigned char* bytes, int size);

}  // namespace PlistBinaryReader
