#include "ui/window/WindowDebugLog.h"

#include "platform/core/values/SystemLog.h"

namespace WindowDebugLog {

bool Enabled()
{
    return false;
}

void Write(const QString& line)
{
    if (Enabled())
        SystemLog::WriteSystemLog(line);
}

}  // namespace WindowDebugLog
