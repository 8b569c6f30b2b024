#include "platform/core/values/PlistBinaryReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/values/PlistNodes.h"
#include "platform/core/values/PlistWriter.h"

namespace PlistBinaryReader {
namespace {

struct NodeFree {
    void operator()(void* node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, NodeFree>;

struct BufferFree {
    void operator()(char* bytes) const { std::free(bytes); }
};
using Buffer = std::unique_ptr<char, BufferFree>;

// An unsigned big-endian field of size bytes (1 to 8), read in place.
inline uint64_t BigEndian(const unsigned char* p, int size)
{
    switch (size) {
        case 1:
            return p[0];
        case 2:
            return uint64_t(p[0]) << 8 | p[1];
        default: {
            uint64_t v = 0;
            for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
            return v;
        }
    }
}

char* Allocated(size_t size)
{
    char* bytes = static_cast<char*>(std::malloc(size));
    if (!bytes) throw std::bad_alloc();
    return bytes;
}

// A value read: its node, or the hole of a value left out; with what a container
// left out inside it.
struct Slot {
    Node node;
    std::unique_ptr<PlistGuard::Hole> hole;
    PlistGuard::Drops drops;
};

// A dictionary's pair as read: its key's bytes and its value; lost where a later copy
// of its key replaces it.
struct Pair {
    Buffer key;    // its bytes, or
    Node keyNode;  // its node, holding them, where libplist's layout is known
    const char* keyBytes = nullptr;
    uint32_t keySize = 0;
    bool lost = false;
    Slot second;

    std::string_view Key() const { return std::string_view(keyBytes, keySize); }
};

// What a reading works in, kept from one reading to the next on the same thread (as
// the XML reader keeps its own), so that reading list after list does not grow and
// give back the heap for every one; each buffer is given back where it grew past
// kKept bytes.
struct Scratch {
    static constexpr size_t kKept = size_t(256) << 10;
    template <class T>
    using Vector = std::vector<T, PlistNodes::ApartAllocator<T>>;
    Vector<uint8_t> open;    // by object: a container being read, for cycles
    Vector<Pair> pairs;      // those of the dictionaries being read, one after another
    Vector<Node> items;      // those of the arrays being read, one after another
    Vector<uint64_t> table;  // a dictionary's keys, to find a copy of one
    Vector<uint64_t> hashes;
    bool busy = false;

    template <class Buffer>
    static void Empty(Buffer& buffer)
    {
        if (buffer.capacity() * sizeof(buffer[0]) > kKept)
            Buffer().swap(buffer);
        else
            buffer.clear();
    }
};

thread_local Scratch t_scratch;

class Reader {
public:
    Reader(std::string_view bin, Scratch& scratch)
        : m_data(reinterpret_cast<const unsigned char*>(bin.data())), m_size(bin.size()), m_scratch(scratch)
    {
        m_scratch.busy = true;
    }
    ~Reader()
    {
        Scratch::Empty(m_scratch.open);
        Scratch::Empty(m_scratch.pairs);
        Scratch::Empty(m_scratch.items);
        Scratch::Empty(m_scratch.table);
        Scratch::Empty(m_scratch.hashes);
        m_scratch.busy = false;
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    plist_t Read(PlistGuard::ReadNotes* notes)
    {
        if (m_size < 8 + 32) return nullptr;
        const unsigned char* trailer = m_data + m_size - 32;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_count = BigEndian(trailer + 8, 8);
        const uint64_t top = BigEndian(trailer + 16, 8);
        m_table = BigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || m_count == 0 || top >= m_count ||
            m_table >= m_size || m_count > (m_size - m_table) / uint64_t(m_offsetSize))
            return nullptr;
        m_mostBytes = m_size + PlistGuard::MaxExpansionBytes;
        m_layout = PlistNodes::LayoutKnown();
        m_scratch.open.assign(size_t(m_count), 0);
        Slot root;
        if (!Object(top, 0, root)) return nullptr;
        if (root.hole) root.drops.Add(std::move(*root.hole));  // the list's one value, left out
        root.drops.Into(notes);
        return root.node.release();
    }

private:
    bool Offset(uint64_t index, uint64_t& offset) const
    {
        if (index >= m_count) return false;
        offset = BigEndian(m_data + m_table + index * uint64_t(m_offsetSize), m_offsetSize);
        return offset >= 8 && offset < m_table;
    }

    // The count of an object whose marker holds 15 in its low half: an integer
    // object that follows the marker.
    bool Count(uint64_t& pos, uint64_t& count) const
    {
        count = m_data[pos] & 0x0F;
        ++pos;
        if (count != 0x0F) return true;
        if (pos >= m_table || (m_data[pos] >> 4) != 0x1) return false;
        const int size = 1 << (m_data[pos] & 0x0F);
        if (size > 8 || pos + 1 + uint64_t(size) > m_table) return false;
        count = BigEndian(m_data + pos + 1, size);
        pos += 1 + uint64_t(size);
        return true;
    }

    // One more object of the tree with every reference expanded, holding bytes of
    // text or data: false past the bounds, where libplist's copies would outgrow
    // any list a program writes.
    bool Expand(uint64_t bytes)
    {
        ++m_nodes;
        m_bytes += bytes;
        return m_nodes <= PlistGuard::MaxExpandedNodes && m_bytes <= m_mostBytes;
    }

    // The value being read is left out: its hole, for the container to count (an
    // array) or to weigh against the other copies of its key (a dictionary). Values
    // are read in the order the tree stands in, which numbers the holes.
    void Drop(Slot& slot, const char* what)
    {
        slot.node.reset();
        slot.hole = std::make_unique<PlistGuard::Hole>(PlistGuard::Hole{m_nextHole++, what});
    }

    // A string or key object's bytes, in a buffer of malloc's with a NUL after them:
    // ASCII-marked as they stand, UTF-16 as UTF-8 with lone surrogates in UTF-8's
    // three-byte form. False for an object that is no string; nul set where it holds
    // a NUL, which no tree of ours keeps.
    bool Text(uint64_t offset, Buffer& out, uint32_t& size, bool& nul)
    {
        nul = false;
        const int kind = m_data[offset] >> 4;
        if (kind != 0x5 && kind != 0x6) return false;
        uint64_t pos = offset;
        uint64_t count = 0;
        if (!Count(pos, count)) return false;
        const uint64_t unit = kind == 0x5 ? 1 : 2;
        if (count > (m_table - pos) / unit || !Expand(count * unit)) return false;
        const unsigned char* p = m_data + pos;
        if (kind == 0x5) {
            nul = std::memchr(p, 0, size_t(count)) != nullptr;
            out.reset(Allocated(size_t(count) + 1));
            std::memcpy(out.get(), p, size_t(count));
            out.get()[count] = '\0';
            size = uint32_t(count);
            return true;
        }
        // Its length in UTF-8 first, so that the buffer is exactly the text's.
        const auto unitAt = [&](uint64_t i) { return uint32_t(p[2 * i]) << 8 | p[2 * i + 1]; };
        uint64_t length = 0;
        for (uint64_t i = 0; i < count; ++i) {
            const uint32_t c = unitAt(i);
            if (c == 0) nul = true;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) <= 0xDFFF) {
                length += 4;
                ++i;
            } else {
                length += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
            }
        }
        out.reset(Allocated(size_t(length) + 1));
        unsigned char* q = reinterpret_cast<unsigned char*>(out.get());
        for (uint64_t i = 0; i < count; ++i) {
            uint32_t c = unitAt(i);
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && unitAt(i + 1) >= 0xDC00 && unitAt(i + 1) <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (unitAt(i + 1) - 0xDC00);
                ++i;
            }
            if (c < 0x80) {
                *q++ = static_cast<unsigned char>(c);
            } else if (c < 0x800) {
                *q++ = static_cast<unsigned char>(0xC0 | c >> 6);
                *q++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *q++ = static_cast<unsigned char>(0xE0 | c >> 12);
                *q++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
                *q++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            } else {
                *q++ = static_cast<unsigned char>(0xF0 | c >> 18);
                *q++ = static_cast<unsigned char>(0x80 | (c >> 12 & 0x3F));
                *q++ = static_cast<unsigned char>(0x80 | (c >> 6 & 0x3F));
                *q++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            }
        }
        *q = '\0';
        size = uint32_t(length);
        return true;
    }

