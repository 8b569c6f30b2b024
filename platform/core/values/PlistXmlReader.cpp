#include "platform/core/values/PlistXmlReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/PlistNodes.h"
#include "platform/core/values/PlistText.h"
#include "platform/core/values/PlistWriter.h"

namespace PlistXmlReader {
namespace {

struct NodeFree {
    void operator()(void* node) const { plist_free(node); }
};
// A node of the tree being made, owned until it is attached to its parent.
using Node = std::unique_ptr<void, NodeFree>;

struct BufferFree {
    void operator()(char* bytes) const { std::free(bytes); }
};

// The bytes of a text or data read, in a buffer that malloc gave, for a node to take
// (a text's with a NUL after them); none for an empty value.
struct Bytes {
    std::unique_ptr<char, BufferFree> buffer;
    uint32_t size = 0;  // the document's bytes are fewer than 2^32
    bool text = false;
};

// A text or data node holding bytes (PlistNodes::Holding).
plist_t NodeHolding(Bytes bytes)
{
    const uint32_t size = bytes.size;
    return PlistNodes::Holding(nullptr, bytes.buffer.release(), size, bytes.text);
}

enum class Tag : uint8_t { Other, Plist, Dict, Array, Key, String, Integer, Real, True, False, Data, Date };

// The elements' names, by Tag.
constexpr std::string_view kNames[] = {"",        "plist", "dict", "array", "key",  "string",
                                       "integer", "real",  "true", "false", "data", "date"};

Tag TagOf(std::string_view name)
{
    for (size_t i = 1; i < std::size(kNames); ++i)
        if (name == kNames[i]) return Tag(i);
    return Tag::Other;
}

std::string_view NameOf(Tag tag)
{
    return kNames[size_t(tag)];
}

bool IsLeaf(Tag tag)
{
    return tag >= Tag::Key;
}

// Only keys and strings keep the white space around their text.
bool TextKeepsSpace(Tag tag)
{
    return tag == Tag::String || tag == Tag::Key;
}

// A key read: its bytes in the reader's key buffer (a NUL after them), and where
// its text begins in the document.
struct Key {
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t at = 0;
};

// A value read: its node, or the hole of a value left out; with what a container
// left out inside it.
struct Slot {
    Node node;
    std::unique_ptr<PlistGuard::Hole> hole;
    PlistGuard::Drops drops;
};

// A pair of a dictionary made pair by pair: its key, seen through first once the
// dictionary is closed and the copies of its keys are sorted out
// (PlistGuard::KeptPairs), and its value.
struct Pair {
    Key key;
    std::string_view first;
    Slot second;
};

// A tag read: its name, the element it names, whether it closes one and whether it
// is written empty.
struct Element {
    std::string_view name;
    Tag tag = Tag::Other;
    bool closing = false;
    bool empty = false;
};

// A container being read, with the key it will stand under in its parent.
//
// libplist's setter of a dictionary's key looks the key up first, and hashes a
// dictionary past 500 nodes into a table that chosen keys defeat, so only a
// dictionary of at most PlistGuard::kUnhashedDictionary pairs is made pair by pair
// through it. A larger one is made as it is read, pair by pair, by a
// PlistNodes::DictionaryMaker that keeps a key read again in its first place, as
// libplist's reader does: its nodes are made in the order libplist's reader makes
// them, each text's buffer beside its node, and it works in no more than a table of
// its keys.
//
// Every dictionary's size is known before the tree is made: in a document that
// holds enough keys for a large one, a pass over its structure first learns the
// size of each (Scan), so that a large one's table is made once, at its size. So
// every leaf is read once, and no tree is made twice.
struct Frame {
    bool isDictionary = false;
    bool large = false;  // a dictionary of more than PlistGuard::kUnhashedDictionary pairs
    // A value left out, or one holding values left out: the copies of its keys are
    // sorted out before its pairs are set.
    bool sortOut = false;
    int depth = 0;
    uint32_t at = 0;     // where its element begins
    uint32_t pairs = 0;  // the pairs put in it as the structure is looked over; later, a large one's
    std::optional<Key> key;
    size_t keysStart = 0;   // the key buffer's size when it was opened
    size_t pairsStart = 0;  // where its pairs begin
    Node owned;
    plist_t node = nullptr;  // the node made (owned), of a container but a large dictionary
    PlistGuard::Drops drops;
    std::unique_ptr<PlistNodes::DictionaryMaker> maker;  // a large dictionary's
};

// A large dictionary, as the structure is looked over: where its element begins, and
// the pairs put in it.
struct Large {
    uint32_t at = 0;
    uint32_t pairs = 0;
};

// What a reading works in, kept from one reading to the next on the same thread, so
// that a program that reads many lists reads each in the blocks the one before it
// used rather than growing the heap and giving it back for every one. Each buffer is
// emptied when a reading ends, and given back where it grew past kKept bytes, so that
// one large document does not hold memory for the thread's life.
struct Scratch {
    static constexpr size_t kKept = size_t(256) << 10;

