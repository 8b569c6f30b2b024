/*
 * Turns a tree of values into the bytes of a binary property list. Write runs one Writer in three
 * steps that must keep their order: Add walks the items and libplist nodes into a flat list of
 * objects that refer to each other by index, ResolvePending fills in the objects whose encoding
 * only libplist can give, and Emit lays out header, objects, offset table and trailer. Scalars are
 * encoded to their final bytes before they enter the list, so equal encodings can share one
 * object. The same encoders also serve the Item factories and NewDate, while ExactValues reads
 * back what libplist's writer made of a node.
 */
#include "platform/core/values/PlistWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string_view>
#include <unordered_map>

#include "platform/core/values/PlistGuard.h"

namespace PlistWriter {

size_t KeyedHash::operator()(std::string_view bytes) const
{
    // Drawn once, on the first call, and the same for the rest of the process: a key that changed
    // later would make entries already in a hash table impossible to find. Hashes differ from one
    // run to the next, so they must not be stored.
    static const std::pair<uint64_t, uint64_t> key = [] {
        std::random_device device;
        // One draw from the device gives 32 bits, so two fill each half of the key.
        const auto draw = [&] { return (uint64_t(device()) << 32) ^ uint64_t(device()); };
        return std::make_pair(draw(), draw());
    }();
    // SipHash-1-3: keyed as 2-4 is, in fewer rounds, as hash tables keyed against
    // chosen keys use it.
    const auto rotl = [](uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
    // The four constants are those SipHash prescribes for its starting state, each mixed with one
    // half of the key.
    uint64_t v0 = key.first ^ 0x736f6d6570736575ULL, v1 = key.second ^ 0x646f72616e646f6dULL;
    uint64_t v2 = key.first ^ 0x6c7967656e657261ULL, v3 = key.second ^ 0x7465646279746573ULL;
    // One SipHash round. It runs once for each eight-byte word below and three times at the end,
    // which is the 1-3 of the name.
    const auto round = [&] {
        v0 += v1;
        v1 = rotl(v1, 13);
        v1 ^= v0;
        v0 = rotl(v0, 32);
        v2 += v3;
        v3 = rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = rotl(v1, 17);
        v1 ^= v2;
        v2 = rotl(v2, 32);
    };
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t m = 0;
        // The word is put together byte by byte, lowest first, so the text needs no alignment and
        // the result does not depend on the machine's byte order.
        for (int k = 0; k < 8; ++k) m |= uint64_t(p[i + size_t(k)]) << (8 * k);
        v3 ^= m;
        round();
        v0 ^= m;
    }
    // The final word holds the 0 to 7 bytes left over, with the length's low byte on top. Ten
    // bytes make one full word, then a word with two bytes at the bottom and 10 in bits 56 to 63.
    // The length keeps texts apart that differ only in trailing NULs.
    uint64_t last = uint64_t(n & 0xFF) << 56;
    for (size_t k = 0; i + k < n; ++k) last |= uint64_t(p[i + k]) << (8 * k);
    v3 ^= last;
    round();
    v0 ^= last;
    v2 ^= 0xFF;
    for (int r = 0; r < 3; ++r) round();
    return size_t(v0 ^ v1 ^ v2 ^ v3);
}

namespace {

// Walks UTF-8 bytes code point by code point, f(code) for each; false for bytes that
// are not UTF-8 (no overlong forms, nothing past U+10FFFF). Surrogates in the
// three-byte form are passed to f only with surrogates, else they fail the walk.
template <class F>
bool ForEachCodePoint(const char* bytes, size_t length, bool surrogates, F f)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    // Each pass takes one whole sequence, and f can end the walk by returning false, which the
    // caller sees just as it sees malformed bytes.
    while (i < length) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            if (!f(uint32_t(c))) return false;
            ++i;
            continue;
        }
        int more = 0;
        uint32_t code = 0;
        uint32_t least = 0;
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms. Together with
        // stray continuation bytes and anything above 0xF4 they end in the last branch.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            code = c & 0x1F;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            code = c & 0x0F;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            code = c & 0x07;
            least = 0x10000;
        } else {
            return false;
        }
        // All continuation bytes must lie within the length before the loop reads them: with two
        // bytes left, a lead byte that wants two more is refused.
        if (length - i <= size_t(more)) return false;
        for (int k = 1; k <= more; ++k) {
            const unsigned char next = p[i + size_t(k)];
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // The lower bound catches overlong forms the lead byte does not show: E0 80 80 decodes to
        // 0, below 0x800. The upper one catches F4 90 80 80, which decodes to 0x110000.
        if (code < least || code > 0x10FFFF || (!surrogates && code >= 0xD800 && code <= 0xDFFF)) return false;
        if (!f(code)) return false;
        i += size_t(more) + 1;
    }
    return true;
}

}  // namespace

