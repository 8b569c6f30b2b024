#include "platform/core/values/PlistGuard.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/values/PlistBinaryReader.h"
#include "platform/core/values/PlistText.h"
#include "platform/core/values/PlistWriter.h"
#include "platform/core/values/PlistXmlReader.h"
#include "platform/core/values/PlistXmlWriter.h"

namespace PlistGuard {

int Height(plist_t node, int limit)
{
    if (!node || limit < 0) return 0;
    const plist_type t = plist_get_node_type(node);
    int best = 0;
    if (t == PLIST_ARRAY) {
        best = 1;
        ForEachNodeItem(node, [&](plist_t item) {
            if (best > limit) return false;
            best = std::max(best, 1 + Height(item, limit - 1));
            return true;
        });
        return best;
    }
    if (t == PLIST_DICT) {
        best = 1;
        ForEachNodePair(node, [&](const char*, plist_t val) {
            if (best > limit) return false;
            best = std::max(best, 1 + Height(val, limit - 1));
            return true;
        });
        return best;
    }
    return 0;
}

namespace {

// --- checks before libplist sees outside bytes -------------------------------
// libplist 2.2 copies, frees and writes trees recursively, so a deeply nested
// list would overflow the stack after a successful parse, and a binary list can
// expand without bound through shared references. We read the raw bytes first, the
// way its reader will, and refuse what cannot be taken safely. (Our XML reader
// bounds its own nesting.)

// False when the binary list is not safe to read; ownReader is set when libplist
// would read one of its values as something it does not hold (see
// PlistBinaryReader.h), so that our reader must read it.
bool BinaryIsSafeToParse(std::string_view bin, int maxDepth, uint64_t maxNodes, uint64_t maxExpansionBytes,
                         bool& ownReader)
{
    ownReader = false;
    const auto* data = reinterpret_cast<const unsigned char*>(bin.data());
    const uint64_t size = uint64_t(bin.size());
    if (size < 8 + 32) return false;
    const unsigned char* trailer = data + size - 32;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const uint64_t numObjects = PlistWriter::ReadBigEndian(trailer + 8, 8);
    const uint64_t topObject = PlistWriter::ReadBigEndian(trailer + 16, 8);
    const uint64_t tableOffset = PlistWriter::ReadBigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || numObjects == 0 || topObject >= numObjects ||
        tableOffset >= size || numObjects > (size - tableOffset) / uint64_t(offsetSize))
        return false;
    auto objectOffset = [&](uint64_t index, uint64_t& out) {
        out = PlistWriter::ReadBigEndian(data + tableOffset + index * uint64_t(offsetSize), offsetSize);
        return out >= 8 && out < tableOffset;
    };
    // The references held by a container object, and the bytes a string or data
    // object holds; false when the object is malformed. Our own reader reads the
    // list when libplist 2.2 would not read a value as it stands: a NUL inside a
    // string (its getters assert on it and its copy truncates it), an empty UTF-16
    // string (it refuses the list), a lone surrogate in a UTF-16 string (it leaves
    // it out), or an integer of 16 bytes outside 0...2^64-1, of which libplist keeps
    // the low 8 bytes as an unsigned number (2^64+5 would read as 5, -5 as 2^64-5),
    // or a UID that no tree holds (it refuses the list for one past 2^32-1, and keeps
    // the last 8 bytes of a wider one: 2^64+5 again read as 5). Every other date,
    // real, integer and UID reads as it is: libplist keeps them as they are, and we
    // read and write them without its converters (PlistWriter, PlistXmlWriter).
    auto refsOf = [&](uint64_t index, std::vector<uint64_t>& refs, uint64_t& payload) {
        refs.clear();
        payload = 0;
        uint64_t off = 0;
        if (!objectOffset(index, off)) return false;
        const unsigned char marker = data[off];
        const int kind = marker >> 4;
        if (kind == 0x1 && (marker & 0x0F) == 4) {
            if (off + 17 > tableOffset) return false;
            if (PlistWriter::ReadBigEndian(data + off + 1, 8) != 0) ownReader = true;
            return true;
        }
        if (kind == 0x8) {
            const int uidSize = (marker & 0x0F) + 1;
            if (off + 1 + uint64_t(uidSize) > tableOffset) return false;
            if (!PlistBinaryReader::UidValue(data + off + 1, uidSize)) ownReader = true;
            return true;
        }
        const bool counted = kind == 0x4 || kind == 0x5 || kind == 0x6 || kind == 0xA || kind == 0xC || kind == 0xD;
        if (!counted) return true;  // other scalars hold no references and few bytes
        uint64_t count = marker & 0x0F;
        uint64_t pos = off + 1;
        if (count == 0x0F) {
            if (pos >= tableOffset || (data[pos] >> 4) != 0x1) return false;
            const int intSize = 1 << (data[pos] & 0x0F);
            if (intSize > 8 || pos + 1 + uint64_t(intSize) > tableOffset) return false;
            count = PlistWriter::ReadBigEndian(data + pos + 1, intSize);
            pos += 1 + uint64_t(intSize);
        }
        if (kind == 0x4) {
            payload = std::min(count, size);
            return true;
        }
        if (kind == 0x5 || kind == 0x6) {
            const uint64_t unit = kind == 0x5 ? 1 : 2;
            if (count > (tableOffset - pos) / unit) return false;
            if (kind == 0x6 && count == 0) ownReader = true;
            bool afterHigh = false;
            for (uint64_t i = 0; i < count && !ownReader; ++i) {
                const uint64_t c = PlistWriter::ReadBigEndian(data + pos + i * unit, int(unit));
                if (c == 0) ownReader = true;
                if (kind == 0x6) {
                    const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
                    if ((low && !afterHigh) || (afterHigh && !low)) ownReader = true;
                    afterHigh = high;
                }
            }
            if (afterHigh) ownReader = true;
            payload = count * unit;
            return true;
        }
        const uint64_t nRefs = kind == 0xD ? count * 2 : count;
        if (count > tableOffset || nRefs > (tableOffset - pos) / uint64_t(refSize)) return false;
        refs.reserve(size_t(nRefs));
        for (uint64_t i = 0; i < nRefs; ++i) {
            const uint64_t r = PlistWriter::ReadBigEndian(data + pos + i * uint64_t(refSize), refSize);
            if (r >= numObjects) return false;
            refs.push_back(r);
        }
        return true;
    };
    // Iterative walk with memoised heights and expanded sizes; a reference cycle is
    // refused outright. libplist copies an object once for every reference to it, so
    // the size that counts is that of the tree with every reference expanded: in
    // nodes, and in the bytes of its strings and data.
    const uint64_t maxBytes = size + maxExpansionBytes;
    constexpr int kUnknown = -1, kVisiting = -2;
    std::vector<int> height(size_t(numObjects), kUnknown);
    struct Expanded {
        uint64_t nodes = 0;
        uint64_t bytes = 0;
    };
    std::vector<Expanded> expanded(static_cast<size_t>(numObjects));
    struct Frame {
        uint64_t index;
        std::vector<uint64_t> refs;
        size_t next = 0;
        int best = 0;
        Expanded size{1, 0};
    };
    const auto add = [&](Expanded& to, const Expanded& more) {
        to.nodes += more.nodes;
        to.bytes += more.bytes;
        return to.nodes <= maxNodes && to.bytes <= maxBytes;
    };
    std::vector<Frame> stack;
    const auto enter = [&](uint64_t index) {
        Frame f{index, {}, 0, 0, {1, 0}};
        if (!refsOf(index, f.refs, f.size.bytes) || f.size.bytes > maxBytes) return false;
        height[size_t(index)] = kVisiting;
        stack.push_back(std::move(f));
        return true;
    };
    if (!enter(topObject)) return false;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.refs.size()) {
            const uint64_t child = f.refs[f.next++];
            const int h = height[size_t(child)];
            if (h == kVisiting) return false;
            if (h >= 0) {
                f.best = std::max(f.best, h);
                if (!add(f.size, expanded[size_t(child)])) return false;
                continue;
            }
            if (int(stack.size()) > maxDepth + 1) return false;
            if (!enter(child)) return false;
            continue;
        }
        uint64_t off = 0;
        objectOffset(f.index, off);
        const int kind = data[off] >> 4;
        const bool container = kind == 0xA || kind == 0xC || kind == 0xD;
        const int h = container ? f.best + 1 : 0;
        if (h > maxDepth) return false;
        height[size_t(f.index)] = h;
        expanded[size_t(f.index)] = f.size;
        const Expanded done = f.size;
        stack.pop_back();
        if (!stack.empty()) {
            stack.back().best = std::max(stack.back().best, h);
            if (!add(stack.back().size, done)) return false;
        }
    }
    return true;
}