    std::vector<Large> large;  // in order
    std::string text;
    std::string keys;
    std::vector<Pair> pairs;
    std::vector<Frame> frames;  // those of the document's root
    std::vector<Tag> path;
    bool busy = false;

    void Empty()
    {
        Empty(large);
        Empty(text);
        Empty(keys);
        Empty(pairs);
        Empty(frames);
        Empty(path);
    }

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
    Reader(const char* xml, size_t size, Scratch& scratch)
        : m_begin(xml),
          m_pos(xml),
          m_end(xml + size),
          m_scratch(scratch),
          m_large(scratch.large),
          m_text(scratch.text),
          m_keys(scratch.keys),
          m_pairs(scratch.pairs)
    {
        m_scratch.busy = true;
    }
    ~Reader()
    {
        m_scratch.Empty();
        m_scratch.busy = false;
    }

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    plist_t Read(PlistGuard::ReadNotes* notes, Work* work)
    {
        m_counting = work != nullptr;
        plist_t root = ReadRoot(notes);
        if (work) {
            for (const auto& [at, times] : m_readings) {
                m_work.mostLeafReadings = std::max(m_work.mostLeafReadings, times.first);
                m_work.mostDataDecodings = std::max(m_work.mostDataDecodings, times.second);
            }
            *work = m_work;
        }
        return root;
    }

private:
    plist_t ReadRoot(PlistGuard::ReadNotes* notes)
    {
        // A dictionary holds no more pairs than the document holds "<key" (each pair
        // needs a key element), so that most documents are read once, every
        // dictionary in them known to be small.
        if (KeysPast(size_t(PlistGuard::kUnhashedDictionary)) && !Scan()) return nullptr;
        m_pairs.reserve(16);
        Slot root;
        if (!Walk<false>(m_scratch.frames, m_scratch.path, false, false, root)) return nullptr;
        if (root.hole) root.drops.Add(std::move(*root.hole));
        root.drops.Into(notes);
        return root.node.release();
    }

    bool KeysPast(size_t limit) const
    {
        // No pair is written in fewer bytes than "<key></key><key/>".
        if (size_t(m_end - m_begin) < (limit + 1) * 17) return false;
        size_t keys = 0;
        for (const char* p = m_begin; p < m_end;) {
            const void* open = std::memchr(p, '<', size_t(m_end - p));
            if (!open) break;
            p = static_cast<const char*>(open) + 1;
            if (m_end - p >= 3 && p[0] == 'k' && p[1] == 'e' && p[2] == 'y' && ++keys > limit) return true;
        }
        return false;
    }

    // --- the pass over the structure ----------------------------------------

    // Walks the document as it is read, reading no value, so that every
    // dictionary's size is known before the tree is made: where each large one
    // begins and the pairs put in it. False where the document is refused.
    bool Scan()
    {
        Slot ignored;
        if (!Walk<true>(m_scratch.frames, m_scratch.path, false, false, ignored)) return false;
        m_scratch.frames.clear();
        m_scratch.path.clear();
        std::sort(m_large.begin(), m_large.end(), [](const Large& a, const Large& b) { return a.at < b.at; });
        m_pos = m_begin;
        return true;
    }

    // The pairs of the dictionary whose element begins at where it is large, else 0.
    uint32_t PairsIfLarge(uint32_t at) const
    {
        const auto found = std::lower_bound(m_large.begin(), m_large.end(), at,
                                            [](const Large& large, uint32_t value) { return large.at < value; });
        return found != m_large.end() && found->at == at ? found->pairs : 0;
    }

    size_t Left() const { return size_t(m_end - m_pos); }

    bool At(const char* literal) const
    {
        const size_t n = std::strlen(literal);
        return Left() >= n && std::memcmp(m_pos, literal, n) == 0;
    }

    void SkipSpace()
    {
        const char* p = m_pos;
        while (p < m_end && kSpaces[static_cast<unsigned char>(*p)]) ++p;
        m_pos = p;
    }

    static constexpr std::array<bool, 256> kSpaces = [] {
        std::array<bool, 256> spaces{};
        for (const unsigned char c : {' ', '\t', '\r', '\n'}) spaces[c] = true;
        return spaces;
    }();

    // The scanning steps of libplist's reader, each as it behaves at the end of
    // the bytes and around quoted parts.
    void FindChar(char c, bool skipQuotes)
    {
        while (m_pos < m_end && *m_pos != c) {
            if (skipQuotes && c != '"' && *m_pos == '"') {
                ++m_pos;
                FindChar('"', false);
                if (m_pos >= m_end || *m_pos != '"') return;
            }
            ++m_pos;
        }
    }

