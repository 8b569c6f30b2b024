#include "platform/core/values/PlistXmlReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/PlistText.h"
#include "platform/core/values/PlistWriter.h"

namespace PlistXmlReader {
namespace {

struct NodeFree {
    void operator()(void* node) const { plist_free(node); }
};
// A node of the tree being made, owned until it is attached to its parent.
using Node = std::unique_ptr<void, NodeFree>;

enum class Tag : uint8_t { Other, Plist, Dict, Array, Key, String, Integer, Real, True, False, Data, Date };

Tag TagOf(std::string_view name)
{
    switch (name.size()) {
        case 3:
            if (name == "key") return Tag::Key;
            break;
        case 4:
            if (name == "dict") return Tag::Dict;
            if (name == "true") return Tag::True;
            if (name == "real") return Tag::Real;
            if (name == "data") return Tag::Data;
            if (name == "date") return Tag::Date;
            break;
        case 5:
            if (name == "plist") return Tag::Plist;
            if (name == "array") return Tag::Array;
            if (name == "false") return Tag::False;
            break;
        case 6:
            if (name == "string") return Tag::String;
            break;
        case 7:
            if (name == "integer") return Tag::Integer;
            break;
        default:
            break;
    }
    return Tag::Other;
}

const char* NameOf(Tag tag)
{
    switch (tag) {
        case Tag::Key:
            return "key";
        case Tag::String:
            return "string";
        case Tag::Integer:
            return "integer";
        case Tag::Real:
            return "real";
        case Tag::True:
            return "true";
        case Tag::False:
            return "false";
        case Tag::Data:
            return "data";
        case Tag::Date:
            return "date";
        case Tag::Dict:
            return "dict";
        case Tag::Array:
            return "array";
        case Tag::Plist:
            return "plist";
        case Tag::Other:
            break;
    }
    return "";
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
    size_t offset = 0;
    size_t size = 0;
    uint32_t at = 0;
};

// A value of a container that is laid out (see Frame): where its text stands in the
// document, to be read again.
struct Place {
    uint32_t key = 0;     // in a dictionary: where the text of its key begins
    uint32_t at = 0;      // a leaf: where its element begins
    uint32_t record = 0;  // a container: its record
    Tag tag = Tag::Other;
    bool exact = false;  // laid out as it is: libplist's setters cannot give it
    bool node = false;   // a node made before its dictionary was laid out, laid out as it is
    bool hole = false;   // a value left out (while its dictionary is read)
};

// A container laid out and closed, with its values in their order.
struct Record {
    bool isDictionary = false;
    std::vector<Place> places;
    // Values made as nodes before the dictionary was laid out, in their order.
    std::vector<Node> nodes;
};

// A value read: its node, or its place in a container laid out, or the hole of a
// value left out.
struct Slot {
    Node node;
    std::optional<Place> place;
    std::unique_ptr<PlistGuard::Hole> hole;
};

struct Pair {
    Key key;
    Slot value;
};

// A pair as the copies of its key are sorted out (PlistGuard::KeptPairs).
struct KeptPair {
    std::string_view first;
    uint32_t at = 0;
    Slot second;
};

// A pair of a dictionary laid out, as small as it goes: a dictionary laid out is a
// large one. A node or hole of its value stands in the frame (Place::record).
struct LaidPair {
    uint32_t keyOffset = 0;
    uint32_t keySize = 0;
    Place place;
};

// Its value as the copies of its key are sorted out.
struct LaidValue {
    Place place;
    PlistGuard::Hole* hole = nullptr;
};

struct LaidKeptPair {
    std::string_view first;
    LaidValue second;
};

// A value of a leaf element, read from its decoded text; why is set for a text that
// holds no value of its kind.
struct Leaf {
    Tag tag = Tag::Other;
    const char* why = nullptr;
    int64_t integer = 0;
    uint64_t unsignedValue = 0;
    bool isUnsigned = false;
    double number = 0;  // a real, or a date's seconds
};

// A container being read, with the key it will stand under in its parent.
//
// Made node by node, as libplist's reader makes one: an array takes its items as
// they come, and a dictionary keeps its pairs (in the reader's m_pairs) until it is
// closed, when the copies of a key and the holes are sorted out. libplist looks a
// key up before adding it, and hashes a dictionary past 500 nodes into a table that
// chosen keys defeat, so a dictionary that grows past
// PlistGuard::kUnhashedDictionary pairs is laid out instead, with everything read
// inside it from then on: the reader notes where each key and value stands in the
// text, and when the outermost container laid out closes, it lays out its skeleton
// as a binary list (the keys as they are, every other value a placeholder that says
// where its element stands), which libplist reads back without looking anything up,
// and reads each value again into its placeholder. The tree never stands in memory
// beside a second copy of the values read after the dictionary grew large.
struct Frame {
    bool isDictionary = false;
    bool laidOut = false;
    bool holes = false;
    std::optional<Key> key;
    size_t keysStart = 0;  // the key buffer's size when it was opened
    Node array;
    size_t pairsStart = 0;
    std::vector<LaidPair> laidPairs;                           // a dictionary laid out
    std::vector<Node> laidNodes;                               // its values made as nodes before it was laid out
    std::vector<std::unique_ptr<PlistGuard::Hole>> laidHoles;  // its values left out
    std::vector<Place> laidItems;                              // an array laid out
};

class Reader {
public:
    Reader(const char* xml, size_t size) : m_begin(xml), m_pos(xml), m_end(xml + size) {}

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    plist_t Read(PlistGuard::ReadNotes* notes)
    {
        Node root = Walk();
        m_tally.Into(notes);
        return root.release();
    }

private:
    size_t Left() const { return size_t(m_end - m_pos); }

