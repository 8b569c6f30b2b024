#pragma once
#include <plist/plist.h>

#include <initializer_list>

#include "platform/core/values/CFObject.h"
#include "platform/core/values/Dictionary.h"

// The native values (CoreFoundationExtension::ValueAsFWBRX) of a few keys of a
// property-list dictionary, for a reader that looks up only those. Keys match as a
// Dictionary matches them (letter case ignored, the last of equal keys giving the
// value), so a look-up of one of the keys in the result gives what it gives in the
// whole dictionary converted; the rest (an Info.plist's document types, a profile
// entry's dates) is never converted.
namespace PlistValues {

// The keys to take, as a Dictionary whose keys are they.
Dictionary KeySet(std::initializer_list<const char*> keys);

// Only the keys of `keys` (in the order of `dictionary`); empty for anything that is
// not a dictionary.
Dictionary OfKeys(plist_t dictionary, const Dictionary& keys);
Dictionary OfKeys(const CFObject& dictionary, const Dictionary& keys);

// The value node (still owned by `dictionary`) that a look-up of one of `keys` in the
// converted dictionary would give; nullptr when there is none.
plist_t NodeOf(plist_t dictionary, const Dictionary& keys);

}  // namespace PlistValues
