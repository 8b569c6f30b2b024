#pragma once
// What the first bytes of a file say it is, as the system tells an executable: a
// Mach-O file of either width and byte order, a universal one, or a Classic (PEF) one.
// Header-only and Qt-free: the program's Launch Services stand-in and the walk of the
// bundles the system knows (which the profile tool compiles in) tell a file alike.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ExecutableHead {

enum class Format { Unknown, MachO, Universal, PEF };

// How many bytes of the file's start tell its format; fewer tell nothing.
constexpr size_t kSize = 8;

inline Format Of(const unsigned char* head, size_t size)
{
    if (size < kSize) return Format::Unknown;
    if (std::memcmp(head, "Joy!peff", 8) == 0) return Format::PEF;
    const auto word = [head](size_t at) {
        return (uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) | (uint32_t(head[at + 2]) << 8) |
               uint32_t(head[at + 3]);
    };
    switch (word(0)) {
        case 0xfeedface:
        case 0xfeedfacf:
        case 0xcefaedfe:
        case 0xcffaedfe:
            return Format::MachO;
        case 0xcafebabf:
            return Format::Universal;
        case 0xcafebabe: {
            // Java class files share the magic; their "count" is a class-file version
            // of 45 or more, far above any real number of architectures.
            const uint32_t count = word(4);
            return count > 0 && count < 45 ? Format::Universal : Format::Unknown;
        }
        default:
            return Format::Unknown;
    }
}

// Whether a file of this format and mode is an application as the system tells one: a
// Classic one always, a Mach-O or universal one when anybody may run it.
inline bool IsApplication(Format format, unsigned mode)
{
    switch (format) {
        case Format::PEF:
            return true;
        case Format::MachO:
        case Format::Universal:
            return (mode & 0111) != 0;
        case Format::Unknown:
            break;
    }
    return false;
}

}  // namespace ExecutableHead
