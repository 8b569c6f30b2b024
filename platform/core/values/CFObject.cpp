/*
 * Holds a property-list value as a libplist tree inside a shared, mutex-guarded Object and makes,
 * reads and changes it there. The factories and Parse produce a root node that an Object then
 * owns. A read locks the Object, checks the node's type and hands out a copy, so nothing returned
 * points into the tree. A write copies the incoming value before it takes its own lock, then
 * changes or replaces the root. Key look-ups go through FindValue, whose cached pointers into the
 * tree have to be dropped before a dictionary changes.
 */
#include "platform/core/values/CFObject.h"

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/values/PlistWriter.h"
#include "platform/core/values/Utf8Name.h"

// The state that copies of a handle share. Either node is set and its libplist type decides the
// kind, or node is null and special decides it. Const methods of CFObject write here too, since a
// look-up updates the index and its counter, so even a plain read needs the mutex.
struct CFObject::Object {
    // Recursive because methods call one another while they hold it: Int64Value, for one, calls
    // DoubleValue under its own lock and would deadlock on a plain mutex.
    std::recursive_mutex mutex;
    plist_t node = nullptr;  // owned root; nullptr for the Null and URL kinds
    // Read by GetKind only when node is null; an object with a node leaves it at Nil, which is
    // also how URLString tells that there is no URL to give.
    Kind special = Kind::Nil;
    // Filled for the URL kind alone; the other kinds leave it empty.
    QString url;
    // A large root dictionary's values by key: made at the first look-up and dropped
    // at every change. libplist finds a key of a dictionary without a hash table by
    // walking it, and ours have one only where their keys spread over it
    // (PlistGuard::kUnhashedDictionary), so a loop of look-ups would be quadratic.
    std::unordered_map<std::string, plist_t, PlistWriter::KeyedHash> keyIndex;
    bool keyIndexMade = false;
    // Look-ups since the last change: the first walks the dictionary, as making the
    // index would and for less (a tree read anew for one look-up, as after every
    // write of a preference file, would make it for that one alone).
    int lookups = 0;

    // Call this under the lock and before the tree changes: the index holds bare pointers to value
    // nodes, and replacing or removing a value frees the node behind one of them. Zeroing lookups
    // lets the next look-up walk the dictionary again instead of building an index at once.
    void ForgetKeys()
    {
        keyIndex.clear();
        keyIndexMade = false;
        lookups = 0;
    }

    Object() = default;
    // Takes over the node, which must be a root: the destructor frees it together with everything
    // below it.
    explicit Object(plist_t n) : node(n) {}
    ~Object()
    {
        if (node) plist_free(node);
    }
    // A copied Object would hold the same node, and the tree would then be freed twice.
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
};

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Dictionaries this large are looked up through the object's own index.
constexpr uint32_t kIndexedLookups = 32;

// The value of the key in a dictionary node; a large one is looked up through the
// index of the object whose root it is.
plist_t FindValue(plist_t dict, const QByteArray& key,
                  std::unordered_map<std::string, plist_t, PlistWriter::KeyedHash>& index, bool& indexMade,
                  int& lookups)
{
    // The order of the tests matters: a small dictionary returns before lookups is touched. With
    // 100 keys, the first look-up finds lookups at 0 and walks; the second finds 1 and goes on to
    // build the index; the third finds indexMade set and goes straight to the hash table. With 32
    // keys or fewer each look-up walks.
    if (plist_dict_get_size(dict) <= kIndexedLookups || (!indexMade && lookups++ == 0))
        return plist_dict_get_item(dict, key.constData());
    if (!indexMade) {
        index.clear();
        // Room for all the keys up front, so that the table is not rehashed while it fills.
        index.reserve(plist_dict_get_size(dict));
        PlistGuard::ForEachNodePair(dict, [&](const char* k, plist_t value) {
            index.emplace(k, value);  // a key never stands twice in our trees
            return true;
        });
        // Set only after the walk has ended, so the flag stands for a complete index, in which a
        // missing key means that the dictionary lacks it.
        indexMade = true;
    }
    const auto found = index.find(std::string(key.constData(), size_t(key.size())));
    // The pointer still belongs to the tree: callers copy the node or compare it with null while
    // they hold the lock, and never free it.
    return found != index.end() ? found->second : nullptr;
}

}  // namespace

