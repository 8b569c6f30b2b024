#include "platform/core/values/CFObject.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

struct CFObject::Object {
    std::recursive_mutex mutex;
    plist_t node = nullptr;  // owned root; nullptr for the Null and URL kinds
    Kind special = Kind::Nil;
    QString url;

    Object() = default;
    explicit Object(plist_t n) : node(n) {}
    ~Object()
    {
        if (node) plist_free(node);
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
};

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Seconds from 1970-01-01 to 2001-01-01.
constexpr int64_t kUnixTo2001 = 978307200;

// Height of a node tree (0 for a scalar); stops counting past the limit so that a
// tree we did not build cannot make us recurse deeply.
int Height(plist_t node, int limit)
{
    if (!node || limit < 0) return 0;
    const plist_type t = plist_get_node_type(node);
    int best = 0;
    if (t == PLIST_ARRAY) {
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n && best <= limit; ++i)
            best = std::max(best, 1 + Height(plist_array_get_item(node, i), limit - 1));
        return n == 0 ? 1 : best;
    }
    if (t == PLIST_DICT) {
        best = 1;
        CFObject::ForEachNodePair(node, [&](const char*, plist_t val) {
            if (best > limit) return false;
            best = std::max(best, 1 + Height(val, limit - 1));
            return true;
        });
        return best;
    }
    return 0;
}

// --- checks before libplist sees outside bytes ------------------------------
// libplist 2.2 copies, frees and writes trees recursively, so a deeply nested
// document would overflow the stack after a successful parse; some values make
// its converters overflow or cast out of range. We read the raw bytes first, the
// way its reader will, and refuse what it cannot take safely.

// The integer text of an XML <integer>, as libplist reads it (sign, then strtoull
// with base 0). A negative number of 2^63 or more makes its reader negate the most
// negative integer.
bool XmlIntegerIsSafe(const QByteArray& text)
{
    QByteArray t = text.trimmed();
    const bool negative = t.startsWith('-');
    if (negative || t.startsWith('+')) t.remove(0, 1);
    errno = 0;
    const unsigned long long magnitude = std::strtoull(t.constData(), nullptr, 0);
    if (errno == ERANGE) return !negative;
    return !negative || magnitude <= uint64_t(std::numeric_limits<int64_t>::max());
}

// A real libplist will cast to a 64-bit integer when it writes it: it must be a
// finite number inside that range.
bool RealIsSafe(double value)
{
    return std::isfinite(value) && std::fabs(value) <= 9.2e18;
}