    bool At(const char* literal) const
    {
        const size_t n = std::strlen(literal);
        return Left() >= n && std::memcmp(m_pos, literal, n) == 0;
    }

    void SkipSpace()
    {
        while (m_pos < m_end && (*m_pos == ' ' || *m_pos == '\t' || *m_pos == '\r' || *m_pos == '\n')) ++m_pos;
    }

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

    // To the end of an element's name: white space, "<" or ">".
    void FindNameEnd()
    {
        while (m_pos < m_end) {
            const char c = *m_pos;
            if (c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '<' || c == '>') return;
            ++m_pos;
        }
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
    // not well formed, as libplist's reader refuses it.
    bool ReadContent(std::string_view tag, bool skipSpace, std::string& text)
    {
        text.clear();
        if (skipSpace) SkipSpace();
        for (;;) {
            const char* start = m_pos;
            const void* open = std::memchr(m_pos, '<', Left());
            if (!open) return false;
            m_pos = static_cast<const char*>(open);
            if (!AppendDecoded(std::string_view(start, size_t(m_pos - start)), text)) return false;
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
                    text.append(data, size_t(m_pos - data));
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
        if (Left() <= tag.size() || std::memcmp(m_pos, tag.data(), tag.size()) != 0) return false;
        m_pos += tag.size();
        SkipSpace();
        if (m_pos >= m_end || *m_pos != '>') return false;
        ++m_pos;
        return true;
    }

    // Text with its references decoded: the five named entities and decimal and
    // hexadecimal character references. Any other "&" is an error, as libplist has
    // it; so is a reference past U+10FFFF. A reference to a surrogate gives its
    // three-byte form, as libplist's reader gives it; one to NUL gives a NUL, which
    // leaves the value that holds it out (ReadLeaf).
    static bool AppendDecoded(std::string_view raw, std::string& out)
    {
        for (;;) {
            const size_t amp = raw.find('&');
            out.append(raw.substr(0, amp));
            if (amp == std::string_view::npos) return true;
            raw.remove_prefix(amp + 1);
            const size_t semicolon = raw.find(';');
            if (semicolon == std::string_view::npos) return false;
            const std::string_view name = raw.substr(0, semicolon);
            raw.remove_prefix(semicolon + 1);
            if (name == "amp")
                out += '&';
            else if (name == "lt")
                out += '<';
            else if (name == "gt")
                out += '>';
            else if (name == "quot")
                out += '"';
            else if (name == "apos")
                out += '\'';
            else if (!AppendCharacterReference(name, out))
                return false;
        }
    }

    static bool AppendCharacterReference(std::string_view name, std::string& out)
    {
        if (name.size() < 2 || name[0] != '#') return false;
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || digits.size() > 8) return false;
        uint32_t code = 0;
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
        if (code > 0x10FFFF) return false;
        PlistText::AppendUtf8(out, code);
        return true;
    }

    std::string_view KeyView(const Key& key) const { return std::string_view(m_keys.data() + key.offset, key.size); }

    Key AddKey(const std::string& text, uint32_t at)
    {
        const Key key{m_keys.size(), text.size(), at};
        m_keys.append(text);
        m_keys.push_back('\0');
        return key;
    }

    uint32_t Here() const { return uint32_t(m_pos - m_begin); }

    // The hole of a value left out, with where it stood and why.
    Slot LeftOut(Tag tag, std::string_view text, const char* why)
    {
        std::string shown(text.substr(0, 40));
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        Slot slot;
        slot.hole = std::make_unique<PlistGuard::Hole>(m_tally.Make(std::string("<") + NameOf(tag) + "> \"" + shown +
                                                                    (text.size() > 40 ? "…" : "") + "\": " + why));
        return slot;
    }

    // --- values -------------------------------------------------------------

    // The value of a leaf element from its decoded text (a data element's bytes go
    // to m_data).
    Leaf ReadLeaf(Tag tag, const std::string& text)
    {
        Leaf leaf;
        leaf.tag = tag;
        switch (tag) {
            case Tag::String:
            case Tag::Key:
                // libplist keeps C strings: a NUL would cut the text short.
                if (text.find('\0') != std::string::npos) leaf.why = "holds a NUL";
                break;
            case Tag::Data:
                if (!PlistText::Base64Decode(text, m_data)) leaf.why = "no base64";
                break;
            case Tag::Integer:
                switch (PlistText::ReadInteger(text, leaf.integer, leaf.unsignedValue)) {
                    case PlistText::Integer::Signed:
                        break;
                    case PlistText::Integer::Unsigned:
                        leaf.isUnsigned = true;
                        break;
                    case PlistText::Integer::OutOfRange:
                        leaf.why = "out of range";
                        break;
                    case PlistText::Integer::NoNumber:
                        leaf.why = "no number";
                        break;
                }
                break;
            case Tag::Real:
                if (!PlistText::ReadReal(text, leaf.number)) leaf.why = "no number";
                break;
            case Tag::Date:
                if (!PlistText::ReadDate(text, leaf.number)) leaf.why = "no date";
                break;
            default:
                break;
        }
        return leaf;
    }

    // Whether libplist's makers and setters give the value: they take 32-bit seconds
    // and make no integer past 2^63 that reads back as unsigned.
    static bool SettersGive(const Leaf& leaf)
    {
        if (leaf.tag == Tag::Date) return leaf.number >= double(INT32_MIN) && leaf.number <= double(INT32_MAX);
        return !leaf.isUnsigned;
    }

    plist_t NewNode(const Leaf& leaf, const std::string& text)
    {
        switch (leaf.tag) {
            case Tag::String:
            case Tag::Key:
                return plist_new_string(text.c_str());
            case Tag::True:
            case Tag::False:
                return plist_new_bool(leaf.tag == Tag::True ? 1 : 0);
            case Tag::Data:
                return plist_new_data(m_data.data(), m_data.size());
            case Tag::Integer:
                // Past 2^63 kept as libplist keeps a 16-byte integer, so that it is
                // never taken for a negative one.
                return leaf.isUnsigned ? PlistGuard::Build(PlistWriter::Item::Unsigned(leaf.unsignedValue))
                                       : plist_new_uint(uint64_t(leaf.integer));
            case Tag::Real:
                return plist_new_real(leaf.number);
            case Tag::Date:
                return SettersGive(leaf) ? plist_new_date(int32_t(leaf.number), 0) : PlistWriter::NewDate(leaf.number);
            default:
                return nullptr;
        }
    }

    // Gives a placeholder node the value (one that libplist's setters give).
    void SetNode(plist_t node, const Leaf& leaf, const std::string& text)
    {
        switch (leaf.tag) {
            case Tag::String:
            case Tag::Key:
                plist_set_string_val(node, text.c_str());
                break;
            case Tag::True:
            case Tag::False:
                plist_set_bool_val(node, leaf.tag == Tag::True ? 1 : 0);
                break;
            case Tag::Data:
                plist_set_data_val(node, m_data.data(), m_data.size());
                break;
            case Tag::Integer:
                plist_set_uint_val(node, uint64_t(leaf.integer));
                break;
            case Tag::Real:
                plist_set_real_val(node, leaf.number);
                break;
            case Tag::Date:
                plist_set_date_val(node, int32_t(leaf.number), 0);
                break;
            default:
                break;
        }
    }

    // The name of the element whose "<" was just read, up to and past the ">" of its
    // start tag (attributes passed over), and whether it is written empty ("/>");
    // false where the tag does not end.
    bool StartTag(std::string_view& tagName, bool& empty)
    {
        const char* name = m_pos;
        FindNameEnd();
        if (m_pos >= m_end) return false;
        tagName = std::string_view(name, size_t(m_pos - name));
        if (*m_pos != '>') FindTagEnd();
        if (m_pos >= m_end || *m_pos != '>') return false;
        empty = false;
        if (m_pos[-1] == '/') {
            const size_t index = size_t(m_pos - name - 1);
            if (index < tagName.size()) tagName = tagName.substr(0, index);
            empty = true;
        }
        ++m_pos;
        return true;
    }

    // The text of the key whose text begins at, read again (into m_text).
    const std::string& KeyAt(uint32_t at)
    {
        m_text.clear();
        m_pos = m_begin + at;
        ReadContent(NameOf(Tag::Key), false, m_text);
        return m_text;
    }

    // The leaf element that begins at, read again as it was read the first time
    // (its text into m_text).
    Leaf LeafAt(uint32_t at)
    {
        m_pos = m_begin + at + 1;
        std::string_view tagName;
        bool empty = false;
        StartTag(tagName, empty);
        const Tag tag = TagOf(tagName);
        m_text.clear();
        if (!empty) ReadContent(NameOf(tag), !TextKeepsSpace(tag), m_text);
        return ReadLeaf(tag, m_text);
    }

    // --- laying out ---------------------------------------------------------

    // The dictionary being read node by node has grown past what libplist keeps
    // unhashed: it is laid out from here on. The values read so far stay nodes
    // until its skeleton is laid out, where they are laid out as they are.
    void LayOut(Frame& frame)
    {
        frame.laidPairs.reserve((m_pairs.size() - frame.pairsStart) * 4);
        frame.laidOut = true;
        for (size_t i = frame.pairsStart; i < m_pairs.size(); ++i) AddLaidPair(frame, m_pairs[i].key, m_pairs[i].value);
        m_pairs.resize(frame.pairsStart);
    }

    static void AddLaidPair(Frame& frame, const Key& key, Slot& value)
    {
        Place place;
        if (value.hole) {
            place.hole = true;
            place.record = uint32_t(frame.laidHoles.size());
            frame.laidHoles.push_back(std::move(value.hole));
        } else if (value.node) {
            place.node = true;
            place.record = uint32_t(frame.laidNodes.size());
            frame.laidNodes.push_back(std::move(value.node));
        } else if (value.place) {
            place = *value.place;
        }
        place.key = key.at;
        frame.laidPairs.push_back(LaidPair{uint32_t(key.offset), uint32_t(key.size), place});
    }

    // Counts the objects of the skeleton below the record.
    uint64_t CountObjects(const Record& record) const
    {
        uint64_t count = 1 + (record.isDictionary ? record.places.size() : 0);
        for (const Place& place : record.places) {
            if (place.tag == Tag::Dict || place.tag == Tag::Array)
                count += CountObjects(m_records[place.record]);
            else if (!place.node)
                ++count;
        }
        for (const Node& node : record.nodes) count += CountNodeObjects(node.get());
        return count;
    }

    static uint64_t CountNodeObjects(plist_t node)
    {
        uint64_t count = 1;
        if (plist_get_node_type(node) == PLIST_ARRAY) {
            PlistGuard::ForEachNodeItem(node, [&](plist_t item) {
                count += CountNodeObjects(item);
                return true;
            });
        } else if (plist_get_node_type(node) == PLIST_DICT) {
            count += plist_dict_get_size(node);
            PlistGuard::ForEachNodePair(node, [&](const char*, plist_t value) {
                count += CountNodeObjects(value);
                return true;
            });
        }
        return count;
    }

    // The object of a node made before its dictionary was laid out, with everything
    // below it. Dates and integers past 2^63 take their exact values from exact
    // (what libplist's public getters do not give).
    static uint64_t NodeObject(PlistWriter::ObjectList& list, plist_t node,
                               const std::unordered_map<plist_t, PlistWriter::ExactValue>& exact)
    {
        switch (plist_get_node_type(node)) {
            case PLIST_STRING: {
                uint64_t length = 0;
                const char* bytes = plist_get_string_ptr(node, &length);
                return list.Text(std::string_view(bytes ? bytes : "", bytes ? size_t(length) : 0));
            }
            case PLIST_BOOLEAN: {
                uint8_t value = 0;
                plist_get_bool_val(node, &value);
                return list.Boolean(value != 0);
            }
            case PLIST_UINT: {
                uint64_t value = 0;
                plist_get_uint_val(node, &value);
                const auto found = exact.find(node);
                if ((value >> 63) && found != exact.end() && found->second.isUnsigned) return list.Unsigned(value);
                return list.Integer(int64_t(value));
            }
            case PLIST_REAL: {
                double value = 0;
                plist_get_real_val(node, &value);
                return list.Real(value);
            }
            case PLIST_DATE: {
                const auto found = exact.find(node);
                return list.Date(found != exact.end() ? found->second.seconds : 0.0);
            }
            case PLIST_DATA: {
                uint64_t length = 0;
                const char* bytes = plist_get_data_ptr(node, &length);
                return list.Data(std::string_view(bytes ? bytes : "", bytes ? size_t(length) : 0));
            }
            case PLIST_ARRAY: {
                std::vector<uint64_t> items;
                items.reserve(plist_array_get_size(node));
                PlistGuard::ForEachNodeItem(node, [&](plist_t item) {
                    items.push_back(NodeObject(list, item, exact));
                    return true;
                });
                return list.Array(items);
            }
            case PLIST_DICT: {
                std::vector<uint64_t> keys, values;
                PlistGuard::ForEachNodePair(node, [&](const char* key, plist_t value) {
                    keys.push_back(list.Text(key));
                    values.push_back(NodeObject(list, value, exact));
                    return true;
                });
                return list.Dictionary(keys, values);
            }
            default:
                return list.Boolean(false);  // no reading of ours makes another kind
        }
    }

    static void CollectInexact(plist_t node, std::vector<plist_t>& nodes)
    {
        switch (plist_get_node_type(node)) {
            case PLIST_DATE:
                nodes.push_back(node);
                break;
            case PLIST_UINT: {
                uint64_t value = 0;
                plist_get_uint_val(node, &value);
                if (value >> 63) nodes.push_back(node);
                break;
            }
            case PLIST_ARRAY:
                PlistGuard::ForEachNodeItem(node, [&](plist_t item) {
                    CollectInexact(item, nodes);
                    return true;
                });
                break;
            case PLIST_DICT:
                PlistGuard::ForEachNodePair(node, [&](const char*, plist_t value) {
                    CollectInexact(value, nodes);
                    return true;
                });
                break;
            default:
                break;
        }
    }

    // The skeleton's object of the record: its keys as they are (libplist's setter
    // of a key looks the key up in its dictionary first), the values libplist's
    // setters cannot give as they are, and every other value a placeholder that
    // says where its element begins.
    uint64_t LayOutRecord(PlistWriter::ObjectList& list, Record& record)
    {
        std::unordered_map<plist_t, PlistWriter::ExactValue> exact;
        if (!record.nodes.empty()) {
            std::vector<plist_t> inexact;
            for (const Node& node : record.nodes) CollectInexact(node.get(), inexact);
            const std::vector<PlistWriter::ExactValue> values = PlistWriter::ExactValues(inexact);
            for (size_t i = 0; i < inexact.size() && i < values.size(); ++i) exact.emplace(inexact[i], values[i]);
        }
        size_t nextNode = 0;
        std::vector<uint64_t> values;
        values.reserve(record.places.size());
        for (const Place& place : record.places) {
            if (place.node) {
                values.push_back(NodeObject(list, record.nodes[nextNode++].get(), exact));
            } else if (place.tag == Tag::Dict || place.tag == Tag::Array) {
                values.push_back(LayOutRecord(list, m_records[place.record]));
            } else if (place.exact) {
                const Leaf leaf = LeafAt(place.at);
                values.push_back(leaf.tag == Tag::Date ? list.Date(leaf.number) : list.Unsigned(leaf.unsignedValue));
            } else {
                values.push_back(list.Uid(place.at));
            }
        }
        record.nodes.clear();  // laid out as they are
        if (!record.isDictionary) return list.Array(values);
        std::vector<uint64_t> keys;
        keys.reserve(record.places.size());
        for (const Place& place : record.places) keys.push_back(list.Text(KeyAt(place.key)));
        return list.Dictionary(keys, values);
    }

    // Reads every value of the tree made from a skeleton again into its
    // placeholder. No reading of ours makes a UID: each is a placeholder.
    void Fill(plist_t node)
    {
        const auto fill = [&](plist_t value) {
            switch (plist_get_node_type(value)) {
                case PLIST_UID: {
                    uint64_t at = 0;
                    plist_get_uid_val(value, &at);
                    SetNode(value, LeafAt(uint32_t(at)), m_text);
                    break;
                }
                case PLIST_ARRAY:
                case PLIST_DICT:
                    Fill(value);
                    break;
                default:
                    break;
            }
        };
        if (plist_get_node_type(node) == PLIST_DICT) {
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                plist_t value = nullptr;
                plist_dict_next_item(node, it, nullptr, &value);
                if (!value) break;
                fill(value);
            }
            std::free(it);
            return;
        }
        PlistGuard::ForEachNodeItem(node, [&](plist_t item) {
            fill(item);
            return true;
        });
        // libplist indexes the arrays it makes itself past 100 items, not those it
        // reads from a binary list: adding an item makes the index.
        const uint32_t size = plist_array_get_size(node);
        if (size >= PlistGuard::kIndexedArray) {
            plist_array_append_item(node, plist_new_bool(0));
            plist_array_remove_item(node, size);
        }
    }

