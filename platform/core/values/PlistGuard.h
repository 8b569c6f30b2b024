#pragma once
#include <plist/plist.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/values/PlistWriter.h"

// The guard in front of libplist for bytes from outside, and the few node helpers it
// shares with CFObject. It uses libplist and the C++ library only, so a small program
// (the stand-in tools) can read property lists without loading Qt; CFObject reads
// through it too, so there is one guard.
namespace PlistGuard {

// Deepest nesting of arrays and dictionaries that we read or build.
constexpr int MaxDepth = 256;
// A binary property list may refer to one object from many places, and libplist
// copies an object once for every reference to it: a few bytes could make a tree of
// any size. A reading makes one node for each reference the list holds, and no more
// in first readings than the list's objects have bytes for (a writer never lays one
// container over another's bytes). A shared leaf (a key, string, number, any object
// but an array, set or dictionary) costs one node a reference, as any reference
// does, and never counts: a writer stores each distinct key once and every
// dictionary refers to it. What shared containers add, every node of a container
// read again (through another reference or another index of its offset), its leaves
// too, counts against MostExpandedNodes; the bytes of strings and data of the whole
// tree against the list's size and MostExpansionBytes. A list without shared
// containers is never refused for the number of its nodes.
//
// Both bounds grow with the list, so that a list that a writer makes by storing
// shared things once is read at any size, while its tree stays a fixed multiple of
// the file. The multiples:
//  - nodes: one for every ListBytesPerExpandedNode (2) bytes of the list, beyond
//    MaxExpandedNodes. A node costs about 100 bytes (libplist's node and value
//    blocks and its place in its array's index: 104 measured over 9 million), so
//    shared containers may add some 50 bytes of tree a byte of file. A list that
//    stores once a container that many places hold, as Python's plistlib writes
//    it, adds less: a keyed archive of 200,000 objects each holding one class
//    dictionary adds 7 nodes for 35 bytes an object (1.4 million from 7.1 MB, where
//    4.07 million may be added). One node a byte would cost 100 bytes a byte more.
//  - bytes: ExpansionBytesPerListByte (16) for every byte of the list, beyond its
//    own and MaxExpansionBytes; a byte of text is a byte of tree. A key that every
//    dictionary shares costs its length for two references of 2 to 4 bytes: 4,000
//    dictionaries sharing 300 keys of 60 characters make 72 MB of keys from 4.9 MB
//    (15 a byte), where 150 MB may be read.
// The constants alone refused both lists. The most a list can cost is then about
// 180 bytes of tree a byte of it: 100 for its own references (one node a byte
// where a reference is one byte), 50 for the nodes and 17 for the bytes that shared
// things add, and the constants (some 120 MB): a 16 MiB Info.plist, the largest the
// program reads, laid out for it measured 2.9 GB.
constexpr uint64_t MaxExpandedNodes = uint64_t(1) << 19;
constexpr uint64_t ListBytesPerExpandedNode = 2;
constexpr uint64_t MaxExpansionBytes = uint64_t(64) << 20;
constexpr uint64_t ExpansionBytesPerListByte = 16;

// Most nodes that shared containers may add to the tree of a binary list of size
// bytes, beyond one node for each reference it holds.
constexpr uint64_t MostExpandedNodes(uint64_t size)
{
    return MaxExpandedNodes + size / ListBytesPerExpandedNode;
}

// Most bytes of strings and data that a binary list of size bytes may expand to
// beyond its own size: a long string that many references share becomes one copy
// per reference.
constexpr uint64_t MostExpansionBytes(uint64_t size)
{
    return MaxExpansionBytes + size * ExpansionBytesPerListByte;
}

// Arrays of at least this many items keep an index (libplist builds one past 100),
// so that reading item after item by position stays linear.
constexpr uint32_t kIndexedArray = 100;
// The most keys a dictionary may have for libplist to keep it without a hash table
// (it makes one past 500 children, keys and values counted). Its table has 4,096
// chains hashed with djb2, which keys made to share a hash defeat: every look-up,
// addition and copy then walks all keys. So no dictionary of ours gets one but where
// its keys spread over that table (a large dictionary that holds another large one,
// read by PlistXmlReader): a larger dictionary is made through our own binary writer
// (NewDictionary), and look-ups that must be fast keep an index of their own
// (CFObject).
constexpr int kUnhashedDictionary = 250;

// What a reading left out: values that the form holds but no node of ours can (an
// integer outside -2^63...2^64-1, an integer or real whose text is no number, a date
// no calendar has, base64 that says no bytes for certain, a string or key holding a
// NUL, a UID past 2^32-1). Each costs itself alone: a dictionary loses the pair, an
// array the item. Only what the tree given lost counts, at any depth: where a key
// stands twice the last copy decides, so a copy left out that a later one replaces
// costs nothing, and neither does a value left out inside a copy that a later one
// replaces. A caller that writes the list back must not take the tree for the file's
// whole content when dropped is not 0.
struct ReadNotes {
    uint64_t dropped = 0;
    std::string firstDropped;  // where the first value left out stood, and why
};

// A value a reading left out, where it stood in the document (order: a reading
// numbers its values in the document's order) and why. In a dictionary it stands as
// a hole in its pair until the dictionary is whole: a later copy of the key may yet
// hold a value, and an earlier copy's value must not stand in for the last one.
struct Hole {
    uint64_t order = 0;
    std::string why;
};

// The values that a part of a document left out: how many, and the first in the
// document's order. A container's go with it into its parent, and a copy of a key
// that a later copy replaces takes its own away with it, so that the notes count
// only what the tree given lost.
struct Drops {
    uint64_t count = 0;
    std::unique_ptr<Hole> first;