    // The object at index (at depth, the root's 0) into out: its node, or the hole
    // of a value left out, with what it left out inside it. False for a list refused.
    bool Object(uint64_t index, int depth, Slot& out)
    {
        uint64_t offset = 0;
        if (!Offset(index, offset)) return false;
        const unsigned char marker = m_data[offset];
        const int kind = marker >> 4;
        const int low = marker & 0x0F;
        switch (kind) {
            case 0x0:
                if (low != 0x8 && low != 0x9) return false;  // null and fill: libplist refuses them
                if (!Expand(0)) return false;
                out.node.reset(plist_new_bool(low == 0x9 ? 1 : 0));
                return true;
            case 0x1: {
                if (low > 4 || !Expand(0)) return false;
                const uint64_t size = uint64_t(1) << low;
                if (offset + 1 + size > m_table) return false;
                const unsigned char* p = m_data + offset + 1;
                if (size <= 8) {
                    out.node.reset(plist_new_uint(BigEndian(p, int(size))));
                    return true;
                }
                const uint64_t high = BigEndian(p, 8);
                const uint64_t lowHalf = BigEndian(p + 8, 8);
                if (high == 0 && lowHalf >> 63)
                    // Past 2^63 kept as libplist keeps a 16-byte integer, so that it is
                    // never taken for a negative one.
                    out.node.reset(PlistGuard::Build(PlistWriter::Item::Unsigned(lowHalf)));
                else if (high == 0 || (high == UINT64_MAX && (lowHalf >> 63)))
                    out.node.reset(plist_new_uint(lowHalf));
                else
                    Drop(out, "a 16-byte integer out of range");
                return true;
            }
            case 0x2: {
                if ((low != 2 && low != 3) || !Expand(0)) return false;
                const uint64_t size = uint64_t(1) << low;
                if (offset + 1 + size > m_table) return false;
                const uint64_t bits = BigEndian(m_data + offset + 1, int(size));
                double value = 0;
                if (size == 4) {
                    const uint32_t bits32 = uint32_t(bits);
                    float f = 0;
                    std::memcpy(&f, &bits32, sizeof f);
                    value = double(f);
                } else {
                    std::memcpy(&value, &bits, sizeof value);
                }
                out.node.reset(plist_new_real(value));
                return true;
            }
            case 0x3: {
                if (low != 3 || offset + 9 > m_table || !Expand(0)) return false;
                const uint64_t bits = BigEndian(m_data + offset + 1, 8);
                double seconds = 0;
                std::memcpy(&seconds, &bits, sizeof seconds);
                out.node.reset(PlistNodes::Date(seconds));
                return true;
            }
            case 0x4: {
                uint64_t pos = offset;
                uint64_t count = 0;
                if (!Count(pos, count) || count > m_table - pos || !Expand(count)) return false;
                char* bytes = nullptr;
                if (count) {
                    bytes = Allocated(size_t(count));
                    std::memcpy(bytes, m_data + pos, size_t(count));
                }
                out.node.reset(PlistNodes::Holding(nullptr, bytes, count, false));
                return true;
            }
            case 0x5:
            case 0x6: {
                Buffer text;
                uint32_t size = 0;
                bool nul = false;
                if (!Text(offset, text, size, nul)) return false;
                if (nul)
                    Drop(out, "a string holding a NUL");
                else
                    out.node.reset(PlistNodes::Holding(nullptr, text.release(), size, true));
                return true;
            }
            case 0x8: {
                // 1 to 16 bytes (the low half plus one), read whole: the number they
                // state is the UID, never their last 8 bytes alone.
                const uint64_t size = uint64_t(low) + 1;
                if (offset + 1 + size > m_table || !Expand(0)) return false;
                const std::optional<uint64_t> uid = UidValue(m_data + offset + 1, int(size));
                if (uid)
                    out.node.reset(plist_new_uid(*uid));
                else
                    Drop(out, "a UID out of range");
                return true;
            }
            case 0xA:
            case 0xC:
            case 0xD: {
                // Nesting is bounded as a tree is read: libplist copies, frees and
                // writes trees recursively. A container met again inside itself is a
                // cycle, which no tree holds.
                if (depth + 1 > PlistGuard::MaxDepth || m_scratch.open[size_t(index)] || !Expand(0)) return false;
                m_scratch.open[size_t(index)] = 1;
                const bool read = Container(offset, kind, depth, out);
                m_scratch.open[size_t(index)] = 0;
                return read;
            }
            default:
                return false;
        }
    }

