#include "platform/core/values/CFObject.h"

#include <QDateTime>
#include <QTimeZone>
#include <QUrl>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/core/values/Utf8Name.h"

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

QByteArray DateXml(int64_t wholeSecondsSince2001)
{
    // libplist's date setter takes 32-bit seconds (1933…2069); its XML reader keeps
    // the full range, so dates outside go through a one-item XML document.
    const QDateTime t = QDateTime::fromSecsSinceEpoch(wholeSecondsSince2001 + kUnixTo2001, Qt::UTC);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><date>" +
           t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toLatin1() + "</date></plist>";
}

// libplist's binary writer turns every string that is not plain ASCII from UTF-8
// into UTF-16, and one whose bytes are not UTF-8 comes out cut short, empty, or as
// an object that its own reader refuses, with the whole list. Such a string (a value
// or a key) is written as the Latin-1 reading of its bytes instead: one character
// for each byte, nothing lost, and every reader takes it back.
bool IsUtf8(const char* bytes, uint64_t length)
{
    return IsUtf8Name(QByteArray::fromRawData(bytes, qsizetype(length)));
}

QByteArray Latin1AsUtf8(const char* bytes, uint64_t length)
{
    return QString::fromLatin1(bytes, qsizetype(length)).toUtf8();
}

bool HoldsNonUtf8Text(plist_t node)
{
    bool found = false;
    switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* bytes = plist_get_string_ptr(node, &length);
            return !IsUtf8(bytes, length);
        }
        case PLIST_ARRAY:
            PlistGuard::ForEachNodeItem(node, [&](plist_t item) {
                found = HoldsNonUtf8Text(item);
                return !found;
            });
            return found;
        case PLIST_DICT:
            PlistGuard::ForEachNodePair(node, [&](const char* key, plist_t value) {
                found = !IsUtf8(key, std::strlen(key)) || HoldsNonUtf8Text(value);
                return !found;
            });
            return found;
        default:
            return false;
    }
}

// A copy with every string that is not UTF-8 turned into its Latin-1 reading;
// nullptr when two keys of one dictionary would then be the same.
plist_t WithUtf8Text(plist_t node)
{
    switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            uint64_t length = 0;
            const char* bytes = plist_get_string_ptr(node, &length);
            return IsUtf8(bytes, length) ? plist_copy(node) : plist_new_string(Latin1AsUtf8(bytes, length).constData());
        }
        case PLIST_ARRAY: {
            plist_t array = plist_new_array();
            bool clash = false;
            PlistGuard::ForEachNodeItem(node, [&](plist_t item) {
                plist_t converted = WithUtf8Text(item);
                clash = !converted;
                if (converted) plist_array_append_item(array, converted);
                return !clash;
            });
            if (!clash) return array;
            plist_free(array);
            return nullptr;
        }
        case PLIST_DICT: {
            plist_t dict = plist_new_dict();
            bool clash = false;
            PlistGuard::ForEachNodePair(node, [&](const char* key, plist_t value) {
                const size_t length = std::strlen(key);
                const QByteArray name = IsUtf8(key, length) ? QByteArray(key) : Latin1AsUtf8(key, length);
                plist_t converted = plist_dict_get_item(dict, name.constData()) ? nullptr : WithUtf8Text(value);
                clash = !converted;
                if (converted) plist_dict_set_item(dict, name.constData(), converted);
                return !clash;
            });
            if (!clash) return dict;
            plist_free(dict);
            return nullptr;
        }
        default:
            return plist_copy(node);
    }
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
    if (!PlistGuard::RealIsSafe(value)) value = std::isnan(value) ? 0.0 : std::copysign(9.2e18, value);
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

CFObject CFObject::Parse(const QByteArray& bytes, bool binaryAllowed)
{
    return AdoptNode(PlistGuard::Parse(bytes.constData(), size_t(bytes.size()), binaryAllowed));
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
    plist_t node = m_obj->node;
    plist_t converted = nullptr;
    if (HoldsNonUtf8Text(node)) {
        converted = WithUtf8Text(node);
        if (!converted) return QByteArray();  // no list of ours would keep both keys
        node = converted;
    }
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    QByteArray out(bin ? bin : "", bin ? qsizetype(length) : 0);
    free(bin);
    if (converted) plist_free(converted);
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
    if (PlistGuard::Height(copy, MaxDepth) + 1 > MaxDepth) {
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
    if (PlistGuard::Height(copy, MaxDepth) + 1 > MaxDepth) {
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