    void FindString(const char* literal, bool skipQuotes)
    {
        const size_t n = std::strlen(literal);
        while (Left() > n) {
            if (std::memcmp(m_pos, literal, n) == 0) break;
            if (skipQuotes && *m_pos == '"') {
                ++m_pos;
                FindChar('"', false);
                if (m_pos >= m_end || *m_pos != '"') return;
            }
            ++m_pos;
        }
    }

    // The length of the name of one of the form's elements (a closing tag's with its
    // "/") that stands at p and ends there as FindNameEnd ends a name, or before
    // the "/>" of an element written empty; else 0. Most tags are one of these.
    size_t KnownName(const char* p, Tag& tag) const
    {
        const char* const start = p;
        if (p < m_end && *p == '/') ++p;
        const size_t left = size_t(m_end - p);
        size_t n = 0;
        const auto match = [&](const auto& name, Tag named) {
            constexpr size_t size = sizeof name - 1;
            if (left > size + 1 && SameBytes<size>(p, name)) {
                n = size;
                tag = named;
            }
            return n != 0;
        };
        if (left < 4) return 0;
        switch (*p) {
            case 'k':
                match("key", Tag::Key);
                break;
            case 's':
                match("string", Tag::String);
                break;
            case 'i':
                match("integer", Tag::Integer);
                break;
            case 'r':
                match("real", Tag::Real);
                break;
            case 't':
                match("true", Tag::True);
                break;
            case 'f':
                match("false", Tag::False);
                break;
            case 'a':
                match("array", Tag::Array);
                break;
            case 'p':
                match("plist", Tag::Plist);
                break;
            case 'd':
                match("dict", Tag::Dict) || match("data", Tag::Data) || match("date", Tag::Date);
                break;
            default:
                break;
        }
        if (!n) return 0;
        const char after = p[n];
        if (kNameEnds[static_cast<unsigned char>(after)] || (after == '/' && p[n + 1] == '>'))
            return size_t(p + n - start);
        return 0;
    }

    // Whether the size bytes at p are those of name (a size known as the code is
    // compiled, so that they are compared in place).
    template <size_t size>
    static bool SameBytes(const char* p, const char* name)
    {
        return std::memcmp(p, name, size) == 0;
    }

    // Whether the bytes at p begin with the name of one of the form's elements.
    static bool SameName(const char* p, std::string_view name)
    {
        switch (name.size()) {
            case 3:
                return SameBytes<3>(p, name.data());
            case 4:
                return SameBytes<4>(p, name.data());
            case 5:
                return SameBytes<5>(p, name.data());
            case 6:
                return SameBytes<6>(p, name.data());
            case 7:
                return SameBytes<7>(p, name.data());
            default:
                return std::memcmp(p, name.data(), name.size()) == 0;
        }
    }

    static constexpr std::array<bool, 256> kNameEnds = [] {
        std::array<bool, 256> ends{};
        for (const unsigned char c : {' ', '\r', '\n', '\t', '<', '>'}) ends[c] = true;
        return ends;
    }();

    // To the end of an element's name: white space, "<" or ">".
    void FindNameEnd()
    {
        const char* p = m_pos;
        while (p < m_end && !kNameEnds[static_cast<unsigned char>(*p)]) ++p;
        m_pos = p;
    }

    // To the "<" or ">" that ends an element's start, quoted parts passed over.
    void FindTagEnd()
    {
        while (m_pos < m_end) {
            const char c = *m_pos;
            if (c == '"') {
                ++m_pos;
                FindChar('"', false);
                if (m_pos >= m_end || *m_pos != '"') return;
            } else if (c == '<' || c == '>') {
                return;
            }
            ++m_pos;
        }
    }

    void FindNext(const char* characters, bool skipQuotes)
    {
        while (m_pos < m_end) {
            if (skipQuotes && *m_pos == '"') {
                ++m_pos;
                FindChar('"', false);
                if (m_pos >= m_end || *m_pos != '"') return;
            }
            if (std::strchr(characters, *m_pos)) return;
            ++m_pos;
        }
    }