// A date of libplist's XML reader: "YYYY-MM-DDTHH:MM:SSZ" with a year of one to
// four digits (its writer does not pad years before 1000); anything else it reads
// into values its converters cannot hold.
bool XmlDateIsSafe(const QByteArray& text)
{
    const QByteArray t = text.trimmed();
    const qsizetype year = t.indexOf('-');
    if (year < 1 || year > 4 || t.size() != year + 16) return false;
    const QByteArray rest = t.mid(year);
    if (rest[0] != '-' || rest[3] != '-' || rest[6] != 'T' || rest[9] != ':' || rest[12] != ':' || rest[15] != 'Z')
        return false;
    for (qsizetype i = 0; i < year; ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    for (int i : {1, 2, 4, 5, 7, 8, 10, 11, 13, 14})
        if (rest[i] < '0' || rest[i] > '9') return false;
    return true;
}

class XmlPreReader {
public:
    XmlPreReader(const QByteArray& xml, int maxDepth)
        : m_p(xml.constData()), m_end(xml.constData() + xml.size()), m_maxDepth(maxDepth)
    {
    }

    // False when libplist would build a tree deeper than maxDepth, when the document
    // has a DOCTYPE internal subset (its reader skips it whole, whatever it holds),
    // or when a value would reach one of its converters out of range. A document
    // libplist will refuse anyway passes: it never builds a tree from it.
    bool Safe()
    {
        int depth = 0;
        while (m_p < m_end) {
            SkipSpace();
            if (m_p >= m_end || *m_p != '<') return true;  // libplist stops with an error
            ++m_p;
            if (m_p >= m_end) return true;
            if (*m_p == '?') {
                if (!FindString("?>", true)) return true;
                m_p += 2;
                continue;
            }
            if (*m_p == '!') {
                if (StartsWith("!--")) {
                    m_p += 3;
                    if (!FindString("-->", false)) return true;
                    m_p += 3;
                    continue;
                }
                if (StartsWith("!DOCTYPE")) {
                    m_p += 8;
                    for (;;) {
                        FindAny(" \t\r\n[>", true);
                        if (m_p >= m_end) return true;
                        if (*m_p == '[') return false;  // an internal subset: refused
                        if (*m_p == '>') break;
                        SkipSpace();
                    }
                    ++m_p;
                    continue;
                }
                return true;  // any other special tag ends libplist's reading
            }
            const char* name = m_p;
            FindAny(" \r\n\t<>", false);
            if (m_p >= m_end) return true;
            QByteArray tag(name, m_p - name);
            if (*m_p != '>') FindAny("<>", true);
            if (m_p >= m_end || *m_p != '>') return true;
            bool empty = false;
            if (m_p[-1] == '/') {
                const qsizetype index = m_p - name - 1;
                if (index < tag.size()) tag.truncate(index);
                empty = true;
            }
            ++m_p;
            if (tag == "array" || tag == "dict") {
                if (!empty && ++depth > m_maxDepth) return false;
            } else if (tag == "/array" || tag == "/dict") {
                depth = std::max(0, depth - 1);
            } else if (!empty && IsTextTag(tag)) {
                QByteArray text;
                if (!ReadText(tag, text)) return true;
                if (tag == "integer" && !XmlIntegerIsSafe(text)) return false;
                if (tag == "real" && !RealIsSafe(std::atof(text.constData()))) return false;
                if (tag == "date" && !XmlDateIsSafe(text)) return false;
            }
        }
        return true;
    }

private:
    static bool IsTextTag(const QByteArray& tag)
    {
        return tag == "string" || tag == "key" || tag == "integer" || tag == "real" || tag == "date" || tag == "data" ||
               tag == "true" || tag == "false";
    }

    bool StartsWith(const char* literal) const
    {
        const size_t n = std::strlen(literal);
        return size_t(m_end - m_p) >= n && std::memcmp(m_p, literal, n) == 0;
    }

    void SkipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n')) ++m_p;
    }

    // Past a quoted part, as libplist skips one; false at the end of the bytes.
    bool SkipQuoted()
    {
        ++m_p;
        while (m_p < m_end && *m_p != '"') ++m_p;
        return m_p < m_end;
    }

    // To the first of the characters (quoted parts skipped when asked), or the end.
    void FindAny(const char* characters, bool skipQuotes)
    {
        while (m_p < m_end) {
            if (skipQuotes && *m_p == '"') {
                if (!SkipQuoted()) return;
            }
            if (std::strchr(characters, *m_p)) return;
            ++m_p;
        }
    }

    // To the literal (quoted parts skipped when asked); false when it is not there.
    bool FindString(const char* literal, bool skipQuotes)
    {
        const size_t n = std::strlen(literal);
        while (m_p < m_end && size_t(m_end - m_p) > n) {
            if (std::memcmp(m_p, literal, n) == 0) return true;
            if (skipQuotes && *m_p == '"') {
                if (!SkipQuoted()) return false;
            }
            ++m_p;
        }
        return size_t(m_end - m_p) >= n && std::memcmp(m_p, literal, n) == 0;
    }

    // The text of an element up to its closing tag, comments left out and CDATA
    // taken as it stands; false when libplist would refuse the element.
    bool ReadText(const QByteArray& tag, QByteArray& text)
    {
        for (;;) {
            const char* start = m_p;
            while (m_p < m_end && *m_p != '<') ++m_p;
            if (m_p >= m_end) return false;
            text.append(start, m_p - start);
            ++m_p;
            if (m_p >= m_end) return false;
            if (*m_p == '/') break;
            if (StartsWith("!--")) {
                m_p += 3;
                if (!FindString("-->", false)) return false;
                m_p += 3;
                continue;
            }
            if (StartsWith("![CDATA[")) {
                m_p += 8;
                const char* data = m_p;
                if (!FindString("]]>", false)) return false;
                text.append(data, m_p - data);
                m_p += 3;
                continue;
            }
            return false;
        }
        ++m_p;
        if (size_t(m_end - m_p) <= size_t(tag.size()) || std::memcmp(m_p, tag.constData(), size_t(tag.size())) != 0)
            return false;
        m_p += tag.size();
        SkipSpace();
        if (m_p >= m_end || *m_p != '>') return false;
        ++m_p;
        return true;
    }

    const char* m_p;
    const char* m_end;
    int m_maxDepth;
};

