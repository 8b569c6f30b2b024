#pragma once
#include <plist/plist.h>

#include <QSet>
#include <QString>
#include <initializer_list>
#include <vector>

#include "platform/core/values/CFObject.h"
#include "platform/core/values/Dictionary.h"

// The native values (CoreFoundationExtension::ValueAsFWBRX) of a few keys of a
// property-list dictionary, for a reader that looks up only those. Keys match as a
// Dictionary matches them (letter case ignored, the last of equal keys giving the
// value), so a look-up of one of the keys in the result gives what it gives in the
// whole dictionary converted; the rest (an Info.plist's document types, a profile
// entry's dates) is never converted.
namespace PlistValues {

// The keys to take: texts that do not read as numbers (a Dictionary then matches a
// key by its case-folded text alone, which is what is compared here).
class KeySet {
public:
    KeySet(std::initializer_list<const char*> keys);
    bool Matches(const char* key) const;
    bool MatchesFolded(const QString& foldedKey) const { return m_folded.contains(foldedKey); }

private:
    QSet<QString> m_folded;
};

// Only the keys of `keys` (in the order of `dictionary`); empty for anything that is
// not a dictionary.
Dictionary OfKeys(plist_t dictionary, const KeySet& keys);
Dictionary OfKeys(const CFObject& dictionary, const KeySet& keys);

// The value node (still owned by `dictionary`) that a look-up of one of `keys` in the
// converted dictionary would give; nullptr when there is none.
plist_t NodeOf(plist_t dictionary, const KeySet& keys);
// NodeOf for each of the key sets, in one reading of the dictionary.
std::vector<plist_t> NodesOf(plist_t dictionary, std::initializer_list<const KeySet*> keys);

}  // namespace PlistValues