    void Add(Hole hole)
    {
        ++count;
        if (!first || hole.order < first->order) first = std::make_unique<Hole>(std::move(hole));
    }
    void Add(Drops&& more)
    {
        if (more.count == 0) return;
        count += more.count;
        if (!first || (more.first && more.first->order < first->order)) first = std::move(more.first);
        more.count = 0;
        more.first.reset();
    }
    void Into(ReadNotes* notes) const
    {
        if (!notes) return;
        notes->dropped = count;
        notes->firstDropped = first ? first->why : std::string();
    }
};

// What a pair's value left out, or the hole of a value left out, held by a reader
// while its dictionary is made pair by pair (PlistNodes::DictionaryMaker numbers
// them, from 1): only the copy of a key the dictionary keeps counts.
struct PairNote {
    std::unique_ptr<Hole> hole;
    Drops drops;
};

// The notes the dictionary kept (kept[from...], numbers into notes) added to into,
// and taken off kept.
inline void TakeKeptNotes(std::vector<PairNote>& notes, std::vector<uint32_t>& kept, size_t from, Drops& into)
{
    for (size_t i = from; i < kept.size(); ++i) {
        PairNote& note = notes[kept[i] - 1];
        if (note.hole)
            into.Add(std::move(*note.hole));
        else
            into.Add(std::move(note.drops));
    }
    kept.resize(from);
}

// Reads an XML or (when binaryAllowed) binary property list and gives its root, which
// the caller frees (plist_free); nullptr when the bytes are no property list. Also
// nullptr for documents that libplist 2.2 would crash or abort on once it holds their
// tree: nesting deeper than MaxDepth (its copy, free and writers recurse), binary
// reference cycles, binary lists whose shared containers expand past MostExpandedNodes
// or whose shared objects expand past MostExpansionBytes or whose containers are laid
// over one another's bytes, XML holding a NUL byte or a DOCTYPE internal subset; and
// for XML in an encoding the C library does not know, or bytes that are not of their
// encoding (a byte past 127 in a text declared ASCII). The bytes are a file's own,
// mark and all: the encoding is decided here and nowhere else (PlistText::ToUtf8).
// Every value reads as the list holds it, in every locale (our own readers, see
// PlistXmlReader and PlistBinaryReader): any date and real (infinite and NaN too),
// every integer of -2^63...2^64-1 (an XML integer in decimal whatever its leading
// zeros, or in hexadecimal after "0x"; a 16-byte binary one signed), references
// decoded in every XML element, XML in its declared encoding (a byte-order mark wins),
// UTF-16 keys with a lone surrogate kept apart from every other. A value that no node
// can hold is left out alone and counted in notes (ReadNotes); a document whose only
// value it is gives nullptr. A dictionary holding a key twice keeps the last copy.
// Reading is linear in the document whatever its keys are. The tree comes back with
// every array indexed, as libplist keeps the arrays it builds itself, so that reading
// item after item stays linear in the tree's size, and with no dictionary hashed but
// where its keys spread (see kUnhashedDictionary). Use this (or CFObject's readers),
// never plist_from_* directly, for any bytes from outside.
plist_t Parse(const char* data, size_t size, bool binaryAllowed, ReadNotes* notes = nullptr);

// Which value a key that stands twice keeps, and where the key stands.
enum class DuplicateKeys {
    FirstWins,             // the first value, in the first place
    LastWinsAtFirstPlace,  // the last value, in the first place (libplist's XML reader)
    LastWinsAtLastPlace,   // the last value, in the last place
};

// The pairs of a dictionary to keep when its keys (first) may stand twice, in their
// order; the values of the pairs left out are dropped as they are. The keys are
// found again through a table of four bytes a slot, hashed under a key of the
// process's own (PlistWriter::KeyedHash), so that neither chosen keys nor a large
// dictionary costs more than its size.
template <class Pairs>
inline Pairs UniqueKeys(Pairs pairs, DuplicateKeys duplicates)
{
    const size_t n = pairs.size();
    if (n < 2) return pairs;
    size_t tableSize = 16;
    while (tableSize < 2 * n) tableSize <<= 1;
    // The place of each key's first copy, plus one; 0 for an empty slot. (Apart from
    // the heap, as a reading's working buffers are: PlistNodes::ApartAllocator.)
    std::vector<uint32_t, PlistNodes::ApartAllocator<uint32_t>> firstOf(tableSize, 0);
    // For a key's first copy, the place of its last copy; kNotFirst for every other
    // copy. Made when a key is first seen twice (every place before is a first copy).
    constexpr uint32_t kNotFirst = UINT32_MAX;
    std::vector<uint32_t, PlistNodes::ApartAllocator<uint32_t>> lastOf;
    const PlistWriter::KeyedHash hash;
    for (size_t i = 0; i < n; ++i) {
        const std::string_view key(pairs[i].first);
        for (size_t slot = hash(key) & (tableSize - 1);; slot = (slot + 1) & (tableSize - 1)) {
            if (!firstOf[slot]) {
                firstOf[slot] = uint32_t(i + 1);
                break;
            }
            const size_t first = firstOf[slot] - 1;
            if (std::string_view(pairs[first].first) != key) continue;
            if (lastOf.empty()) {
                lastOf.resize(n);
                for (size_t k = 0; k < n; ++k) lastOf[k] = uint32_t(k);
            }
            lastOf[first] = uint32_t(i);
            lastOf[i] = kNotFirst;
            break;
        }
    }
    if (lastOf.empty()) return pairs;
    decltype(firstOf)().swap(firstOf);
    std::vector<char, PlistNodes::ApartAllocator<char>> keep(n, 0);
    for (size_t first = 0; first < n; ++first) {
        if (lastOf[first] == kNotFirst) continue;
        const size_t last = lastOf[first];
        const size_t place = duplicates == DuplicateKeys::LastWinsAtLastPlace ? last : first;
        const size_t value = duplicates == DuplicateKeys::FirstWins ? first : last;
        keep[place] = 1;
        if (place != value) std::swap(pairs[place].second, pairs[value].second);
    }
    decltype(lastOf)().swap(lastOf);
    size_t kept = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!keep[i]) continue;
        if (kept != i) pairs[kept] = std::move(pairs[i]);
        ++kept;
    }
    pairs.erase(pairs.begin() + std::ptrdiff_t(kept), pairs.end());
    return pairs;
}