    bool Container(uint64_t offset, int kind, int depth, Slot& out)
    {
        uint64_t pos = offset;
        uint64_t count = 0;
        if (!Count(pos, count)) return false;
        const uint64_t refs = kind == 0xD ? count * 2 : count;
        if (count > m_table || refs > (m_table - pos) / uint64_t(m_refSize)) return false;
        const auto ref = [&](uint64_t i) { return BigEndian(m_data + pos + i * uint64_t(m_refSize), m_refSize); };
        if (kind != 0xD) {
            // The items first, then the array: its index (libplist keeps one past 100
            // items) is made once they are read, when the blocks the tree before gave
            // back are in use again, rather than grown as they come.
            Scratch::Vector<Node>& items = m_scratch.items;
            const size_t first = items.size();
            for (uint64_t i = 0; i < count; ++i) {
                Slot item;
                if (!Object(ref(i), depth + 1, item)) return false;
                if (item.node) {
                    items.push_back(std::move(item.node));
                    out.drops.Add(std::move(item.drops));
                } else if (item.hole) {
                    out.drops.Add(std::move(*item.hole));
                }
            }
            Node array(PlistNodes::NewArray(items.size() - first));
            for (size_t i = first; i < items.size(); ++i) plist_array_append_item(array.get(), items[i].release());
            items.erase(items.begin() + std::ptrdiff_t(first), items.end());
            out.node = std::move(array);
            return true;
        }
        Scratch::Vector<Pair>& pairs = m_scratch.pairs;
        const size_t first = pairs.size();
        pairs.reserve(first + size_t(std::min<uint64_t>(count, PlistGuard::MaxExpandedNodes / 2)));
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t keyOffset = 0;
            if (!Offset(ref(i), keyOffset)) return false;
            Pair pair;
            bool keyNul = false;
            if (!Text(keyOffset, pair.key, pair.keySize, keyNul)) return false;  // a key must be a string
            pair.keyBytes = pair.keySize ? pair.key.get() : "";
            // The key's node made as it is read, as libplist's own reader makes it, so
            // that a reading asks the heap for blocks in the order the tree before it
            // gave them back.
            if (m_layout) pair.keyNode.reset(PlistNodes::Key(pair.key.release(), pair.keySize));
            if (!Object(ref(count + i), depth + 1, pair.second)) return false;
            if (keyNul) Drop(pair.second, "a key holding a NUL");
            pairs.push_back(std::move(pair));
        }
        MarkLost(first);
        // The last copy of each key, in its place; what a copy that a later one
        // replaces left out is not lost.
        std::optional<PlistNodes::DictionaryMaker> dict;
        if (m_layout) dict.emplace(pairs.size() - first);
        std::vector<std::pair<std::string, plist_t>> given;
        if (!m_layout) given.reserve(pairs.size() - first);
        for (size_t i = first; i < pairs.size(); ++i) {
            Pair& pair = pairs[i];
            if (pair.lost) continue;
            if (pair.second.hole) {
                out.drops.Add(std::move(*pair.second.hole));
                continue;
            }
            out.drops.Add(std::move(pair.second.drops));
            if (m_layout)
                dict->Add(pair.keyNode.release(), pair.second.node.release());
            else
                given.emplace_back(std::string(pair.Key()), pair.second.node.release());
        }
        pairs.erase(pairs.begin() + std::ptrdiff_t(first), pairs.end());
        if (m_layout)
            out.node.reset(dict->Close());
        else
            out.node.reset(PlistGuard::NewDictionary(std::move(given), PlistGuard::DuplicateKeys::FirstWins));
        return true;
    }

