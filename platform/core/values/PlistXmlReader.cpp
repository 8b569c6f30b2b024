#include "platform/core/values/PlistXmlReader.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/PlistText.h"
#include "platform/core/values/PlistWriter.h"

namespace PlistXmlReader {
namespace {

using PlistWriter::Item;

// A container being read, with the key it will stand under in its parent.
struct Frame {
    Item item;
    std::optional<std::string> key;
};

class Reader {
public:
    Reader(const char* xml, size_t size, PlistGuard::ReadNotes* notes) : m_pos(xml), m_end(xml + size), m_notes(notes)
    {
    }

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    plist_t Read()
    {
        std::optional<Item> root = Walk();
        if (!root) return nullptr;
        std::string bytes;
        if (!PlistWriter::Write(*root, PlistWriter::Mode::Exact, bytes)) return nullptr;
        plist_t tree = nullptr;
        plist_from_bin(bytes.data(), uint32_t(bytes.size()), &tree);
        return tree;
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
    bool ReadContent(const std::string& tag, bool skipSpace, std::string& text)
    {
        text.clear();
        if (skipSpace) SkipSpace();
        for (;;) {
            const char* start = m_pos;
            FindChar('<', false);
            if (m_pos >= m_end || *m_pos != '<') return false;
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
    // it; so is a reference to NUL or past U+10FFFF. A reference to a surrogate gives
    // its three-byte form, as libplist's reader gives it.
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
        if (code == 0 || code > 0x10FFFF) return false;
        PlistText::AppendUtf8(out, code);
        return true;
    }

    static bool IsLeafTag(const std::string& tag)
    {
        return tag == "integer" || tag == "real" || tag == "true" || tag == "false" || tag == "string" ||
               tag == "key" || tag == "data" || tag == "date";
    }

    // The value of a leaf element from its decoded text; nullopt for a text that
    // holds no value of its kind (the reading notes it and leaves it out).
    std::optional<Item> LeafValue(const std::string& tag, const std::string& text)
    {
        if (tag == "string" || tag == "key") return Item::Text(text);
        if (tag == "true" || tag == "false") return Item::Boolean(tag == "true");
        if (tag == "data") return Item::Data(PlistText::Base64Decoded(text));
        if (tag == "integer") {
            int64_t value = 0;
            uint64_t unsignedValue = 0;
            switch (PlistText::ReadInteger(text, value, unsignedValue)) {
                case PlistText::Integer::Signed:
                    return Item::Integer(value);
                case PlistText::Integer::Unsigned:
                    return Item::Unsigned(unsignedValue);
                case PlistText::Integer::OutOfRange:
                    Drop(tag, text, "out of range");
                    return std::nullopt;
                case PlistText::Integer::NoNumber:
                    break;
            }
            Drop(tag, text, "no number");
            return std::nullopt;
        }
        if (tag == "real") {
            double value = 0;
            if (PlistText::ReadReal(text, value)) return Item::Real(value);
            Drop(tag, text, "no number");
            return std::nullopt;
        }
        double seconds = 0;
        if (PlistText::ReadDate(text, seconds)) return Item::Date(seconds);
        Drop(tag, text, "no date");
        return std::nullopt;
    }

    void Drop(const std::string& tag, const std::string& text, const char* why)
    {
        if (!m_notes) return;
        if (m_notes->dropped++ > 0) return;
        std::string shown = text.substr(0, 40);
        for (char& c : shown)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        m_notes->firstDropped = "<" + tag + "> \"" + shown + (text.size() > 40 ? "…" : "") + "\": " + why;
    }

    // A key read again in one dictionary replaces the value in the first one's
    // place, as libplist's reader does.
    static void Closed(Item& container)
    {
        if (container.kind == Item::Kind::Dictionary)
            container.pairs =
                PlistGuard::UniqueKeys(std::move(container.pairs), PlistGuard::DuplicateKeys::LastWinsAtFirstPlace);
    }

    // Puts a finished value into the container being read: under the waiting key in
    // a dictionary (false without one), at the end of an array.
    // A key read twice is sorted out when the dictionary ends (Closed).
    bool Attach(Frame& parent, std::optional<std::string>& key, Item value)
    {
        if (parent.item.kind == Item::Kind::Dictionary) {
            if (!key) return false;
            parent.item.pairs.emplace_back(std::move(*key), std::move(value));
        } else {
            parent.item.items.push_back(std::move(value));
        }
        return true;
    }

    std::optional<Item> Walk()
    {
        std::vector<std::string> path;  // "plist", "dict" and "array" elements open
        std::vector<Frame> frames;      // containers being read, the root first
        std::optional<Item> root;
        bool haveRoot = false;
        bool hasContent = false;
        std::optional<std::string> key;
        // The root container, once its end is read or when the document ends.
        const auto finish = [&]() -> std::optional<Item> {
            if (frames.empty()) return root;
            // Only the root is open here: every other container opened an element
            // that must be closed first.
            Closed(frames.front().item);
            return std::move(frames.front().item);
        };
        while (m_pos < m_end) {
            SkipSpace();
            if (m_pos >= m_end) break;
            if (*m_pos != '<') return std::nullopt;
            ++m_pos;
            if (m_pos >= m_end) return std::nullopt;
            if (*m_pos == '?') {
                FindString("?>", true);
                if (!At("?>")) return std::nullopt;
                m_pos += 2;
                continue;
            }
            if (*m_pos == '!') {
                if (Left() > 3 && At("!--")) {
                    m_pos += 3;
                    FindString("-->", false);
                    if (!At("-->")) return std::nullopt;
                    m_pos += 3;
                } else if (Left() > 8 && At("!DOCTYPE")) {
                    bool subset = false;
                    m_pos += 8;
                    while (m_pos < m_end) {
                        FindNext(" \t\r\n[>", true);
                        if (m_pos >= m_end) return std::nullopt;
                        if (*m_pos == '[') {
                            subset = true;
                            break;
                        }
                        if (*m_pos == '>') {
                            ++m_pos;
                            break;
                        }
                        SkipSpace();
                    }
                    if (subset) {
                        FindString("]>", true);
                        if (!At("]>")) return std::nullopt;
                        m_pos += 2;
                    }
                } else {
                    return std::nullopt;
                }
                continue;
            }
            const char* name = m_pos;
            FindNext(" \r\n\t<>", false);
            if (m_pos >= m_end) return std::nullopt;
            const size_t nameLength = size_t(m_pos - name);
            std::string tag(name, nameLength);
            if (*m_pos != '>') FindNext("<>", true);
            if (m_pos >= m_end || *m_pos != '>') return std::nullopt;
            bool empty = false;
            if (m_pos[-1] == '/') {
                const size_t index = size_t(m_pos - name - 1);
                if (index < tag.size()) tag.resize(index);
                empty = true;
            }
            ++m_pos;

            if (tag == "plist") {
                hasContent = false;
                if (path.empty() && haveRoot) break;  // a second document is not read
                if (empty) return std::nullopt;
                path.emplace_back("plist");
                continue;
            }
            if (tag == "/plist") {
                if (!hasContent || path.empty() || path.back() != "plist") return std::nullopt;
                path.pop_back();
                continue;
            }
            hasContent = true;

            if (!tag.empty() && tag[0] == '/') {
                if (path.empty() || path.back() != tag.substr(1)) return std::nullopt;
                path.pop_back();
                key.reset();
                if (frames.empty()) return std::nullopt;
                if (frames.size() == 1) return finish();  // the root's end: the rest is not read
                Frame done = std::move(frames.back());
                frames.pop_back();
                Closed(done.item);
                if (!Attach(frames.back(), done.key, std::move(done.item))) return std::nullopt;
                continue;
            }

            const bool isDict = tag == "dict";
            if (isDict || tag == "array") {
                Frame frame;
                frame.item.kind = isDict ? Item::Kind::Dictionary : Item::Kind::Array;
                if (!haveRoot) {
                    haveRoot = true;
                    // libplist keeps adding to the root even when it is written empty.
                    frames.push_back(std::move(frame));
                    if (!empty) path.emplace_back(tag);
                } else if (frames.empty()) {
                    return std::nullopt;
                } else if (empty) {
                    if (!Attach(frames.back(), key, std::move(frame.item))) return std::nullopt;
                } else {
                    if (frames.back().item.kind == Item::Kind::Dictionary && !key) return std::nullopt;
                    frame.key = std::move(key);
                    frames.push_back(std::move(frame));
                    path.emplace_back(tag);
                }
                key.reset();
                continue;
            }
            if (!IsLeafTag(tag)) return std::nullopt;
            std::string text;
            if (!empty && !ReadContent(tag, tag != "string" && tag != "key", text)) return std::nullopt;
            if (tag == "key" && !empty && !key && !frames.empty() &&
                frames.back().item.kind == Item::Kind::Dictionary) {
                key.emplace(std::move(text));
                continue;
            }
            std::optional<Item> value = LeafValue(tag, text);
            if (!haveRoot) {
                haveRoot = true;
                root = std::move(value);
                return root;  // a single value: libplist reads no further
            }
            if (frames.empty()) return std::nullopt;
            if (frames.back().item.kind == Item::Kind::Dictionary && !key) return std::nullopt;
            // A value that holds nothing of its kind costs itself (and its key) alone.
            if (value && !Attach(frames.back(), key, std::move(*value))) return std::nullopt;
            key.reset();
        }
        if (!path.empty()) return std::nullopt;
        return finish();
    }

    const char* m_pos;
    const char* m_end;
    PlistGuard::ReadNotes* m_notes;
};

}  // namespace

plist_t Read(const char* xml, size_t size, PlistGuard::ReadNotes* notes)
{
    if (!xml || size == 0) return nullptr;
    Reader reader(xml, size, notes);
    return reader.Read();
}

}  // namespace PlistXmlReader