// --- making -------------------------------------------------------------------

CFObject CFObject::AdoptNode(plist_t root)
{
    // A null root becomes nil rather than an Object without a node, so a libplist constructor that
    // fails gives the factories a nil result with no check of their own.
    if (!root) return CFObject();
    return CFObject(std::make_shared<Object>(root));
}

CFObject CFObject::CopyOfNode(plist_t node)
{
    // Callers rely on this for absent items: Value passes on the null that FindValue returns for
    // an unknown key and so gives nil.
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
    // The cast keeps the bit pattern: -1 is stored as 2^64 - 1, and Int64Value casts it back to
    // -1.
    return AdoptNode(plist_new_uint(uint64_t(value)));
}

CFObject CFObject::NewReal(double value)
{
    return AdoptNode(plist_new_real(value));
}

CFObject CFObject::NewBoolean(bool value)
{
    return AdoptNode(plist_new_bool(value ? 1 : 0));
}

CFObject CFObject::NewDate(double absoluteTime)
{
    // Infinity and NaN have no calendar date, and converting them to an integer further down would
    // be undefined.
    if (!std::isfinite(absoluteTime)) return CFObject();
    // Whole seconds, rounded down: the fraction cannot be read back reliably from
    // libplist 2.2 for dates just before 2001.
    const double floored = std::floor(absoluteTime);
    // Inside the 32-bit range libplist's own constructor serves, and the cast is exact because the
    // value is already whole. Flooring goes towards the past: 1.5 becomes 1 and -0.5 becomes -1.
    // The range stops one short of each 32-bit limit.
    if (floored >= double(std::numeric_limits<int32_t>::min()) + 1 &&
        floored <= double(std::numeric_limits<int32_t>::max()) - 1)
        return AdoptNode(plist_new_date(int32_t(floored), 0));
    if (std::fabs(floored) > 1.0e13)  // beyond any calendar
        return CFObject();
    // Dates outside the 32-bit range but within the bound above take this path, as the cast to
    // int32_t would overflow for them.
    return AdoptNode(PlistWriter::NewDate(floored));
}