    // Marks every pair from first on whose key a later pair holds again: the copies
    // are found through a table of each key's hash beside its place, so that a key is
    // compared only with one of the same hash. The hash is a quick one under a seed of
    // the process's own; where the keys crowd its table (chosen to), it is
    // PlistWriter::KeyedHash, so that neither chosen keys nor a large dictionary
    // costs more than its size.
    void MarkLost(size_t first)
    {
        if (pairs().size() - first < 2) return;
        if (!MarkLost(
                first, [](std::string_view key) { return QuickHash(key); }, true))
            MarkLost(first, PlistWriter::KeyedHash(), false);
        Scratch::Empty(m_scratch.table);
        Scratch::Empty(m_scratch.hashes);
    }

    Scratch::Vector<Pair>& pairs() { return m_scratch.pairs; }

    // False where bounded and the keys took more steps than a table that spreads them.
    template <class Hash>
    bool MarkLost(size_t first, const Hash& hash, bool bounded)
    {
        Scratch::Vector<Pair>& pairs = m_scratch.pairs;
        const size_t n = pairs.size() - first;
        size_t tableSize = 16;
        while (tableSize < 2 * n) tableSize <<= 1;
        Scratch::Vector<uint64_t>& table = m_scratch.table;  // the hash's high half, and the place plus one; 0 for none
        table.assign(tableSize, 0);
        // Every key's hash first, then the table, its slots asked for a few keys
        // ahead: a large dictionary's table is larger than the caches.
        Scratch::Vector<uint64_t>& hashes = m_scratch.hashes;
        hashes.resize(n);
        for (size_t k = 0; k < n; ++k) hashes[k] = hash(pairs[first + k].Key());
        constexpr size_t kAhead = 8;
        const uint64_t mostSteps = 4 * uint64_t(n) + 64;
        uint64_t steps = 0;
        for (size_t k = n; k-- > 0;) {
            if (k >= kAhead) __builtin_prefetch(&table[hashes[k - kAhead] & (tableSize - 1)]);
            Pair& pair = pairs[first + k];
            const uint64_t hashed = hashes[k];
            const uint64_t high = hashed >> 32 << 32;
            for (size_t slot = hashed & (tableSize - 1);; slot = (slot + 1) & (tableSize - 1)) {
                if (bounded && ++steps > mostSteps) {
                    for (size_t i = first; i < pairs.size(); ++i) pairs[i].lost = false;
                    return false;
                }
                const uint64_t entry = table[slot];
                if (!entry) {
                    table[slot] = high | uint64_t(k + 1);
                    break;
                }
                if ((entry >> 32 << 32) == high && pairs[first + uint32_t(entry) - 1].Key() == pair.Key()) {
                    pair.lost = true;
                    break;
                }
            }
        }
        return true;
    }

