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
// Whether text can stand in an XML property list as it is: valid UTF-8 without the
// control characters XML 1.0 forbids. A file name that fails cannot be reported
// without changing it, and one bad entry must not spoil the whole document.
bool IsXmlText(const std::string& text);
// The text as people may read it in the report: each byte that begins no character
// fit for it becomes U+FFFD. For showing only: it may be another file's name.
std::string ShownText(const std::string& text);
// Seconds since 1 January 2001, the epoch of property-list dates.
int32_t PlistDateSecondsFromUnix(int64_t unixSeconds);
int64_t UnixSecondsFromPlistDate(int32_t plistSeconds);

}  // namespace standin
