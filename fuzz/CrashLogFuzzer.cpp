// Crash logs of earlier runs: at start-up the check reads the end of a file in the
// reports folder, whatever it holds, and hands its text to the report form.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "services/bugreport/CrashLogText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const bool cut : {false, true}) {
        const QString text = CrashLogText::FromBytes(bytes, cut);
        CrashLogText::NamesOtherVersion(text, QStringLiteral("1.0.0"));
    }
    return 0;
}
