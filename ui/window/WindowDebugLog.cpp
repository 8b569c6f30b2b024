/*
 * Passes diagnostic lines to the system log, asking the debug switch anew for each line and
 * dropping it when off.
 */
#include "ui/window/WindowDebugLog.h"

#include "core/system/GlobalMethods.h"
#include "platform/core/values/SystemLog.h"

namespace WindowDebugLog {

bool Enabled()
{
    return GlobalMethods::DebuggingEnabledBRX();
}

void Write(const QString& line)
{
    if (Enabled()) SystemLog::WriteSystemLog(line);
}

}  // namespace WindowDebugLog
