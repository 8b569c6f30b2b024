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

namespace {

// The length of the character at `at` when it may stand in an XML property list as
// it is, else 0: valid UTF-8 without the control characters XML 1.0 forbids.
size_t XmlCharLength(const std::string& text, size_t at)
{
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) return c < 0x20 && c != '\t' && c != '\n' && c != '\r' ? 0 : 1;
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
        return 0;
    }
    if (at + extra >= text.size()) return 0;  // cut off
    for (size_t k = 1; k <= extra; ++k) {
        const auto cc = static_cast<unsigned char>(text[at + k]);
        if ((cc & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates, values past U+10FFFF and the two non-characters XML excludes.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF)
        return 0;
    return extra + 1;
}

}  // namespace

bool IsXmlText(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const size_t length = XmlCharLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string ShownText(const std::string& text)
{
    std::string shown;
    shown.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const size_t length = XmlCharLength(text, i);
        if (length == 0) {
            shown += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        } else {
            shown.append(text, i, length);
            i += length;
        }
    }
    return shown;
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
