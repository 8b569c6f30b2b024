#include "platform/core/values/PlistBinaryReader.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/values/PlistText.h"

namespace PlistBinaryReader {
namespace {

using PlistWriter::Item;

// A dictionary's value as read, with what it left out inside it, or the hole of a
// value left out.
struct Slot {
    Item value;
    std::unique_ptr<PlistGuard::Hole> hole;
    PlistGuard::Drops drops;
};

struct Pair {
    std::string first;
    Slot second;
};

class Reader {
public:
    Reader(std::string_view bin, PlistGuard::ReadNotes* notes)
        : m_data(reinterpret_cast<const unsigned char*>(bin.data())), m_size(bin.size()), m_notes(notes)
    {
    }

    std::optional<Item> Read()
    {
        if (m_size < 8 + 32) return std::nullopt;
        const unsigned char* trailer = m_data + m_size - 32;
        m_offsetSize = trailer[6];
        m_refSize = trailer[7];
        m_count = PlistWriter::ReadBigEndian(trailer + 8, 8);
        const uint64_t top = PlistWriter::ReadBigEndian(trailer + 16, 8);
        m_table = PlistWriter::ReadBigEndian(trailer + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || m_count == 0 || top >= m_count ||
            m_table >= m_size || m_count > (m_size - m_table) / uint64_t(m_offsetSize))
            return std::nullopt;
        std::optional<Item> root;
        PlistGuard::Drops drops;
        if (!Object(top, 0, root, drops)) return std::nullopt;
        if (!root && m_hole) drops.Add(std::move(*m_hole));  // the list's one value, left out
        drops.Into(m_notes);
        return root;
    }

private:
    bool Offset(uint64_t index, uint64_t& offset) const
    {
        if (index >= m_count) return false;
        offset = PlistWriter::ReadBigEndian(m_data + m_table + index * uint64_t(m_offsetSize), m_offsetSize);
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
        count = PlistWriter::ReadBigEndian(m_data + pos + 1, size);
        pos += 1 + uint64_t(size);
        return true;
    }

    // The value being read is left out: its hole, for the container to count (an
    // array) or to weigh against the other copies of its key (a dictionary). Values
    // are read in the order the tree stands in, which numbers the holes.
    void Drop(const std::string& what)
    {
        m_hole = std::make_unique<PlistGuard::Hole>(PlistGuard::Hole{m_nextHole++, what});
    }

    // A string or key object as bytes: ASCII-marked as it stands, UTF-16 as UTF-8
    // with lone surrogates in UTF-8's three-byte form. False for an object that is
    // no string; dropped when it holds a NUL, which no tree of ours keeps.
    bool Text(uint64_t offset, std::string& out, bool& dropped)
    {
        dropped = false;
        out.clear();
        const int kind = m_data[offset] >> 4;
        if (kind != 0x5 && kind != 0x6) return false;
        uint64_t pos = offset;
        uint64_t count = 0;
        if (!Count(pos, count)) return false;
        const uint64_t unit = kind == 0x5 ? 1 : 2;
        if (count > (m_table - pos) / unit) return false;
        const unsigned char* p = m_data + pos;
        if (kind == 0x5) {
            out.assign(reinterpret_cast<const char*>(p), size_t(count));
            dropped = out.find('\0') != std::string::npos;
            return true;
        }
        out.reserve(size_t(count) * 3);
        for (uint64_t i = 0; i < count; ++i) {
            uint32_t c = uint32_t(p[2 * i]) << 8 | p[2 * i + 1];
            if (c == 0) dropped = true;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count) {
                const uint32_t low = uint32_t(p[2 * i + 2]) << 8 | p[2 * i + 3];
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                }
            }
            PlistText::AppendUtf8(out, c);
        }
        return true;
    }

