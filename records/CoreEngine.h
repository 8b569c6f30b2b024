#pragma once
#include <QString>
#include <QStringList>

// Picks the erase command from the erasure-mode preference "EraserErasureMode":
// 0 "/bin/rm" -r -f; 1 "/usr/bin/srm" -r -f -s; 2 "/usr/bin/srm" -r -f -m; any
// other value no tool at all. The caller appends the item's path. Both read the
// preference afresh on every call.
namespace CoreEngine {

QString GetRMCmdPath();
QStringList GetRMArgs();

// The same choice for a given mode (compared as a number for exact equality).
QString RMCmdPathForMode(double mode);
QStringList RMArgsForMode(double mode);

}  // namespace CoreEngine