bool XmlIsSafeToParse(const QByteArray& xml, int maxDepth)
{
    // A NUL byte is never part of an XML document, and libplist 2.2 would keep it
    // inside a string and then abort on reading that string.
    if (xml.contains('\0')) return false;
    return XmlPreReader(xml, maxDepth).Safe();
}

uint64_t ReadBE(const unsigned char* p, int size)
{
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | p[i];
    return v;
}

bool BinaryIsSafeToParse(const QByteArray& bin, int maxDepth, uint64_t maxNodes)
{
    const auto* data = reinterpret_cast<const unsigned char*>(bin.constData());
    const uint64_t size = uint64_t(bin.size());
    if (size < 8 + 32) return false;
    const unsigned char* trailer = data + size - 32;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const uint64_t numObjects = ReadBE(trailer + 8, 8);
    const uint64_t topObject = ReadBE(trailer + 16, 8);
    const uint64_t tableOffset = ReadBE(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || numObjects == 0 || topObject >= numObjects ||
        tableOffset >= size || numObjects > (size - tableOffset) / uint64_t(offsetSize))
        return false;
    auto objectOffset = [&](uint64_t index, uint64_t& out) {
        out = ReadBE(data + tableOffset + index * uint64_t(offsetSize), offsetSize);
        return out >= 8 && out < tableOffset;
    };
    // The references held by a container object; false when the object is malformed
    // or holds what libplist 2.2 cannot take safely: a NUL inside a string (its
    // getters assert on it and its copy truncates it) or a date that is not a finite
    // number of a sane size (its calendar code asserts on those).
    auto refsOf = [&](uint64_t index, std::vector<uint64_t>& refs) {
        refs.clear();
        uint64_t off = 0;
        if (!objectOffset(index, off)) return false;
        const unsigned char marker = data[off];
        const int kind = marker >> 4;
        if (marker == 0x33) {
            if (off + 9 > tableOffset) return false;
            const uint64_t bits = ReadBE(data + off + 1, 8);
            double seconds = 0;
            std::memcpy(&seconds, &bits, sizeof seconds);
            // Years 1 to 9999, the dates the XML form can carry.
            return std::isfinite(seconds) && seconds >= -63113904000.0 && seconds <= 252423993599.0;
        }
        // The most negative integer: its XML form is one libplist's reader cannot
        // take back (it negates it).
        if (marker == 0x13) {
            if (off + 9 > tableOffset) return false;
            return ReadBE(data + off + 1, 8) != 0x8000000000000000ULL;
        }
        if (marker == 0x22 || marker == 0x23) {
            const int size = marker == 0x22 ? 4 : 8;
            if (off + 1 + uint64_t(size) > tableOffset) return false;
            const uint64_t bits = ReadBE(data + off + 1, size);
            double value = 0;
            if (size == 4) {
                float f = 0;
                const uint32_t b32 = uint32_t(bits);
                std::memcpy(&f, &b32, sizeof f);
                value = double(f);
            } else {
                std::memcpy(&value, &bits, sizeof value);
            }
            return RealIsSafe(value);
        }
        const bool counted = kind == 0x5 || kind == 0x6 || kind == 0xA || kind == 0xC || kind == 0xD;
        if (!counted) return true;  // other scalars hold no references
        uint64_t count = marker & 0x0F;
        uint64_t pos = off + 1;
        if (count == 0x0F) {
            if (pos >= tableOffset || (data[pos] >> 4) != 0x1) return false;
            const int intSize = 1 << (data[pos] & 0x0F);
            if (intSize > 8 || pos + 1 + uint64_t(intSize) > tableOffset) return false;
            count = ReadBE(data + pos + 1, intSize);
            pos += 1 + uint64_t(intSize);
        }
        if (kind == 0x5 || kind == 0x6) {
            const uint64_t unit = kind == 0x5 ? 1 : 2;
            if (count > (tableOffset - pos) / unit) return false;
            for (uint64_t i = 0; i < count; ++i)
                if (ReadBE(data + pos + i * unit, int(unit)) == 0) return false;
            return true;
        }
        const uint64_t nRefs = kind == 0xD ? count * 2 : count;
        if (count > tableOffset || nRefs > (tableOffset - pos) / uint64_t(refSize)) return false;
        refs.reserve(size_t(nRefs));
        for (uint64_t i = 0; i < nRefs; ++i) {
            const uint64_t r = ReadBE(data + pos + i * uint64_t(refSize), refSize);
            if (r >= numObjects) return false;
            refs.push_back(r);
        }
        return true;
    };
    // Iterative walk with memoised heights and expanded sizes; a reference cycle is
    // refused outright. libplist copies an object once for every reference to it, so
    // the size that counts is that of the tree with every reference expanded.
    constexpr int kUnknown = -1, kVisiting = -2;
    std::vector<int> height(size_t(numObjects), kUnknown);
    std::vector<uint64_t> expanded(size_t(numObjects), 0);
    struct Frame {
        uint64_t index;
        std::vector<uint64_t> refs;
        size_t next = 0;
        int best = 0;
        uint64_t nodes = 1;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{topObject, {}, 0, 0, 1});
    if (!refsOf(topObject, stack.back().refs)) return false;
    height[size_t(topObject)] = kVisiting;
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < f.refs.size()) {
            const uint64_t child = f.refs[f.next++];
            const int h = height[size_t(child)];
            if (h == kVisiting) return false;
            if (h >= 0) {
                f.best = std::max(f.best, h);
                f.nodes += expanded[size_t(child)];
                if (f.nodes > maxNodes) return false;
                continue;
            }
            if (int(stack.size()) > maxDepth + 1) return false;
            Frame c{child, {}, 0, 0, 1};
            if (!refsOf(child, c.refs)) return false;
            height[size_t(child)] = kVisiting;
            stack.push_back(std::move(c));
            continue;
        }
        uint64_t off = 0;
        objectOffset(f.index, off);
        const int kind = data[off] >> 4;
        const bool container = kind == 0xA || kind == 0xC || kind == 0xD;
        const int h = container ? f.best + 1 : 0;
        if (h > maxDepth) return false;
        height[size_t(f.index)] = h;
        expanded[size_t(f.index)] = f.nodes;
        const uint64_t nodes = f.nodes;
        stack.pop_back();
        if (!stack.empty()) {
            stack.back().best = std::max(stack.back().best, h);
            stack.back().nodes += nodes;
            if (stack.back().nodes > maxNodes) return false;
        }
    }
    return true;
}

