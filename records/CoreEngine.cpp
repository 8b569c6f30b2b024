/*
 * Turns the erasure mode into a tool path and its options through two parallel tables. They must
 * be changed together: a mode known to only one would give a path without options, or options
 * without a path.
 */
#include "records/CoreEngine.h"

#include "core/prefs/CorePreferences.h"

namespace CoreEngine {

namespace {

double ErasureMode()
{
    return CorePreferences::GetPrefsNumberValue(QStringLiteral("EraserErasureMode"), QString());
}

}  // namespace

QString RMCmdPathForMode(double mode)
{
    if (mode == 0) return QStringLiteral("/bin/rm");
    if (mode == 1 || mode == 2) return QStringLiteral("/usr/bin/srm");
    // A fraction such as 1.5 matches no mode and ends here.
    return {};
}

QStringList RMArgsForMode(double mode)
{
    if (mode == 0) return {QStringLiteral("-r"), QStringLiteral("-f")};
    if (mode == 1) return {QStringLiteral("-r"), QStringLiteral("-f"), QStringLiteral("-s")};
    if (mode == 2) return {QStringLiteral("-r"), QStringLiteral("-f"), QStringLiteral("-m")};
    return {};
}

QString GetRMCmdPath()
{
    return RMCmdPathForMode(ErasureMode());
}

QStringList GetRMArgs()
{
    return RMArgsForMode(ErasureMode());
}

}  // namespace CoreEngine
