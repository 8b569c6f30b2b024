// The maker's version feed as the update check reads it: the XML reader, the
// product element and its texts, the version numbers compared with the running
// version, and the release notes through the sanitiser into a laid-out page.
#include <cstddef>
#include <cstdint>

#include "core/convert/UniversalExtension.h"
#include "fuzz/ServerHTMLFuzzer.h"
#include "services/VersionFeed.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitServerHTMLFuzzing(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const VersionFeed feed =
        VersionFeed::Read(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)), false);
    if (!feed.parsed) {
        if (feed.productFound || !feed.version.isEmpty() || !feed.releaseNotes.isEmpty()) __builtin_trap();
        return 0;
    }
    (void)UniversalExtension::SplitIntegerArrayBRX(feed.version, QStringLiteral("."));
    ExerciseServerHTML(feed.releaseNotes);
    return 0;
}
