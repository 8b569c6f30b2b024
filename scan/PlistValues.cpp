#include "scan/PlistValues.h"

#include "core/convert/CoreFoundationExtension.h"
#include "platform/core/values/Utf8Name.h"

namespace PlistValues {

KeySet::KeySet(std::initializer_list<const char*> keys)
{
    for (const char* key : keys) m_folded.insert(QString::fromLatin1(key).toCaseFolded());
}

bool KeySet::Matches(const char* key) const
{
    return m_folded.contains(DecodeUtf8Name(key ? key : "").toCaseFolded());
}

Dictionary OfKeys(plist_t dictionary, const KeySet& keys)
{
    Dictionary out;
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT) return out;
    CFObject::ForEachNodePair(dictionary, [&](const char* key, plist_t value) {
        if (keys.Matches(key))
            out.SetValue(Variant(DecodeUtf8Name(key)),
                         CoreFoundationExtension::ValueAsFWBRX(CFObject::CopyOfNode(value)));
        return true;
    });
    return out;
}

plist_t NodeOf(plist_t dictionary, const KeySet& keys)
{
    plist_t found = nullptr;
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT) return found;
    CFObject::ForEachNodePair(dictionary, [&](const char* key, plist_t value) {
        if (keys.Matches(key)) found = value;
        return true;
    });
    return found;
}

std::vector<plist_t> NodesOf(plist_t dictionary, std::initializer_list<const KeySet*> keys)
{
    std::vector<plist_t> found(keys.size(), nullptr);
    if (!dictionary || plist_get_node_type(dictionary) != PLIST_DICT) return found;
    CFObject::ForEachNodePair(dictionary, [&](const char* key, plist_t value) {
        const QString folded = DecodeUtf8Name(key ? key : "").toCaseFolded();
        size_t i = 0;
        for (const KeySet* set : keys) {
            if (set->MatchesFolded(folded)) found[i] = value;
            ++i;
        }
        return true;
    });
    return found;
}

Dictionary OfKeys(const CFObject& dictionary, const KeySet& keys)
{
    if (dictionary.GetKind() != CFObject::Kind::Dictionary) return {};
    plist_t copy = dictionary.CopyNode();
    Dictionary out = OfKeys(copy, keys);
    if (copy) plist_free(copy);
    return out;
}

}  // namespace PlistValues
