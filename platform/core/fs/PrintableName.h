#pragma once
#include <cstdio>
#include <string>
#include <string_view>

// How the file-type tool prints a name, as the macOS tool does: control
// characters and bytes that are not UTF-8 appear as a backslash and three octal
// digits; printable UTF-8 stays as it is. The tool prints with it, and the reader
// of its output predicts with it what the tool printed for a path, so a name can
// never start a line of its own. Header-only: the tool links no project library.
namespace standin {

inline std::string PrintableName(std::string_view s)
{
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t length = 0;
        // The second byte's range rules out overlong forms, UTF-16 surrogates and
        // what lies past U+10FFFF: those are no text either.
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0x20 && c < 0x7F) {
            length = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        }
        bool whole = length > 0 && i + length <= s.size();
        if (whole && length > 1) {
            const auto second = static_cast<unsigned char>(s[i + 1]);
            whole = second >= low && second <= high;
        }
        for (size_t k = 2; whole && k < length; ++k) whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (whole) {
            out.append(s.substr(i, length));
            i += length;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
            ++i;
        }
    }
    return out;
}

}  // namespace standin
