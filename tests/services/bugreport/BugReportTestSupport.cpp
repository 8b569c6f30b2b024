#include "tests/services/bugreport/BugReportTestSupport.h"

#include "core/system/EmulatedSystemVersion.h"

namespace bugreporttest {

SystemFacts FixtureMachine()
{
    SystemFacts f;
    f.VersionMajor = 3;
    f.VersionMinor = 1;
    f.VersionBugFix = 2;
    f.VersionNonRelease = 0;
    f.AvailableHDD = 16e9;
    f.AvailableRAM = 2.5e9;
    f.RuntimeMemoryUsed = -1;
    f.RuntimeObjectCount = -7;
    f.CurrentDate = FWDate(2026, 3, 4, 5, 6, 7);
    f.LongVersion = QStringLiteral("Purgelane 3.1.2 (310)");
    f.ShortVersion = QStringLiteral("3.1.2");
    f.PackageInfo = QString();
    f.BuildDate = FWDate(2026, 1, 2, 13, 14, 15);
    f.ComputerName = QStringLiteral("fixture-host");
    f.ShortUsername = QStringLiteral("ann");
    f.UserName = QStringLiteral("Ann Lee");
    f.CommandLine = QStringLiteral("/Applications/Purgelane.app/Contents/MacOS/Purgelane -psn_0_1");
    f.OSName = QStringLiteral("Debian GNU/Linux");
    f.OSVersion = QStringLiteral("12 (bookworm)");
    f.EmulatedMacOSVersion = QStringLiteral("10.8.5");
    f.MacModel = QStringLiteral("MacBookPro9,2");
    f.MacUUID = QStringLiteral("0123-ABCD");
    f.HasExecutable = true;
    f.ExecutableName = QStringLiteral("Purgelane");
    f.ExecutablePath = QStringLiteral("/Applications/Purgelane.app/Contents/MacOS/Purgelane");
    f.ExecutableSize = 1234567;
    f.ExecutableModificationDate = FWDate(2026, 2, 3, 4, 5, 6);
    f.ExecutableCreationDate = std::nullopt;
    f.CPUBrand = QStringLiteral("Fixture CPU @ 2.50GHz");
    f.MACAddress = QStringLiteral("00:11:22:33:44:55");
    f.MachineID = QStringLiteral("machine-15");
    f.ProcessorCount = 4;
    f.PhysicalRAM = 8e9;
    f.LogicalRAM = 8e9;
    f.ResidentSize = 1e6;
    f.VirtualSize = 3e9;
    f.IntegralMaxResidentSize = 4000000000u;
    f.PageIns = 12.5;
    f.PageSize = 4096;
    f.FreePages = 1000;
    f.InactivePages = 2000;
    f.ActivePages = 2147483647;  // the sum with the wired pages wraps as a 32-bit count
    f.WiredPages = 1;
    f.Interfaces = {{QStringLiteral("127.0.0.1"), QStringLiteral("00:00:00:00:00:00"), QStringLiteral("255.0.0.0")},
                    {QStringLiteral("10.0.0.7"), QStringLiteral("00:11:22:33:44:55"), QStringLiteral("255.255.255.0")}};
    return f;
}

QString expectedSystemVersion()
{
    QHash<QString, QString> release = SystemFactsSource::ReadOSRelease("/etc/os-release");
    if (release.isEmpty()) release = SystemFactsSource::ReadOSRelease("/usr/lib/os-release");
    const QString name = release.value("NAME", "Linux");
    const QString version = release.value("VERSION", release.value("VERSION_ID"));
    return (name + " " + version).trimmed() + "; emulated macOS " + EmulatedSystemVersion::VersionText();
}

}  // namespace bugreporttest
