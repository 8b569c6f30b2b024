// Binary property lists: the outside reader every Info.plist, preference file and
// command file goes through.
#include <cstddef>
#include <cstdint>

#include "fuzz/PlistFuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Steer every input to the binary reader: the XML one has a target of its own.
    QByteArray bytes("bplist00");
    bytes.append(reinterpret_cast<const char*>(data), qsizetype(size));
    if (size >= 8 && QByteArray(reinterpret_cast<const char*>(data), 8) == "bplist00")
        bytes = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    ExerciseParsedPlist(CFObject::FromData(bytes));
    return 0;
}
