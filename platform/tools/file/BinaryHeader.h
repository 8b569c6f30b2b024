#pragma once
// Reads the header of an executable file (Mach-O, universal "fat" or PEF) and
// describes it in the words of the macOS file-type tool. Shared by the `file` and
// `system_profiler` stand-ins; depends on nothing but the C++ library and POSIX.
//
// Every read is bounded by the file size the caller gives: a header that claims
// more architectures or larger slices than the file holds never makes us read
// past the end.
#include <cstdint>
#include <string>
#include <vector>

namespace standin {

class BinaryHeader {
public:
    enum class Format {
        Unknown,    // not an executable format we know
        MachO,      // a single-architecture Mach-O file
        Universal,  // a fat file with one or more Mach-O slices
        PEF,        // a Classic PowerPC/68k executable ("Joy!peff")
        JavaClass,  // shares the fat magic; told apart by its huge "architecture count"
    };

    struct Slice {
        std::string arch;         // "i386", "x86_64", "ppc", "ppc7400", "arm64", ...
        std::string description;  // "Mach-O executable i386", or "data" for a slice we cannot read
        uint32_t cpuType = 0;
    };

    // Reads from an open file descriptor of a regular file of `fileSize` bytes.
    static BinaryHeader Read(int fd, uint64_t fileSize);

    Format format() const { return m_format; }
    // The one-line description: "Mach-O 64-bit executable x86_64",
    // "Mach-O universal binary with 2 architectures", "header for PowerPC PEF executable".
    // Empty for Format::Unknown.
    const std::string& description() const { return m_description; }
    // Mach-O: one slice; Universal: one per architecture in header order; else empty.
    const std::vector<Slice>& slices() const { return m_slices; }

    bool hasArchPrefix(const char* prefix) const;

    // Architecture name of a Mach-O cpu type and subtype ("i386", "ppc7400", "arm64").
    static std::string ArchName(uint32_t cpuType, uint32_t cpuSubtype);

private:
    Format m_format = Format::Unknown;
    std::string m_description;
    std::vector<Slice> m_slices;
};

}  // namespace standin
