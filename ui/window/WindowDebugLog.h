#pragma once
#include <QString>

// The window layer's diagnostic lines: written to the system log only while
// debug output is switched on (the preference "ShowDebugMenu").
namespace WindowDebugLog {

bool Enabled();
// Writes the line when debug output is on.
void Write(const QString& line);

}  // namespace WindowDebugLog