    // The tree of the outermost container laid out: its skeleton laid out and read
    // back, then filled.
    Node Build(Record& record)
    {
        const char* const resume = m_pos;
        std::string bytes;
        {
            PlistWriter::ObjectList list(PlistWriter::BytesFor(CountObjects(record)));
            const uint64_t root = LayOutRecord(list, record);
            record = Record();
            std::vector<Record>().swap(m_records);
            bytes = list.Finish(root);
        }
        Node tree(PlistGuard::FromOwnList(bytes));
        std::string().swap(bytes);
        if (tree) Fill(tree.get());
        m_pos = resume;
        return tree;
    }

    // --- closing a container ------------------------------------------------

    // The pairs with the copies of every key sorted out as libplist's reader sorts
    // them (a key read again replaces the value in the first one's place), a hole
    // counting as a copy.
    std::vector<KeptPair> Kept(std::vector<Pair>& pairs, size_t start)
    {
        std::vector<KeptPair> kept;
        kept.reserve(pairs.size() - start);
        for (size_t i = start; i < pairs.size(); ++i)
            kept.push_back(KeptPair{KeyView(pairs[i].key), pairs[i].key.at, std::move(pairs[i].value)});
        pairs.erase(pairs.begin() + std::ptrdiff_t(start), pairs.end());
        return PlistGuard::KeptPairs(std::move(kept), PlistGuard::DuplicateKeys::LastWinsAtFirstPlace, m_tally);
    }

