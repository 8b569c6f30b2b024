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

// Reads an XML or (when binaryAllowed) binary property list and gives its root, which
// the caller frees (plist_free); nullptr when the bytes are no property list. Also
// nullptr for documents that libplist 2.2 would parse and then crash or abort on:
// nesting deeper than MaxDepth (its copy, free and writers recurse), a NUL inside a
// string or key (its getters assert), a binary date that is no sane finite number,
// binary reference cycles, binary lists that expand past MaxExpandedNodes, XML with a
// DOCTYPE internal subset, integers, reals and dates libplist's converters cannot
// hold. A dictionary holding a key twice keeps the last copy. Use this (or CFObject's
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

}  // namespace PlistGuard
