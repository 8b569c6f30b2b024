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

bool IsXmlText(const std::string& text)
{
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
            ++i;
            continue;
        }
        size_t extra = 0;
        uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;  // cut off
        for (size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates, values past U+10FFFF and the two non-characters XML excludes.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
            return false;
        i += extra + 1;
    }
    return true;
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