    // A quick hash of a key's bytes under a seed drawn once for the process.
    static uint64_t QuickHash(std::string_view key)
    {
        static const uint64_t seed = [] {
            std::random_device device;
            return (uint64_t(device()) << 32) ^ uint64_t(device()) ^ 0x9E3779B97F4A7C15ULL;
        }();
        const auto mix = [](uint64_t a, uint64_t b) {
            const unsigned __int128 product = (unsigned __int128)(a)*b;
            return uint64_t(product) ^ uint64_t(product >> 64);
        };
        const unsigned char* p = reinterpret_cast<const unsigned char*>(key.data());
        size_t n = key.size();
        uint64_t h = seed ^ (uint64_t(n) * 0xA0761D6478BD642FULL);
        for (; n >= 8; n -= 8, p += 8) {
            uint64_t word = 0;
            std::memcpy(&word, p, 8);
            h = mix(h ^ word, 0xE7037ED1A0B428DBULL);
        }
        uint64_t last = 0;
        std::memcpy(&last, p, n);
        h = mix(h ^ last, 0x8EBC6AF09C88C6E3ULL);
        return mix(h, 0x589965CC75374CC3ULL);
    }

    const unsigned char* m_data;
    uint64_t m_size;
    Scratch& m_scratch;
    bool m_layout = false;
    uint64_t m_nextHole = 0;
    int m_offsetSize = 0;
    int m_refSize = 0;
    uint64_t m_count = 0;
    uint64_t m_table = 0;
    uint64_t m_nodes = 0;  // of the tree with every reference expanded
    uint64_t m_bytes = 0;  // of its texts and data
    uint64_t m_mostBytes = 0;
};

}  // namespace

std::optional<uint64_t> UidValue(const unsigned char* bytes, int size)
{
    constexpr int kKept = 4;  // bytes of the largest UID that libplist's reader takes
    for (int i = 0; i < size - kKept; ++i)
        if (bytes[i] != 0) return std::nullopt;
    const int kept = size < kKept ? size : kKept;
    return BigEndian(bytes + size - kept, kept);
}

plist_t Read(std::string_view bin, PlistGuard::ReadNotes* notes)
{
    if (notes) *notes = PlistGuard::ReadNotes();
    Scratch own;
    Reader reader(bin, t_scratch.busy ? own : t_scratch);
    return reader.Read(notes);
}

}  // namespace PlistBinaryReader