    // The text of an element up to and past its closing tag: comments left out,
    // CDATA sections as they stand, and entity and character references decoded in
    // the rest, in every element (libplist decodes them in strings and keys only,
    // so that "<integer>&#49;0</integer>" read as 0). False where the element is
    // not well formed, as libplist's reader refuses it. The text is a view of the
    // document where it stands there as it reads (one run of characters and no
    // reference), else of m_text. Without decode, the element is passed over, its
    // references only checked.
    bool ReadContent(std::string_view tag, bool skipSpace, bool decode, std::string_view& text)
    {
        text = {};
        bool first = true;      // no run read yet
        bool buffered = false;  // the text is made in m_text
        const auto buffer = [&] {
            if (!buffered) m_text.assign(text.data(), text.size());
            buffered = true;
        };
        if (skipSpace && decode) SkipSpace();
        for (;;) {
            const char* start = m_pos;
            const char* stop = MarkupFrom(m_pos);
            const bool plain = stop == m_end || *stop != '&';
            if (!plain) {
                const void* open = std::memchr(stop, '<', size_t(m_end - stop));
                stop = open ? static_cast<const char*>(open) : m_end;
            }
            if (stop == m_end) return false;
            m_pos = stop;
            const std::string_view run(start, size_t(m_pos - start));
            if (!decode) {
                if (!plain && !Decoded(run, nullptr)) return false;
            } else if (first && plain) {
                text = run;
            } else {
                buffer();
                if (!Decoded(run, &m_text)) return false;
            }
            first = false;
            ++m_pos;
            if (m_pos >= m_end) return false;
            if (*m_pos == '!') {
                ++m_pos;
                if (Left() <= 1) return false;
                if (m_pos[0] == '-' && m_pos[1] == '-') {
                    m_pos += 2;
                    FindString("-->", false);
                    if (!At("-->")) return false;
                    m_pos += 3;
                } else if (*m_pos == '[') {
                    ++m_pos;
                    if (Left() <= 8) return false;
                    if (!At("CDATA[")) return false;
                    m_pos += 6;
                    const char* data = m_pos;
                    FindString("]]>", false);
                    if (!At("]]>")) return false;
                    if (decode) {
                        buffer();
                        m_text.append(data, size_t(m_pos - data));
                    }
                    m_pos += 3;
                } else {
                    return false;
                }
            } else if (*m_pos == '/') {
                break;
            } else {
                return false;
            }
        }
        ++m_pos;
        if (Left() <= tag.size() || !SameName(m_pos, tag)) return false;
        m_pos += tag.size();
        SkipSpace();
        if (m_pos >= m_end || *m_pos != '>') return false;
        ++m_pos;
        if (buffered) text = m_text;
        return true;
    }