// Frees a tree that was refused after parsing. Only trees whose depth the checks
// before parsing bounded ever get here, so libplist's recursive free is safe.
void FreeRefused(plist_t root)
{
    if (root) plist_free(root);
}

// Makes a tree libplist built from outside bytes fit for reading value after value,
// in place and in one walk:
// - libplist's binary reader attaches array items without the index that an array
//   it builds itself keeps, so that asking for item after item walked the list from
//   its start (a flat array of 30,000 items took seconds); every array of more than
//   a hundred items gets its index (adding an item builds it, removing the item
//   keeps it).
// - libplist 2.2 leaves an empty data value without a buffer, and its copy then
//   hands that null pointer to memcpy: every empty data value gets a buffer.
// Dictionaries keep no libplist hash table (see NewDictionary). Returns whether a
// dictionary holds a key twice (asked only where it can: a binary list may, and
// libplist keeps both). Only trees whose depth the checks before parsing bounded
// get here.
bool Settle(plist_t node, bool askTwice)
{
    bool twice = false;
    switch (plist_get_node_type(node)) {
        case PLIST_ARRAY: {
            const uint32_t size = plist_array_get_size(node);
            if (size >= kIndexedArray) {
                plist_array_append_item(node, plist_new_bool(0));
                plist_array_remove_item(node, size);
            }
            ForEachNodeItem(node, [&](plist_t item) {
                twice = Settle(item, askTwice) || twice;
                return true;
            });
            return twice;
        }
        case PLIST_DICT: {
            std::vector<std::string> keys;
            ForEachNodePair(node, [&](const char* key, plist_t value) {
                if (askTwice) keys.emplace_back(key);
                twice = Settle(value, askTwice) || twice;
                return true;
            });
            if (twice || keys.size() < 2) return twice;
            std::unordered_set<std::string_view, PlistWriter::KeyedHash> seen;
            seen.reserve(keys.size());
            for (const std::string& key : keys)
                if (!seen.insert(key).second) return true;
            return false;
        }
        case PLIST_DATA: {
            uint64_t length = 0;
            if (!plist_get_data_ptr(node, &length) || length == 0) plist_set_data_val(node, "", 0);
            return false;
        }
        default:
            return false;
    }
}

