/*
 * Turns the first bytes of an executable into a format, a one-line description and a list of
 * per-architecture slices. Read tries the PEF signature first, then a thin Mach-O header, and last
 * the fat magic, which Java class files share. A fat file's table is walked entry by entry, and
 * each slice's own header goes through the same ParseThin and DescribeThin as a thin file. File
 * access goes through ReadAt, which checks the range against the caller's file size. A result
 * stays Unknown and empty unless one of the formats is recognised.
 */
#include "platform/tools/file/BinaryHeader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace standin {

namespace {

// Flag bits ORed onto a base cpu number: 7 with this one gives 0x01000007, a separate case in
// ArchName from plain 7.
constexpr uint32_t kArch64 = 0x01000000;  // CPU_ARCH_ABI64
constexpr uint32_t kArch64_32 = 0x02000000;
constexpr uint32_t kCpuX86 = 7;
constexpr uint32_t kCpuArm = 12;
constexpr uint32_t kCpuPowerPC = 18;
constexpr uint32_t kCpuMC680x0 = 6;
constexpr uint32_t kCpuSparc = 14;
constexpr uint32_t kCpuHppa = 11;
constexpr uint32_t kCpuI860 = 15;
constexpr uint32_t kCpuM88k = 13;

// A fat file with more entries than this is not a universal binary: the same magic
// begins a Java class file, whose next word is its version and so is large.
constexpr uint32_t kMaxFatArchs = 30;

// Reads exactly `length` bytes at `offset`, or fails; never past `fileSize`.
bool ReadAt(int fd, uint64_t fileSize, uint64_t offset, void* out, size_t length)
{
    // The offset is tested first so that the unsigned subtraction cannot wrap. With a size of 100,
    // an offset of 90 and a length of 16, only 10 bytes remain and the read is refused before the
    // buffer is touched.
    if (offset > fileSize || fileSize - offset < length) return false;
    auto* p = static_cast<unsigned char*>(out);
    size_t done = 0;
    while (done < length) {
        // pread may deliver fewer bytes than asked, so the loop resumes behind those already
        // stored. It leaves the descriptor's file position alone, so a caller's own reads are not
        // disturbed.
        const ssize_t n = pread(fd, p + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // Zero means end of file: the file is now shorter than the size given, and retrying would
        // loop forever.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

uint32_t Big32(const unsigned char* p)
{
    // Each byte is widened before its shift; promoted only to int, a byte of 0x80 or more shifted
    // by 24 would reach the sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t Little32(const unsigned char* p)
{
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[0]);
}

uint64_t Big64(const unsigned char* p)
{
    return (uint64_t(Big32(p)) << 32) | Big32(p + 4);
}

const char* FileTypeWords(uint32_t fileType)
{
    switch (fileType) {
        case 1:
            return "object";
        case 2:
            return "executable";
        case 3:
            return "fixed virtual memory shared library";
        case 4:
            return "core";
        case 5:
            return "preload executable";
        case 6:
            return "dynamically linked shared library";
        case 7:
            return "dynamic linker";
        case 8:
            return "bundle";
        case 9:
            return "dynamically linked shared library stub";
        case 10:
            return "dSYM companion file";
        case 11:
            return "kext bundle";
        default:
            // DescribeThin takes null as the cue to print the number instead, such as "filetype
            // 12".
            return nullptr;
    }
}

struct ThinHeader {
    bool valid = false;
    bool is64 = false;
    uint32_t cpuType = 0;
    uint32_t cpuSubtype = 0;
    uint32_t fileType = 0;
};

// Recognises the four Mach-O magics (32/64 bit, either byte order) in the first
// 16 bytes of a file or slice.
ThinHeader ParseThin(const unsigned char* h)
{
    ThinHeader t;
    uint32_t (*word)(const unsigned char*) = nullptr;
    // The magic is compared as bytes in file order, so the host's byte order plays no part. The
    // match also picks the reader for the remaining words: after CF FA ED FE, the bytes 07 00 00
    // 01 are read as 0x01000007, which is x86_64.
    if (!std::memcmp(h, "\xFE\xED\xFA\xCE", 4)) {
        word = Big32;
    } else if (!std::memcmp(h, "\xCE\xFA\xED\xFE", 4)) {
        word = Little32;
    } else if (!std::memcmp(h, "\xFE\xED\xFA\xCF", 4)) {
        word = Big32;
        t.is64 = true;
    } else if (!std::memcmp(h, "\xCF\xFA\xED\xFE", 4)) {
        word = Little32;
        t.is64 = true;
    } else {
        return t;
    }
    t.valid = true;
    // These three words sit at the same offsets in 32-bit and 64-bit headers, so 16 bytes are
    // enough for both.
    t.cpuType = word(h + 4);
    t.cpuSubtype = word(h + 8);
    t.fileType = word(h + 12);
    return t;
}

std::string DescribeThin(const ThinHeader& t)
{
    std::string d = "Mach-O ";
    if (t.is64) d += "64-bit ";
    if (const char* words = FileTypeWords(t.fileType))
        d += words;
    else
        d += "filetype " + std::to_string(t.fileType);
    d += " ";
    d += BinaryHeader::ArchName(t.cpuType, t.cpuSubtype);
    return d;
}

}  // namespace

std::string BinaryHeader::ArchName(uint32_t cpuType, uint32_t cpuSubtype)
{
    // Without the mask, an arm64e subtype stored as 0x80000002 would not equal 2 and would be
    // named plain arm64.
    const uint32_t sub = cpuSubtype & 0x00FFFFFF;  // high byte holds capability bits
    switch (cpuType) {
        case kCpuX86:
            switch (sub) {
                case 4:
                    return "i486";
                case 0x84:
                    return "i486SX";
                case 5:
                    return "pentium";
                case 0x16:
                    return "pentpro";
                default:
                    // An unlisted subtype falls back to the family name, here and in the inner
                    // switches below.
                    return "i386";
            }
        case kCpuX86 | kArch64:
            return sub == 8 ? "x86_64h" : "x86_64";
        case kCpuPowerPC:
            switch (sub) {
                case 1:
                    return "ppc601";
                case 2:
                    return "ppc602";
                case 3:
                    return "ppc603";
                case 4:
                    return "ppc603e";
                case 5:
                    return "ppc603ev";
                case 6:
                    return "ppc604";
                case 7:
                    return "ppc604e";
                case 8:
                    return "ppc620";
                case 9:
                    return "ppc750";
                case 10:
                    return "ppc7400";
                case 11:
                    return "ppc7450";
                case 100:
                    return "ppc970";
                default:
                    return "ppc";
            }
        case kCpuPowerPC | kArch64:
            return sub == 100 ? "ppc970-64" : "ppc64";
        case kCpuArm:
            switch (sub) {
                case 5:
                    return "armv4t";
                case 6:
                    return "armv6";
                case 7:
                    return "armv5";
                case 8:
                    return "xscale";
                case 9:
                    return "armv7";
                case 10:
                    return "armv7f";
                case 11:
                    return "armv7s";
                case 12:
                    return "armv7k";
                case 14:
                    return "armv6m";
                case 15:
                    return "armv7m";
                case 16:
                    return "armv7em";
                default:
                    return "arm";
            }
        case kCpuArm | kArch64:
            return sub == 2 ? "arm64e" : "arm64";
        case kCpuArm | kArch64_32:
            return "arm64_32";
        case kCpuMC680x0:
            return "m68k";
        case kCpuSparc:
            return "sparc";
        case kCpuHppa:
            return "hppa";
        case kCpuI860:
            return "i860";
        case kCpuM88k:
            return "m88k";
        default:
            return "cputype (" + std::to_string(static_cast<int32_t>(cpuType)) + ")";
    }
}

bool BinaryHeader::hasArchPrefix(const char* prefix) const
{
    // The comparison covers just the prefix's length, so "ppc" matches "ppc7400" and "ppc64" too.
    // The prefix must not be null.
    const size_t n = std::strlen(prefix);
    for (const Slice& s : m_slices)
        if (s.arch.compare(0, n, prefix) == 0) return true;
    return false;
}

BinaryHeader BinaryHeader::Read(int fd, uint64_t fileSize)
{
    BinaryHeader result;
    unsigned char head[16] = {};
    if (!ReadAt(fd, fileSize, 0, head, 8)) return result;
    // A file of 8 to 15 bytes fails this second read but can still be recognised as PEF or a Java
    // class, so the result is kept as a flag rather than ending the method.
    const bool haveSixteen = ReadAt(fd, fileSize, 0, head, sizeof head);

    if (!std::memcmp(head, "Joy!peff", 8)) {
        result.m_format = Format::PEF;
        if (haveSixteen && !std::memcmp(head + 8, "pwpc", 4))
            result.m_description = "header for PowerPC PEF executable";
        else if (haveSixteen && !std::memcmp(head + 8, "m68k", 4))
            result.m_description = "header for 68k PEF executable";
        else
            result.m_description = "header for PEF executable";
        return result;
    }

    if (haveSixteen) {
        const ThinHeader thin = ParseThin(head);
        if (thin.valid) {
            result.m_format = Format::MachO;
            result.m_description = DescribeThin(thin);
            // The single slice repeats the file's description, so callers can walk slices() the
            // same way for thin and universal files.
            result.m_slices.push_back({ArchName(thin.cpuType, thin.cpuSubtype), result.m_description, thin.cpuType});
            return result;
        }
    }

    const bool fat32 = !std::memcmp(head, "\xCA\xFE\xBA\xBE", 4);
    const bool fat64 = !std::memcmp(head, "\xCA\xFE\xBA\xBF", 4);
    if (!fat32 && !fat64) return result;
    // Fat headers are big-endian whatever the byte order of the slices inside.
    const uint32_t count = Big32(head + 4);
    if (fat32 && count > kMaxFatArchs) {
        result.m_format = Format::JavaClass;
        // The word just read as a count is really two 16-bit numbers, minor first: 00 00 00 34
        // gives a count of 52, above the limit, and prints as version 52.0.
        const unsigned minor = (unsigned(head[4]) << 8) | head[5];
        const unsigned major = (unsigned(head[6]) << 8) | head[7];
        result.m_description =
            "compiled Java class data, version " + std::to_string(major) + "." + std::to_string(minor);
        return result;
    }
    // The 64-bit table widens offset and size to eight bytes each, hence the longer entry.
    const uint64_t entrySize = fat64 ? 32 : 20;
    // The whole table must lie inside the file; a count that promises more than the
    // file holds is a damaged or hostile header, and nothing of it is trusted.
    if (count == 0 || count > kMaxFatArchs || fileSize < 8 || (fileSize - 8) / entrySize < count) return result;

    // Collected apart from the result, so a read that fails midway returns Unknown with no partial
    // list.
    std::vector<Slice> slices;
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char e[32] = {};
        if (!ReadAt(fd, fileSize, 8 + i * entrySize, e, entrySize)) return result;
        Slice s;
        s.cpuType = Big32(e);
        s.arch = ArchName(Big32(e), Big32(e + 4));
        // Size follows offset, so it starts at byte 16 in the wide entry and at byte 12 in the
        // narrow one.
        const uint64_t offset = fat64 ? Big64(e + 8) : Big32(e + 8);
        const uint64_t size = fat64 ? Big64(e + 16) : Big32(e + 12);
        unsigned char sh[16] = {};
        ThinHeader thin;
        // A slice that is too small, out of range or not Mach-O does not fail the file; it keeps
        // the table's architecture name and is described as "data".
        if (size >= sizeof sh && ReadAt(fd, fileSize, offset, sh, sizeof sh)) thin = ParseThin(sh);
        s.description = thin.valid ? DescribeThin(thin) : "data";
        slices.push_back(std::move(s));
    }
    result.m_format = Format::Universal;
    result.m_description =
        "Mach-O universal binary with " + std::to_string(count) + " architecture" + (count == 1 ? "" : "s");
    result.m_slices = std::move(slices);
    return result;
}

}  // namespace standin