    // The first "<" or "&" from p on, or the end: where a run of characters ends,
    // and whether a reference stands in it, in one look at each byte.
    const char* MarkupFrom(const char* p) const
    {
#if defined(__SSE2__)
        const __m128i open = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&');
        for (; m_end - p >= 16; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, open), _mm_cmpeq_epi8(bytes, amp)));
            if (found) return p + __builtin_ctz(unsigned(found));
        }
#endif
        while (p < m_end && *p != '<' && *p != '&') ++p;
        return p;
    }

    // Text with its references decoded (appended to out, where given): the five
    // named entities and decimal and hexadecimal character references. Any other
    // "&" is an error, as libplist has it; so is a reference past U+10FFFF. A
    // reference to a surrogate gives its three-byte form, as libplist's reader gives
    // it; one to NUL gives a NUL, which leaves the value that holds it out
    // (ReadLeaf).
    static bool Decoded(std::string_view raw, std::string* out)
    {
        for (;;) {
            const size_t amp = raw.find('&');
            if (out) out->append(raw.substr(0, amp));
            if (amp == std::string_view::npos) return true;
            raw.remove_prefix(amp + 1);
            const size_t semicolon = raw.find(';');
            if (semicolon == std::string_view::npos) return false;
            uint32_t code = 0;
            if (!Reference(raw.substr(0, semicolon), code)) return false;
            raw.remove_prefix(semicolon + 1);
            if (out) PlistText::AppendUtf8(*out, code);
        }
    }

    // The character that a reference (its name, between "&" and ";") stands for.
    static bool Reference(std::string_view name, uint32_t& code)
    {
        static constexpr std::pair<std::string_view, char> kEntities[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [entity, character] : kEntities) {
            if (name == entity) {
                code = uint32_t(character);
                return true;
            }
        }
        if (name.size() < 2 || name[0] != '#') return false;
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 8) return false;
        code = 0;
        for (const char c : digits) {
            uint32_t digit = 0;
            if (c >= '0' && c <= '9')
                digit = uint32_t(c - '0');
            else if (hex && c >= 'a' && c <= 'f')
                digit = uint32_t(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F')
                digit = uint32_t(c - 'A' + 10);
            else
                return false;
            code = code * (hex ? 16 : 10) + digit;
        }
        return code <= 0x10FFFF;
    }

    std::string_view KeyView(const Key& key) const
    {
        return std::string_view(m_keys.data() + key.offset, key.size);
    }

    Key AddKey(std::string_view text, uint32_t at)
    {
        const Key key{uint32_t(m_keys.size()), uint32_t(text.size()), at};
        m_keys.append(text);
        m_keys.push_back('\0');
        return key;
    }

    uint32_t Here() const
    {
        return uint32_t(m_pos - m_begin);
    }

    // The hole of a value left out, with where its element stood and why.
    Slot LeftOut(Tag tag, std::string_view text, const char* why, uint32_t at)
    {
        std::string shown(text.substr(0, 40));
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        std::string what = "<";
        what.append(NameOf(tag)).append("> \"").append(shown);
        if (text.size() > 40) what.append("…");
        what.append("\": ").append(why);
        Slot slot;
        slot.hole = std::make_unique<PlistGuard::Hole>(PlistGuard::Hole{at, std::move(what)});
        return slot;
    }

    // --- values -------------------------------------------------------------

    // Counts a reading of the leaf element that begins at, or a decoding of its
    // base64, where the caller asked what the reading did.
    void Counted(uint32_t at, bool decoding)
    {
        if (m_counting) [[unlikely]]
            ++(decoding ? m_readings[at].second : m_readings[at].first);
    }

    // A leaf element read (it begins at; text is its decoded text): its value as a
    // node, or the hole of a value its text does not hold. The one place where a
    // leaf's kind decides how it is read and what holds it.
    Slot LeafSlot(Tag tag, std::string_view text, uint32_t at)
    {
        Slot slot;
        const char* why = nullptr;
        switch (tag) {
            case Tag::String:
            case Tag::Key:
                // libplist keeps C strings: a NUL would cut the text short. The
                // document holds none (Read): only a reference decoded into m_text
                // gives one.
                if (text.data() == m_text.data() && text.find('\0') != std::string_view::npos)
                    why = "holds a NUL";
                else
                    slot.node.reset(NodeHolding(TextBytes(text)));
                break;
            case Tag::Data: {
                Bytes bytes;
                if (!DataBytes(text, at, bytes))
                    why = "no base64";
                else
                    slot.node.reset(NodeHolding(std::move(bytes)));
                break;
            }
            case Tag::True:
            case Tag::False:
                slot.node.reset(plist_new_bool(tag == Tag::True ? 1 : 0));
                break;
            case Tag::Integer: {
                int64_t value = 0;
                uint64_t unsignedValue = 0;
                switch (PlistText::ReadInteger(text, value, unsignedValue)) {
                    case PlistText::Integer::Signed:
                        slot.node.reset(plist_new_uint(uint64_t(value)));
                        break;
                    case PlistText::Integer::Unsigned:
                        // Past 2^63 kept as libplist keeps a 16-byte integer, so that it
                        // is never taken for a negative one.
                        slot.node.reset(PlistGuard::Build(PlistWriter::Item::Unsigned(unsignedValue)));
                        break;
                    case PlistText::Integer::OutOfRange:
                        why = "out of range";
                        break;
                    case PlistText::Integer::NoNumber:
                        why = "no number";
                        break;
                }
                break;
            }
            case Tag::Real: {
                double number = 0;
                if (!PlistText::ReadReal(text, number))
                    why = "no number";
                else
                    slot.node.reset(plist_new_real(number));
                break;
            }
            case Tag::Date: {
                double seconds = 0;
                if (!PlistText::ReadDate(text, seconds))
                    why = "no date";
                else if (seconds >= double(INT32_MIN) && seconds <= double(INT32_MAX))
                    slot.node.reset(plist_new_date(int32_t(seconds), 0));
                else
                    slot.node.reset(PlistWriter::NewDate(seconds));  // libplist's maker takes 32-bit seconds
                break;
            }
            default:
                break;
        }
        if (why) return LeftOut(tag, text, why, at);
        return slot;
    }

    // A text's bytes, with a NUL after them.
    static Bytes TextBytes(std::string_view text)
    {
        Bytes bytes;
        bytes.text = true;
        if (text.empty()) return bytes;
        bytes.buffer.reset(Allocated(text.size() + 1));
        std::memcpy(bytes.buffer.get(), text.data(), text.size());
        bytes.buffer.get()[text.size()] = '\0';
        bytes.size = uint32_t(text.size());
        return bytes;
    }

    // A data element's bytes (it begins at), decoded from its base64 text straight
    // into the buffer its node keeps, as large as the text allows; false for a text
    // that says none for certain.
    bool DataBytes(std::string_view text, uint32_t at, Bytes& bytes)
    {
        Counted(at, true);
        // As large as the bytes the text says, so that the node keeps a buffer of
        // exactly its value, made once (and a large one is the same size on every
        // reading of the same list, as the heap gave it back the time before).
        const size_t room = PlistText::Base64Size(text);
        if (room) bytes.buffer.reset(Allocated(room));
        size_t size = 0;
        if (!PlistText::Base64Decode(text, bytes.buffer.get(), size)) return false;
        if (size != room) return false;  // never expected: the decoder writes one byte for each the count says
        bytes.size = uint32_t(size);
        return true;
    }

    static char* Allocated(size_t size)
    {
        char* bytes = static_cast<char*>(std::malloc(size));
        if (!bytes) throw std::bad_alloc();
        return bytes;
    }

    // The tag whose "<" was just read, up to and past its ">" (attributes passed
    // over): its name, the element it names, whether it closes one ("</") and
    // whether it is written empty ("/>"); false where the tag does not end.
    // Looking over the structure (kScan), it is counted as such.
    template <bool kScan = false>
    bool StartTag(Element& element)
    {
        ++(kScan ? m_work.elementsScanned : m_work.elementsRead);
        const char* name = m_pos;
        Tag known = Tag::Other;
        const size_t length = KnownName(name, known);
        if (length)
            m_pos = name + length;
        else
            FindNameEnd();
        if (m_pos >= m_end) return false;
        element.name = std::string_view(name, size_t(m_pos - name));
        if (*m_pos != '>') FindTagEnd();
        if (m_pos >= m_end || *m_pos != '>') return false;
        element.empty = false;
        if (m_pos[-1] == '/') {
            const size_t index = size_t(m_pos - name - 1);
            if (index < element.name.size()) element.name = element.name.substr(0, index);
            element.empty = true;
        }
        ++m_pos;
        element.closing = !element.name.empty() && element.name[0] == '/';
        element.tag = length ? known : TagOf(element.closing ? element.name.substr(1) : element.name);
        return true;
    }

    // --- closing a container ------------------------------------------------

    // The pairs of a dictionary made pair by pair, with the copies of every key
    // sorted out as libplist's reader sorts them (a key read again replaces the
    // value in the first one's place), a hole counting as a copy; what the kept
    // values left out goes into the frame's drops.
    std::vector<Pair> Kept(Frame& frame)
    {
        std::vector<Pair> kept(std::make_move_iterator(m_pairs.begin() + std::ptrdiff_t(frame.pairsStart)),
                               std::make_move_iterator(m_pairs.end()));
        m_pairs.resize(frame.pairsStart);
        for (Pair& pair : kept) pair.first = KeyView(pair.key);
        return PlistGuard::KeptPairs(std::move(kept), PlistGuard::DuplicateKeys::LastWinsAtFirstPlace, [&](Slot& v) {
            if (v.hole) {
                frame.drops.Add(std::move(*v.hole));
                return false;
            }
            frame.drops.Add(std::move(v.drops));
            return true;
        });
    }

    // The container read, as a node.
    template <bool kScan>
    bool Close(Frame& frame, Slot& out)
    {
        if constexpr (kScan) {
            if (frame.isDictionary && frame.pairs > uint32_t(PlistGuard::kUnhashedDictionary))
                m_large.push_back(Large{frame.at, frame.pairs});
            return true;
        }
        if (!frame.isDictionary) {
            out.node = std::move(frame.owned);
            out.drops.Add(std::move(frame.drops));
            return true;
        }
        if (frame.large) {
            const size_t before = m_kept.size();
            out.node.reset(frame.maker->Close(m_kept));
            frame.maker.reset();
            PlistGuard::TakeKeptNotes(m_notes, m_kept, before, out.drops);
            m_keys.resize(frame.keysStart);
            out.drops.Add(std::move(frame.drops));
            return true;
        }
        frame.owned.reset(plist_new_dict());
        frame.node = frame.owned.get();
        // Without a value left out, as libplist's reader makes one: a key read
        // again replaces the value in the first one's place.
        if (!frame.sortOut) {
            for (size_t i = frame.pairsStart; i < m_pairs.size(); ++i)
                plist_dict_set_item(frame.node, m_keys.data() + m_pairs[i].key.offset,
                                    m_pairs[i].second.node.release());
            m_pairs.resize(frame.pairsStart);
        } else {
            for (Pair& pair : Kept(frame))
                plist_dict_set_item(frame.node, pair.first.data(), pair.second.node.release());
        }
        m_keys.resize(frame.keysStart);
        out.node = std::move(frame.owned);
        out.drops.Add(std::move(frame.drops));
        return true;
    }

    // Puts a finished value into the container being read: under the waiting key in
    // a dictionary (false without one), at the end of an array. A value left out of
    // an array costs itself there and then; in a dictionary, once it is closed.
    bool Attach(Frame& parent, std::optional<Key>& key, Slot&& value)
    {
        if (!parent.isDictionary) {
            if (value.hole) {
                parent.drops.Add(std::move(*value.hole));
            } else {
                parent.drops.Add(std::move(value.drops));
                plist_array_append_item(parent.node, value.node.release());
            }
            return true;
        }
        if (!key) return false;
        const std::string_view name = KeyView(*key);
        if (!value.hole && name.find('\0') != std::string_view::npos)
            value = LeftOut(Tag::Key, name, "holds a NUL", key->at);
        parent.sortOut = parent.sortOut || value.hole || value.drops.count;
        if (parent.large)
            AddPair(parent, *key, value);
        else
            m_pairs.push_back(Pair{*key, {}, std::move(value)});
        return true;
    }

    // A pair put into a large dictionary, its key's bytes given to the maker in a
    // buffer of their own (the key read last no longer kept in the key buffer).
    void AddPair(Frame& frame, const Key& key, Slot& value)
    {
        char* bytes = Allocated(size_t(key.size) + 1);
        std::memcpy(bytes, m_keys.data() + key.offset, size_t(key.size) + 1);
        if (size_t(key.offset) + key.size + 1 == m_keys.size()) m_keys.resize(key.offset);
        frame.maker->Key(bytes, key.size);
        frame.maker->Value(value.node.release(), NoteOf(value));
    }

    // The note of a value that left something out or was left out (0 for none),
    // for its dictionary to count where the value's copy of its key is kept.
    uint32_t NoteOf(Slot& value)
    {
        if (!value.hole && !value.drops.count) return 0;
        m_notes.push_back(PlistGuard::PairNote{std::move(value.hole), std::move(value.drops)});
        return uint32_t(m_notes.size());
    }

    // As the structure is looked over, a value put into the container being read:
    // under the waiting key in a dictionary (false without one).
    static bool Count(Frame& parent, const std::optional<Key>& key)
    {
        if (!parent.isDictionary) return true;
        if (!key) return false;
        ++parent.pairs;
        return true;
    }

    // A container opened: an array's node made, a large dictionary's maker; a small
    // dictionary's node is made when it is closed.
    template <bool kScan>
    void Open(Frame& frame)
    {
        if constexpr (kScan) return;
        frame.pairsStart = m_pairs.size();
        frame.keysStart = m_keys.size();
        if (frame.isDictionary) {
            frame.pairs = PairsIfLarge(frame.at);
            frame.large = frame.pairs != 0;
            if (frame.large)
                frame.maker = std::make_unique<PlistNodes::DictionaryMaker>(frame.pairs, PlistNodes::CopyPlace::First);
        } else {
            // Items are added as they are read, as libplist's reader adds them.
            frame.owned.reset(plist_new_array());
            frame.node = frame.owned.get();
        }
    }

    // --- the walk -----------------------------------------------------------

    // Reads elements, as libplist's reader walks them, into frames until the first
    // of them closes, or at the top of the document (frames empty) until its root
    // is read, into out. Looking over the structure (kScan), it reads no value.
    // False where the document is refused.
    template <bool kScan>
    bool Walk(std::vector<Frame>& frames, std::vector<Tag>& path, bool haveRoot, bool hasContent, Slot& out)
    {
        std::optional<Key> key;
        // The root container, once its end is read or when the document ends. Only
        // the root is open then: every other container opened an element that must
        // be closed first.
        const auto finish = [&] { return !frames.empty() && Close<kScan>(frames.front(), out); };
        while (m_pos < m_end) {
            SkipSpace();
            if (m_pos >= m_end) break;
            if (*m_pos != '<') return false;
            const uint32_t elementAt = Here();
            ++m_pos;
            if (m_pos >= m_end) return false;
            if (*m_pos == '?') {
                FindString("?>", true);
                if (!At("?>")) return false;
                m_pos += 2;
                continue;
            }
            if (*m_pos == '!') {
                if (Left() > 3 && At("!--")) {
                    m_pos += 3;
                    FindString("-->", false);
                    if (!At("-->")) return false;
                    m_pos += 3;
                } else if (Left() > 8 && At("!DOCTYPE")) {
                    m_pos += 8;
                    while (m_pos < m_end) {
                        FindNext(" \t\r\n[>", true);
                        if (m_pos >= m_end) return false;
                        // An internal subset is refused: libplist passes over it
                        // whole, whatever entities it declares.
                        if (*m_pos == '[') return false;
                        if (*m_pos == '>') {
                            ++m_pos;
                            break;
                        }
                        SkipSpace();
                    }
                } else {
                    return false;
                }
                continue;
            }
            Element element;
            if (!StartTag<kScan>(element)) return false;
            const bool closing = element.closing;
            const bool empty = element.empty;
            const Tag tag = element.tag;

            if (tag == Tag::Plist && !closing) {
                hasContent = false;
                if (path.empty() && haveRoot) break;  // a second document is not read
                if (empty) return false;
                path.push_back(Tag::Plist);
                continue;
            }
            if (tag == Tag::Plist) {
                if (!hasContent || path.empty() || path.back() != Tag::Plist) return false;
                path.pop_back();
                continue;
            }
            hasContent = true;

            if (closing) {
                if (path.empty() || tag == Tag::Other || path.back() != tag) return false;
                path.pop_back();
                key.reset();
                if (frames.empty()) return false;
                if (frames.size() == 1) return finish();  // the first one's end: the rest is not read
                Frame done = std::move(frames.back());
                frames.pop_back();
                Slot value;
                if (!Close<kScan>(done, value)) return false;
                if constexpr (kScan) {
                    if (!Count(frames.back(), done.key)) return false;
                } else if (!Attach(frames.back(), done.key, std::move(value))) {
                    return false;
                }
                continue;
            }

            if (tag == Tag::Dict || tag == Tag::Array) {
                Frame frame;
                frame.isDictionary = tag == Tag::Dict;
                frame.at = elementAt;
                frame.depth = frames.empty() ? 1 : frames.back().depth + 1;
                // Nesting is bounded as a tree is read: libplist copies, frees and
                // writes trees recursively.
                if (frame.depth > PlistGuard::MaxDepth) return false;
                if (!haveRoot) {
                    haveRoot = true;
                    // The root's elements are those of the whole document: closing a
                    // root written empty, the reading goes on in what holds it.
                    Open<kScan>(frame);
                    // libplist keeps adding to the root even when it is written empty.
                    frames.push_back(std::move(frame));
                    if (!empty) path.push_back(tag);
                    key.reset();
                    continue;
                }
                if (frames.empty()) return false;
                if (frames.back().isDictionary && !key) return false;
                Frame& parent = frames.back();
                Open<kScan>(frame);
                if (empty) {
                    Slot value;
                    if (!Close<kScan>(frame, value)) return false;
                    if constexpr (kScan) {
                        if (!Count(parent, key)) return false;
                    } else if (!Attach(parent, key, std::move(value))) {
                        return false;
                    }
                } else {
                    frame.key = key;
                    frames.push_back(std::move(frame));
                    path.push_back(tag);
                }
                key.reset();
                continue;
            }
            if (!IsLeaf(tag)) return false;
            const uint32_t textAt = Here();
            std::string_view text;
            if (!kScan) Counted(elementAt, false);
            if (!empty && !ReadContent(element.name, !TextKeepsSpace(tag), !kScan, text)) return false;
            if (tag == Tag::Key && !empty && !key && !frames.empty() && frames.back().isDictionary) {
                key = kScan ? Key{} : AddKey(text, textAt);
                continue;
            }
            if constexpr (kScan) {
                if (!haveRoot) return true;
                if (frames.empty() || !Count(frames.back(), key)) return false;
                key.reset();
                continue;
            }
            if (haveRoot && !frames.empty() && !frames.back().isDictionary) {
                // An item, added to its array at once (the array's most frequent case).
                Frame& array = frames.back();
                Slot item = LeafSlot(tag, text, elementAt);
                if (item.hole)
                    array.drops.Add(std::move(*item.hole));
                else
                    plist_array_append_item(array.node, item.node.release());
                key.reset();
                continue;
            }
            Slot value = LeafSlot(tag, text, elementAt);
            if (!haveRoot) {
                // A single value: libplist reads no further; one left out leaves
                // the document nothing.
                out = std::move(value);
                return true;
            }
            if (frames.empty()) return false;
            if (!Attach(frames.back(), key, std::move(value))) return false;
            key.reset();
        }
        if (!path.empty()) return false;
        return finish();
    }

    const char* const m_begin;
    const char* m_pos;
    const char* m_end;
    Work m_work;
    Scratch& m_scratch;
    std::vector<Large>& m_large;                // the large dictionaries, in order
    std::string& m_text;                        // the text of the element being read, its buffer kept
    std::string& m_keys;                        // the keys of the dictionaries open, each with a NUL after it
    std::vector<Pair>& m_pairs;                 // the pairs of the dictionaries open that are made pair by pair
    std::vector<PlistGuard::PairNote> m_notes;  // by note less one
    std::vector<uint32_t> m_kept;               // the notes a large dictionary kept, while it closes
    bool m_counting = false;                    // the caller asked what the reading did
    // By leaf element (where it begins): the times it was read, and its base64 decoded.
    std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> m_readings;
};

}  // namespace

plist_t Read(const char* xml, size_t size, PlistGuard::ReadNotes* notes, Work* work)
{
    if (notes) *notes = PlistGuard::ReadNotes();
    if (work) *work = Work();
    if (!xml || size == 0 || uint64_t(size) > UINT32_MAX) return nullptr;
    // A NUL byte is never part of an XML document; a character reference to one
    // costs only the value it stands in.
    if (std::memchr(xml, '\0', size)) return nullptr;
    Scratch own;
    Reader reader(xml, size, t_scratch.busy ? own : t_scratch);
    return reader.Read(notes, work);
}

}  // namespace PlistXmlReader