QByteArray DateXml(int64_t wholeSecondsSince2001)
{
    // libplist's date setter takes 32-bit seconds (1933…2069); its XML reader keeps
    // the full range, so dates outside go through a one-item XML document.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(wholeSecondsSince2001 + kUnixTo2001, Qt::UTC);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><date>" +
           t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toLatin1() + "</date></plist>";
}

}  // namespace

// --- making -------------------------------------------------------------------

CFObject CFObject::AdoptNode(plist_t root)
{
    if (!root) return CFObject();
    return CFObject(std::make_shared<Object>(root));
}

CFObject CFObject::CopyOfNode(plist_t node)
{
    if (!node) return CFObject();
    return AdoptNode(plist_copy(node));
}

CFObject CFObject::NewString(const QString& text)
{
    return NewStringFromBytes(text.toUtf8());
}

CFObject CFObject::NewStringFromBytes(const QByteArray& bytes)
{
    // libplist stores C strings: anything after a NUL byte would be lost silently,
    // so the text is cut there deliberately and visibly.
    return AdoptNode(plist_new_string(bytes.constData()));
}

CFObject CFObject::NewInteger(int64_t value)
{
    return AdoptNode(plist_new_uint(uint64_t(value)));
}

CFObject CFObject::NewReal(double value)
{
    // libplist's writers cast a real to a 64-bit integer: one they cannot hold is
    // kept at the nearest value they can (a NaN as 0).
    if (!RealIsSafe(value)) value = std::isnan(value) ? 0.0 : std::copysign(9.2e18, value);
    return AdoptNode(plist_new_real(value));
}

CFObject CFObject::NewBoolean(bool value)
{
    return AdoptNode(plist_new_bool(value ? 1 : 0));
}

CFObject CFObject::NewDate(double absoluteTime)
{
    if (!std::isfinite(absoluteTime)) return CFObject();
    // Whole seconds, rounded down: the fraction cannot be read back reliably from
    // libplist 2.2 for dates just before 2001.
    const double floored = std::floor(absoluteTime);
    if (floored >= double(std::numeric_limits<int32_t>::min()) + 1 &&
        floored <= double(std::numeric_limits<int32_t>::max()) - 1)
        return AdoptNode(plist_new_date(int32_t(floored), 0));
    if (std::fabs(floored) > 1.0e13)  // beyond any calendar QDateTime writes
        return CFObject();
    const QByteArray xml = DateXml(int64_t(floored));
    plist_t root = nullptr;
    plist_from_xml(xml.constData(), uint32_t(xml.size()), &root);
    return AdoptNode(root);
}

