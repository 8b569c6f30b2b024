#pragma once
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/values/FWDate.h"

// What the system profile reports about the application, its process, the machine
// and the operating system, gathered in one go. The profile only lays these values
// out; where they come from sits behind one replaceable source, so a test can hand
// in a whole machine description (host name, interfaces, memory figures) and check
// the layout to the character.
struct NetworkInterfaceFacts {
    QString IPAddress;
    QString MACAddress;
    QString SubnetMask;
};

struct SystemFacts {
    // Basic information
    int32_t VersionMajor = 0;
    int32_t VersionMinor = 0;
    int32_t VersionBugFix = 0;
    int32_t VersionNonRelease = 0;
    double AvailableHDD = -1;  // bytes; -1 when unknown
    double AvailableRAM = -1;
    double RuntimeMemoryUsed = -1;
    int64_t RuntimeObjectCount = 0;

    // Version information
    FWDate CurrentDate;
    QString LongVersion;
    QString ShortVersion;
    QString PackageInfo;
    FWDate BuildDate;

    // Host information
    QString ComputerName;
    QString ShortUsername;
    QString UserName;
    QString CommandLine;
    QString OSName;     // the running system, as /etc/os-release names it
    QString OSVersion;  // its version, from the same file
    QString EmulatedMacOSVersion;
    QString MacModel;
    QString MacUUID;

    // Executable information; the five lines only when there is an executable.
    bool HasExecutable = false;
    QString ExecutableName;
    QString ExecutablePath;
    int64_t ExecutableSize = 0;
    std::optional<FWDate> ExecutableModificationDate;
    std::optional<FWDate> ExecutableCreationDate;

    // Hardware information
    QString CPUBrand;
    QString MACAddress;
    QString MachineID;
    int32_t ProcessorCount = 0;

    // Memory information. The page counts are signed 32-bit as the system's
    // virtual-memory statistics hand them over.
    double PhysicalRAM = -1;
    double LogicalRAM = -1;
    double ResidentSize = -1;
    double VirtualSize = -1;
    uint32_t IntegralMaxResidentSize = 0;
    double PageIns = 0;
    int32_t PageSize = 0;
    int32_t FreePages = 0;
    int32_t InactivePages = 0;
    int32_t ActivePages = 0;
    int32_t WiredPages = 0;

    // Network information, by index.
    std::vector<NetworkInterfaceFacts> Interfaces;
};

namespace SystemFactsSource {

// The facts of this machine and this process, read now (/proc, /sys, the network
// interfaces, the build's version). Safe on any thread: it touches no widget.
SystemFacts Gather();

// The source GetSystemProfile reads. Tests replace it with a fixed machine; pass
// nullptr to return to Gather. Returns the previous source.
using Source = std::function<SystemFacts()>;
Source SetSource(Source source);
SystemFacts Current();

// The running system's name and version as its /etc/os-release (else
// /usr/lib/os-release) gives them ("Debian GNU/Linux", "12 (bookworm)"): what support
// needs to know. "Linux" and an empty version when neither file says.
QString OSName();
QString OSVersionString();
// The macOS version the program emulates, which decides what counts as too new for
// this system ("10.8.5"). The maker's update and announcement requests name this one.
QString EmulatedMacOSVersion();
// A report's "sysversion": both of the above, the emulated one labelled.
QString ReportSystemVersion();

// The variables of an os-release file (KEY=value lines, values quoted as a shell
// would quote them); empty when the file cannot be read.
QHash<QString, QString> ReadOSRelease(const QString& path);

// The application's short version (the bundle's declared version).
QString ShortVersion();

}  // namespace SystemFactsSource