bool IsUtf8(const char* bytes, size_t length)
{
    return ForEachCodePoint(bytes, length, false, [](uint32_t) { return true; });
}

// Only the widths 1, 2, 4 and 8 are returned, since an integer's marker can state its width only
// as a power of two. 255 takes one byte, 256 two and 65536 four.
int BytesFor(uint64_t value)
{
    if (value < (uint64_t(1) << 8)) return 1;
    if (value < (uint64_t(1) << 16)) return 2;
    if (value < (uint64_t(1) << 32)) return 4;
    return 8;
}

// The caller makes sure that size bytes can be read at p. Of more than eight bytes only the last
// eight would remain in the result.
uint64_t ReadBigEndian(const unsigned char* p, int size)
{
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

namespace {

// Chunks of nodes whose exact value the public getters of libplist do not give
// (a date's seconds as a double; whether an integer past 2^63 is unsigned) go
// through libplist's own writer in small arrays: a chunk is too small for its
// hash table to matter, whatever the values.
constexpr size_t kResolveChunk = 64;

// Writes the lowest size bytes of the value, highest first, and drops whatever lies above them, so
// callers pick a size the value fits. 0x1234 in two bytes becomes 12 34. The size must not exceed
// 8, or the shift would pass the value's width.
template <class String>
void AppendBigEndian(String& out, uint64_t value, int size)
{
    for (int i = size - 1; i >= 0; --i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

// Every value in size bytes, grown once: the references and offsets of a list hold
// one for every object.
template <class String, class Values>
void AppendBigEndians(String& out, const Values& values, int size)
{
    const size_t at = out.size();
    out.resize(at + values.size() * size_t(size));
    char* p = out.data() + at;
    const auto put = [&](auto value) {
        std::memcpy(p, &value, sizeof value);
        p += sizeof value;
    };
    for (const uint64_t value : values) {
        switch (size) {
            case 1:
                *p++ = char(value & 0xFF);
                break;
            case 2:
                put(__builtin_bswap16(uint16_t(value)));
                break;
            case 4:
                put(__builtin_bswap32(uint32_t(value)));
                break;
            default:
                put(__builtin_bswap64(value));
                break;
        }
    }
}

// The exponent that an integer's marker carries in its low four bits. It expects a width from
// BytesFor; any size other than 1, 2 or 4 counts as 8.
int Log2(int size)
{
    return size == 1 ? 0 : size == 2 ? 1 : size == 4 ? 2 : 3;
}

// The value goes in the narrowest width: 300 becomes 11 01 2C. A value of 2^63 or more must go
// through AppendUnsignedObject instead, as its eight bytes would read back as a negative number.
template <class String>
void AppendInteger(String& out, uint64_t value)
{
    const int size = BytesFor(value);
    out.push_back(char(0x10 | Log2(size)));
    AppendBigEndian(out, value, size);
}

// Counts up to 14 sit in the marker's low four bits; 15 there says that the count follows as an
// integer object. With kind 0x50, a count of 14 gives 5E and a count of 20 gives 5F 10 14.
template <class String>
void AppendMarker(String& out, unsigned kind, uint64_t count)
{
    if (count < 15) {
        out.push_back(char(kind | unsigned(count)));
    } else {
        out.push_back(char(kind | 0x0F));
        AppendInteger(out, count);
    }
}

// The count in the marker is of UTF-16 units, not of bytes or characters, so a character past
// U+FFFF counts twice.
template <class String>
void AppendUnits(String& out, const std::vector<uint16_t>& units)
{
    AppendMarker(out, 0x60, units.size());
    for (const uint16_t unit : units) AppendBigEndian(out, unit, 2);
}

// The UTF-16 units of UTF-8 bytes; with loneSurrogates, also of bytes that hold
// lone surrogates in UTF-8's three-byte form (a reader of ours keeps one read from
// a UTF-16 text so). False for other bytes, and for an encoded high surrogate right
// before an encoded low one: as UTF-16 the two would read back as one character.
bool Utf16Units(const char* bytes, size_t length, bool loneSurrogates, std::vector<uint16_t>& units)
{
    units.clear();
    // UTF-8 never has fewer bytes than UTF-16 has units (four bytes make two units at most), so
    // the length is room enough.
    units.reserve(length);
    bool lastWasEncodedHigh = false;
    return ForEachCodePoint(bytes, length, loneSurrogates, [&](uint32_t code) {
        const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
        // ED A0 80 followed by ED B0 80 would give the units D800 DC00, which read back as the
        // single character U+10000.
        if (surrogate && code >= 0xDC00 && lastWasEncodedHigh) return false;
        lastWasEncodedHigh = surrogate && code < 0xDC00;
        if (code >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower
            // ten, 0x200, give DE00.
            code -= 0x10000;
            units.push_back(uint16_t(0xD800 + (code >> 10)));
            units.push_back(uint16_t(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(uint16_t(code));
        }
        return true;
    });
}

// A string or key: plain ASCII as 8-bit text, UTF-8 as UTF-16 (the forms every
// reader takes). Other bytes: as they are (Exact), or, for a file (File), lone
// surrogates as their UTF-16 units and anything else not at all (false).
bool TextObject(const char* bytes, size_t length, Mode mode, std::string& out)
{
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const bool ascii = std::all_of(p, p + length, [](unsigned char c) { return c < 0x80; });
    std::vector<uint16_t> units;
    // The test also fills units, which the UTF-16 branch at the end writes. In Exact mode lone
    // surrogates fail here too, so their bytes are kept unchanged under the 8-bit marker.
    if (!ascii && !Utf16Units(bytes, length, mode == Mode::File, units)) {
        if (mode == Mode::File) return false;
        out.reserve(length + 10);
        AppendMarker(out, 0x50, length);
        out.append(bytes, length);
        return true;
    }
    if (ascii) {
        // Ten bytes hold the longest marker: the marker itself, the count's own marker and eight
        // bytes of count. An empty text counts as ASCII and becomes the single byte 50.
        out.reserve(length + 10);
        AppendMarker(out, 0x50, length);
        out.append(bytes, length);
        return true;
    }
    out.reserve(units.size() * 2 + 10);
    AppendUnits(out, units);
    return true;
}

std::string RealObject(double value)
{
    // The range is tested before the cast, because converting a double too large for a float is
    // undefined. 1.5 takes four bytes, while 0.1 takes eight since its float differs. NaN and the
    // infinities fail the range test and take eight as well.
    std::string out;
    // Four bytes when a float holds the value exactly, as libplist writes it.
    if (std::fabs(value) <= 3.0e38 && double(float(value)) == value) {
        const float f = float(value);
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        out.push_back(char(0x22));
        AppendBigEndian(out, bits, 4);
    } else {
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        out.push_back(char(0x23));
        AppendBigEndian(out, bits, 8);
    }
    return out;
}

// A date is one marker byte and eight bytes of double, with no shorter form. ExactValues tests for
// these nine bytes and NewDate counts on them for its table offset.
std::string DateObject(double seconds)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    std::string out(1, char(0x33));
    AppendBigEndian(out, bits, 8);
    return out;
}

// The scalar objects of the binary form, appended to out: one encoding of each for
// the writer's items and for the object list.
template <class String>
void AppendUnsignedObject(String& out, uint64_t value)
{
    // An eight-byte integer reads as signed, so a value with its top bit set goes out in 16 bytes,
    // the upper eight zero. The 4 in the marker stands for 2^4 bytes.
    if (value >> 63) {
        out.push_back(char(0x14));
        AppendBigEndian(out, 0, 8);
        AppendBigEndian(out, value, 8);
    } else {
        AppendInteger(out, value);
    }
}

template <class String>
void AppendIntegerObject(String& out, int64_t value)
{
    // Only negative values need the fixed eight bytes, because narrower integers read as unsigned:
    // -1 written as the single byte FF would come back as 255.
    if (value >= 0) {
        AppendUnsignedObject(out, uint64_t(value));
        return;
    }
    out.push_back(char(0x13));  // eight bytes, two's complement
    AppendBigEndian(out, uint64_t(value), 8);
}

template <class String>
void AppendDataObject(String& out, std::string_view bytes)
{
    AppendMarker(out, 0x40, bytes.size());
    out.append(bytes.data(), bytes.size());
}

// A UID's marker holds the byte count less one, not the power of two an integer's holds: 300
// becomes 81 01 2C.
template <class String>
void AppendUidObject(String& out, uint64_t value)
{
    const int size = BytesFor(value);
    out.push_back(char(0x80 | (size - 1)));
    AppendBigEndian(out, value, size);
}

char BooleanObject(bool value)
{
    return char(value ? 0x09 : 0x08);
}

// The encoded objects of the nodes, as libplist's writer encodes each; empty
// strings where it wrote something unexpected.
std::vector<std::string> EncodedByLibplist(const std::vector<plist_t>& nodes)
{
    // The result has exactly one string for each node, in the same order, and both callers match
    // them up by index.
    std::vector<std::string> out;
    out.reserve(nodes.size());
    for (size_t start = 0; start < nodes.size(); start += kResolveChunk) {
        const size_t end = std::min(nodes.size(), start + kResolveChunk);
        plist_t array = plist_new_array();
        // The array owns what is appended to it and frees it along with itself, so it gets copies
        // and the caller's nodes stay untouched.
        for (size_t i = start; i < end; ++i) plist_array_append_item(array, plist_copy(nodes[i]));
        char* bin = nullptr;
        uint32_t length = 0;
        plist_to_bin(array, &bin, &length);
        plist_free(array);
        const auto* data = reinterpret_cast<const unsigned char*>(bin);
        const size_t wanted = end - start;
        std::vector<std::string> chunk;
        // Shorter output cannot hold the eight-byte header and the 32-byte trailer. This, or no
        // output at all, leaves the chunk empty, and the resize below turns it into empty strings.
        if (data && length >= 8 + 32) {
            const unsigned char* trailer = data + length - 32;
            // The trailer ends the file: the two widths at bytes 6 and 7, then the object count,
            // the top object's index and the offset table's position, eight bytes each.
            const int offsetSize = trailer[6];
            const int refSize = trailer[7];
            const uint64_t count = ReadBigEndian(trailer + 8, 8);
            const uint64_t top = ReadBigEndian(trailer + 16, 8);
            const uint64_t table = ReadBigEndian(trailer + 24, 8);
            // Finds where an object starts through the offset table. It fails when the table entry
            // would run past the file or the offset does not lie between the header and the table.
            const auto offsetOf = [&](uint64_t index, uint64_t& offset) {
                if (index >= count || table + (index + 1) * uint64_t(offsetSize) > length) return false;
                offset = ReadBigEndian(data + table + index * uint64_t(offsetSize), offsetSize);
                return offset >= 8 && offset < table;
            };
            uint64_t arrayOffset = 0;
            if (offsetSize >= 1 && offsetSize <= 8 && refSize >= 1 && refSize <= 8 && offsetOf(top, arrayOffset) &&
                (data[arrayOffset] >> 4) == 0xA) {
                // The inverse of AppendMarker: a full chunk of 64 starts AF 10 40, so the count
                // comes from the integer after the marker and pos moves on to the first reference.
                uint64_t items = data[arrayOffset] & 0x0F;
                uint64_t pos = arrayOffset + 1;
                if (items == 0x0F && pos < table && (data[pos] >> 4) == 0x1) {
                    const int size = 1 << (data[pos] & 0x0F);
                    items = ReadBigEndian(data + pos + 1, size);
                    pos += 1 + uint64_t(size);
                }
                // With any other number of items the references could not be matched to the nodes,
                // so none is taken. The items are followed through their references, not in the
                // order the objects lie in the file.
                for (uint64_t i = 0; items == wanted && i < items && pos + uint64_t(refSize) <= table; ++i) {
                    uint64_t offset = 0;
                    if (!offsetOf(ReadBigEndian(data + pos, refSize), offset)) break;
                    pos += uint64_t(refSize);
                    const unsigned char marker = data[offset];
                    uint64_t size = 0;
                    // Sizes include the marker: nine bytes for a date, 17 for a 16-byte integer
                    // (marker 14). Only dates and integers are expected; anything else leaves the
                    // size at 0 and ends the loop, which leaves the rest of the chunk empty too.
                    if (marker == 0x33)
                        size = 9;
                    else if ((marker >> 4) == 0x1)
                        size = 1 + (uint64_t(1) << (marker & 0x0F));
                    if (size == 0 || offset + size > table) break;
                    chunk.emplace_back(reinterpret_cast<const char*>(data + offset), size);
                }
            }
        }
        std::free(bin);
        // Fills up with empty strings after an early stop; without it every later chunk's strings
        // would slide onto the wrong nodes.
        chunk.resize(wanted);
        for (std::string& s : chunk) out.push_back(std::move(s));
    }
    return out;
}

// Holds the state of a single write. An object's index in m_objects is also the reference written
// to the file, so objects must not be reordered or removed once added.
class Writer {
public:
    explicit Writer(Mode mode) : m_mode(mode) {}

    // On false, out has not been touched, since Emit runs only when every object has its bytes.
    // The root becomes object 0 because Add is first called on it and a container takes its index
    // before its children do.
    bool Write(const Item& root, std::string& out)
    {
        Add(root);
        if (!m_ok || !ResolvePending()) return false;
        Emit(out);
        return true;
    }

private:
    struct Object {
        // Empty for a container, and for a pending object until ResolvePending fills it in.
        std::string bytes;           // a scalar's whole encoding
        // 0 marks a scalar, which is how Emit tells the two apart.
        unsigned kind = 0;           // 0xA or 0xD for a container
        std::vector<uint64_t> refs;  // a dictionary: its keys, then its values
    };

    uint64_t NewObject()
    {
        m_objects.emplace_back();
        return m_objects.size() - 1;
    }

    // A scalar written once for every place that holds the same encoding.
    uint64_t Scalar(std::string bytes)
    {
        // The whole encoding is compared, marker included, so values of different types stay
        // apart: the integer 1 is 10 01 and the text "1" is 51 31.
        const auto found = m_unique.find(std::string_view(bytes));
        if (found != m_unique.end()) return found->second;
        const uint64_t index = NewObject();
        m_objects[index].bytes = std::move(bytes);
        // The key is a view of the bytes inside the stored object, not of the argument, which has
        // been moved from. It stays valid because a deque does not move its elements when it grows
        // at the end.
        m_unique.emplace(std::string_view(m_objects[index].bytes), index);
        return index;
    }

    // A string or key; one that the mode cannot write fails the whole write.
    uint64_t Text(const char* bytes, size_t length)
    {
        std::string encoded;
        if (!TextObject(bytes, length, m_mode, encoded)) {
            m_ok = false;
            // The empty object only gives the caller an index to go on with; m_ok is already
            // false, so it is never emitted.
            return NewObject();
        }
        return Scalar(std::move(encoded));
    }

    // Reserves the object's place now, so that its parent can refer to it before its bytes are
    // known. Such objects are not shared, even when two turn out equal.
    uint64_t Pending(plist_t node)
    {
        const uint64_t index = NewObject();
        m_pending.push_back({index, node});
        return index;
    }

    // Two keys of one dictionary that became one object would read back as one key.
    void CheckKeys(const std::vector<uint64_t>& keys)
    {
        // Text gives equal keys the same index, so a repeated key shows as a repeated reference:
        // 5, 7, 5 sorts to 5, 5, 7. The sort works on a copy because the order of the keys must
        // still match that of the values.
        if (keys.size() < 2) return;
        std::vector<uint64_t> sorted(keys);
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) m_ok = false;
    }

    uint64_t Add(const Item& item)
    {
        switch (item.kind) {
            case Item::Kind::Array: {
                const uint64_t index = NewObject();
                std::vector<uint64_t> refs;
                refs.reserve(item.items.size());
                for (const Item& child : item.items) refs.push_back(Add(child));
                // The object is looked up by its index only now, after the children have been
                // added behind it.
                m_objects[index].kind = 0xA;
                m_objects[index].refs = std::move(refs);
                return index;
            }
            case Item::Kind::Dictionary: {
                const uint64_t index = NewObject();
                std::vector<uint64_t> keys, values;
                keys.reserve(item.pairs.size());
                values.reserve(item.pairs.size());
                for (const auto& [key, value] : item.pairs) {
                    keys.push_back(Text(key.data(), key.size()));
                    values.push_back(Add(value));
                }
                CheckKeys(keys);
                // The form wants all keys first and then all values, so with n pairs the value of
                // key k stands at position n + k.
                keys.insert(keys.end(), values.begin(), values.end());
                m_objects[index].kind = 0xD;
                m_objects[index].refs = std::move(keys);
                return index;
            }
            case Item::Kind::Text:
                return Text(item.bytes.data(), item.bytes.size());
            case Item::Kind::Encoded:
                // The bytes come from the Item factories as a finished object and go in unchanged,
                // whatever the mode.
                return Scalar(item.bytes);
            case Item::Kind::Node:
                break;
        }
        return AddNode(item.node);
    }

    // Does for libplist nodes what Add does for items, with the same numbering and key check. A
    // null node, or a type without a case here, fails the whole write.
    uint64_t AddNode(plist_t node)
    {
        switch (node ? plist_get_node_type(node) : PLIST_NONE) {
            case PLIST_ARRAY: {
                const uint64_t index = NewObject();
                std::vector<uint64_t> refs;
                refs.reserve(plist_array_get_size(node));
                PlistGuard::ForEachNodeItem(node, [&](plist_t child) {
                    refs.push_back(AddNode(child));
                    return true;
                });
                m_objects[index].kind = 0xA;
                m_objects[index].refs = std::move(refs);
                return index;
            }
            case PLIST_DICT: {
                const uint64_t index = NewObject();
                std::vector<uint64_t> keys, values;
                PlistGuard::ForEachNodePair(node, [&](const char* key, plist_t value) {
                    keys.push_back(Text(key, std::strlen(key)));
                    values.push_back(AddNode(value));
                    return true;
                });
                CheckKeys(keys);
                keys.insert(keys.end(), values.begin(), values.end());
                m_objects[index].kind = 0xD;
                m_objects[index].refs = std::move(keys);
                return index;
            }
            case PLIST_STRING:
            case PLIST_KEY: {
                uint64_t length = 0;
                const char* bytes = plist_get_string_ptr(node, &length);
                if (!bytes) {  // a key node: only its allocating getter reads it
                    char* key = nullptr;
                    plist_get_key_val(node, &key);
                    const uint64_t index = Text(key ? key : "", key ? std::strlen(key) : 0);
                    // The key can be freed here because Text has already encoded it into a string
                    // of its own.
                    std::free(key);
                    return index;
                }
                return Text(bytes, size_t(length));
            }
            case PLIST_BOOLEAN: {
                uint8_t value = 0;
                plist_get_bool_val(node, &value);
                return Scalar(std::string(1, BooleanObject(value != 0)));
            }
            case PLIST_UINT: {
                uint64_t value = 0;
                plist_get_uint_val(node, &value);
                // Past 2^63 the node is either a negative integer or an unsigned one
                // read from a 16-byte integer, and only libplist knows which.
                if (value >> 63) return Pending(node);
                // The value is below 2^63 here, so the plain integer form reads back with the same
                // sign.
                std::string bytes;
                AppendInteger(bytes, value);
                return Scalar(std::move(bytes));
            }
            case PLIST_REAL: {
                double value = 0;
                plist_get_real_val(node, &value);
                return Scalar(RealObject(value));
            }
            case PLIST_DATE:
                return Pending(node);
            case PLIST_DATA: {
                uint64_t length = 0;
                const char* bytes = plist_get_data_ptr(node, &length);
                std::string out;
                out.reserve(size_t(length) + 10);
                AppendDataObject(out, std::string_view(bytes && length ? bytes : "", bytes ? size_t(length) : 0));
                return Scalar(std::move(out));
            }
            case PLIST_UID: {
                uint64_t value = 0;
                plist_get_uid_val(node, &value);
                std::string out;
                AppendUidObject(out, value);
                return Scalar(std::move(out));
            }
            default:
                m_ok = false;
                return NewObject();
        }
    }

    bool ResolvePending()
    {
        std::vector<plist_t> nodes;
        nodes.reserve(m_pending.size());
        for (const PendingObject& p : m_pending) nodes.push_back(p.node);
        const std::vector<std::string> encoded = EncodedByLibplist(nodes);
        for (size_t i = 0; i < m_pending.size(); ++i) {
            const std::string& bytes = encoded[i];
            // An empty string means that libplist's output could not be matched to this node; the
            // write fails rather than emit an object without bytes.
            if (bytes.empty()) return false;
            m_objects[m_pending[i].index].bytes = bytes;
        }
        return true;
    }

    void Emit(std::string& out)
    {
        const uint64_t count = m_objects.size();
        // Taken from the count, one more than the highest index, so that every reference fits: 256
        // objects already use two bytes each.
        const int refSize = BytesFor(count);
        out.assign("bplist00");
        std::vector<uint64_t> offsets;
        offsets.reserve(count);
        for (Object& object : m_objects) {
            // Offsets count from the start of the file, header included, so the first object is at
            // 8.
            offsets.push_back(out.size());
            if (!object.kind) {
                out += object.bytes;
                continue;
            }
            // A dictionary's marker counts its pairs, half the number of references that follow.
            AppendMarker(out, object.kind == 0xA ? 0xA0 : 0xD0,
                         object.kind == 0xA ? object.refs.size() : object.refs.size() / 2);
            for (const uint64_t ref : object.refs) AppendBigEndian(out, ref, refSize);
            // Gives the references' memory back while the output grows. The object list is used up
            // by this, so Emit can run only once.
            std::vector<uint64_t>().swap(object.refs);
        }
        const uint64_t table = out.size();
        // The table starts after every object, so a width that holds its position holds each
        // offset too.
        const int offsetSize = BytesFor(table);
        for (const uint64_t offset : offsets) AppendBigEndian(out, offset, offsetSize);
        // The trailer is always 32 bytes: six zeros, the two widths and three eight-byte numbers.
        // Readers find it by its distance from the end, so nothing may follow it.
        out.append(6, '\0');
        out.push_back(char(offsetSize));
        out.push_back(char(refSize));
        AppendBigEndian(out, count, 8);
        AppendBigEndian(out, 0, 8);  // the root is the first object
        AppendBigEndian(out, table, 8);
    }

    struct PendingObject {
        uint64_t index;
        // Borrowed, not owned: the node must stay alive until ResolvePending has run.
        plist_t node;
    };

    Mode m_mode;
    // Once false it stays false; the walk goes on, but Write then gives up before anything is
    // emitted.
    bool m_ok = true;
    // A deque, because m_unique holds views into these objects' bytes, which a growing vector
    // would move.
    std::deque<Object> m_objects;
    std::unordered_map<std::string_view, uint64_t, KeyedHash> m_unique;
    std::vector<PendingObject> m_pending;
};

}  // namespace

// Gives one entry for each node, in the same order. An entry keeps ExactValue's defaults when the
// node is neither a date nor an unsigned integer past 2^63, or when libplist's encoding of it
// could not be read.
std::vector<ExactValue> ExactValues(const std::vector<plist_t>& nodes)
{
    const std::vector<std::string> encoded = EncodedByLibplist(nodes);
    std::vector<ExactValue> out(nodes.size());
    for (size_t i = 0; i < encoded.size() && i < out.size(); ++i) {
        const std::string& bytes = encoded[i];
        if (bytes.size() == 9 && bytes[0] == char(0x33)) {
            // Skips the marker and takes the eight bytes as the double's bit pattern, the reverse
            // of DateObject.
            const uint64_t bits = ReadBigEndian(reinterpret_cast<const unsigned char*>(bytes.data()) + 1, 8);
            std::memcpy(&out[i].seconds, &bits, sizeof out[i].seconds);
        } else if (!bytes.empty() && bytes[0] == char(0x14)) {
            out[i].isUnsigned = true;  // 16 bytes: libplist's unsigned form
        }
    }
    return out;
}

// Runs libplist's writer for this one node; for many dates ExactValues is cheaper, as it handles
// 64 nodes in each run.
double DateSeconds(plist_t date)
{
    return ExactValues({date}).front().seconds;
}

// Builds a whole file of 50 bytes around one date: the header in bytes 0 to 7, the date in 8 to
// 16, a one-byte offset table at 17 and the trailer. The caller owns the node, which is null when
// libplist does not take the bytes.
plist_t NewDate(double seconds)
{
    // libplist's own setter takes 32-bit seconds; its binary reader takes any.
    std::string bytes("bplist00");
    bytes += DateObject(seconds);
    bytes.push_back(char(8));  // the one object's offset
    bytes.append(6, '\0');
    bytes.push_back(char(1));
    bytes.push_back(char(1));
    AppendBigEndian(bytes, 1, 8);
    AppendBigEndian(bytes, 0, 8);
    // The table's position, 8 bytes of header plus 9 of date; it has to change if either does.
    AppendBigEndian(bytes, 17, 8);
    plist_t date = nullptr;
    plist_from_bin(bytes.data(), uint32_t(bytes.size()), &date);
    return date;
}

// Keeps the raw bytes, unlike the other factories, because how a text is encoded, and whether it
// can be, depends on the mode given to Write.
Item Item::Text(std::string bytes)
{
    Item item;
    item.kind = Kind::Text;
    item.bytes = std::move(bytes);
    return item;
}

namespace {

Item EncodedItem(std::string bytes)
{
    Item item;
    item.kind = Item::Kind::Encoded;
    item.bytes = std::move(bytes);
    return item;
}

}  // namespace

Item Item::Integer(int64_t value)
{
    std::string bytes;
    AppendIntegerObject(bytes, value);
    return EncodedItem(std::move(bytes));
}

Item Item::Unsigned(uint64_t value)
{
    std::string bytes;
    AppendUnsignedObject(bytes, value);
    return EncodedItem(std::move(bytes));
}

Item Item::Real(double value)
{
    return EncodedItem(RealObject(value));
}

Item Item::Boolean(bool value)
{
    return EncodedItem(std::string(1, BooleanObject(value)));
}

Item Item::Date(double seconds)
{
    return EncodedItem(DateObject(seconds));
}

Item Item::Data(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + 10);
    AppendDataObject(out, bytes);
    return EncodedItem(std::move(out));
}

Item Item::Uid(uint64_t value)
{
    std::string out;
    AppendUidObject(out, value);
    return EncodedItem(std::move(out));
}

// Each call has its own Writer, so no objects carry over from one document to the next. On failure
// out is left empty, whatever it held before.
bool Write(const Item& root, Mode mode, std::string& out)
{
    out.clear();
    Writer writer(mode);
    if (writer.Write(root, out)) return true;
    out.clear();
    return false;
}

}  // namespace PlistWriter