CFObject CFObject::NewData(const QByteArray& bytes)
{
    return AdoptNode(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
}

CFObject CFObject::NewMutableArray()
{
    return AdoptNode(plist_new_array());
}

CFObject CFObject::NewMutableDictionary()
{
    return AdoptNode(plist_new_dict());
}

CFObject CFObject::NewNull()
{
    auto o = std::make_shared<Object>();
    o->special = Kind::Null;
    return CFObject(o);
}

CFObject CFObject::NewURL(const QString& urlOrPath)
{
    auto o = std::make_shared<Object>();
    o->special = Kind::URL;
    o->url = urlOrPath.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(urlOrPath).toString() : urlOrPath;
    return CFObject(o);
}

namespace {

// Frees a tree that was refused after parsing. Only trees whose depth the checks
// before parsing bounded ever get here, so libplist's recursive free is safe.
void FreeRefused(plist_t root)
{
    if (root) plist_free(root);
}

// libplist 2.2 leaves an empty data value without a buffer, and its copy then hands
// that null pointer to memcpy: every empty data value gets a buffer of its own.
void GiveEmptyDataABuffer(plist_t node)
{
    const plist_type t = plist_get_node_type(node);
    if (t == PLIST_DATA) {
        uint64_t length = 0;
        plist_get_data_ptr(node, &length);
        if (length == 0) plist_set_data_val(node, "", 0);
    } else if (t == PLIST_ARRAY) {
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) GiveEmptyDataABuffer(plist_array_get_item(node, i));
    } else if (t == PLIST_DICT) {
        CFObject::ForEachNodePair(node, [](const char*, plist_t value) {
            GiveEmptyDataABuffer(value);
            return true;
        });
    }
}

// A binary list may hold a key twice in one dictionary and libplist keeps both;
// lookups then see the first and a rewrite keeps both. As XML readers do, the last
// one wins: returns a dictionary with one copy per key (in the order of the copies
// kept) where the node needs one, else nullptr. Children are settled in place.
plist_t OneCopyPerKey(plist_t node)
{
    const plist_type t = plist_get_node_type(node);
    if (t == PLIST_ARRAY) {
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i)
            if (plist_t settled = OneCopyPerKey(plist_array_get_item(node, i))) plist_array_set_item(node, settled, i);
        return nullptr;
    }
    if (t != PLIST_DICT) return nullptr;
    QHash<QByteArray, int> last;
    int index = 0;
    CFObject::ForEachNodePair(node, [&](const char* key, plist_t) {
        last.insert(QByteArray(key), index++);
        return true;
    });
    plist_t dict = node;
    if (last.size() != index) {
        dict = plist_new_dict();
        index = 0;
        CFObject::ForEachNodePair(node, [&](const char* key, plist_t value) {
            if (last.value(QByteArray(key)) == index++) plist_dict_set_item(dict, key, plist_copy(value));
            return true;
        });
    }
    std::vector<std::pair<QByteArray, plist_t>> replaced;
    CFObject::ForEachNodePair(dict, [&](const char* key, plist_t value) {
        if (plist_t settled = OneCopyPerKey(value)) replaced.emplace_back(QByteArray(key), settled);
        return true;
    });
    for (const auto& [key, settled] : replaced) plist_dict_set_item(dict, key.constData(), settled);
    return dict == node ? nullptr : dict;
}

}  // namespace

CFObject CFObject::Parse(const QByteArray& bytes, bool binaryAllowed)
{
    if (bytes.isEmpty() || uint64_t(bytes.size()) > std::numeric_limits<uint32_t>::max()) return CFObject();
    const bool binary = plist_is_binary(bytes.constData(), uint32_t(bytes.size())) != 0;
    if (binary && !binaryAllowed) return CFObject();
    if (binary ? !BinaryIsSafeToParse(bytes, MaxDepth, MaxExpandedNodes) : !XmlIsSafeToParse(bytes, MaxDepth))
        return CFObject();
    plist_t root = nullptr;
    if (binary)
        plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    else
        plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root) return CFObject();
    if (Height(root, MaxDepth) > MaxDepth) {  // never expected after the checks above
        FreeRefused(root);
        return CFObject();
    }
    GiveEmptyDataABuffer(root);
    if (plist_t settled = OneCopyPerKey(root)) {
        plist_free(root);
        root = settled;
    }
    return AdoptNode(root);
}

