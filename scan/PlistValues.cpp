#include "scan/PlistValues.h"

#include <cstdlib>

#include "core/convert/CoreFoundationExtension.h"

namespace PlistValues {

Dictionary KeySet(std::initializer_list<const char*> keys)
{
    Dictionary set;
    for (const char* key : keys) set.SetValue(Variant(QString::fromLatin1(key)), Variant(true));
    return set;
}

Dictionary OfKeys(plist_t dictionary, const Dictionary& keys)
{
    Dictionary out;
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT) return out;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dictionary, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dictionary, it, &key, &value);
        if (!value) {
            free(key);
            break;
        }
        const Variant k(QString::fromUtf8(key ? key : ""));
        free(key);
        if (keys.HasKey(k)) out.SetValue(k, CoreFoundationExtension::ValueAsFWBRX(CFObject::CopyOfNode(value)));
    }
    free(it);
    return out;
}

plist_t NodeOf(plist_t dictionary, const Dictionary& keys)
{
    plist_t found = nullptr;
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT) return found;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(dictionary, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(dictionary, it, &key, &value);
        if (!value) {
            free(key);
            break;
        }
        if (keys.HasKey(Variant(QString::fromUtf8(key ? key : "")))) found = value;
        free(key);
    }
    free(it);
    return found;
}

Dictionary OfKeys(const CFObject& dictionary, const Dictionary& keys)
{
    if (dictionary.GetKind() != CFObject::Kind::Dictionary) return {};
    plist_t copy = dictionary.CopyNode();
    Dictionary out = OfKeys(copy, keys);
    if (copy) plist_free(copy);
    return out;
}

}  // namespace PlistValues
