#pragma once
// Owning handle for a libplist node, plus the few conversions the profiler needs.
#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <string>

namespace standin {

struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// The string value of a string node, else "".
std::string PlistString(plist_t node);
// Seconds since 1 January 2001, the epoch of property-list dates.
int32_t PlistDateSecondsFromUnix(int64_t unixSeconds);
int64_t UnixSecondsFromPlistDate(int32_t plistSeconds);

}  // namespace standin