CFObject CFObject::FromData(const QByteArray& bytes)
{
    return Parse(bytes, true);
}

CFObject CFObject::FromXML(const QByteArray& xml)
{
    return Parse(xml, false);
}

// --- common ---------------------------------------------------------------------

CFObject::Kind CFObject::GetKind() const
{
    if (!m_obj) return Kind::Nil;
    Lock lock(m_obj->mutex);
    if (!m_obj->node) return m_obj->special;
    switch (plist_get_node_type(m_obj->node)) {
        case PLIST_BOOLEAN:
            return Kind::Boolean;
        case PLIST_UINT:
        case PLIST_REAL:
            return Kind::Number;
        case PLIST_STRING:
        case PLIST_KEY:
            return Kind::String;
        case PLIST_ARRAY:
            return Kind::Array;
        case PLIST_DICT:
            return Kind::Dictionary;
        case PLIST_DATE:
            return Kind::Date;
        case PLIST_DATA:
            return Kind::Data;
        case PLIST_UID:
            return Kind::UID;
        default:
            return Kind::Nil;
    }
}

QString CFObject::TypeDescription() const
{
    switch (GetKind()) {
        case Kind::Nil:
            return QString();
        case Kind::String:
            return QStringLiteral("CFString");
        case Kind::Number:
            return QStringLiteral("CFNumber");
        case Kind::Boolean:
            return QStringLiteral("CFBoolean");
        case Kind::Date:
            return QStringLiteral("CFDate");
        case Kind::Data:
            return QStringLiteral("CFData");
        case Kind::Array:
            return QStringLiteral("CFArray");
        case Kind::Dictionary:
            return QStringLiteral("CFDictionary");
        case Kind::URL:
            return QStringLiteral("CFURL");
        case Kind::Null:
            return QStringLiteral("CFNull");
        case Kind::UID:
            return QStringLiteral("CFKeyedArchiverUID");
    }
    return QString();
}

int CFObject::TypeID() const
{
    switch (GetKind()) {
        case Kind::Nil:
            return 0;
        case Kind::Null:
            return 16;
        case Kind::Array:
            return 19;
        case Kind::Dictionary:
            return 18;
        case Kind::Data:
            return 20;
        case Kind::Boolean:
            return 21;
        case Kind::Number:
            return 22;
        case Kind::String:
            return 7;
        case Kind::Date:
            return 42;
        case Kind::URL:
            return 29;
        case Kind::UID:
            return 41;
    }
    return 0;
}

QByteArray CFObject::XML() const
{
    if (!m_obj) return QByteArray();
    Lock lock(m_obj->mutex);
    if (!m_obj->node) return QByteArray();
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(m_obj->node, &xml, &length);
    QByteArray out(xml ? xml : "", xml ? qsizetype(length) : 0);
    free(xml);
    return out;
}

QByteArray CFObject::Binary() const
{
    if (!m_obj) return QByteArray();
    Lock lock(m_obj->mutex);
    if (!m_obj->node) return QByteArray();
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(m_obj->node, &bin, &length);
    QByteArray out(bin ? bin : "", bin ? qsizetype(length) : 0);
    free(bin);
    return out;
}

bool CFObject::Equals(const CFObject& other) const
{
    if (IsNil() || other.IsNil()) return IsNil() && other.IsNil();
    if (IsSameObject(other)) return true;
    const Kind k = GetKind();
    if (k != other.GetKind()) return false;
    if (k == Kind::Null) return true;
    if (k == Kind::URL) return URLString() == other.URLString();
    if (k == Kind::Number && IsFloat() != other.IsFloat()) return false;
    return XML() == other.XML();
}

CFObject CFObject::Copy() const
{
    if (!m_obj) return CFObject();
    Lock lock(m_obj->mutex);
    if (!m_obj->node) {
        auto o = std::make_shared<Object>();
        o->special = m_obj->special;
        o->url = m_obj->url;
        return CFObject(o);
    }
    return CopyOfNode(m_obj->node);
}

plist_t CFObject::CopyNode() const
{
    if (!m_obj) return nullptr;
    Lock lock(m_obj->mutex);
    return m_obj->node ? plist_copy(m_obj->node) : nullptr;
}

// --- typed reads --------------------------------------------------------------------

