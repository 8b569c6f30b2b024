// How a name whose bytes may not be text is shown: each byte that begins no UTF-8
// character, and each control character, as a backslash and three octal digits.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/fs/PrintableName.h"

namespace {

TEST(PrintableName, EveryByteThatIsNoTextIsEscapedAndTextStaysAsItIs)
{
    const struct {
        const char* what;
        std::string bytes;
        std::string shown;
    } cases[] = {
        {"plain text", "Knob.app", "Knob.app"},
        {"two, three and four bytes", "R\xC3\xA9gl\xE2\x82\xAC\xF0\x9F\x98\x80",
         "R\xC3\xA9gl\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a Latin-1 byte",
         "Kn\xF6"
         "b",
         "Kn\\366b"},
        {"a control character", std::string("a\nb\x7F", 4), "a\\012b\\177"},
        {"a lone continuation byte", "\x80", "\\200"},
        {"a sequence cut short", "\xE2\x82", "\\342\\202"},
        {"an overlong slash", "\xC0\xAF", "\\300\\257"},
        {"an overlong three-byte form", "\xE0\x80\xAF", "\\340\\200\\257"},
        {"a UTF-16 surrogate", "\xED\xA0\x80", "\\355\\240\\200"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\364\\220\\200\\200"},
        {"a five-byte lead", "\xF8\x88\x80\x80\x80", "\\370\\210\\200\\200\\200"},
        {"the last code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) EXPECT_EQ(standin::PrintableName(c.bytes), c.shown) << c.what;
}

}  // namespace
