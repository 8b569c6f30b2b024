#pragma once
#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/values/PlistNodes.h"

// Our own writer of binary property lists. libplist 2.2's writer looks up every
// object it writes in a table of 4,096 chains hashed with djb2, where keys built of
// blocks such as "Pq" and "QP" all fall into one chain: 80,000 such keys took
// minutes. This one is linear in the size of what it writes whatever the keys are,
// and it is also how a large dictionary is made (PlistGuard::NewDictionary): a node
// tree read back from its bytes carries no libplist hash table.
//
// It uses libplist and the C++ library only (see PlistGuard.h).
namespace PlistWriter {

// A tree to write: a libplist node with everything below it, an array or a
// dictionary of items of our own, or a value of our own: a text as its bytes, or
// any other value as its object in the binary form (the readers make these, so
// that every value reads as the file holds it, without libplist's converters).
// Items never own the nodes they point at.
struct Item {
    enum class Kind { Node, Array, Dictionary, Text, Encoded };
    struct Pair;

    Kind kind = Kind::Node;
    plist_t node = nullptr;
    std::vector<Item> items;
    std::vector<Pair> pairs;  // keys unique within one dictionary
    std::string bytes;        // Text: its bytes; Encoded: the whole binary object

    static Item OfNode(plist_t n);
    // A string of these bytes (written as Write's mode writes texts).
    static Item Text(std::string bytes);
    // An integer as the form keeps it: signed, or unsigned past 2^63 (written in 16
    // bytes, as every reader reads such a number back).
    static Item Integer(int64_t value);
    static Item Unsigned(uint64_t value);
    static Item Real(double value);
    static Item Boolean(bool value);
    // Seconds since 2001-01-01 00:00:00 GMT, exactly.
    static Item Date(double seconds);
    static Item Data(std::string_view bytes);
    static Item Uid(uint64_t value);
};

// A key and its value (a pair of its own: std::pair takes only complete types).
struct Item::Pair {
    Pair(std::string key, Item value) : first(std::move(key)), second(std::move(value)) {}
    std::string first;
    Item second;
};

inline Item Item::OfNode(plist_t n)
{
    Item item;
    item.node = n;
    return item;
}

enum class Mode {
    // A copy of the tree for our own use: every string as its bytes are, every date
    // as it is.
    Exact,
    // A file that other programs read, written back exactly or not at all: every
    // string and key as the UTF-16 or ASCII text that other readers take. Fails on a
    // text whose bytes are not UTF-8, since no such form keeps them: an ASCII-marked
    // string with other bytes is refused by other readers, and any other reading of
    // them names another key or value. A lone surrogate (three bytes from U+D800 to
    // U+DFFF, as a reader of ours keeps one from a UTF-16 text) is written as the
    // UTF-16 unit it was. Every other value is written as it is: the binary form
    // carries any date, real and integer.
    File,
};

// The tree as a binary property list in out; false (out empty) when the tree holds
// something no list can (a node of no known kind, or in File mode two keys that
// would read back as one).
bool Write(const Item& root, Mode mode, std::string& out);

// The size of references and offsets that reach value: 1, 2, 4 or 8 bytes, the sizes
// every reader takes.
int BytesFor(uint64_t value);

// A hash of bytes under a key drawn once for the process, for hash tables of keys
// and strings from outside: keys chosen to collide in a fixed hash (as djb2's "Pq"
// and "QP" do) cannot be chosen against a secret key.
struct KeyedHash {
    size_t operator()(std::string_view bytes) const;
};

// Whether the bytes are valid UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF): exactly the strings that go through UTF-16 and back unchanged.
bool IsUtf8(const char* bytes, size_t length);

// An unsigned big-endian field of size bytes (1 to 8), as the binary form stores
// its counts, offsets and references.
uint64_t ReadBigEndian(const unsigned char* p, int size);

// The seconds since 2001-01-01 00:00:00 GMT of a date node, exactly as libplist
// keeps them (its getter cuts them to 32 bits, its XML writer to whole seconds).
double DateSeconds(plist_t date);

// What the public getters of libplist do not give of a node: a date's seconds
// exactly, and whether an integer with its top bit set was read as unsigned (from a
// 16-byte integer) rather than as a negative one.
struct ExactValue {
    double seconds = 0;
    bool isUnsigned = false;
};
// The exact values of date and integer nodes, in their order; linear in their
// number whatever the values are.
std::vector<ExactValue> ExactValues(const std::vector<plist_t>& nodes);

// A date node of exactly these seconds since 2001-01-01 00:00:00 GMT (libplist's
// own setter takes 32-bit seconds). The caller frees it.
plist_t NewDate(double seconds);

}  // namespace PlistWriter