    // The record of a container laid out, its copies of a key sorted out.
    Record Laid(Frame& frame)
    {
        Record record;
        record.isDictionary = frame.isDictionary;
        if (!frame.isDictionary) {
            record.places = std::move(frame.laidItems);
            return record;
        }
        std::vector<LaidKeptPair> kept;
        kept.reserve(frame.laidPairs.size());
        for (const LaidPair& pair : frame.laidPairs) {
            LaidValue value{pair.place, nullptr};
            if (pair.place.hole) value.hole = frame.laidHoles[pair.place.record].get();
            kept.push_back(LaidKeptPair{std::string_view(m_keys.data() + pair.keyOffset, pair.keySize), value});
        }
        std::vector<LaidPair>().swap(frame.laidPairs);
        kept = PlistGuard::KeptPairs(std::move(kept), PlistGuard::DuplicateKeys::LastWinsAtFirstPlace, m_tally);
        frame.laidHoles.clear();
        record.places.reserve(kept.size());
        for (const LaidKeptPair& pair : kept) {
            if (pair.second.place.node) record.nodes.push_back(std::move(frame.laidNodes[pair.second.place.record]));
            record.places.push_back(pair.second.place);
        }
        return record;
    }

    // The container read: a node, or its place when its parent is laid out too
    // (outermost: its parent is not).
    Slot Close(Frame& frame, bool outermost)
    {
        Slot closed;
        if (!frame.laidOut) {
            if (!frame.isDictionary) {
                closed.node = std::move(frame.array);
            } else {
                closed.node.reset(plist_new_dict());
                // Without a hole, as libplist's reader makes one: a key read again
                // replaces the value in the first one's place.
                if (!frame.holes) {
                    for (size_t i = frame.pairsStart; i < m_pairs.size(); ++i)
                        plist_dict_set_item(closed.node.get(), m_keys.data() + m_pairs[i].key.offset,
                                            m_pairs[i].value.node.release());
                    m_pairs.resize(frame.pairsStart);
                } else {
                    for (KeptPair& pair : Kept(m_pairs, frame.pairsStart))
                        plist_dict_set_item(closed.node.get(), pair.first.data(), pair.second.node.release());
                }
            }
            m_keys.resize(frame.keysStart);
            return closed;
        }
        Record record = Laid(frame);
        m_keys.resize(frame.keysStart);
        if (outermost) {
            // What the keys held is read again from the text.
            m_keys.shrink_to_fit();
            closed.node = Build(record);
            return closed;
        }
        Place place;
        place.tag = frame.isDictionary ? Tag::Dict : Tag::Array;
        place.record = uint32_t(m_records.size());
        m_records.push_back(std::move(record));
        closed.place = place;
        return closed;
    }

