#include "platform/core/values/PlistBinaryReader.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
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

// What a reading works in, kept from one reading to the next on the same thread: a
// bit for each byte of the objects, set at a container's offset while it is being
// read (a cycle meets one set), and a bit for each byte, set at a container's offset
// once the reading has met it (reading it again is a repeat, whose nodes count as
// expansion); every bit clear again when a reading ends. Both go by the offset, never
// by the index: the offset table may give one object any number of indices, and a
// container reached through another index of it is still the same bytes read again.
// Given back where it grew past kKept bytes.
struct Scratch {
    static constexpr size_t kKept = size_t(256) << 10;
    std::vector<uint64_t, PlistNodes::ApartAllocator<uint64_t>> open;
    std::vector<uint64_t, PlistNodes::ApartAllocator<uint64_t>> met;
    bool clear = true;  // every bit of open and met clear
    bool busy = false;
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
        if (m_scratch.open.capacity() * sizeof(uint64_t) > Scratch::kKept) {
            decltype(m_scratch.open)().swap(m_scratch.open);
            decltype(m_scratch.met)().swap(m_scratch.met);
            m_scratch.clear = true;
        }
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
            m_table < 8 || m_table >= m_size || m_count > (m_size - m_table) / uint64_t(m_offsetSize))
            return nullptr;
        m_mostNodes = PlistGuard::MostExpandedNodes(m_size);
        m_mostBytes = m_size + PlistGuard::MostExpansionBytes(m_size);
        m_mostFirstRefs = (m_table - 8) / uint64_t(m_refSize);
        // Every bit of open is cleared as its container is read, and those of met
        // once the reading is done, so that the bits are clear again when a reading
        // ends, but one that an exception ended.
        auto& open = m_scratch.open;
        auto& met = m_scratch.met;
        const size_t words = size_t((m_table + 63) / 64);
        if (!m_scratch.clear) {
            std::fill(open.begin(), open.end(), 0);
            std::fill(met.begin(), met.end(), 0);
        }
        if (open.size() < words) open.resize(words, 0);
        if (met.size() < words) met.resize(words, 0);
        m_scratch.clear = false;
        Slot root;
        const bool read = Object(top, 0, root);
        std::fill(met.begin(), met.begin() + std::ptrdiff_t(words), 0);
        m_scratch.clear = true;
        if (!read) return nullptr;
        if (root.hole) root.drops.Add(std::move(*root.hole));  // the list's one value, left out
        root.drops.Into(notes);
        return root.node.release();
    }