CFObject CFObject::NewData(const QByteArray& bytes)
{
    // The length is passed along, so zero bytes inside the data are kept, unlike in strings.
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

CFObject CFObject::Parse(const QByteArray& bytes, bool binaryAllowed, PlistGuard::ReadNotes* notes)
{
    // The object that holds the tree is made before the tree. Made after it, it is the
    // heap's last block and is freed after the tree: freed next to the heap's top, a
    // block larger than the C library keeps in its bins of small ones merges into it,
    // and every block the tree gave back is merged into the top with it, which the
    // library then gives back, for the next reading to fault in again.
    auto object = std::make_shared<Object>();
    object->node = PlistGuard::Parse(bytes.constData(), size_t(bytes.size()), binaryAllowed, notes);
    // When the bytes are refused, the Object made in advance is dropped here and the caller gets
    // nil, not an object of kind Nil.
    if (!object->node) return CFObject();
    return CFObject(std::move(object));
}

CFObject CFObject::FromData(const QByteArray& bytes)
{
    return Parse(bytes, true);
}

CFObject CFObject::FromData(const QByteArray& bytes, PlistGuard::ReadNotes* notes)
{
    return Parse(bytes, true, notes);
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
    // Without a node this is a Null or a URL, and asking libplist for the type of a null node
    // would lose which.
    if (!m_obj->node) return m_obj->special;
    switch (plist_get_node_type(m_obj->node)) {
        case PLIST_BOOLEAN:
            return Kind::Boolean;
        // Integers and reals share one kind; IsFloat tells them apart where it matters, as in
        // Equals.
        case PLIST_UINT:
        case PLIST_REAL:
            return Kind::Number;
        case PLIST_STRING:
        // A key node reads as a string, and StringBytes handles both node types to match.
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
    // The numbers are written out case by case, so reordering Kind does not change them; a new
    // kind needs a number here that no other kind uses.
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
    return XML(nullptr);
}

QByteArray CFObject::XML(bool* exact) const
{
    // Set before the early returns, so that nil, Null and URL, which have no XML form, report
    // false instead of leaving the caller's variable as it was.
    if (exact) *exact = false;
    if (!m_obj) return QByteArray();
    Lock lock(m_obj->mutex);
    if (!m_obj->node) return QByteArray();
    const std::string xml = PlistGuard::Xml(m_obj->node, exact);
    return QByteArray(xml.data(), qsizetype(xml.size()));
}

QByteArray CFObject::Binary() const
{
    if (!m_obj) return QByteArray();
    Lock lock(m_obj->mutex);
    if (!m_obj->node) return QByteArray();
    // Filled by Write but handed on only when Write succeeds; on failure the caller gets an empty
    // array and no partial list.
    std::string bytes;
    if (!PlistWriter::Write(PlistWriter::Item::OfNode(m_obj->node), PlistWriter::Mode::File, bytes))
        return QByteArray();  // a text that no list other programs read keeps as it is
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

bool CFObject::Equals(const CFObject& other) const
{
    // Two nils are equal, and a nil never equals an object. After this test both handles have an
    // Object.
    if (IsNil() || other.IsNil()) return IsNil() && other.IsNil();
    if (IsSameObject(other)) return true;
    const Kind k = GetKind();
    if (k != other.GetKind()) return false;
    // Null and URL have to be settled before the XML comparison: both give empty XML, so any two
    // URLs would otherwise come out equal.
    if (k == Kind::Null) return true;
    if (k == Kind::URL) return URLString() == other.URLString();
    // The integer 1 and the real 1.0 are both Numbers but count as different values.
    if (k == Kind::Number && IsFloat() != other.IsFloat()) return false;
    return XML() == other.XML();
}

CFObject CFObject::Copy() const
{
    if (!m_obj) return CFObject();
    Lock lock(m_obj->mutex);
    // Null and URL have no node to copy, so their two fields are carried into a new Object by
    // hand.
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
        // The pointer leads into the node itself, so the bytes are copied while the lock is held.
        // The copy ends at the first NUL, whatever length libplist reports.
        const char* p = plist_get_string_ptr(n, &length);
        return p ? QByteArray(p, qsizetype(std::strlen(p))) : QByteArray();
    }
    if (t == PLIST_KEY) {
        char* s = nullptr;
        plist_get_key_val(n, &s);
        QByteArray out(s ? s : "");
        // Unlike the string pointer above, the key getter allocates its result, which belongs to
        // this method and is released once copied.
        free(s);
        return out;
    }
    return QByteArray();
}

QString CFObject::StringValue() const
{
    return DecodeUtf8Name(StringBytes());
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
        // Going through int64_t first restores the sign: a stored -1 would otherwise read as about
        // 1.8e19.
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
    // Reached for reals, and for kinds that are not numbers, which DoubleValue turns into 0. It
    // takes the same mutex a second time.
    const double d = DoubleValue();
    if (std::isnan(d)) return 0;
    // The constant is 2^63 as a double, one more than the largest int64_t. Converting a double
    // outside the range is undefined in C++, so NaN and both ends are dealt with before the cast;
    // in between it truncates towards zero, -2.7 giving -2.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
    return int64_t(d);
}

int32_t CFObject::IntegerValue() const
{
    const int64_t v = Int64Value();
    // Clamps instead of wrapping: 3000000000 gives 2147483647, where a bare cast would give a
    // negative number.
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
    // before 1933 or after 2069, and its XML text has whole seconds only.
    return PlistWriter::DateSeconds(n);
}

QByteArray CFObject::DataValue() const
{
    if (!m_obj) return QByteArray();
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DATA) return QByteArray();
    uint64_t length = 0;
    const char* p = plist_get_data_ptr(m_obj->node, &length);
    // The explicit length keeps zero bytes inside the data; a null pointer from libplist gives an
    // empty array.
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
    // A negative index is refused before the cast to uint32_t, which would turn -1 into
    // 4294967295.
    if (!m_obj || index < 0) return CFObject();
    Lock lock(m_obj->mutex);
    plist_t n = m_obj->node;
    if (!n || plist_get_node_type(n) != PLIST_ARRAY || uint32_t(index) >= plist_array_get_size(n)) return CFObject();
    return CopyOfNode(plist_array_get_item(n, uint32_t(index)));
}

bool CFObject::Append(const CFObject& item)
{
    if (!m_obj || item.IsNil()) return false;
    // Copying before this object's own lock is taken means the two locks are never held together,
    // so a.Append(b) and b.Append(a) on two threads cannot deadlock. It also lets an array be
    // appended to itself: the copy is finished before the array grows.
    plist_t copy = item.CopyNode();  // takes the item's own lock
    if (!copy) return false;
    // The array adds one level above the item. That is the whole depth, because a container
    // reached through a handle is always the root of its tree; an item already MaxDepth high is
    // refused.
    if (PlistGuard::Height(copy, MaxDepth) + 1 > MaxDepth) {
        plist_free(copy);
        return false;
    }
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_ARRAY) {
        plist_free(copy);
        return false;
    }
    // The array owns the copy from here on, so it must not be freed after this call.
    plist_array_append_item(m_obj->node, copy);
    return true;
}

