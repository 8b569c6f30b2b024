// XML property lists, through both entry points.
#include <cstddef>
#include <cstdint>

#include "fuzz/PlistFuzzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ExerciseParsedPlist(CFObject::FromXML(bytes));
    if (!bytes.startsWith("bplist")) ExerciseParsedPlist(CFObject::FromData(bytes));
    return 0;
}
