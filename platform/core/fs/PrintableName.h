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
        if (c >= 0x20 && c < 0x7F)
            length = 1;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2)
            length = 2;
        else if ((c & 0xF0) == 0xE0)
            length = 3;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4)
            length = 4;
        bool whole = length > 0 && i + length <= s.size();
        for (size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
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