private:
    // A field of size bytes (1 to 8) at p, as BigEndian, read as one word where the
    // list holds 8 bytes from p: an offset or a reference, read for every object.
    uint64_t Field(const unsigned char* p, int size) const
    {
        if (uint64_t(m_data + m_size - p) < 8) return BigEndian(p, size);
        uint64_t word = 0;
        std::memcpy(&word, p, 8);
        return __builtin_bswap64(word) >> (64 - 8 * size);
    }

    bool Offset(uint64_t index, uint64_t& offset) const
    {
        if (index >= m_count) return false;
        offset = Field(m_data + m_table + index * uint64_t(m_offsetSize), m_offsetSize);
        return offset >= 8 && offset < m_table;
    }

    // The container at offset is about to be read: true where the reading has read
    // it before, through whichever index.
    bool Met(uint64_t offset)
    {
        uint64_t& word = m_scratch.met[size_t(offset / 64)];
        const uint64_t bit = uint64_t(1) << (offset % 64);
        const bool met = (word & bit) != 0;
        word |= bit;
        return met;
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

    // One more node of the tree with every reference expanded, holding bytes of text
    // or data: false past the bounds, where libplist's copies would outgrow any list
    // a program writes. The node of a reference read in its container's first
    // reading costs nothing here (the list's references bound those, see
    // FirstReading), whatever it refers to: a writer stores each distinct key or
    // value once, and a leaf that every dictionary of a list shares is one node a
    // reference, as any reference is. Only the nodes of a container read again, its
    // whole subtree, count: no reference of the list stands for them. So no reading
    // makes more nodes than the list's references and PlistGuard::MostExpandedNodes.
    // Every byte of text and data counts, so that a long string shared many times is
    // bounded too.
    bool Expand(uint64_t bytes)
    {
        m_expanded += m_repeating;
        m_bytes += bytes;
        return m_expanded <= m_mostNodes && m_bytes <= m_mostBytes;
    }

    // A container holding refs references is read for the first time: false where
    // the first readings so far hold more references than the list's objects have
    // bytes for. Containers that no two offsets share hold at most that many; only
    // containers laid over one another's bytes (an offset inside another's
    // references, whose bytes then count for both) hold more, and those would
    // otherwise cost the square of the list's size in first readings alone.
    bool FirstReading(uint64_t refs)
    {
        m_firstRefs += refs;
        return m_firstRefs <= m_mostFirstRefs;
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
                out.node.reset(PlistNodes::Boolean(low == 0x9));
                return true;
            case 0x1: {
                if (low > 4 || !Expand(0)) return false;
                const uint64_t size = uint64_t(1) << low;
                if (offset + 1 + size > m_table) return false;
                const unsigned char* p = m_data + offset + 1;
                if (size <= 8) {
                    out.node.reset(PlistNodes::Integer(BigEndian(p, int(size))));
                    return true;
                }
                const uint64_t high = BigEndian(p, 8);
                const uint64_t lowHalf = BigEndian(p + 8, 8);
                if (high == 0 && lowHalf >> 63)
                    // Past 2^63 kept as libplist keeps a 16-byte integer, so that it is
                    // never taken for a negative one.
                    out.node.reset(PlistGuard::Build(PlistWriter::Item::Unsigned(lowHalf)));
                else if (high == 0 || (high == UINT64_MAX && (lowHalf >> 63)))
                    out.node.reset(PlistNodes::Integer(lowHalf));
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
                out.node.reset(PlistNodes::Real(value));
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
                    out.node.reset(PlistNodes::Uid(*uid));
                else
                    Drop(out, "a UID out of range");
                return true;
            }
            case 0xA:
            case 0xC:
            case 0xD: {
                // Nesting is bounded as a tree is read: libplist copies, frees and
                // writes trees recursively. A container met again inside itself,
                // through any index of its offset, is a cycle, which no tree holds;
                // one read before is read again whole, every node of it expansion.
                uint64_t& word = m_scratch.open[size_t(offset / 64)];
                const uint64_t bit = uint64_t(1) << (offset % 64);
                if (depth + 1 > PlistGuard::MaxDepth || (word & bit)) return false;
                const uint64_t repeating = m_repeating;
                m_repeating |= uint64_t(Met(offset));
                if (!Expand(0)) return false;
                word |= bit;
                const bool read = Container(offset, kind, depth, out);
                m_scratch.open[size_t(offset / 64)] &= ~bit;
                m_repeating = repeating;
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
        if (!m_repeating && !FirstReading(refs)) return false;
        const auto ref = [&](uint64_t i) { return Field(m_data + pos + i * uint64_t(m_refSize), m_refSize); };
        if (kind != 0xD) {
            PlistNodes::ArrayMaker array;
            for (uint64_t i = 0; i < count; ++i) {
                Slot item;
                if (!Object(ref(i), depth + 1, item)) return false;
                if (item.node) {
                    array.Append(item.node.release());
                    out.drops.Add(std::move(item.drops));
                } else if (item.hole) {
                    out.drops.Add(std::move(*item.hole));
                }
            }
            out.node.reset(array.Close());
            return true;
        }
        // The last copy of each key, in its place; what a copy that a later one
        // replaces left out is not lost.
        PlistNodes::DictionaryMaker dict(size_t(std::min<uint64_t>(count, PlistGuard::MaxExpandedNodes / 2)));
        for (uint64_t i = 0; i < count; ++i) {
            const uint64_t keyIndex = ref(i);
            uint64_t keyOffset = 0;
            if (!Offset(keyIndex, keyOffset)) return false;
            Buffer key;
            uint32_t keySize = 0;
            bool keyNul = false;
            if (!Text(keyOffset, key, keySize, keyNul)) return false;  // a key must be a string
            dict.Key(key.release(), keySize);
            Slot value;
            if (!Object(ref(count + i), depth + 1, value)) return false;
            if (keyNul) Drop(value, "a key holding a NUL");
            dict.Value(value.node.release(), NoteOf(value));
        }
        const size_t before = m_kept.size();
        out.node.reset(dict.Close(m_kept));
        PlistGuard::TakeKeptNotes(m_notes, m_kept, before, out.drops);
        return true;
    }

    // The note of a value that left something out or was left out (0 for none),
    // for its dictionary to count where the value's copy of its key is kept.
    uint32_t NoteOf(Slot& value)
    {
        if (!value.hole && !value.drops.count) return 0;
        m_notes.push_back(PlistGuard::PairNote{std::move(value.hole), std::move(value.drops)});
        return uint32_t(m_notes.size());
    }

    const unsigned char* m_data;
    uint64_t m_size;
    Scratch& m_scratch;
    uint64_t m_nextHole = 0;
    int m_offsetSize = 0;
    int m_refSize = 0;
    uint64_t m_count = 0;
    uint64_t m_table = 0;
    uint64_t m_repeating = 0;  // 1 while a container read before is read again
    uint64_t m_expanded = 0;   // nodes made while it is
    uint64_t m_mostNodes = 0;
    uint64_t m_bytes = 0;  // of texts and data in the tree with every reference expanded
    uint64_t m_mostBytes = 0;
    uint64_t m_firstRefs = 0;  // held by the containers read for the first time
    uint64_t m_mostFirstRefs = 0;
    std::vector<PlistGuard::PairNote> m_notes;  // by note less one
    std::vector<uint32_t> m_kept;               // the notes a dictionary kept, while it closes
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