// The pairs of a dictionary as read, sorted out as duplicates says: the last copy of
// a key wins (placed as duplicates says), a value left out as well as one read, and
// the values of the copies that lose are dropped as they are. keep(value) is asked
// of every winning pair's value: it takes what the value left out into the
// dictionary's Drops, and answers false for a value left out itself, whose pair
// is then left out too.
template <class Pairs, class Keep>
inline Pairs KeptPairs(Pairs pairs, DuplicateKeys duplicates, Keep keep)
{
    pairs = UniqueKeys(std::move(pairs), duplicates);
    size_t kept = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!keep(pairs[i].second)) continue;
        if (kept != i) pairs[kept] = std::move(pairs[i]);
        ++kept;
    }
    pairs.erase(pairs.begin() + std::ptrdiff_t(kept), pairs.end());
    return pairs;
}

// A dictionary node of the pairs in their order, taking ownership of every value.
// Linear in the pairs' size whatever the keys, and never hashed by libplist: use
// this, not plist_dict_set_item, to make a dictionary that may grow large. A key that
// holds a NUL is left out, with its value.
plist_t NewDictionary(std::vector<std::pair<std::string, plist_t>> pairs, DuplicateKeys duplicates);

// libplist nodes of their own for a tree of items (the nodes it points at stay the
// caller's); nullptr when the tree cannot be written (see PlistWriter::Write).
// Linear in the tree's size; no dictionary of the result is hashed.
plist_t Build(const PlistWriter::Item& root);

// The node as an XML property list (PlistXmlWriter): as libplist lays it out, with
// every value written as every reader takes it back; exact as PlistXmlWriter::Write
// gives it.
std::string Xml(plist_t node, bool* exact = nullptr);

// Height of a node tree (0 for a scalar, 1 for an empty array or dictionary); stops
// counting past the limit so that a tree we did not build cannot make us recurse
// deeply.
int Height(plist_t node, int limit);

// Walks a libplist dictionary node's pairs once, in its order; f(key, value) returns
// false to stop. The key is never null.
template <class F>
void ForEachNodePair(plist_t dict, F f)
{
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dict, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dict, it, &key, &value);
        if (!value) {
            std::free(key);
            break;
        }
        const bool go = f(static_cast<const char*>(key ? key : ""), value);
        std::free(key);
        if (!go) break;
    }
    std::free(it);
}

// Walks a libplist array node's items once, in its order; f(item) returns false to
// stop. Asking for item i by its position walks the array from its start unless
// libplist keeps an index for it, so a loop over positions can cost n²/2 steps.
template <class F>
void ForEachNodeItem(plist_t array, F f)
{
    plist_array_iter it = nullptr;
    plist_array_new_iter(array, &it);
    if (!it) return;
    for (;;) {
        plist_t item = nullptr;
        plist_array_next_item(array, it, &item);
        if (!item || !f(item)) break;
    }
    std::free(it);
}

}  // namespace PlistGuard