namespace {

// Walks a dictionary in its order, keys as text; f(key, value) returns false to stop.
template <class F>
void ForEachPair(plist_t dict, F f)
{
    CFObject::ForEachNodePair(dict, [&](const char* key, plist_t value) { return f(DecodeUtf8Name(key), value); });
}

}  // namespace

std::vector<std::pair<QString, CFObject>> CFObject::Entries() const
{
    std::vector<std::pair<QByteArray, CFObject>> withBytes = EntriesWithKeyBytes();
    std::vector<std::pair<QString, CFObject>> out;
    out.reserve(withBytes.size());
    // The values are already private copies, so their handles are moved and no tree is copied
    // again.
    for (auto& [key, value] : withBytes) out.emplace_back(DecodeUtf8Name(key), std::move(value));
    return out;
}

std::vector<QByteArray> CFObject::KeyBytes() const
{
    std::vector<QByteArray> out;
    if (!m_obj) return out;
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DICT) return out;
    out.reserve(size_t(plist_dict_get_size(m_obj->node)));
    ForEachNodePair(m_obj->node, [&](const char* k, plist_t) {
        // Copies the key's bytes, so the result stays valid after the dictionary changes.
        out.emplace_back(k);
        return true;
    });
    return out;
}

std::vector<std::pair<QByteArray, CFObject>> CFObject::EntriesWithKeyBytes() const
{
    std::vector<std::pair<QByteArray, CFObject>> out;
    if (!m_obj) return out;
    // One lock spans the whole walk, so the pairs all belong to the same state of the dictionary
    // even while other threads write to it.
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DICT) return out;
    out.reserve(size_t(plist_dict_get_size(m_obj->node)));
    ForEachNodePair(m_obj->node, [&](const char* k, plist_t v) {
        out.emplace_back(QByteArray(k), CopyOfNode(v));
        return true;
    });
    return out;
}

CFObject CFObject::NewDictionary(const std::vector<std::pair<QByteArray, CFObject>>& entries)
{
    std::vector<std::pair<std::string, plist_t>> pairs;
    pairs.reserve(entries.size());
    for (const auto& [key, value] : entries) {
        // Tested before the value is copied, so skipping the pair leaves nothing to free.
        if (key.contains('\0')) continue;  // libplist keeps keys as C strings
        plist_t copy = value.CopyNode();
        // Nil, Null and URL have no node and drop out here. A dropped pair does not claim its key:
        // of ("a", Null) and ("a", 1), the second is the first to arrive in pairs, and "a" becomes
        // 1.
        if (!copy) continue;
        if (PlistGuard::Height(copy, MaxDepth) + 1 > MaxDepth) {
            plist_free(copy);
            continue;
        }
        pairs.emplace_back(std::string(key.constData(), size_t(key.size())), copy);
    }
    // The copies gathered in pairs are handed over with the vector; nothing here frees them
    // afterwards.
    return AdoptNode(PlistGuard::NewDictionary(std::move(pairs), PlistGuard::DuplicateKeys::FirstWins));
}

