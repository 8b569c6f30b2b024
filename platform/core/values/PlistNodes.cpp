#include "platform/core/values/PlistNodes.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <type_traits>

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

    plist_t array = plist_new_array();
    for (int i = 0; i < 130; ++i) plist_array_append_item(array, plist_new_bool(0));
    const auto* index = static_cast<const PointerArray*>(ValueOf(array)->index);
    same = ValueOf(array)->type == PLIST_ARRAY && static_cast<NodeFields*>(array)->count == 130 && index &&
           index->length == 130 && index->capacity >= 130 && ItemsAre(array, index->items, 130);
    plist_free(array);
    if (!same) return false;

    plist_t key = plist_new_string("k");
    ValueOf(key)->type = PLIST_KEY;
    plist_t value = plist_new_uint(7);
    plist_t dict = plist_new_dict();
    ValueOf(dict)->type = PLIST_ARRAY;
    plist_array_append_item(dict, key);
    plist_array_append_item(dict, value);
    ValueOf(dict)->type = PLIST_DICT;
    char* keyRead = nullptr;
    plist_t found = plist_dict_get_item(dict, "k");
    if (found) plist_get_key_val(plist_dict_item_get_key(found), &keyRead);
    same = ValueOf(dict)->index == nullptr && plist_dict_get_size(dict) == 1 && found == value && keyRead &&
           std::strcmp(keyRead, "k") == 0 && plist_get_node_type(key) == PLIST_KEY;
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

plist_t Holding(plist_t node, char* buffer, uint64_t size, bool text)
{
    const char* const empty = "";
    const bool take = buffer && size && LayoutKnown();
    const char* given = take || !buffer || !size ? empty : buffer;
    const uint64_t length = take || !buffer ? 0 : size;
    if (!node)
        node = text ? plist_new_string(given) : plist_new_data(given, length);
    else if (text)
        plist_set_string_val(node, given);
    else
        plist_set_data_val(node, given, length);
    if (take && node) {
        ValueFields* value = ValueOf(node);
        std::free(value->bytes);
        value->bytes = buffer;
        value->length = size;
    } else {
        std::free(buffer);
    }
    return node;
}

plist_t Key(char* buffer, uint64_t size)
{
    plist_t key = Holding(nullptr, buffer, size, true);
    if (key && LayoutKnown()) ValueOf(key)->type = PLIST_KEY;
    return key;
}

plist_t Dictionary(const plist_t* keys, const plist_t* values, size_t count)
{
    // Attached as an array's items are, which libplist does without a look-up; the
    // index an array keeps past 100 of them is no dictionary's, and is given back.
    plist_t dict = plist_new_dict();
    ValueFields* value = ValueOf(dict);
    value->type = PLIST_ARRAY;
    for (size_t i = 0; i < count; ++i) {
        plist_array_append_item(dict, keys[i]);
        plist_array_append_item(dict, values[i]);
    }
    value->type = PLIST_DICT;
    if (auto* index = static_cast<PointerArray*>(value->index)) {
        std::free(index->items);
        std::free(index);
        value->index = nullptr;
    }
    return dict;
}

plist_t Date(double seconds)
{
    if (!LayoutKnown()) return PlistWriter::NewDate(seconds);
    plist_t date = plist_new_date(0, 0);
    if (date) ValueOf(date)->seconds = seconds;
    return date;
}

}  // namespace PlistNodes
