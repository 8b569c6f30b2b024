#pragma once
#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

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

// Reads an XML or (when binaryAllowed) binary property list and gives its root, which
// the caller frees (plist_free); nullptr when the bytes are no property list. Also
// nullptr for documents that libplist 2.2 would parse and then crash or abort on:
// nesting deeper than MaxDepth (its copy, free and writers recurse), a NUL inside a
// string or key (its getters assert), a binary date that is no sane finite number,
// binary reference cycles, binary lists that expand past MaxExpandedNodes or
// MaxExpansionBytes, XML with a DOCTYPE internal subset, integers, reals and dates
// libplist's converters cannot hold. A dictionary holding a key twice keeps the last
// copy. The tree comes back with every array indexed and every large dictionary
// hashed, as libplist keeps the trees it builds itself, so that reading item after
// item or key after key stays linear in the tree's size. Use this (or CFObject's
// readers), never plist_from_* directly, for any bytes from outside.
plist_t Parse(const char* data, size_t size, bool binaryAllowed);

// Height of a node tree (0 for a scalar, 1 for an empty array or dictionary); stops
// counting past the limit so that a tree we did not build cannot make us recurse
// deeply.
int Height(plist_t node, int limit);

// Whether libplist's writers, which cast a real to a 64-bit integer, can hold it.
bool RealIsSafe(double value);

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
