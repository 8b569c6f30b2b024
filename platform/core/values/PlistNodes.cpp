#include "platform/core/values/PlistNodes.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/PlistWriter.h"

namespace PlistNodes {
namespace {

// libplist's node (libcnary's): its siblings, the number of its children, its value,
// its parent and the list of its children (made with its first child). A node that
// libplist makes is one zeroed block of exactly these fields.
struct ListFields;
struct NodeFields {
    NodeFields* next;
    NodeFields* prev;
    unsigned int count;
    void* value;
    NodeFields* parent;
    ListFields* children;
};
// The list of a node's children: its first and last, and their number.
struct ListFields {
    NodeFields* begin;
    NodeFields* end;
    unsigned int count;
};
// A node's value: a text's or data's buffer, a number, a real's or date's seconds, a
// boolean, or the index of an array (libplist's pointer array) or the table of a
// dictionary, in one place; then the length and the kind.
struct ValueFields {
    union {
        char* bytes;
        uint64_t number;
        double seconds;
        uint8_t boolean;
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

NodeFields* NodeOf(plist_t node)
{
    return static_cast<NodeFields*>(node);
}

ValueFields* ValueOf(plist_t node)
{
    return static_cast<ValueFields*>(NodeOf(node)->value);
}

void* Allocated(size_t bytes)
{
    void* p = std::malloc(bytes);
    if (!p) throw std::bad_alloc();
    return p;
}

thread_local bool t_largeTree = false;

// A node of type with nothing in it, as libplist's makers make one: a value block and
// a node block, zeroed but for the value and its kind.
//
// A small tree's blocks are asked of malloc, which serves them from the few blocks of
// each size that the thread freed last, kept apart for it. A large tree's (where a
// LargeTree says so) are asked of calloc, as libplist asks them, which passes those
// by and takes each block from the heap's own lists, in the order the tree before
// freed them: a tree then lies in memory in the order it is read, walked and freed. malloc takes them from those
// lists eight at a time into the thread's few, which hand them out last first: a
// large list read again and again would end up scattered over the heap, and every
// walk of its tree would wait on memory.
plist_t Fresh(plist_type type, uint64_t length = 0)
{
    ValueFields* value = nullptr;
    NodeFields* node = nullptr;
    if (t_largeTree) {
        value = static_cast<ValueFields*>(std::calloc(1, sizeof(ValueFields)));
        node = value ? static_cast<NodeFields*>(std::calloc(1, sizeof(NodeFields))) : nullptr;
    } else {
        // Each field set, not the block zeroed: a compiler makes malloc and a memset
        // of the block one calloc.
        value = static_cast<ValueFields*>(std::malloc(sizeof(ValueFields)));
        node = value ? static_cast<NodeFields*>(std::malloc(sizeof(NodeFields))) : nullptr;
        if (node) {
            value->number = 0;
            *node = NodeFields{nullptr, nullptr, 0, nullptr, nullptr, nullptr};
        }
    }
    if (!node) {
        std::free(value);
        throw std::bad_alloc();
    }
    value->length = length;
    value->type = type;
    node->value = value;
    return node;
}

// A text, key or data node (type) holding size bytes from buffer, which it takes:
// node, made empty of its kind, or a new one. Where the layout is known and there
// are bytes, the node keeps the buffer itself; else it copies them through the
// interface.
plist_t Made(plist_t node, char* buffer, uint64_t size, plist_type type, bool layout)
{
    const char* const empty = "";
    if (layout && buffer && size) {
        if (!node) {
            try {
                node = Fresh(type);
            } catch (...) {
                std::free(buffer);
                throw;
            }
        } else if (const ValueFields* old = ValueOf(node);
                   old->type == PLIST_STRING || old->type == PLIST_KEY || old->type == PLIST_DATA) {
            std::free(old->bytes);
        }
        ValueFields* value = ValueOf(node);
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

// child as the last child of parent, as libplist attaches one (its list made with
// the first child, as libplist makes it).
void Attach(plist_t parent, plist_t child)
{
    NodeFields* node = NodeOf(parent);
    NodeFields* item = NodeOf(child);
    ListFields* list = node->children;
    if (!list) {
        list = static_cast<ListFields*>(std::calloc(1, sizeof(ListFields)));
        if (!list) throw std::bad_alloc();
        node->children = list;
    }
    item->parent = node;
    item->next = nullptr;
    item->prev = list->end;
    if (list->end)
        list->end->next = item;
    else
        list->begin = item;
    list->end = item;
    ++list->count;
    ++node->count;
}

// Takes the children first to last (one after another) out of their parent, for
// plist_free to free them without looking for them there.
void Unlink(plist_t first, plist_t last)
{
    NodeFields* from = NodeOf(first);
    NodeFields* to = NodeOf(last);
    NodeFields* parent = from->parent;
    ListFields* list = parent->children;
    if (from->prev)
        from->prev->next = to->next;
    else
        list->begin = to->next;
    if (to->next)
        to->next->prev = from->prev;
    else
        list->end = from->prev;
    unsigned int taken = 0;
    for (NodeFields* node = from;; node = node->next) {
        ++taken;
        node->parent = nullptr;
        if (node == to) break;
    }
    list->count -= taken;
    parent->count -= taken;
    from->prev = nullptr;
    to->next = nullptr;
}

// now in the place of was among its parent's children; was taken out, for plist_free
// to free it without looking for it there.
void Replace(plist_t was, plist_t now)
{
    NodeFields* from = NodeOf(was);
    NodeFields* to = NodeOf(now);
    ListFields* list = from->parent->children;
    to->parent = from->parent;
    to->prev = from->prev;
    to->next = from->next;
    if (from->prev)
        from->prev->next = to;
    else
        list->begin = to;
    if (from->next)
        from->next->prev = to;
    else
        list->end = to;
    from->prev = nullptr;
    from->next = nullptr;
    from->parent = nullptr;
}

plist_t NextOf(plist_t node)
{
    return NodeOf(node)->next;
}

// The most items an array holds before libplist keeps an index of them, and the
// items its index grows by.
constexpr size_t kUnindexed = 100;
constexpr long kIndexStep = 128;

// An index for an array of capacity items, as libplist makes its own, so that it
// frees it as its own.
PointerArray* NewIndex(size_t capacity)
{
    auto* index = static_cast<PointerArray*>(Allocated(sizeof(PointerArray)));
    index->items = static_cast<void**>(std::malloc(capacity * sizeof(void*)));
    if (!index->items) {
        std::free(index);
        throw std::bad_alloc();
    }
    index->length = 0;
    index->capacity = long(capacity);
    index->step = kIndexStep;
    return index;
}

// An array laid out as ours are (ArrayMaker): its items attached as they come, and
// its index, where it keeps one, made once they are all in, as large as they are.
// Made first, or grown as they come, the index would be the one large block asked
// of the heap among them: the C library merges every small block freed before such a
// request (the tree a program read last, waiting to be reused) before it serves it,
// and serves the items from what it merged, in more steps.
//
// Made last, the index is filled from the items' nodes, which lie apart from one
// another among the items' own, in a tree larger than the caches: walked one after
// another, each waits on memory for the one before it. The arrays a thread is making
// mark their first item and every kMarkEvery-th after it, one after another on the
// thread's stack of marks, so that the runs between the marks are walked side by
// side, their waits overlapping: a mark for 64 items, where keeping every item
// would cost the index's size again at the reading's peak.
constexpr size_t kMarkEvery = 64;
constexpr size_t kRunsAtOnce = 8;

// Mapped apart from the heap where large, for the reason above; given back where it
// grew past kKept bytes, once no array is being made.
struct ArrayMarks {
    static constexpr size_t kKept = size_t(256) << 10;
    std::vector<const NodeFields*, ApartAllocator<const NodeFields*>> items;

    void TrimTo(size_t size)
    {
        items.resize(size);
        if (size == 0 && items.capacity() * sizeof(items[0]) > kKept) decltype(items)().swap(items);
    }
};

thread_local ArrayMarks t_arrayMarks;

plist_t LaidArray()
{
    return Fresh(PLIST_ARRAY);
}

// The mark of an array's item attached last, where it takes one.
void MarkItem(plist_t array, plist_t item)
{
    const NodeFields* node = NodeOf(array);
    if (node->count <= kMarkEvery || (node->count - 1) % kMarkEvery != 0) return;
    auto& marks = t_arrayMarks.items;
    if (node->count == kMarkEvery + 1) marks.push_back(node->children->begin);
    marks.push_back(NodeOf(item));
}

void LaidAppend(plist_t array, plist_t item)
{
    Attach(array, item);
    MarkItem(array, item);
}

// The count items of a list into items, from its marks: the runs between marks
// walked kRunsAtOnce at a time, a step of each in turn.
void ItemsFromMarks(const NodeFields* const* marks, size_t count, void** items)
{
    const size_t runs = (count + kMarkEvery - 1) / kMarkEvery;
    for (size_t first = 0; first < runs; first += kRunsAtOnce) {
        const NodeFields* at[kRunsAtOnce];
        const size_t walked = std::min(kRunsAtOnce, runs - first);
        for (size_t r = 0; r < walked; ++r) at[r] = marks[first + r];
        for (size_t step = 0; step < kMarkEvery; ++step)
            for (size_t r = 0; r < walked; ++r) {
                const size_t i = (first + r) * kMarkEvery + step;
                if (i >= count) break;  // only the last run is short
                items[i] = const_cast<NodeFields*>(at[r]);
                at[r] = at[r]->next;
            }
    }
}

// The index of an array laid out as ours are, where it keeps one; its marks, from
// marksFrom on the thread's stack, taken off.
void LaidFinish(plist_t array, size_t marksFrom)
{
    const NodeFields* node = NodeOf(array);
    ValueFields* value = ValueOf(array);
    auto& marks = t_arrayMarks.items;
    const size_t marked = marks.size() - marksFrom;
    if (node->count > kUnindexed && !value->index) {
        PointerArray* index = NewIndex(node->count);
        if (marked == (node->count + kMarkEvery - 1) / kMarkEvery) {
            ItemsFromMarks(marks.data() + marksFrom, node->count, index->items);
            index->length = long(node->count);
        } else {
            for (const NodeFields* child = node->children->begin; child; child = child->next)
                index->items[index->length++] = const_cast<NodeFields*>(child);
        }
        value->index = index;
    }
    t_arrayMarks.TrimTo(marksFrom);
}

// The items of an array, walked through the interface.
bool ItemsAre(plist_t array, void* const* items, long count)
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

// Whether a node made through the interface holds what ours of the same value holds,
// to the byte.
bool SameBlocks(plist_t theirs, plist_t ours)
{
    const NodeFields* a = NodeOf(theirs);
    const NodeFields* b = NodeOf(ours);
    const ValueFields* x = static_cast<const ValueFields*>(a->value);
    const ValueFields* y = static_cast<const ValueFields*>(b->value);
    return !a->next && !a->prev && !a->count && !a->parent && !a->children && x->number == y->number &&
           x->length == y->length && x->type == y->type;
}

// The keys of a dictionary, walked through the interface, as text.
std::string KeysOf(plist_t dict)
{
    std::string keys;
    PlistGuard::ForEachNodePair(dict, [&](const char* key, plist_t) {
        keys += key;
        keys += ';';
        return true;
    });
    return keys;
}

// Whether nodes made through the interface are laid out as ours are, and ours read
// back through the interface as its own: every kind of value, made the same to the
// byte; texts and data holding buffers of ours; children attached, taken out and put
// in another's place as ours are, read, copied and freed by the interface; an
// array's index, given and grown as ours are.
bool LayoutAsKnown()
{
    if (!kHeader22) return false;
    const std::pair<plist_t, plist_t> values[] = {
        {plist_new_bool(1), Fresh(PLIST_BOOLEAN, 1)},
        {plist_new_bool(0), Fresh(PLIST_BOOLEAN, 1)},
        {plist_new_uint(0xFEDCBA9876543210ULL), Fresh(PLIST_UINT, 8)},
        {plist_new_real(-2.5), Fresh(PLIST_REAL, 8)},
        {plist_new_uid(123456789), Fresh(PLIST_UID, 8)},
        {plist_new_date(-7, 0), Fresh(PLIST_DATE, 8)},
        {plist_new_dict(), Fresh(PLIST_DICT)},
        {plist_new_array(), Fresh(PLIST_ARRAY)},
    };
    ValueOf(values[0].second)->boolean = 1;
    ValueOf(values[2].second)->number = 0xFEDCBA9876543210ULL;
    ValueOf(values[3].second)->seconds = -2.5;
    ValueOf(values[4].second)->number = 123456789;
    ValueOf(values[5].second)->seconds = -7;
    bool same = true;
    for (const auto& [theirs, ours] : values) {
        same = same && theirs && SameBlocks(theirs, ours);
        plist_free(theirs);
        plist_free(ours);
    }
    if (!same) return false;

    // Texts and data that keep buffers of ours, one made empty through the interface.
    char* ours = static_cast<char*>(std::malloc(6));
    char* more = static_cast<char*>(std::malloc(2));
    if (!ours || !more) {
        std::free(ours);
        std::free(more);
        return false;
    }
    std::memcpy(ours, "probe", 6);
    std::memcpy(more, "\x01\x02", 2);
    plist_t text = Made(nullptr, ours, 5, PLIST_STRING, true);
    plist_t data = Made(plist_new_data("", 0), more, 2, PLIST_DATA, true);
    uint64_t textLength = 0, dataLength = 0;
    const char* textBytes = plist_get_string_ptr(text, &textLength);
    const char* dataBytes = plist_get_data_ptr(data, &dataLength);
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

    // The list of an array's children, attached through the interface.
    plist_t array = plist_new_array();
    plist_t items[3] = {plist_new_uint(0), plist_new_uint(1), plist_new_uint(2)};
    for (plist_t item : items) plist_array_append_item(array, item);
    const ListFields* list = NodeOf(array)->children;
    same = list && list->begin == items[0] && list->end == items[2] && list->count == 3 && NodeOf(array)->count == 3 &&
           NodeOf(items[0])->next == items[1] && NodeOf(items[2])->prev == items[1] &&
           NodeOf(items[1])->parent == array && plist_get_parent(items[1]) == array;
    plist_free(array);
    if (!same) return false;

    // A dictionary of ours: pairs attached, then taken out from its middle, its
    // beginning and its end; read, copied and freed through the interface.
    plist_t dict = Fresh(PLIST_DICT);
    plist_t keys[4], numbers[4];
    for (int i = 0; i < 4; ++i) {
        char* name = static_cast<char*>(std::malloc(3));
        if (!name) {
            plist_free(dict);
            return false;
        }
        std::memcpy(name, "k0", 3);
        name[1] = char('0' + i);
        keys[i] = Made(nullptr, name, 2, PLIST_KEY, true);
        numbers[i] = plist_new_uint(uint64_t(i));
        Attach(dict, keys[i]);
        Attach(dict, numbers[i]);
    }
    const auto takeOut = [&](int i) {
        Unlink(keys[i], numbers[i]);
        plist_free(keys[i]);
        plist_free(numbers[i]);
    };
    takeOut(1);
    takeOut(0);
    uint64_t read = 0;
    plist_t found = plist_dict_get_item(dict, "k3");
    if (found) plist_get_uint_val(found, &read);
    copy = plist_copy(dict);
    same = plist_dict_get_size(dict) == 2 && KeysOf(dict) == "k2;k3;" && found == numbers[3] && read == 3 &&
           plist_get_parent(found) == dict && plist_get_node_type(plist_dict_item_get_key(found)) == PLIST_KEY &&
           copy && plist_dict_get_size(copy) == 2 && KeysOf(copy) == "k2;k3;";
    plist_free(copy);
    takeOut(3);
    same = same && plist_dict_get_size(dict) == 1 && KeysOf(dict) == "k2;" &&
           plist_dict_get_item(dict, "k2") == numbers[2];
    plist_free(dict);
    if (!same) return false;

    // Arrays of ours, of a few items and of more than 100 (its index made once they
    // are in), each read and added to by the interface as its own.
    for (const int count : {3, 300}) {
        array = LaidArray();
        const size_t marksFrom = t_arrayMarks.items.size();
        std::vector<plist_t> added;
        for (int i = 0; i < count; ++i) {
            added.push_back(plist_new_uint(uint64_t(i)));
            LaidAppend(array, added.back());
        }
        LaidFinish(array, marksFrom);
        const auto* index = static_cast<const PointerArray*>(ValueOf(array)->index);
        plist_t last = plist_new_uint(uint64_t(count));
        plist_array_append_item(array, last);
        added.push_back(last);
        same = plist_array_get_size(array) == uint32_t(count + 1) && plist_array_get_item(array, count) == last &&
               plist_array_get_item(array, 2) == added[2] && ItemsAre(array, added.data(), count + 1);
        if (count > int(kUnindexed))
            same = same && index && index == ValueOf(array)->index && index->length == count + 1 &&
                   std::equal(added.begin(), added.end(), index->items);
        else
            same = same && !index;
        plist_free(array);
        if (!same) return false;
    }
    return true;
}

std::atomic<bool> g_layoutIgnored{false};

// A quick hash of a key's bytes under a seed drawn once for the process.
uint64_t QuickHash(const char* bytes, size_t n)
{
    static const uint64_t seed = [] {
        std::random_device device;
        return (uint64_t(device()) << 32) ^ uint64_t(device()) ^ 0x9E3779B97F4A7C15ULL;
    }();
    const auto mix = [](uint64_t a, uint64_t b) {
        const unsigned __int128 product = (unsigned __int128)(a)*b;
        return uint64_t(product) ^ uint64_t(product >> 64);
    };
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    const unsigned char* const end = p + n;
    const bool longer = n >= 8;
    uint64_t h = seed ^ (uint64_t(n) * 0xA0761D6478BD642FULL);
    for (; n >= 8; n -= 8, p += 8) {
        uint64_t word = 0;
        std::memcpy(&word, p, 8);
        h = mix(h ^ word, 0xE7037ED1A0B428DBULL);
    }
    // The bytes left read in whole words, never past the key: a copy of a few bytes
    // into a word is a call, and the word's load then waits on the bytes' stores.
    uint64_t last = 0;
    if (n && longer) {
        std::memcpy(&last, end - 8, 8);
    } else if (n >= 4) {
        uint32_t first = 0, second = 0;
        std::memcpy(&first, p, 4);
        std::memcpy(&second, end - 4, 4);
        last = uint64_t(first) << 32 | second;
    } else if (n) {
        last = uint64_t(p[0]) << 16 | uint64_t(p[n / 2]) << 8 | p[n - 1];
    }
    h = mix(h ^ last, 0x8EBC6AF09C88C6E3ULL);
    return mix(h, 0x589965CC75374CC3ULL);
}

// A table, beyond the slots a maker holds itself: from the heap where small, else
// mapped apart (AllocateApart); and one table kept by the thread for its next
// dictionary of the same size, up to 256 kB, so that reading the same large list
// again does not map it anew.
struct SpareTable {
    static constexpr size_t kKept = size_t(256) << 10;
    void* table = nullptr;
    size_t bytes = 0;
    ~SpareTable() { FreeApart(table, bytes); }
};
thread_local SpareTable t_spareTable;

// A table of bytes bytes, every one zero.
void* TakeTable(size_t bytes)
{
    SpareTable& spare = t_spareTable;
    if (spare.table && spare.bytes == bytes) {
        spare.bytes = 0;
        return std::memset(std::exchange(spare.table, nullptr), 0, bytes);
    }
    // Written through at once: a page mapped anew and first read is faulted in twice
    // (the zero page, then one of its own), once for each slot looked at before one
    // is written.
    return std::memset(AllocateApart(bytes), 0, bytes);
}

void GiveTable(void* table, size_t bytes)
{
    SpareTable& spare = t_spareTable;
    if (bytes >= ApartAllocator<char>::kMapped && bytes <= SpareTable::kKept) {
        FreeApart(spare.table, spare.bytes);
        spare.table = table;
        spare.bytes = bytes;
        return;
    }
    FreeApart(table, bytes);
}

uint64_t* TakeSlots(size_t size)
{
    return static_cast<uint64_t*>(TakeTable(size * sizeof(uint64_t)));
}

void GiveSlots(uint64_t* slots, size_t size)
{
    GiveTable(slots, size * sizeof(uint64_t));
}

// A key's print in a table of prints: the low 32 bits of its hash, never 0 (an empty
// slot). The slot it begins at is drawn from the high ones, so that two keys whose
// prints are the same seldom meet.
uint32_t PrintOf(uint64_t hash)
{
    const uint32_t print = uint32_t(hash);
    return print ? print : 1;
}

size_t PrintSlot(uint64_t hash, size_t size)
{
    return size_t((hash >> 32) * size >> 32);
}

}  // namespace

LargeTree::LargeTree(size_t bytes) : m_was(t_largeTree)
{
    t_largeTree = bytes >= kBytes;
}

LargeTree::~LargeTree()
{
    t_largeTree = m_was;
}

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
    if (!p) return;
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

plist_t Boolean(bool value)
{
    if (!LayoutKnown()) return plist_new_bool(value ? 1 : 0);
    plist_t node = Fresh(PLIST_BOOLEAN, 1);
    ValueOf(node)->boolean = value ? 1 : 0;
    return node;
}

plist_t Integer(uint64_t value)
{
    if (!LayoutKnown()) return plist_new_uint(value);
    plist_t node = Fresh(PLIST_UINT, 8);
    ValueOf(node)->number = value;
    return node;
}

plist_t Real(double value)
{
    if (!LayoutKnown()) return plist_new_real(value);
    plist_t node = Fresh(PLIST_REAL, 8);
    ValueOf(node)->seconds = value;
    return node;
}

plist_t Uid(uint64_t value)
{
    if (!LayoutKnown()) return plist_new_uid(value);
    plist_t node = Fresh(PLIST_UID, 8);
    ValueOf(node)->number = value;
    return node;
}

plist_t Date(double seconds)
{
    if (LayoutKnown()) {
        plist_t node = Fresh(PLIST_DATE, 8);
        ValueOf(node)->seconds = seconds;
        return node;
    }
    // libplist's maker takes whole seconds in 32 bits.
    if (seconds >= double(INT32_MIN) && seconds <= double(INT32_MAX) && seconds == double(int32_t(seconds)))
        return plist_new_date(int32_t(seconds), 0);
    return PlistWriter::NewDate(seconds);
}

ArrayMaker::ArrayMaker() : m_layout(LayoutKnown())
{
    m_array = m_layout ? LaidArray() : plist_new_array();
    if (m_layout) m_marksFrom = t_arrayMarks.items.size();
}

ArrayMaker::~ArrayMaker()
{
    if (!m_array) return;  // closed, its marks taken off
    plist_free(m_array);
    if (m_layout) t_arrayMarks.TrimTo(std::min(m_marksFrom, t_arrayMarks.items.size()));
}

void ArrayMaker::Append(plist_t item)
{
    if (!m_layout) {
        plist_array_append_item(m_array, item);
        return;
    }
    try {
        Attach(m_array, item);
    } catch (...) {
        plist_free(item);
        throw;
    }
    MarkItem(m_array, item);  // the item is the array's, even where this throws
}

plist_t ArrayMaker::Close()
{
    if (m_layout) LaidFinish(m_array, m_marksFrom);
    return std::exchange(m_array, nullptr);
}

// A dictionary's pairs where the layout is not known: each key's bytes and its value
// (nullptr for one left out) with its note, made into a dictionary when it closes.
// Every value is held in nodes until then, so that none is lost where a step throws.
struct DictionaryMaker::Gathered {
    struct Value {
        plist_t node = nullptr;
        uint32_t note = 0;
    };
    std::vector<std::pair<std::string, Value>> pairs;
    std::vector<plist_t> nodes;
    std::string key;
};

// By the key of a pair whose value left something out or was left out: the note, and
// whether the value was left out (the key then stands apart from the dictionary, its
// later copies compared with it all the same; or, keeping its first place, in the
// dictionary beside a stand-in for its value).
struct DictionaryMaker::Marks {
    struct Mark {
        uint32_t note = 0;
        bool hole = false;
    };
    std::unordered_map<plist_t, Mark> byKey;
};

DictionaryMaker::DictionaryMaker(size_t pairs, CopyPlace place)
    : m_layout(LayoutKnown()), m_firstPlace(place == CopyPlace::First)
{
    if (!m_layout) {
        m_gathered = std::make_unique<Gathered>();
        m_gathered->pairs.reserve(std::min<size_t>(pairs, 4096));
        m_gathered->nodes.reserve(std::min<size_t>(pairs, 4096));
        return;
    }
    // At most four slots in five taken. A dictionary whose size is known and large
    // begins with a table of prints, half the size of one of keys.
    if (pairs && pairs + pairs / 4 + 1 > kInline) {
        const size_t size = pairs + pairs / 4 + 1;
        m_prints = static_cast<uint32_t*>(TakeTable(size * sizeof(uint32_t)));
        m_size = size;
        m_few = false;
    }
    try {
        m_dict = Fresh(PLIST_DICT);
    } catch (...) {
        if (m_prints) GiveTable(m_prints, m_size * sizeof(uint32_t));
        throw;
    }
}

DictionaryMaker::~DictionaryMaker()
{
    if (m_key) plist_free(m_key);
    if (m_marks && !m_firstPlace)
        for (const auto& [key, mark] : m_marks->byKey)
            if (mark.hole) plist_free(key);  // attached nowhere
    if (m_gathered)
        for (plist_t node : m_gathered->nodes) plist_free(node);
    if (m_dict) plist_free(m_dict);
    if (m_prints) GiveTable(m_prints, m_size * sizeof(uint32_t));
    if (m_slots != m_inline) GiveSlots(m_slots, m_size);
}

uint64_t DictionaryMaker::Hash(const char* bytes, uint32_t size) const
{
    if (m_keyed) {
        const uint64_t hash = PlistWriter::KeyedHash()(std::string_view(bytes, size));
        return hash ^ (hash << 32);  // its high half spread to the table's slot
    }
    return QuickHash(bytes, size);
}

bool DictionaryMaker::SameKey(plist_t key, const char* bytes, uint32_t size) const
{
    const ValueFields* value = ValueOf(key);
    return value->length == size && (size == 0 || std::memcmp(value->bytes, bytes, size) == 0);
}

// A slot holds the key's node, and where the node's address leaves room for it
// (every address below 2^48), the top 16 bits of its hash, so that a key is compared
// with another only where those bits are the same.
void DictionaryMaker::Insert(uint64_t hash, plist_t key)
{
    const uint64_t address = reinterpret_cast<uintptr_t>(key);
    size_t slot = size_t((hash & 0xFFFFFFFFu) * m_size >> 32);
    while (m_slots[slot]) slot = slot + 1 == m_size ? 0 : slot + 1;
    m_slots[slot] = m_tagged ? address | (hash >> 48 << 48) : address;
    ++m_used;
}

// The table anew, of size slots, its slots tagged or not.
void DictionaryMaker::Rehash(size_t size, bool tagged)
{
    constexpr uint64_t kAddress = (uint64_t(1) << 48) - 1;
    std::vector<plist_t> keys;
    keys.reserve(m_used);
    for (size_t i = 0; i < m_size; ++i)
        if (m_slots[i]) keys.push_back(reinterpret_cast<plist_t>(m_tagged ? m_slots[i] & kAddress : m_slots[i]));
    uint64_t* slots = size <= kInline ? m_inline : TakeSlots(size);
    if (m_slots != m_inline) GiveSlots(m_slots, m_size);
    if (slots == m_inline) std::memset(m_inline, 0, sizeof m_inline);
    m_slots = slots;
    m_size = size <= kInline ? kInline : size;
    m_used = 0;
    m_steps = 0;
    m_tagged = tagged;
    for (plist_t key : keys) {
        const ValueFields* value = ValueOf(key);
        Insert(Hash(value->length ? value->bytes : "", uint32_t(value->length)), key);
    }
}

void DictionaryMaker::Key(char* bytes, uint32_t size)
{
    if (!m_layout) {
        const std::unique_ptr<char, decltype(&std::free)> taken(bytes, &std::free);
        m_gathered->key.assign(size ? bytes : "", size);
        return;
    }
    plist_t key = PlistNodes::Key(bytes, size);
    m_key = key;  // the maker's before anything that may throw
    if (m_few) {
        if (m_used < kFew) return;
        LayKeys();
    }
    const ValueFields* value = ValueOf(key);
    const char* held = value->length ? value->bytes : "";
    if (m_prints) {
        const bool crowded = m_steps > 4 * uint64_t(m_used) + 64;
        if (!crowded && (m_used + 1) * 5 <= m_size * 4) {
            m_hash = Hash(held, size);
            m_slot = PrintSlot(m_hash, m_size);
            __builtin_prefetch(&m_prints[m_slot]);
            return;
        }
        ToKeys();
        if (crowded) {
            m_keyed = true;
            Rehash(m_size, m_tagged);
        }
    }
    if ((m_used + 1) * 5 > m_size * 4) Rehash(m_size * 2, m_tagged);
    // A table that the quick hash crowds (keys chosen against it) is laid out anew
    // under the secret key.
    if (!m_keyed && m_steps > 4 * uint64_t(m_used) + 64) {
        m_keyed = true;
        Rehash(m_size, m_tagged);
    }
    // An address past 2^48 leaves no room for a tag.
    if (m_tagged && reinterpret_cast<uintptr_t>(key) >> 48) Rehash(m_size, false);
    // The slot it begins at asked for now, so that it is in the cache when the key is
    // looked for there, once the value has been read: a large dictionary's table is
    // larger than the caches.
    m_hash = Hash(held, size);
    m_slot = size_t((m_hash & 0xFFFFFFFFu) * m_size >> 32);
    __builtin_prefetch(&m_slots[m_slot]);
}

// Looks for the key given last, from its slot on: where it stands already (m_found),
// or where it is put.
void DictionaryMaker::Find()
{
    const ValueFields* value = ValueOf(m_key);
    const char* held = value->length ? value->bytes : "";
    const uint32_t size = uint32_t(value->length);
    const uint64_t tag = m_hash >> 48 << 48;
    constexpr uint64_t kAddress = (uint64_t(1) << 48) - 1;
    for (size_t slot = m_slot;; slot = slot + 1 == m_size ? 0 : slot + 1) {
        ++m_steps;
        const uint64_t entry = m_slots[slot];
        if (!entry) {
            m_slots[slot] = m_tagged ? reinterpret_cast<uintptr_t>(m_key) | tag : reinterpret_cast<uintptr_t>(m_key);
            ++m_used;
            m_found = false;
            m_slot = slot;
            return;
        }
        if (m_tagged && (entry & ~kAddress) != tag) continue;
        if (SameKey(reinterpret_cast<plist_t>(m_tagged ? entry & kAddress : entry), held, size)) {
            m_found = true;
            m_slot = slot;
            return;
        }
    }
}

// Looks for the key given last among the prints: where the slot it begins at, or one
// after it, is empty, the key stands nowhere yet, and its print is put there. Where
// its print is met, the key may stand already, and only the bytes of the keys can
// tell: the table of prints becomes one of keys.
void DictionaryMaker::FindPrint()
{
    const uint32_t print = PrintOf(m_hash);
    for (size_t slot = m_slot;; slot = slot + 1 == m_size ? 0 : slot + 1) {
        ++m_steps;
        const uint32_t entry = m_prints[slot];
        if (!entry) {
            m_prints[slot] = print;
            ++m_used;
            m_found = false;
            return;
        }
        if (entry == print) break;
    }
    ToKeys();
    m_slot = size_t((m_hash & 0xFFFFFFFFu) * m_size >> 32);  // the key's hash, as the table's keys were hashed
    Find();
}

// Looks for the key given last among the few keys before it, one by one: in the
// dictionary, and among those whose value was left out. A small dictionary, as most
// are, is thus made without a key hashed.
void DictionaryMaker::FindAmongFew()
{
    const ValueFields* value = ValueOf(m_key);
    const char* held = value->length ? value->bytes : "";
    const uint32_t size = uint32_t(value->length);
    m_found = false;
    // Each key is followed by its value.
    const ListFields* pairs = NodeOf(m_dict)->children;
    for (NodeFields* key = pairs ? pairs->begin : nullptr; key; key = key->next->next)
        if (SameKey(key, held, size)) {
            m_found = true;
            m_earlier = key;
            return;
        }
    if (m_marks && !m_firstPlace)
        for (const auto& [key, mark] : m_marks->byKey)
            if (mark.hole && SameKey(key, held, size)) {
                m_found = true;
                m_earlier = key;
                return;
            }
    ++m_used;
}

// The table of prints laid out anew as a table of the keys themselves, of as many
// slots: every key in the dictionary, and every one whose value was left out.
void DictionaryMaker::ToKeys()
{
    const size_t size = m_size;
    uint64_t* slots = TakeSlots(size);
    GiveTable(std::exchange(m_prints, nullptr), size * sizeof(uint32_t));
    m_slots = slots;
    LayKeys();
}

// The table, of m_size slots at m_slots, laid out with every key in the dictionary
// and every one whose value was left out. The key given last, in none yet, is looked
// for from the slot its hash gives it (m_hash, m_slot), which its caller sets.
void DictionaryMaker::LayKeys()
{
    m_few = false;
    const auto fill = [&](bool tagged) {
        std::memset(m_slots, 0, m_size * sizeof(uint64_t));
        m_tagged = tagged;
        m_used = 0;
        m_steps = 0;
        const auto put = [&](plist_t key) {
            if (m_tagged && reinterpret_cast<uintptr_t>(key) >> 48) return false;  // no room for a tag
            const ValueFields* value = ValueOf(key);
            Insert(Hash(value->length ? value->bytes : "", uint32_t(value->length)), key);
            return true;
        };
        // Each key is followed by its value.
        const ListFields* pairs = NodeOf(m_dict)->children;
        for (NodeFields* key = pairs ? pairs->begin : nullptr; key; key = key->next->next)
            if (!put(key)) return false;
        if (m_marks && !m_firstPlace)
            for (const auto& [key, mark] : m_marks->byKey)
                if (mark.hole && !put(key)) return false;
        return true;
    };
    // The key given last is put in the table once its value comes.
    if (reinterpret_cast<uintptr_t>(m_key) >> 48 || !fill(true)) fill(false);
}

// The key in the table's slot of the key given last, where it was found.
plist_t DictionaryMaker::Earlier() const
{
    constexpr uint64_t kAddress = (uint64_t(1) << 48) - 1;
    const uint64_t entry = m_slots[m_slot];
    return reinterpret_cast<plist_t>(m_tagged ? entry & kAddress : entry);
}

void DictionaryMaker::Mark(plist_t key, uint32_t note, bool hole)
{
    if (!note && !hole) return;
    if (!m_marks) m_marks = std::make_unique<Marks>();
    m_marks->byKey[key] = Marks::Mark{note, hole};
}

void DictionaryMaker::Value(plist_t node, uint32_t note)
{
    // Each node freed here where a step throws until it is attached or marked; the
    // table may then name a key freed, which nothing reads once the maker is given up.
    const auto free = [](plist_t p) { plist_free(p); };
    std::unique_ptr<void, decltype(free)> value(node, free);
    if (!m_layout) {
        if (node) {
            m_gathered->nodes.push_back(node);
            value.release();
        }
        m_gathered->pairs.emplace_back(std::move(m_gathered->key), Gathered::Value{node, note});
        return;
    }
    if (m_few)
        FindAmongFew();
    else if (m_prints)
        FindPrint();
    else
        Find();
    std::unique_ptr<void, decltype(free)> key(std::exchange(m_key, nullptr), free);
    if (m_firstPlace) {
        // A value left out stands in its place as a node of no use, taken out when
        // the dictionary closes, so that a later copy still finds the first place.
        if (!node) value.reset(Fresh(PLIST_BOOLEAN, 1));
        if (m_found) {
            plist_t earlier = m_few ? m_earlier : Earlier();
            if (m_marks) m_marks->byKey.erase(earlier);
            plist_t earlierValue = NextOf(earlier);
            Replace(earlierValue, value.get());
            value.release();
            plist_free(earlierValue);
            Mark(earlier, note, !node);
            return;  // the copy's key freed
        }
        Attach(m_dict, key.get());
        plist_t attached = key.release();
        Attach(m_dict, value.get());
        value.release();
        Mark(attached, note, !node);
        return;
    }
    if (m_found) {
        // The copy before goes, and what its value left out with it.
        constexpr uint64_t kAddress = (uint64_t(1) << 48) - 1;
        const uint64_t entry = m_few ? 0 : m_slots[m_slot];
        plist_t earlier = m_few ? m_earlier : Earlier();
        bool earlierHole = false;
        if (m_marks) {
            const auto found = m_marks->byKey.find(earlier);
            if (found != m_marks->byKey.end()) {
                earlierHole = found->second.hole;
                m_marks->byKey.erase(found);
            }
        }
        if (!earlierHole) {
            plist_t earlierValue = NextOf(earlier);
            Unlink(earlier, earlierValue);
            plist_free(earlierValue);
        }
        plist_free(earlier);
        if (!m_few)
            m_slots[m_slot] = m_tagged ? (entry & ~kAddress) | reinterpret_cast<uintptr_t>(key.get())
                                       : reinterpret_cast<uintptr_t>(key.get());
    }
    if (!node) {
        // Apart from the dictionary, its later copies compared with it.
        Mark(key.get(), note, true);
        key.release();
        return;
    }
    Attach(m_dict, key.get());
    plist_t attached = key.release();
    Attach(m_dict, value.get());
    value.release();
    if (note) Mark(attached, note, false);
}

plist_t DictionaryMaker::Close(std::vector<uint32_t>& kept)
{
    if (m_key) plist_free(std::exchange(m_key, nullptr));
    if (!m_layout) {
        std::vector<std::pair<std::string, Gathered::Value>> pairs = PlistGuard::UniqueKeys(
            std::move(m_gathered->pairs), m_firstPlace ? PlistGuard::DuplicateKeys::LastWinsAtFirstPlace
                                                       : PlistGuard::DuplicateKeys::LastWinsAtLastPlace);
        std::vector<std::pair<std::string, plist_t>> given;
        given.reserve(pairs.size());
        std::vector<plist_t> keptNodes;
        keptNodes.reserve(pairs.size());
        for (auto& [key, value] : pairs) {
            if (value.note) kept.push_back(value.note);
            if (!value.node) continue;
            given.emplace_back(std::move(key), value.node);
            keptNodes.push_back(value.node);
        }
        // The values of the copies that lose are ours to free; the others are the
        // dictionary's from here.
        std::sort(keptNodes.begin(), keptNodes.end());
        std::vector<plist_t> nodes = std::move(m_gathered->nodes);
        m_gathered.reset();
        for (plist_t node : nodes)
            if (!std::binary_search(keptNodes.begin(), keptNodes.end(), node)) plist_free(node);
        return PlistGuard::NewDictionary(std::move(given), PlistGuard::DuplicateKeys::FirstWins);
    }
    if (m_marks) {
        // Every note first: a key is freed only once nothing more can throw.
        for (const auto& [key, mark] : m_marks->byKey)
            if (mark.note) kept.push_back(mark.note);
        for (const auto& [key, mark] : m_marks->byKey) {
            if (!mark.hole) continue;
            if (m_firstPlace) {
                plist_t standIn = NextOf(key);
                Unlink(key, standIn);
                plist_free(standIn);
            }
            plist_free(key);
        }
        m_marks.reset();
    }
    if (m_prints) GiveTable(std::exchange(m_prints, nullptr), m_size * sizeof(uint32_t));
    if (m_slots != m_inline) GiveSlots(m_slots, m_size);
    m_slots = m_inline;
    m_size = kInline;
    m_used = 0;
    return std::exchange(m_dict, nullptr);
}

}  // namespace PlistNodes