QString CFObject::KeyAt(int index) const
{
    if (!m_obj || index < 0) return QString();
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DICT) return QString();
    QString out;
    int i = 0;
    ForEachPair(m_obj->node, [&](const QString& k, plist_t) {
        // Counts pairs as they pass and stops at the wanted one: index 2 is met on the third call.
        // Past the end the walk runs out and the result stays empty, which looks the same as an
        // empty key.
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
            // Only the value at the index is copied; those passed on the way are not.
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
    // Looking for the node itself spares the deep copy that Value would make.
    return FindValue(m_obj->node, EncodeKeyName(key), m_obj->keyIndex, m_obj->keyIndexMade, m_obj->lookups) != nullptr;
}

CFObject CFObject::Value(const QString& key) const
{
    if (!m_obj) return CFObject();
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DICT) return CFObject();
    return CopyOfNode(FindValue(m_obj->node, EncodeKeyName(key), m_obj->keyIndex, m_obj->keyIndexMade, m_obj->lookups));
}

bool CFObject::Add(const QString& key, const CFObject& value)
{
    if (HasKey(key)) return false;
    return Set(key, value);
}

bool CFObject::Set(const QString& key, const CFObject& value)
{
    if (!m_obj || value.IsNil() || key.contains(QChar(0))) return false;
    // Copied before the lock, as in Append, so a dictionary can be set as a value inside itself
    // and two objects are never locked at once. Each failure from here on has to free the copy.
    plist_t copy = value.CopyNode();
    if (!copy) return false;
    if (PlistGuard::Height(copy, MaxDepth) + 1 > MaxDepth) {
        plist_free(copy);
        return false;
    }
    Lock lock(m_obj->mutex);
    plist_t dict = m_obj->node;
    if (!dict || plist_get_node_type(dict) != PLIST_DICT) {
        plist_free(copy);
        return false;
    }
    const QByteArray k = EncodeKeyName(key);
    // Has to come before ForgetKeys, as it may use the index or even build it.
    const bool present = FindValue(dict, k, m_obj->keyIndex, m_obj->keyIndexMade, m_obj->lookups) != nullptr;
    // Both ways below free nodes the index may point to: one frees the replaced value, the other
    // the whole old tree.
    m_obj->ForgetKeys();
    // Counts the keys as they will be afterwards. At exactly the limit, replacing a value still
    // takes the direct way, while a new key would make one too many and leads to the rebuild. On
    // the direct way the dictionary takes over the copy.
    if (plist_dict_get_size(dict) + (present ? 0 : 1) <= uint32_t(PlistGuard::kUnhashedDictionary)) {
        plist_dict_set_item(dict, k.constData(), copy);
        return true;
    }
    // libplist would hash the dictionary now (see PlistGuard::kUnhashedDictionary):
    // it is made anew with the key, in one walk.
    using PlistWriter::Item;
    Item item;
    item.kind = Item::Kind::Dictionary;
    item.pairs.reserve(plist_dict_get_size(dict) + 1);
    const std::string wanted(k.constData(), size_t(k.size()));
    ForEachNodePair(dict, [&](const char* name, plist_t value) {
        // Each Item refers to a node that stays where it is, in the old tree or in copy. The
        // replaced value keeps its place in the order; a new key goes to the end.
        item.pairs.emplace_back(name, Item::OfNode(wanted == name ? copy : value));
        return true;
    });
    if (!present) item.pairs.emplace_back(wanted, Item::OfNode(copy));
    plist_t made = PlistGuard::Build(item);
    // Build makes nodes of its own, so the copy is released whether or not it succeeded.
    plist_free(copy);
    // On failure the old dictionary is still in place and unchanged, since it is freed only once
    // its successor exists.
    if (!made) return false;
    plist_free(dict);
    m_obj->node = made;
    return true;
}

bool CFObject::Remove(const QString& key)
{
    if (!m_obj) return false;
    Lock lock(m_obj->mutex);
    if (!m_obj->node || plist_get_node_type(m_obj->node) != PLIST_DICT) return false;
    const QByteArray k = EncodeKeyName(key);
    // Looked up first so that the caller learns whether the key was there.
    if (!FindValue(m_obj->node, k, m_obj->keyIndex, m_obj->keyIndexMade, m_obj->lookups)) return false;
    // Removing frees the value's node, so the index is dropped before its pointer to that node
    // goes stale.
    m_obj->ForgetKeys();
    plist_dict_remove_item(m_obj->node, k.constData());
    return true;
}
