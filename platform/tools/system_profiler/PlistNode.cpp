#include "platform/tools/system_profiler/PlistNode.h"

#include <cstdlib>

namespace standin {

namespace {
constexpr int64_t kPlistEpochInUnix = 978307200;  // 2001-01-01T00:00:00Z
}

std::string PlistString(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string out = value ? value : "";
    free(value);
    return out;
}

int32_t PlistDateSecondsFromUnix(int64_t unixSeconds)
{
    return static_cast<int32_t>(unixSeconds - kPlistEpochInUnix);
}

int64_t UnixSecondsFromPlistDate(int32_t plistSeconds)
{
    return plistSeconds + kPlistEpochInUnix;
}

}  // namespace standin