// A copy of the tree with each dictionary's keys made unique, the last copy of a
// key kept in its place, as a binary list that held a key twice reads.
PlistWriter::Item WithUniqueKeys(plist_t node)
{
    using PlistWriter::Item;
    switch (plist_get_node_type(node)) {
        case PLIST_ARRAY: {
            Item item;
            item.kind = Item::Kind::Array;
            ForEachNodeItem(node, [&](plist_t child) {
                item.items.push_back(WithUniqueKeys(child));
                return true;
            });
            return item;
        }
        case PLIST_DICT: {
            Item item;
            item.kind = Item::Kind::Dictionary;
            ForEachNodePair(node, [&](const char* key, plist_t value) {
                item.pairs.emplace_back(key, WithUniqueKeys(value));
                return true;
            });
            item.pairs = UniqueKeys(std::move(item.pairs), DuplicateKeys::LastWinsAtLastPlace);
            return item;
        }
        default:
            return Item::OfNode(node);
    }
}

// The tree of items as libplist nodes of their own, made through our binary
// writer: linear whatever the keys, and no dictionary gets a hash table.
plist_t Rebuilt(const PlistWriter::Item& root)
{
    std::string bytes;
    if (!PlistWriter::Write(root, PlistWriter::Mode::Exact, bytes)) return nullptr;
    plist_t tree = nullptr;
    plist_from_bin(bytes.data(), uint32_t(bytes.size()), &tree);
    if (tree) Settle(tree, false);
    return tree;
}

}  // namespace

