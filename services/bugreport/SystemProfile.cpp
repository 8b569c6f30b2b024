/*
 * Lays out the system facts as a plain-text report of titled sections, optionally followed by the
 * end of the system log and the output of a profiler tool. GetSystemProfile takes one SystemFacts
 * value and hands it, with a shared list of lines, to the append functions; the order of those
 * calls is the order of the report. The sections before the network one close with an empty line,
 * and appendDetails opens with one, so it must come after appendNetwork for the spacing to hold.
 */
#include <QFile>
#include <QStringList>

#include <algorithm>

#include "core/convert/ExtensionDate.h"
#include "core/convert/UniversalExtension.h"
#include "core/files/FolderItemExtension.h"
#include "core/files/SystemFolders.h"
#include "core/process/NSTaskBRX.h"
#include "platform/core/values/SystemLog.h"
#include "services/bugreport/BugReporter.h"
#include "services/bugreport/SystemFacts.h"

namespace BugReporter {

namespace {

// The most of the system log's end that goes into a report.
constexpr qsizetype kLogTailCharacters = 10000;

// An unknown size arrives as -1 and is passed to the formatter unchanged, not filtered out here.
QString sizeText(double bytes)
{
    return FolderItemExtension::FormatFileSize(bytes, 0, true);
}

QString integerText(int64_t value)
{
    return QString::number(value);
}

QString yes()
{
    return QStringLiteral("Yes");
}

void appendBasic(QStringList& lines, const SystemFacts& f)
{
    lines << QStringLiteral("==> Basic Information <==");
    lines << "Version: " + QStringList{integerText(f.VersionMajor), integerText(f.VersionMinor),
                                       integerText(f.VersionBugFix), integerText(f.VersionNonRelease)}
                               .join(QLatin1Char('.'));
    lines << "Retail Build: " + yes();
    lines << "Available HDD: " + sizeText(f.AvailableHDD);
    lines << "Available RAM: " + sizeText(f.AvailableRAM);
    lines << "Runtime.MemoryUsed: " + sizeText(f.RuntimeMemoryUsed);
    lines << "Runtime.ObjectCount: " + integerText(f.RuntimeObjectCount);
    lines << QString();
}

void appendVersion(QStringList& lines, const SystemFacts& f)
{
    lines << QStringLiteral("==> Version Information <==");
    lines << "Current date: " + DateString(f.CurrentDate);
    lines << "Long Version: " + f.LongVersion;
    lines << "Short Version: " + f.ShortVersion;
    lines << "Package Info: " + f.PackageInfo;
    lines << "Build Date: " + ExtensionDate::NiceDateBRX(f.BuildDate, true, true);
    lines << "Cocoa Build: " + yes();
    lines << QString();
}

void appendHost(QStringList& lines, const SystemFacts& f)
{
    lines << QStringLiteral("==> Host Information <==");
    lines << "Computer name: " + f.ComputerName;
    lines << "Short Username: " + f.ShortUsername;
    lines << "User Name: " + f.UserName;
    lines << "Command Line: " + f.CommandLine;
    lines << "OS Name: " + f.OSName;
    lines << "OS Version: " + f.OSVersion;
    lines << "Emulated macOS Version: " + f.EmulatedMacOSVersion;
    lines << "Mac Model: " + f.MacModel;
    lines << "Mac UUID: " + f.MacUUID;
    lines << QString();
}

void appendExecutable(QStringList& lines, const SystemFacts& f)
{
    lines << QStringLiteral("==> Executable Information <==");
    // The heading and the closing empty line are written in either case, so the report keeps the
    // same sections without an executable.
    if (f.HasExecutable) {
        lines << "Executable Name: " + f.ExecutableName;
        lines << "Executable Path: " + f.ExecutablePath;
        lines << "Executable Size: " +
                     FolderItemExtension::FormatFileSize(static_cast<double>(f.ExecutableSize), 1, true);
        // The two dates are optional and fail separately: a file system without birth times gives
        // "n/a" for the creation date only.
        lines << "Executable Modification Date: " + DateString(f.ExecutableModificationDate);
        lines << "Executable Creation Date: " + DateString(f.ExecutableCreationDate);
    }
    lines << QString();
}

void appendHardware(QStringList& lines, const SystemFacts& f)
{
    lines << QStringLiteral("==> Hardware Information <==");
    lines << "CPU Brand: " + f.CPUBrand;
    lines << "MAC Address: " + f.MACAddress;
    lines << "Machine ID: " + f.MachineID;
    lines << "Processor Count: " + integerText(f.ProcessorCount);
    lines << QString();
}

void appendMemory(QStringList& lines, const SystemFacts& f)
{
    lines << QStringLiteral("==> Memory Information <==");
    lines << "Physical RAM: " + sizeText(f.PhysicalRAM);
    lines << "Logical RAM: " + sizeText(f.LogicalRAM);
    // One snapshot of the statistics serves every line below; sums of two page
    // counts are formed as 32-bit integers first, as the system's counters are.
    const double pageSize = f.PageSize;
    lines << "Application Resident Size: " + sizeText(f.ResidentSize);
    lines << "Application Virtual Size: " + sizeText(f.VirtualSize);
    lines << "Application Integral Max Resident Size: " + sizeText(f.IntegralMaxResidentSize);
    // QString::number writes a double with six significant digits, so 1234567 page-ins appear as
    // 1.23457e+06.
    lines << "Application Page Ins: " + QString::number(f.PageIns);
    // pageSize is a double, so the product is not bound to 32 bits: 1000000 pages of 4096 bytes
    // give 4096000000.
    lines << "Computer Free Memory: " + sizeText(f.FreePages * pageSize);
    lines << "Computer Inactive Memory: " + sizeText(f.InactivePages * pageSize);
    lines << "Computer Active Memory: " + sizeText(f.ActivePages * pageSize);
    lines << "Computer Wired Memory: " + sizeText(f.WiredPages * pageSize);
    // Adding as unsigned makes an overflow wrap, where a signed one would be undefined: 2147483647
    // + 1 becomes -2147483648, and the size passed on is then negative.
    const auto sum32 = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    };
    lines << "Computer Total Free Memory: " + sizeText(sum32(f.InactivePages, f.FreePages) * pageSize);
    lines << "Computer Total Used Memory: " + sizeText(sum32(f.ActivePages, f.WiredPages) * pageSize);
    lines << QString();
}

void appendNetwork(QStringList& lines, const SystemFacts& f)
{
    lines << QStringLiteral("==> Network Information <==");
    const int64_t count = static_cast<int64_t>(f.Interfaces.size());
    lines << "Network Interface count: " + integerText(count);
    // Interfaces are numbered from 0, in the order of the facts. This section adds no empty line
    // at its end.
    for (int64_t i = 0; i < count; ++i) {
        const NetworkInterfaceFacts& n = f.Interfaces[static_cast<size_t>(i)];
        lines << integerText(i) + "> IPAddress: " + n.IPAddress;
        lines << integerText(i) + "> MACAddress: " + n.MACAddress;
        lines << integerText(i) + "> SubnetMask: " + n.SubnetMask;
    }
}

// The end of the system log file, read from its end: the log may be large. A
// character cut at the start of what is read is left out.
QString fileTail(const FolderItem& log)
{
    QFile file;
    if (!FolderItemExtension::OpenRegularFileForReading(log, file)) return {};
    // Enough bytes for the characters even where each takes four.
    const qint64 start = std::max<qint64>(0, file.size() - 4 * kLogTailCharacters);
    if (!file.seek(start)) return {};
    QByteArray bytes = file.readAll();
    if (start > 0) {
        // In UTF-8 the bytes after a character's first have the form 10xxxxxx, which the mask 0xC0
        // reduces to 0x80. At most three of them can follow a first byte, so the limit of 3 keeps
        // a log in another encoding from losing more. From position 0 nothing has been cut, so
        // nothing is skipped.
        qsizetype skip = 0;
        while (skip < bytes.size() && skip < 3 && (static_cast<unsigned char>(bytes[skip]) & 0xC0) == 0x80) ++skip;
        bytes.remove(0, skip);
    }
    // The pairs have to go first; otherwise each "\r\n" would turn into two line ends.
    bytes.replace("\r\n", "\n").replace('\r', '\n');
    return UniversalExtension::EnsureUTF8EncodingBRX(EncodedText(bytes));
}

// The last characters of the system log, from where this system keeps it: the
// journal, when it shows us anything, else the classic log file. Empty when there is
// neither, or when we may read neither (a user outside the log's groups).
QString systemLogTail(bool quiet)
{
    QString journal;
    // "--quiet" keeps journalctl's own notices out of the output; with them, a journal that shows
    // us nothing would not look empty and the log file would not be tried.
    const int32_t status = NSTaskBRX::Run(QStringLiteral("/usr/bin/journalctl"),
                                          {QStringLiteral("--no-pager"), QStringLiteral("--quiet"),
                                           QStringLiteral("--output=short"), QStringLiteral("--lines=400")},
                                          journal, true);
    // The 400 lines may hold more than the limit, so the end is kept and the text may begin in the
    // middle of a line.
    if (status == 0 && !journal.isEmpty()) return journal.right(kLogTailCharacters);

    const FolderItem log = SystemFolders::SystemFolder(QStringLiteral("/var/log/syslog"));
    if (log.isNull() || !log.exists()) return {};
    if (!log.isReadable()) {
        // The reader reports what it cannot read, in a box too unless quiet.
        EncodedText unread;
        FolderItemExtension::ReadContentsSmartBRX(log, unread, std::nullopt, !quiet, true, true);
        return {};
    }
    // The 40000 bytes read can be as many characters when each takes one byte, hence the second
    // cut.
    return fileTail(log).right(kLogTailCharacters);
}

void appendDetails(QStringList& lines, bool quiet)
{
    lines << QString();
    lines << QStringLiteral("==> Detailed Information <==");

    const QString log = systemLogTail(quiet);
    if (!log.isEmpty()) {
        lines << QStringLiteral("===> system.log <===");
        // The dots are put before the text whether or not anything was cut off.
        lines << "..." + log;
    }

    QString output;
    // This tool belongs to macOS. Its exit status is not looked at; the section appears only when
    // there is output.
    NSTaskBRX::Run(QStringLiteral("/usr/sbin/system_profiler"),
                   {QStringLiteral("-detailLevel"), QStringLiteral("mini")}, output, true);
    if (!output.isEmpty()) {
        lines << QStringLiteral("===> Apple System Profiler <===");
        lines << output;
    }
}

}  // namespace

// A plain FWDate converts to the optional, so the same function serves dates that are always
// present.
QString DateString(const std::optional<FWDate>& date)
{
    if (!date) return QStringLiteral("n/a");
    return ExtensionDate::NiceDateBRX(*date, false, true);
}

// Hands the text back unchanged, so a caller can log a message and use it in one expression.
QString Log(const QString& text)
{
    SystemLog::WriteSystemLog(text);
    return text;
}

QString GetSystemProfile(bool includeDetails, bool quiet)
{
    // Asked for once, so that all sections describe the same reading of the machine.
    const SystemFacts f = SystemFactsSource::Current();
    QStringList lines;
    appendBasic(lines, f);
    appendVersion(lines, f);
    appendHost(lines, f);
    appendExecutable(lines, f);
    appendHardware(lines, f);
    appendMemory(lines, f);
    appendNetwork(lines, f);
    // quiet matters only here: it decides whether an unreadable system log may bring up a message
    // box.
    if (includeDetails) appendDetails(lines, quiet);
    return lines.join(kLineEnd);
}

}  // namespace BugReporter
