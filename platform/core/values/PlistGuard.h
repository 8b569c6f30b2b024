#pragma once
#include <plist/plist.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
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
// Most nodes a binary property list may expand to, counting an object once for
// every reference to it (libplist copies it each time).
constexpr uint64_t MaxExpandedNodes = uint64_t(1) << 19;
// Most bytes of strings and data a binary property list may expand to beyond its own
// size: a long string that many references share becomes one copy per reference.
constexpr uint64_t MaxExpansionBytes = uint64_t(64) << 20;

// Arrays of at least this many items keep an index (libplist builds one past 100),
// so that reading item after item by position stays linear.
constexpr uint32_t kIndexedArray = 100;
// The most keys a dictionary may have for libplist to keep it without a hash table
// (it makes one past 500 children, keys and values counted). Its table has 4,096
// chains hashed with djb2, which keys made to share a hash defeat: every look-up,
// addition and copy then walks all keys. So no dictionary of ours ever gets one:
// a larger dictionary is made through our own binary writer (NewDictionary), and
// look-ups that must be fast keep an index of their own (CFObject).
constexpr int kUnhashedDictionary = 250;

// What a reading left out: values that the form holds but no node of ours can (an
// integer outside -2^63...2^64-1, an integer or real whose text is no number, a
// date no calendar has, a binary string or key holding a NUL). Each costs itself
// alone: a dictionary loses the pair, an array the item. A caller that writes the
// list back must not take the tree for the file's whole content when dropped is
// not 0.
struct ReadNotes {
    uint64_t dropped = 0;
    std::string firstDropped;  // where the first value left out stood, and why
};

// Reads an XML or (when binaryAllowed) binary property list and gives its root, which
// the caller frees (plist_free); nullptr when the bytes are no property list. Also
// nullptr for documents that libplist 2.2 would crash or abort on once it holds
// their tree: nesting deeper than MaxDepth (its copy, free and writers recurse),
// binary reference cycles, binary lists that expand past MaxExpandedNodes or
// MaxExpansionBytes, XML holding a NUL or a DOCTYPE internal subset; and for XML in
// an encoding the C library does not know, or bytes that are not of their encoding.
// Every value reads as the list holds it, in every locale (our own readers, see
// PlistXmlReader and PlistBinaryReader): any date and real (infinite and NaN too),
// every integer of -2^63...2^64-1 (an XML integer in decimal whatever its leading
// zeros, or in hexadecimal after "0x"; a 16-byte binary one signed), references
// decoded in every XML element, XML in its declared encoding (a byte-order mark
// wins), UTF-16 keys with a lone surrogate kept apart from every other. A value that
// no node can hold is left out alone and counted in notes (ReadNotes); a document
// whose only value it is gives nullptr. A dictionary holding a key twice keeps the
// last copy. Reading is linear in the document whatever its keys are. The tree comes
// back with every array indexed, as libplist keeps the arrays it builds itself, so
// that reading item after item stays linear in the tree's size, and with no
// dictionary hashed (see kUnhashedDictionary). Use this (or CFObject's readers),
// never plist_from_* directly, for any bytes from outside.
plist_t Parse(const char* data, size_t size, bool binaryAllowed, ReadNotes* notes = nullptr);

// Which value a key that stands twice keeps, and where the key stands.
enum class DuplicateKeys {
    FirstWins,             // the first value, in the first place
    LastWinsAtFirstPlace,  // the last value, in the first place (libplist's XML reader)
    LastWinsAtLastPlace,   // the last value, in the last place
};

// The pairs of a dictionary to keep when its keys (first) may stand twice, in their
// order; the values of the pairs left out are dropped as they are.
template <class Pair>
inline std::vector<Pair> UniqueKeys(std::vector<Pair> pairs, DuplicateKeys duplicates)
{
    // The first and the last place of each key.
    std::unordered_map<std::string_view, std::pair<size_t, size_t>, PlistWriter::KeyedHash> places;
    places.reserve(pairs.size());
    bool twice = false;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto [place, added] = places.try_emplace(std::string_view(pairs[i].first), i, i);
        if (!added) {
            place->second.second = i;
            twice = true;
        }
    }
    if (!twice) return pairs;
    std::vector<char> keep(pairs.size(), 0);
    for (const auto& [key, span] : places) {
        const auto [first, last] = span;
        const size_t place = duplicates == DuplicateKeys::LastWinsAtLastPlace ? last : first;
        const size_t value = duplicates == DuplicateKeys::FirstWins ? first : last;
        keep[place] = 1;
        if (place != value) std::swap(pairs[place].second, pairs[value].second);
    }
    places.clear();
    std::vector<Pair> kept;
    kept.reserve(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i)
        if (keep[i]) kept.push_back(std::move(pairs[i]));
    return kept;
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
