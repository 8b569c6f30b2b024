#pragma once
#include <plist/plist.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/values/PlistGuard.h"

// Our reader of binary property lists: every binary list from outside is read here,
// in one pass that makes libplist's nodes as it reads (PlistNodes), checking as it
// goes what libplist 2.2's own reader does not: nesting deeper than
// PlistGuard::MaxDepth, a reference cycle, a list whose shared containers, read
// again whole for every later reference to them (or index of their offset), add more
// than PlistGuard::MostExpandedNodes nodes, or whose texts and data so expanded pass
// MostExpansionBytes (libplist copies an object once for every reference to it;
// both bounds grow with the list's size), and one whose containers hold more
// references than its objects have bytes for (laid over one another's bytes) are
// refused, and so is every list libplist's reader refuses. A shared key, string or
// other leaf is one node a reference, as any reference is, and never counts as
// expansion but for its bytes.
// Every value reads as the list holds it, where libplist would read another: a
// 16-byte integer that is negative (it keeps the low eight bytes as an unsigned
// number: -5 read as 2^64-5) or outside -2^63...2^64-1, a UTF-16 string or key
// holding a lone surrogate (it leaves the surrogate out, so that "abc"+U+DCFF read as
// "abc" and merged with a real "abc"; we keep it in UTF-8's three-byte form, so that
// the key stays apart from every other), an empty UTF-16 string (it refuses the list
// whole), a string holding a NUL (it keeps a C string, cut there), a UID past 2^32-1
// (it refuses the list, but cuts one of more than 8 bytes to its last 8: 2^64+5 read
// as 5). A value that no tree of ours can hold (an integer out of range, a string
// with a NUL, a UID past 2^32-1) is left out with its key and counted in the notes.
// A dictionary holding a key twice keeps its last copy, in the last place, whether
// that copy can be read or not: an earlier copy's value never stands in for a last
// one left out. The tree comes back as PlistGuard::Parse gives it: arrays indexed, no
// dictionary hashed, every data value with a buffer.
//
// It uses libplist and the C++ library only (see PlistGuard.h).
namespace PlistBinaryReader {

// The root's tree (the caller frees it), or nullptr for a list refused or whose root
// is a value left out.
plist_t Read(std::string_view bin, PlistGuard::ReadNotes* notes);

// The number a UID object's size bytes (1 to 16, big-endian) state, or nullopt when
// no tree holds it: libplist keeps a UID up to 2^32-1 (its reader refuses a list
// holding a larger one), so that a UID is read or left out alike whatever its width.
std::optional<uint64_t> UidValue(const unsigned char* bytes, int size);

}  // namespace PlistBinaryReader
