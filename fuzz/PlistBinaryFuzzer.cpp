// Binary property lists: the outside reader every Info.plist, preference file and
// command file goes through. Every list it takes must read the same with every node
// made through libplist's interface. A list holding UIDs of any width must read as
// the same list with each UID laid out narrow, or as a value left out alike where no
// tree holds it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "fuzz/PlistFuzzer.h"
#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/PlistNodes.h"

namespace {

uint64_t BigEndian(const QByteArray& bytes, qsizetype at, int size)
{
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

void AppendBigEndian(QByteArray& out, uint64_t value, int size)
{
    for (int i = size - 1; i >= 0; --i) out.append(char(value >> (8 * i)));
}

// The list with every UID object put in a form that libplist reads as it stands,
// worked out here on its own: a UID whose bytes before its last 4 are all 0 (a tree
// holds up to 2^32-1) as a UID of those 4, any other as a 16-byte integer past
// 2^64, which is left out alone as well. The new objects follow the others and the
// offset table points at them, so that nothing else moves. Empty when the list
// holds no UID. Only for a list the guard took (its trailer and table are sound).
QByteArray WithNarrowUids(const QByteArray& bytes)
{
    const qsizetype trailer = bytes.size() - 32;
    const int offsetSize = uint8_t(bytes[trailer + 6]);
    const uint64_t count = BigEndian(bytes, trailer + 8, 8);
    const uint64_t table = BigEndian(bytes, trailer + 24, 8);
    QByteArray out = bytes.left(qsizetype(table));
    QByteArray offsets;
    bool any = false;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t offset = BigEndian(bytes, qsizetype(table + i * uint64_t(offsetSize)), offsetSize);
        const bool inList = offset >= 8 && offset < table;
        const int size = inList ? (uint8_t(bytes[qsizetype(offset)]) & 0x0F) + 1 : 0;
        if (inList && uint8_t(bytes[qsizetype(offset)]) >> 4 == 0x8 && offset + 1 + uint64_t(size) <= table) {
            const qsizetype at = qsizetype(offset) + 1;
            bool fits = true;
            for (int k = 0; k < size - 4; ++k) fits = fits && bytes[at + k] == 0;
            offset = uint64_t(out.size());
            if (fits) {
                const int kept = size < 4 ? size : 4;
                out.append(char(0x83));
                AppendBigEndian(out, BigEndian(bytes, at + size - kept, kept), 4);
            } else {
                out.append(char(0x14));
                AppendBigEndian(out, 1, 8);
                AppendBigEndian(out, 0, 8);
            }
            any = true;
        }
        AppendBigEndian(offsets, offset, 8);
    }
    if (!any) return QByteArray();
    const uint64_t newTable = uint64_t(out.size());
    out.append(offsets);
    out.append(bytes.mid(trailer, 6));
    out.append(char(8));
    out.append(bytes[trailer + 7]);
    out.append(bytes.mid(trailer + 8, 16));  // the count and the top object
    AppendBigEndian(out, newTable, 8);
    return out;
}

// Every key of every dictionary is a key node, as libplist's own are.
bool KeysAreKeys(plist_t node, int depth)
{
    if (depth > PlistGuard::MaxDepth + 1) return true;
    bool keys = true;
    if (plist_get_node_type(node) == PLIST_ARRAY) {
        PlistGuard::ForEachNodeItem(node, [&](plist_t item) { return keys = KeysAreKeys(item, depth + 1); });
    } else if (plist_get_node_type(node) == PLIST_DICT) {
        PlistGuard::ForEachNodePair(node, [&](const char*, plist_t value) {
            keys = plist_get_node_type(plist_dict_item_get_key(value)) == PLIST_KEY && KeysAreKeys(value, depth + 1);
            return keys;
        });
    }
    return keys;
}

void CompareReaders(const QByteArray& bytes)
{
    PlistGuard::ReadNotes notes;
    plist_t guarded = PlistGuard::Parse(bytes.constData(), size_t(bytes.size()), true, &notes);
    if (!guarded) return;
    const std::string expected = PlistGuard::Xml(guarded);
    const bool keys = KeysAreKeys(guarded, 0);
    plist_free(guarded);
    if (!keys) std::abort();
    // Every node made through libplist's interface, as with a libplist laid out
    // otherwise: the same tree and the same notes.
    PlistNodes::SetLayoutIgnoredForTests(true);
    PlistGuard::ReadNotes interfaceNotes;
    plist_t throughInterface = PlistGuard::Parse(bytes.constData(), size_t(bytes.size()), true, &interfaceNotes);
    PlistNodes::SetLayoutIgnoredForTests(false);
    if (!throughInterface) std::abort();
    const bool same = PlistGuard::Xml(throughInterface) == expected && interfaceNotes.dropped == notes.dropped;
    plist_free(throughInterface);
    if (!same) std::abort();

    const QByteArray narrow = WithNarrowUids(bytes);
    if (narrow.isEmpty()) return;
    PlistGuard::ReadNotes narrowNotes;
    plist_t model = PlistGuard::Parse(narrow.constData(), size_t(narrow.size()), true, &narrowNotes);
    if (!model) std::abort();
    const bool alike = PlistGuard::Xml(model) == expected && narrowNotes.dropped == notes.dropped;
    plist_free(model);
    if (!alike) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Steer every input to the binary reader: the XML one has a target of its own.
    QByteArray bytes("bplist00");
    bytes.append(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size >= 8 && QByteArray(reinterpret_cast<const char*>(data), 8) == "bplist00")
        bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    ExerciseParsedPlist(CFObject::FromData(bytes));
    CompareReaders(bytes);
    return 0;
}