plist_t Parse(const char* data, size_t size, bool binaryAllowed, ReadNotes* notes)
{
    if (notes) *notes = ReadNotes();
    if (size == 0 || uint64_t(size) > std::numeric_limits<uint32_t>::max()) return nullptr;
    std::string_view bytes(data, size);
    // A file's text is read after any byte-order mark, and so is a binary list: the
    // mark before one is passed over here, where every reader's bytes come.
    const size_t mark = PlistText::MarkLength(bytes);
    if (mark && bytes.substr(mark, 6) == "bplist") {
        bytes.remove_prefix(mark);
        data = bytes.data();
        size = bytes.size();
    }
    const bool binary = plist_is_binary(data, uint32_t(size)) != 0;
    if (binary && !binaryAllowed) return nullptr;
    plist_t root = nullptr;
    if (binary) {
        bool ownReader = false;
        if (!BinaryIsSafeToParse(bytes, MaxDepth, MaxExpandedNodes, MaxExpansionBytes, ownReader)) return nullptr;
        if (ownReader) {
            const std::optional<PlistWriter::Item> tree = PlistBinaryReader::Read(bytes, notes);
            return tree ? Rebuilt(*tree) : nullptr;
        }
        plist_from_bin(data, uint32_t(size), &root);
    } else {
        // Every encoding is decided here, from the file's own bytes: a reader that
        // took a mark off or converted the text first would read it another way.
        std::string converted;
        if (!PlistText::ToUtf8(bytes, converted, bytes)) return nullptr;
        if (bytes.empty() || uint64_t(bytes.size()) > std::numeric_limits<uint32_t>::max()) return nullptr;
        // Made ready for reading as it is read: nesting bounded, arrays indexed, no
        // key twice.
        return PlistXmlReader::Read(bytes.data(), bytes.size(), notes);
    }
    if (!root) return nullptr;
    if (Height(root, MaxDepth) > MaxDepth) {  // never expected after the checks above
        FreeRefused(root);
        return nullptr;
    }
    if (Settle(root, true)) {
        // A binary list may hold a key twice in one dictionary and libplist keeps
        // both; look-ups would see the first and a rewrite keep both. As XML readers
        // do, the last one wins, and the keys stand in the order of the copies kept.
        plist_t unique = Rebuilt(WithUniqueKeys(root));
        plist_free(root);
        return unique;
    }
    return root;
}

plist_t NewDictionary(std::vector<std::pair<std::string, plist_t>> pairs, DuplicateKeys duplicates)
{
    std::vector<plist_t> given;
    given.reserve(pairs.size());
    for (const auto& pair : pairs) given.push_back(pair.second);
    // libplist keeps keys as C strings: a key with a NUL would read back as another.
    pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                               [](const auto& pair) { return pair.first.find('\0') != std::string::npos; }),
                pairs.end());
    pairs = UniqueKeys(std::move(pairs), duplicates);
    if (given.size() != pairs.size()) {  // the values of keys left out are ours to free
        std::vector<plist_t> kept;
        kept.reserve(pairs.size());
        for (const auto& pair : pairs) kept.push_back(pair.second);
        std::sort(kept.begin(), kept.end());
        for (plist_t value : given)
            if (value && !std::binary_search(kept.begin(), kept.end(), value)) plist_free(value);
    }
    for (auto& pair : pairs)
        if (!pair.second) pair.second = plist_new_bool(0);  // never expected; keeps the key
    if (pairs.size() <= size_t(kUnhashedDictionary)) {
        plist_t dict = plist_new_dict();
        for (auto& [key, value] : pairs) plist_dict_set_item(dict, key.c_str(), value);
        return dict;
    }
    PlistWriter::Item item;
    item.kind = PlistWriter::Item::Kind::Dictionary;
    item.pairs.reserve(pairs.size());
    for (const auto& [key, value] : pairs) item.pairs.emplace_back(key, PlistWriter::Item::OfNode(value));
    plist_t dict = Rebuilt(item);
    for (auto& pair : pairs) plist_free(pair.second);
    return dict;
}

plist_t Build(const PlistWriter::Item& root)
{
    return Rebuilt(root);
}

plist_t FromOwnList(const std::string& bytes)
{
    if (uint64_t(bytes.size()) > std::numeric_limits<uint32_t>::max()) return nullptr;
    plist_t tree = nullptr;
    plist_from_bin(bytes.data(), uint32_t(bytes.size()), &tree);
    if (tree) Settle(tree, false);
    return tree;
}

std::string Xml(plist_t node, bool* exact)
{
    return PlistXmlWriter::Write(node, exact);
}

}  // namespace PlistGuard