    // The object at index into value, and into inside what a container left out of
    // the items and pairs it keeps; value stays empty for a value left out (m_hole).
    // False for a list that is not well formed.
    bool Object(uint64_t index, int depth, std::optional<Item>& value, PlistGuard::Drops& inside)
    {
        value.reset();
        uint64_t offset = 0;
        if (depth > PlistGuard::MaxDepth + 1 || !Offset(index, offset)) return false;
        const unsigned char marker = m_data[offset];
        const int kind = marker >> 4;
        const int low = marker & 0x0F;
        switch (kind) {
            case 0x0:
                if (low != 0x8 && low != 0x9) return false;  // null and fill: libplist refuses them
                value = Item::Boolean(low == 0x9);
                return true;
            case 0x1: {
                if (low > 4) return false;
                const uint64_t size = uint64_t(1) << low;
                if (offset + 1 + size > m_table) return false;
                const unsigned char* p = m_data + offset + 1;
                if (size < 8) {
                    value = Item::Integer(int64_t(PlistWriter::ReadBigEndian(p, int(size))));
                } else if (size == 8) {
                    value = Item::Integer(int64_t(PlistWriter::ReadBigEndian(p, 8)));
                } else {
                    const uint64_t high = PlistWriter::ReadBigEndian(p, 8);
                    const uint64_t lowHalf = PlistWriter::ReadBigEndian(p + 8, 8);
                    if (high == 0)
                        value = Item::Unsigned(lowHalf);
                    else if (high == UINT64_MAX && (lowHalf >> 63))
                        value = Item::Integer(int64_t(lowHalf));
                    else
                        Drop("a 16-byte integer out of range");
                }
                return true;
            }
            case 0x2: {
                if (low != 2 && low != 3) return false;
                const uint64_t size = uint64_t(1) << low;
                if (offset + 1 + size > m_table) return false;
                const uint64_t bits = PlistWriter::ReadBigEndian(m_data + offset + 1, int(size));
                if (size == 4) {
                    const uint32_t bits32 = uint32_t(bits);
                    float f = 0;
                    std::memcpy(&f, &bits32, sizeof f);
                    value = Item::Real(double(f));
                } else {
                    double d = 0;
                    std::memcpy(&d, &bits, sizeof d);
                    value = Item::Real(d);
                }
                return true;
            }
            case 0x3: {
                if (low != 3 || offset + 9 > m_table) return false;
                const uint64_t bits = PlistWriter::ReadBigEndian(m_data + offset + 1, 8);
                double seconds = 0;
                std::memcpy(&seconds, &bits, sizeof seconds);
                value = Item::Date(seconds);
                return true;
            }
            case 0x4: {
                uint64_t pos = offset;
                uint64_t count = 0;
                if (!Count(pos, count) || count > m_table - pos) return false;
                value = Item::Data(std::string_view(reinterpret_cast<const char*>(m_data + pos), size_t(count)));
                return true;
            }
            case 0x5:
            case 0x6: {
                std::string text;
                bool dropped = false;
                if (!Text(offset, text, dropped)) return false;
                if (dropped)
                    Drop("a string holding a NUL");
                else
                    value = Item::Text(std::move(text));
                return true;
            }
            case 0x8: {
                // 1 to 16 bytes (the low half plus one), read whole: the number they
                // state is the UID, never their last 8 bytes alone.
                const uint64_t size = uint64_t(low) + 1;
                if (offset + 1 + size > m_table) return false;
                const std::optional<uint64_t> uid = UidValue(m_data + offset + 1, int(size));
                if (uid)
                    value = Item::Uid(*uid);
                else
                    Drop("a UID out of range");
                return true;
            }
            case 0xA:
            case 0xC:
            case 0xD:
                return Container(offset, kind, depth, value, inside);
            default:
                return false;
        }
    }

    bool Container(uint64_t offset, int kind, int depth, std::optional<Item>& value, PlistGuard::Drops& inside)
    {
        uint64_t pos = offset;
        uint64_t count = 0;
        if (!Count(pos, count)) return false;
        const uint64_t refs = kind == 0xD ? count * 2 : count;
        if (count > m_table || refs > (m_table - pos) / uint64_t(m_refSize)) return false;
        const auto ref = [&](uint64_t i) {
            return PlistWriter::ReadBigEndian(m_data + pos + i * uint64_t(m_refSize), m_refSize);
        };
        Item item;
        if (kind != 0xD) {
            item.kind = Item::Kind::Array;
            item.items.reserve(size_t(count));
            for (uint64_t i = 0; i < count; ++i) {
                std::optional<Item> child;
                PlistGuard::Drops childDrops;
                m_hole.reset();
                if (!Object(ref(i), depth + 1, child, childDrops)) return false;
                if (child) {
                    item.items.push_back(std::move(*child));
                    inside.Add(std::move(childDrops));
                } else if (m_hole) {
                    inside.Add(std::move(*m_hole));
                }
            }
            value = std::move(item);
            return true;
        }
        item.kind = Item::Kind::Dictionary;
        std::vector<Pair> pairs;
        pairs.reserve(size_t(count));
        for (uint64_t i = 0; i < count; ++i) {
            uint64_t keyOffset = 0;
            if (!Offset(ref(i), keyOffset)) return false;
            std::string key;
            bool keyDropped = false;
            if (!Text(keyOffset, key, keyDropped)) return false;  // a key must be a string
            std::optional<Item> child;
            Slot slot;
            m_hole.reset();
            if (!Object(ref(count + i), depth + 1, child, slot.drops)) return false;
            if (keyDropped) {
                child.reset();
                Drop("a key holding a NUL");
            }
            if (child)
                slot.value = std::move(*child);
            else
                slot.hole = std::move(m_hole);
            pairs.push_back(Pair{std::move(key), std::move(slot)});
        }
        // What a copy of a key that a later one replaces left out is not lost.
        pairs =
            PlistGuard::KeptPairs(std::move(pairs), PlistGuard::DuplicateKeys::LastWinsAtLastPlace, [&](Slot& slot) {
                if (slot.hole) {
                    inside.Add(std::move(*slot.hole));
                    return false;
                }
                inside.Add(std::move(slot.drops));
                return true;
            });
        item.pairs.reserve(pairs.size());
        for (Pair& pair : pairs) item.pairs.emplace_back(std::move(pair.first), std::move(pair.second.value));
        value = std::move(item);
        return true;
    }

    const unsigned char* m_data;
    uint64_t m_size;
    PlistGuard::ReadNotes* m_notes;
    std::unique_ptr<PlistGuard::Hole> m_hole;  // of the last value left out
    uint64_t m_nextHole = 0;
    int m_offsetSize = 0;
    int m_refSize = 0;
    uint64_t m_count = 0;
    uint64_t m_table = 0;
};

}  // namespace

std::optional<uint64_t> UidValue(const unsigned char* bytes, int size)
{
    constexpr int kKept = 4;  // bytes of the largest UID that libplist's reader takes
    for (int i = 0; i < size - kKept; ++i)
        if (bytes[i] != 0) return std::nullopt;
    const int kept = size < kKept ? size : kKept;
    return PlistWriter::ReadBigEndian(bytes + size - kept, kept);
}

std::optional<Item> Read(std::string_view bin, PlistGuard::ReadNotes* notes)
{
    Reader reader(bin, notes);
    return reader.Read();
}

}  // namespace PlistBinaryReader
