#include "platform/core/values/PlistGuard.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/values/PlistBinaryReader.h"
#include "platform/core/values/PlistNodes.h"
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

// Makes a tree that libplist's binary reader built from a list of our own (Rebuilt)
// fit for reading value after value, in place and in one walk:
// - libplist's binary reader attaches array items without the index that an array
//   it builds itself keeps, so that asking for item after item walked the list from
//   its start (a flat array of 30,000 items took seconds); every array of more than
//   a hundred items gets its index (adding an item builds it, removing the item
//   keeps it).
// - libplist 2.2 leaves an empty data value without a buffer, and its copy then
//   hands that null pointer to memcpy: every empty data value gets a buffer.
// Dictionaries keep no libplist hash table (see NewDictionary). Only trees whose
// depth our own writer bounded get here.
void Settle(plist_t node)
{
    switch (plist_get_node_type(node)) {
        case PLIST_ARRAY: {
            const uint32_t size = plist_array_get_size(node);
            if (size >= kIndexedArray) {
                plist_array_append_item(node, plist_new_bool(0));
                plist_array_remove_item(node, size);
            }
            ForEachNodeItem(node, [&](plist_t item) {
                Settle(item);
                return true;
            });
            return;
        }
        case PLIST_DICT:
            ForEachNodePair(node, [&](const char*, plist_t value) {
                Settle(value);
                return true;
            });
            return;
        case PLIST_DATA: {
            uint64_t length = 0;
            if (!plist_get_data_ptr(node, &length) || length == 0) plist_set_data_val(node, "", 0);
            return;
        }
        default:
            return;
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
    if (tree) Settle(tree);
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
    // A large binary list's nodes are made in the heap's own order (LargeTree). An XML
    // list's are not: made so, a large preference domain's reading cost a quarter to a third more.
    const PlistNodes::LargeTree tree(binary ? size : 0);
    // Bounded and made ready for reading as it is read: nesting, cycles and
    // expansion checked, arrays indexed, no key twice.
    if (binary) return PlistBinaryReader::Read(bytes, notes);
    // Every encoding is decided here, from the file's own bytes: a reader that took a
    // mark off or converted the text first would read it another way.
    std::string converted;
    if (!PlistText::ToUtf8(bytes, converted, bytes)) return nullptr;
    if (bytes.empty() || uint64_t(bytes.size()) > std::numeric_limits<uint32_t>::max()) return nullptr;
    return PlistXmlReader::Read(bytes.data(), bytes.size(), notes);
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

std::string Xml(plist_t node, bool* exact)
{
    return PlistXmlWriter::Write(node, exact);
}

}  // namespace PlistGuard
