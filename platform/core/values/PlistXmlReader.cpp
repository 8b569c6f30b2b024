#include "platform/core/values/PlistXmlReader.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/values/CLocale.h"
#include "platform/core/values/PlistGuard.h"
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
    Reader(const char* xml, size_t size) : m_pos(xml), m_end(xml + size) {}

    ~Reader()
    {
        for (plist_t leaf : m_leaves) plist_free(leaf);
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

    // Past the text of an element and its closing tag, comments and CDATA
    // sections inside it; false where libplist's reader fails.
    bool SkipText(const std::string& tag, bool skipSpace)
    {
        if (skipSpace) SkipSpace();
        for (;;) {
            FindChar('<', false);
            if (m_pos >= m_end || *m_pos != '<') return false;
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
                    FindString("]]>", false);
                    if (!At("]]>")) return false;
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

    // One value element read by libplist on its own, from its "<" to past its end:
    // it reads the element exactly as it would inside the document.
    plist_t Leaf(const char* start)
    {
        plist_t leaf = nullptr;
        plist_from_xml(start, uint32_t(m_pos - start), &leaf);
        return leaf;
    }

    static bool IsLeafTag(const std::string& tag)
    {
        return tag == "integer" || tag == "real" || tag == "true" || tag == "false" || tag == "string" ||
               tag == "key" || tag == "data" || tag == "date";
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
            const char* start = m_pos;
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
            if (!empty && !SkipText(tag, tag != "string" && tag != "key")) return std::nullopt;
            plist_t leaf = Leaf(start);
            if (!leaf) return std::nullopt;
            if (tag == "key" && !empty && !key && !frames.empty() &&
                frames.back().item.kind == Item::Kind::Dictionary) {
                uint64_t length = 0;
                const char* text = plist_get_string_ptr(leaf, &length);
                if (text) key.emplace(text, size_t(length));
                plist_free(leaf);
                if (!key) return std::nullopt;
                continue;
            }
            m_leaves.push_back(leaf);
            if (!haveRoot) {
                haveRoot = true;
                root = Item::OfNode(leaf);
                return root;  // a single value: libplist reads no further
            }
            if (frames.empty()) return std::nullopt;
            if (!Attach(frames.back(), key, Item::OfNode(leaf))) return std::nullopt;
            key.reset();
        }
        if (!path.empty()) return std::nullopt;
        return finish();
    }

    const char* m_pos;
    const char* m_end;
    std::vector<plist_t> m_leaves;  // every value read on its own, freed at the end
};

}  // namespace

plist_t Read(const char* xml, size_t size)
{
    if (!xml || size == 0) return nullptr;
    // libplist reads each real with the C library, which follows the program's locale.
    const CLocale::Scope cLocale;
    Reader reader(xml, size);
    return reader.Read();
}

}  // namespace PlistXmlReader