    // Puts a finished value into the container being read: under the waiting key in
    // a dictionary (false without one), at the end of an array. A value left out of
    // an array costs itself there and then; in a dictionary, once it is closed.
    bool Attach(Frame& parent, std::optional<Key>& key, Slot value)
    {
        if (!parent.isDictionary) {
            if (value.hole)
                m_tally.Count(*value.hole);
            else if (parent.laidOut)
                parent.laidItems.push_back(*value.place);
            else
                plist_array_append_item(parent.array.get(), value.node.release());
            return true;
        }
        if (!key) return false;
        const std::string_view name = KeyView(*key);
        if (!value.hole && name.find('\0') != std::string_view::npos) value = LeftOut(Tag::Key, name, "holds a NUL");
        parent.holes = parent.holes || value.hole;
        if (parent.laidOut) {
            AddLaidPair(parent, *key, value);
            return true;
        }
        m_pairs.push_back(Pair{*key, std::move(value)});
        if (m_pairs.size() - parent.pairsStart > size_t(PlistGuard::kUnhashedDictionary)) LayOut(parent);
        return true;
    }

    // A leaf element read, as a node, or as its place in a container laid out.
    Slot LeafSlot(Tag tag, const std::string& text, uint32_t at, bool laidOut)
    {
        const Leaf leaf = ReadLeaf(tag, text);
        if (leaf.why) return LeftOut(tag, text, leaf.why);
        Slot slot;
        if (!laidOut) {
            slot.node.reset(NewNode(leaf, text));
            return slot;
        }
        Place place;
        place.at = at;
        place.tag = tag;
        place.exact = !SettersGive(leaf);
        slot.place = place;
        return slot;
    }