QByteArray CFObject::StringBytes() const
{
    if (!m_obj) return QByteArray();
    Lock lock(m_obj->mutex);
    plist_t n = m_obj->node;
    if (!n) return QByteArray();
    const plist_type t = plist_get_node_type(n);
    if (t == PLIST_STRING) {
        // The pointer form: the allocating getter aborts on a string with a NUL inside.
        uint64_t length = 0;
        const char* p = plist_get_string_ptr(n, &length);
        return p ? QByteArray(p, qsizetype(std::strlen(p))) : QByteArray();
    }
    if (t == PLIST_KEY) {
        char* s = nullptr;
        plist_get_key_val(n, &s);
        QByteArray out(s ? s : "");
        free(s);
        return out;
    }
    return QByteArray();
}

QString CFObject::StringValue() const
{
    return QString::fromUtf8(StringBytes());
}

bool CFObject::IsFloat() const
{
    if (!m_obj) return false;
    Lock lock(m_obj->mutex);
    return m_obj->node && plist_get_node_type(m_obj->node) == PLIST_REAL;
}

double CFObject::DoubleValue() const
{
    if (!m_obj) return 0.0;
    Lock lock(m_obj->mutex);
    plist_t n = m_obj->node;
    if (!n) return 0.0;
    if (plist_get_node_type(n) == PLIST_REAL) {
        double d = 0.0;
        plist_get_real_val(n, &d);
        return d;
    }
    if (plist_get_node_type(n) == PLIST_UINT) {
        uint64_t u = 0;
        plist_get_uint_val(n, &u);
        return double(int64_t(u));
    }
    return 0.0;
}

int64_t CFObject::Int64Value() const
{
    if (!m_obj) return 0;
    Lock lock(m_obj->mutex);
    plist_t n = m_obj->node;
    if (!n) return 0;
    if (plist_get_node_type(n) == PLIST_UINT) {
        uint64_t u = 0;
        plist_get_uint_val(n, &u);
        return int64_t(u);  // libplist keeps negative integers in two's complement
    }
    const double d = DoubleValue();
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return int64_t(d);
}

int32_t CFObject::IntegerValue() const
{
    const int64_t v = Int64Value();
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

bool CFObject::BooleanValue() const
{
    if (!m_obj) return false;
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_BOOLEAN) return false;
    uint8_t b = 0;
    plist_get_bool_val(m_obj->node, &b);
    return b != 0;
}

double CFObject::AbsoluteTime() const
{
    if (!m_obj) return 0.0;
    Lock lock(m_obj->mutex);
    plist_t n = m_obj->node;
    if (!n || plist_get_node_type(n) != PLIST_DATE) return 0.0;
    // libplist's getter casts the seconds to 32 bits, which is undefined for a date
    // before 1933 or after 2069: the whole seconds come from its XML text, and the
    // getter is asked only for the fraction of a date it can hold.
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(n, &xml, &length);
    const QByteArray text(xml ? xml : "", xml ? qsizetype(length) : 0);
    free(xml);
    const int a = text.indexOf("<date>"), b = text.indexOf("</date>");
    if (a < 0 || b < a) return 0.0;
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(text.mid(a + 6, b - a - 6)), Qt::ISODate).toUTC();
    if (!t.isValid()) return 0.0;
    const int64_t whole = t.toSecsSinceEpoch() - kUnixTo2001;
    if (whole <= int64_t(std::numeric_limits<int32_t>::min()) + 1 ||
        whole >= int64_t(std::numeric_limits<int32_t>::max()) - 1)
        return double(whole);
    int32_t sec = 0, usec = 0;
    plist_get_date_val(n, &sec, &usec);
    // libplist loses the sign of the fraction: -1.5 reads as (-1, 500000).
    const double frac = double(usec) / 1.0e6;
    return sec < 0 ? double(sec) - frac : double(sec) + frac;
}

QByteArray CFObject::DataValue() const
{
    if (!m_obj) return QByteArray();
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DATA) return QByteArray();
    uint64_t length = 0;
    const char* p = plist_get_data_ptr(m_obj->node, &length);
    return QByteArray(p ? p : "", p ? qsizetype(length) : 0);
}

QString CFObject::URLString() const
{
    if (!m_obj) return QString();
    Lock lock(m_obj->mutex);
    return m_obj->special == Kind::URL ? m_obj->url : QString();
}

QString CFObject::URLPath() const
{
    const QUrl u(URLString());
    return u.isLocalFile() ? u.toLocalFile() : QString();
}

