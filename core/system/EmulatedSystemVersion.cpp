/*
 * Parses one environment setting into a version and derives the dotted text and the Gestalt code
 * from it, both through Current, so they follow the same parsing and fallback.
 */
#include "core/system/EmulatedSystemVersion.h"

#include <QRegularExpression>

#include <algorithm>

#include "platform/core/values/EnvironmentTrust.h"

namespace EmulatedSystemVersion {

Version Current()
{
    const QString text = QString::fromLocal8Bit(EnvironmentTrust::Variable(kEnvironmentVariable)).trimmed();
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})(?:\\.(\\d{1,3}))?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    // A major part of 0 falls back to the default, just like text that does not match.
    if (!match.hasMatch() || match.captured(1).toInt() == 0) return Version{};
    Version v;
    v.Major = match.captured(1).toInt();
    v.Minor = match.captured(2).toInt();
    v.BugFix = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    return v;
}

QString VersionText()
{
    const Version v = Current();
    return QStringLiteral("%1.%2.%3").arg(v.Major).arg(v.Minor).arg(v.BugFix);
}

int32_t GestaltSystemVersion()
{
    const Version v = Current();
    if (v.Major > 10 || (v.Major == 10 && v.Minor > 9)) return 0x1099;
    const int32_t major = std::min(v.Major, 99);
    const int32_t bcdMajor = ((major / 10) << 4) | (major % 10);
    // Each decimal digit takes four bits: 10.8.5 gives 0x10 shifted to 0x1000, then 0x80 and 5, so
    // 0x1085.
    return (bcdMajor << 8) | (std::min(v.Minor, 9) << 4) | std::min(v.BugFix, 9);
}

}  // namespace EmulatedSystemVersion
