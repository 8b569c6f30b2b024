#include "platform/core/values/PlistNodes.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/core/values/PlistWriter.h"

namespace PlistNodes {
namespace {

// libplist's node (libcnary's) up to its value, and its value: a text's or data's
// buffer, a real's or date's seconds, or the index of an array (libplist's pointer
// array) or the table of a dictionary, in one place; then the length and the kind.
struct NodeFields {
    void* next;
    void* prev;
    unsigned int count;
    void* value;
};
struct ValueFields {
    union {
        char* bytes;
        double seconds;
        void* index;
    };
    uint64_t length;
    plist_type type;
};
// The index libplist keeps for an array past 100 items.
struct PointerArray {
    void** items;
    long length;
    long capacity;
    long step;
};

// Only a header of 2.2 (its readers give nothing back; later ones give an error code).
constexpr bool kHeader22 = std::is_void_v<decltype(plist_from_xml(nullptr, 0, nullptr))>;

ValueFields* ValueOf(plist_t node)
{
    return static_cast<ValueFields*>(static_cast<NodeFields*>(node)->value);
}

// A text, key or data node (type) holding size bytes from buffer, which it takes:
// node, made empty of its kind, or a new one. Where the layout is known and there
// are bytes, the node keeps the buffer itself (a new one is made of a node that holds
// no buffer, so that none is made only to be freed); else it copies them through
// the interface.
plist_t Made(plist_t node, char* buffer, uint64_t size, plist_type type, bool layout)
{
    const char* const empty = "";
    if (layout && buffer && size) {
        if (!node) node = plist_new_bool(0);
        ValueFields* value = ValueOf(node);
        if (value->type == PLIST_STRING || value->type == PLIST_KEY || value->type == PLIST_DATA)
            std::free(value->bytes);
        value->bytes = buffer;
        value->length = size;
        value->type = type;
        return node;
    }
    const char* given = buffer && size ? buffer : empty;
    const uint64_t length = buffer ? size : 0;
    if (!node)
        node = type == PLIST_DATA ? plist_new_data(given, length) : plist_new_string(given);
    else if (type == PLIST_DATA)
        plist_set_data_val(node, given, length);
    else
        plist_set_string_val(node, given);
    if (node && layout && type == PLIST_KEY) ValueOf(node)->type = PLIST_KEY;  // an empty key
    std::free(buffer);
    return node;
}

// The most items an array holds before libplist keeps an index of them, and the
// items its index grows by.
constexpr size_t kUnindexed = 100;
constexpr long kIndexStep = 128;

// The items of an array, walked through the interface.
bool ItemsAre(plist_t array, void** items, long count)
{
    plist_array_iter it = nullptr;
    plist_array_new_iter(array, &it);
    long at = 0;
    for (plist_t item = nullptr;; ++at) {
        item = nullptr;
        plist_array_next_item(array, it, &item);
        if (!item) break;
        if (at >= count || items[at] != item) {
            std::free(it);
            return false;
        }
    }
    std::free(it);
    return at == count;
}

// Whether nodes made through the interface read back through the layout as the
// interface reads them: a text, a data, a real and a date; an array's index past 100
// items; and a dictionary made of a key node and a value attached as an array's
// items are, which the interface then finds, counts and walks as its own.
bool LayoutAsKnown()
{
    if (!kHeader22) return false;
    bool same = true;
    plist_t text = plist_new_string("probe");
    plist_t data = plist_new_data("\x01\x02\x03", 3);
    plist_t real = plist_new_real(1.5);
    plist_t date = plist_new_date(1, 500000);
    uint64_t textLength = 0, dataLength = 0;
    const char* textBytes = plist_get_string_ptr(text, &textLength);
    const char* dataBytes = plist_get_data_ptr(data, &dataLength);
    const ValueFields* textValue = ValueOf(text);
    const ValueFields* dataValue = ValueOf(data);
    same = textBytes && dataBytes && textLength == 5 && dataLength == 3 && textValue && dataValue &&
           textValue->bytes == textBytes && textValue->length == textLength && textValue->type == PLIST_STRING &&
           dataValue->bytes == dataBytes && dataValue->length == dataLength && dataValue->type == PLIST_DATA &&
           ValueOf(real)->seconds == 1.5 && ValueOf(real)->type == PLIST_REAL && ValueOf(date)->seconds == 1.5 &&
           ValueOf(date)->type == PLIST_DATE;
    plist_free(text);
    plist_free(data);
    plist_free(real);
    plist_free(date);
    if (!same) return false;

    // A node that holds no buffer, made a text of ours and one made empty through the
    // interface made data of ours: the interface reads and frees them as its own.
    char* ours = static_cast<char*>(std::malloc(6));
    char* more = static_cast<char*>(std::malloc(2));
    if (!ours || !more) {
        std::free(ours);
        std::free(more);
        return false;
    }
    std::memcpy(ours, "probe", 6);
    std::memcpy(more, "\x01\x02", 2);
    text = Made(nullptr, ours, 5, PLIST_STRING, true);
    data = Made(plist_new_data("", 0), more, 2, PLIST_DATA, true);
    textBytes = plist_get_string_ptr(text, &textLength);
    dataBytes = plist_get_data_ptr(data, &dataLength);
    same = plist_get_node_type(text) == PLIST_STRING && textBytes == ours && textLength == 5 &&
           plist_get_node_type(data) == PLIST_DATA && dataBytes == more && dataLength == 2;
    plist_t copy = plist_copy(text);
    uint64_t copyLength = 0;
    const char* copied = plist_get_string_ptr(copy, &copyLength);
    same = same && copied && copyLength == 5 && std::strcmp(copied, "probe") == 0;
    plist_free(copy);
    plist_free(text);
    plist_free(data);
    if (!same) return false;

    plist_t array = plist_new_array();
    for (int i = 0; i < 130; ++i) plist_array_append_item(array, plist_new_bool(0));
    const auto* index = static_cast<const PointerArray*>(ValueOf(array)->index);
    same = ValueOf(array)->type == PLIST_ARRAY && static_cast<NodeFields*>(array)->count == 130 && index &&
           index->length == 130 && index->capacity >= 130 && ItemsAre(array, index->items, 130);
    plist_free(array);
    if (!same) return false;

    // An array given an index of ours, as libplist's own is made, before its items.
    array = plist_new_array();
    auto* given = static_cast<PointerArray*>(std::malloc(sizeof(PointerArray)));
    void** slots = static_cast<void**>(std::malloc(130 * sizeof(void*)));
    if (!given || !slots) {
        std::free(given);
        std::free(slots);
        plist_free(array);
        return false;
    }
    *given = PointerArray{slots, 0, 130, kIndexStep};
    ValueOf(array)->index = given;
    plist_t last = nullptr;
    for (int i = 0; i < 130; ++i) plist_array_append_item(array, last = plist_new_uint(uint64_t(i)));
    same = ValueOf(array)->index == given && given->items == slots && given->length == 130 &&
           ItemsAre(array, slots, 130) && plist_array_get_item(array, 129) == last &&
           plist_array_get_size(array) == 130;
    plist_free(array);
    if (!same) return false;

    // 60 pairs: past the 100 items after which an array keeps an index, which is
    // ours as the pairs are added.
    plist_t seventh = nullptr;
    plist_t dict = nullptr;
    {
        DictionaryMaker maker(60);
        for (int i = 0; i < 60; ++i) {
            char name[8];
            const int length = std::snprintf(name, sizeof name, "k%d", i);
            char* bytes = static_cast<char*>(std::malloc(size_t(length) + 1));
            if (!bytes) return false;
            std::memcpy(bytes, name, size_t(length) + 1);
            plist_t key = Made(nullptr, bytes, uint64_t(length), PLIST_KEY, true);
            plist_t value = plist_new_uint(uint64_t(i));
            if (i == 7) seventh = value;
            maker.Add(key, value);
            const PointerArray* index = static_cast<const PointerArray*>(ValueOf(maker.Open())->index);
            if (!index || index->length != 2 * (i + 1) || index->items[2 * i] != key ||
                index->items[2 * i + 1] != value)
                return false;
        }
        dict = maker.Close();
    }
    char* keyRead = nullptr;
    plist_t found = plist_dict_get_item(dict, "k7");
    if (found) plist_get_key_val(plist_dict_item_get_key(found), &keyRead);
    same = ValueOf(dict)->index == nullptr && plist_get_node_type(dict) == PLIST_DICT &&
           plist_dict_get_size(dict) == 60 && found == seventh && keyRead && std::strcmp(keyRead, "k7") == 0 &&
           plist_get_node_type(plist_dict_item_get_key(found)) == PLIST_KEY;
    std::free(keyRead);
    plist_free(dict);
    return same;
}

std::atomic<bool> g_layoutIgnored{false};

}  // namespace

bool LayoutKnown()
{
    static const bool known = LayoutAsKnown();
    return known && !g_layoutIgnored.load(std::memory_order_relaxed);
}

void SetLayoutIgnoredForTests(bool ignored)
{
    g_layoutIgnored.store(ignored, std::memory_order_relaxed);
}

void* AllocateApart(size_t bytes)
{
    if (bytes < ApartAllocator<char>::kMapped) return ::operator new(bytes);
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
}

void FreeApart(void* p, size_t bytes)
{
    if (bytes < ApartAllocator<char>::kMapped)
        ::operator delete(p);
    else
        ::munmap(p, bytes);
}

plist_t Holding(plist_t node, char* buffer, uint64_t size, bool text)
{
    return Made(node, buffer, size, text ? PLIST_STRING : PLIST_DATA, LayoutKnown());
}

plist_t Key(char* buffer, uint64_t size)
{
    const bool layout = LayoutKnown();
    return Made(nullptr, buffer, size, layout ? PLIST_KEY : PLIST_STRING, layout);
}

// Its pairs are attached as an array's items are, which libplist does without a
// look-up. An array past 100 items keeps an index, which libplist would grow as they
// come and which is no dictionary's: it is given one of ours, as large as the pairs
// said, and the slot is cleared when the dictionary closes.
struct DictionaryMaker::Index {
    PointerArray fields{};
    std::vector<void*, ApartAllocator<void*>> items;
};

namespace {

// The index of a thread's dictionaries, kept from one to the next (emptied, and given
// back where it grew past 256 kB); one being made while another is gets its own.
thread_local std::unique_ptr<DictionaryMaker::Index> t_spareIndex;

}  // namespace

DictionaryMaker::DictionaryMaker(size_t pairs)
    : m_dict(plist_new_dict()), m_index(t_spareIndex ? t_spareIndex.release() : new Index)
{
    m_index->items.resize(2 * pairs + 1);
    m_index->fields.items = m_index->items.data();
    m_index->fields.capacity = long(m_index->items.size());
    m_index->fields.step = 1;
    ValueFields* value = ValueOf(m_dict);
    value->type = PLIST_ARRAY;
    value->index = &m_index->fields;
}

DictionaryMaker::~DictionaryMaker()
{
    plist_free(Close());
}

void DictionaryMaker::Add(plist_t key, plist_t value)
{
    if (m_index->fields.length + 2 > m_index->fields.capacity) std::abort();  // more pairs than said
    plist_array_append_item(m_dict, key);
    plist_array_append_item(m_dict, value);
}

plist_t DictionaryMaker::Close()
{
    if (!m_dict) return nullptr;
    ValueFields* value = ValueOf(m_dict);
    value->index = nullptr;
    value->type = PLIST_DICT;
    m_index->fields = PointerArray{};
    if (m_index->items.capacity() * sizeof(void*) > (size_t(256) << 10))
        decltype(m_index->items)().swap(m_index->items);
    if (!t_spareIndex)
        t_spareIndex.reset(m_index);
    else
        delete m_index;
    m_index = nullptr;
    plist_t dict = m_dict;
    m_dict = nullptr;
    return dict;
}

plist_t NewArray(size_t items)
{
    plist_t array = plist_new_array();
    if (items <= kUnindexed || !LayoutKnown()) return array;
    // As libplist makes its own, so that it frees it as its own.
    auto* index = static_cast<PointerArray*>(std::malloc(sizeof(PointerArray)));
    void** slots = static_cast<void**>(std::malloc(items * sizeof(void*)));
    if (!index || !slots) {
        std::free(index);
        std::free(slots);
        return array;
    }
    *index = PointerArray{slots, 0, long(items), kIndexStep};
    ValueOf(array)->index = index;
    return array;
}

plist_t Date(double seconds)
{
    if (!LayoutKnown()) return PlistWriter::NewDate(seconds);
    plist_t date = plist_new_date(0, 0);
    if (date) ValueOf(date)->seconds = seconds;
    return date;
}

}  // namespace PlistNodes