// --- containers ---------------------------------------------------------------------

int CFObject::Count() const
{
    if (!m_obj) return 0;
    Lock lock(m_obj->mutex);
    plist_t n = m_obj->node;
    if (!n) return 0;
    if (plist_get_node_type(n) == PLIST_ARRAY) return int(plist_array_get_size(n));
    if (plist_get_node_type(n) == PLIST_DICT) return int(plist_dict_get_size(n));
    return 0;
}

CFObject CFObject::ItemAt(int index) const
{
    if (!m_obj || index < 0) return CFObject();
    Lock lock(m_obj->mutex);
    plist_t n = m_obj->node;
    if (!n || plist_get_node_type(n) != PLIST_ARRAY || uint32_t(index) >= plist_array_get_size(n)) return CFObject();
    return CopyOfNode(plist_array_get_item(n, uint32_t(index)));
}

bool CFObject::Append(const CFObject& item)
{
    if (!m_obj || item.IsNil()) return false;
    plist_t copy = item.CopyNode();  // takes the item's own lock
    if (!copy) return false;
    if (Height(copy, MaxDepth) + 1 > MaxDepth) {
        plist_free(copy);
        return false;
    }
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_ARRAY) {
        plist_free(copy);
        return false;
    }
    plist_array_append_item(m_obj->node, copy);
    return true;
}

namespace {

// Walks a dictionary in its order, keys as text; f(key, value) returns false to stop.
template <class F>
void ForEachPair(plist_t dict, F f)
{
    CFObject::ForEachNodePair(dict, [&](const char* key, plist_t value) { return f(QString::fromUtf8(key), value); });
}

}  // namespace

std::vector<std::pair<QString, CFObject>> CFObject::Entries() const
{
    std::vector<std::pair<QString, CFObject>> out;
    if (!m_obj) return out;
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DICT) return out;
    out.reserve(size_t(plist_dict_get_size(m_obj->node)));
    ForEachPair(m_obj->node, [&](const QString& k, plist_t v) {
        out.emplace_back(k, CopyOfNode(v));
        return true;
    });
    return out;
}

QString CFObject::KeyAt(int index) const
{
    if (!m_obj || index < 0) return QString();
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DICT) return QString();
    QString out;
    int i = 0;
    ForEachPair(m_obj->node, [&](const QString& k, plist_t) {
        if (i++ == index) {
            out = k;
            return false;
        }
        return true;
    });
    return out;
}

CFObject CFObject::ValueAt(int index) const
{
    if (!m_obj || index < 0) return CFObject();
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DICT) return CFObject();
    CFObject out;
    int i = 0;
    ForEachPair(m_obj->node, [&](const QString&, plist_t v) {
        if (i++ == index) {
            out = CopyOfNode(v);
            return false;
        }
        return true;
    });
    return out;
}

QStringList CFObject::Keys() const
{
    QStringList out;
    if (!m_obj) return out;
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DICT) return out;
    ForEachPair(m_obj->node, [&](const QString& k, plist_t) {
        out << k;
        return true;
    });
    return out;
}

bool CFObject::HasKey(const QString& key) const
{
    if (!m_obj) return false;
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DICT) return false;
    return plist_dict_get_item(m_obj->node, key.toUtf8().constData()) != nullptr;
}

CFObject CFObject::Value(const QString& key) const
{
    if (!m_obj) return CFObject();
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DICT) return CFObject();
    return CopyOfNode(plist_dict_get_item(m_obj->node, key.toUtf8().constData()));
}

bool CFObject::Add(const QString& key, const CFObject& value)
{
    if (HasKey(key)) return false;
    return Set(key, value);
}

bool CFObject::Set(const QString& key, const CFObject& value)
{
    if (!m_obj || value.IsNil()) return false;
    plist_t copy = value.CopyNode();
    if (!copy) return false;
    if (Height(copy, MaxDepth) + 1 > MaxDepth) {
        plist_free(copy);
        return false;
    }
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DICT) {
        plist_free(copy);
        return false;
    }
    plist_dict_set_item(m_obj->node, key.toUtf8().constData(), copy);
    return true;
}

bool CFObject::Remove(const QString& key)
{
    if (!m_obj) return false;
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DICT) return false;
    const QByteArray k = key.toUtf8();
    if (!plist_dict_get_item(m_obj->node, k.constData())) return false;
    plist_dict_remove_item(m_obj->node, k.constData());
    return true;
}