    Node Walk()
    {
        std::vector<Tag> path;      // plist, dict and array elements open
        std::vector<Frame> frames;  // containers being read, the root first
        bool haveRoot = false;
        bool hasContent = false;
        std::optional<Key> key;
        std::string& text = m_text;
        m_pairs.reserve(16);
        // The root container, once its end is read or when the document ends. Only
        // the root is open then: every other container opened an element that must
        // be closed first.
        const auto finish = [&]() -> Node {
            if (frames.empty()) return nullptr;
            return std::move(Close(frames.front(), true).node);
        };
        while (m_pos < m_end) {
            SkipSpace();
            if (m_pos >= m_end) break;
            if (*m_pos != '<') return nullptr;
            const uint32_t elementAt = Here();
            ++m_pos;
            if (m_pos >= m_end) return nullptr;
            if (*m_pos == '?') {
                FindString("?>", true);
                if (!At("?>")) return nullptr;
                m_pos += 2;
                continue;
            }
            if (*m_pos == '!') {
                if (Left() > 3 && At("!--")) {
                    m_pos += 3;
                    FindString("-->", false);
                    if (!At("-->")) return nullptr;
                    m_pos += 3;
                } else if (Left() > 8 && At("!DOCTYPE")) {
                    m_pos += 8;
                    while (m_pos < m_end) {
                        FindNext(" \t\r\n[>", true);
                        if (m_pos >= m_end) return nullptr;
                        // An internal subset is refused: libplist passes over it
                        // whole, whatever entities it declares.
                        if (*m_pos == '[') return nullptr;
                        if (*m_pos == '>') {
                            ++m_pos;
                            break;
                        }
                        SkipSpace();
                    }
                } else {
                    return nullptr;
                }
                continue;
            }
            std::string_view tagName;
            bool empty = false;
            if (!StartTag(tagName, empty)) return nullptr;
            const bool closing = !tagName.empty() && tagName[0] == '/';
            const Tag tag = TagOf(closing ? tagName.substr(1) : tagName);

            if (tag == Tag::Plist && !closing) {
                hasContent = false;
                if (path.empty() && haveRoot) break;  // a second document is not read
                if (empty) return nullptr;
                path.push_back(Tag::Plist);
                continue;
            }
            if (tag == Tag::Plist) {
                if (!hasContent || path.empty() || path.back() != Tag::Plist) return nullptr;
                path.pop_back();
                continue;
            }
            hasContent = true;

            if (closing) {
                if (path.empty() || tag == Tag::Other || path.back() != tag) return nullptr;
                path.pop_back();
                key.reset();
                if (frames.empty()) return nullptr;
                if (frames.size() == 1) return finish();  // the root's end: the rest is not read
                Frame done = std::move(frames.back());
                frames.pop_back();
                Slot value = Close(done, !frames.back().laidOut);
                if (!Attach(frames.back(), done.key, std::move(value))) return nullptr;
                continue;
            }

            if (tag == Tag::Dict || tag == Tag::Array) {
                // Nesting is bounded as a tree is read: libplist copies, frees and
                // writes trees recursively.
                if (frames.size() + 1 > size_t(PlistGuard::MaxDepth)) return nullptr;
                Frame frame;
                frame.isDictionary = tag == Tag::Dict;
                frame.laidOut = !frames.empty() && frames.back().laidOut;
                if (!frame.isDictionary && !frame.laidOut) frame.array.reset(plist_new_array());
                frame.pairsStart = m_pairs.size();
                frame.keysStart = m_keys.size();
                if (!haveRoot) {
                    haveRoot = true;
                    // libplist keeps adding to the root even when it is written empty.
                    frames.push_back(std::move(frame));
                    if (!empty) path.push_back(tag);
                } else if (frames.empty()) {
                    return nullptr;
                } else if (empty) {
                    if (!Attach(frames.back(), key, Close(frame, !frame.laidOut))) return nullptr;
                } else {
                    if (frames.back().isDictionary && !key) return nullptr;
                    frame.key = key;
                    frames.push_back(std::move(frame));
                    path.push_back(tag);
                }
                key.reset();
                continue;
            }
            if (!IsLeaf(tag)) return nullptr;
            const uint32_t textAt = Here();
            text.clear();
            if (!empty && !ReadContent(NameOf(tag), !TextKeepsSpace(tag), text)) return nullptr;
            if (tag == Tag::Key && !empty && !key && !frames.empty() && frames.back().isDictionary) {
                key = AddKey(text, textAt);
                continue;
            }
            Slot value = LeafSlot(tag, text, elementAt, !frames.empty() && frames.back().laidOut);
            if (!haveRoot) {
                // A single value: libplist reads no further; one left out leaves
                // the document nothing.
                if (value.hole) m_tally.Count(*value.hole);
                return std::move(value.node);
            }
            if (frames.empty()) return nullptr;
            if (frames.back().isDictionary && !key) return nullptr;
            if (!Attach(frames.back(), key, std::move(value))) return nullptr;
            key.reset();
        }
        if (!path.empty()) return nullptr;
        return finish();
    }

    const char* const m_begin;
    const char* m_pos;
    const char* m_end;
    PlistGuard::DropTally m_tally;
    std::string m_text;             // the text of the element being read, its buffer kept
    std::string m_data;             // the bytes of the data element being read
    std::string m_keys;             // the keys of the dictionaries open, each with a NUL after it
    std::vector<Pair> m_pairs;      // the pairs of the dictionaries open that are made node by node
    std::vector<Record> m_records;  // the containers laid out and closed, inside one still open
};

}  // namespace

plist_t Read(const char* xml, size_t size, PlistGuard::ReadNotes* notes)
{
    if (notes) *notes = PlistGuard::ReadNotes();
    if (!xml || size == 0 || uint64_t(size) > UINT32_MAX) return nullptr;
    // A NUL byte is never part of an XML document; a character reference to one
    // costs only the value it stands in.
    if (std::memchr(xml, '\0', size)) return nullptr;
    Reader reader(xml, size);
    return reader.Read(notes);
}

}  // namespace PlistXmlReader
