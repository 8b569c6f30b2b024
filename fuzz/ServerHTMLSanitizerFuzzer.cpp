// HTML from the maker's server (announcements, release notes), through the
// sanitiser and into a laid-out text document.
#include <cstddef>
#include <cstdint>

#include "fuzz/ServerHTMLFuzzer.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitServerHTMLFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseServerHTML(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
