// The helper's command file, read as opsrunner reads it: the root dictionary, its
// "Commands" array, each command record, and the vetting of an erase tool's
// arguments with administrator rights.
#include <cstddef>
#include <cstdint>

#include "opsrunner/RootGuard.h"
#include "records/ConsoleCommandBRX.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CFObject root = CFObject::FromData(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (root.GetKind() != CFObject::Kind::Dictionary) return 0;
    CFObject commands;
    for (const auto& [key, value] : root.Entries())
        if (key.compare(QLatin1String("Commands"), Qt::CaseInsensitive) == 0) commands = value;
    const int count = commands.Count();
    for (int i = 0; i < count; ++i) {
        ConsoleCommandBRX command;
        command.SetDictionary(commands.ItemAt(i));
        QStringList vetted;
        QByteArray why;
        if (RootGuard::VetEraseArguments(i % 2 == 1, command.Arguments, vetted, why)) {
            // Only option words, the end of options, then full paths.
            bool items = false;
            for (const QString& a : vetted) {
                if (a == QLatin1String("--")) {
                    items = true;
                } else if (items != a.startsWith(QLatin1Char('/'))) {
                    __builtin_trap();
                }
            }
        }
        ConsoleCommandBRX again;
        again.SetDictionary(command.GetDictionary());
        if (again.Arguments != command.Arguments || again.Name != command.Name) __builtin_trap();
    }
    return 0;
}
