/*
 * Collects figures about the program, its process, the machine and the operating system into one
 * SystemFacts value, mostly from /proc, /sys and system calls. Callers ask Current, which runs the
 * source put in by SetSource, or Gather when there is none. A file that cannot be read leaves an
 * empty, zero or -1 value behind instead of stopping the rest. The source is shared between
 * threads under a mutex, and the os-release values are kept after their first reading.
 */
#include "services/bugreport/SystemFacts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <malloc.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QSysInfo>

#include <map>
#include <mutex>

#include "buildinfo/BuildInfo.h"
#include "core/process/ThreadBRX.h"
#include "core/system/EmulatedSystemVersion.h"
#include "core/system/UserIdentity.h"

namespace SystemFactsSource {

namespace {

// Guards g_source, which SetSource and Current may touch from different threads.
std::mutex g_mutex;
// While this is empty, Current falls back to Gather.
Source g_source;

// Files under /proc report a size of 0, so the read asks for a fixed maximum of 1 << 20 bytes (1
// MiB) instead of going by the size. A file that cannot be opened looks like an empty one to the
// caller.
QByteArray readSmallFile(const char* path)
{
    QFile f(QString::fromLatin1(path));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(1 << 20);
}

QString firstLine(const char* path)
{
    return QString::fromUtf8(readSmallFile(path)).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// /proc/meminfo in bytes, by name.
std::map<QByteArray, double> memInfo()
{
    std::map<QByteArray, double> values;
    for (const QByteArray& line : readSmallFile("/proc/meminfo").split('\n')) {
        const int colon = line.indexOf(':');
        // Skips lines without a name, among them the empty piece that split leaves after the last
        // line end.
        if (colon <= 0) continue;
        QByteArray rest = line.mid(colon + 1).trimmed();
        const bool kib = rest.endsWith(" kB");
        if (kib) rest.chop(3);
        bool ok = false;
        const double v = rest.trimmed().toDouble(&ok);
        // "MemTotal: 16384 kB" is stored as 16384 * 1024 = 16777216. Lines without the unit, such
        // as HugePages_Total, are plain counts and stay as they are; a value that is no number is
        // dropped.
        if (ok) values[line.left(colon)] = kib ? v * 1024.0 : v;
    }
    return values;
}

// Gives -1 for a name the kernel did not list, the same mark for "unknown" that the memory sizes
// in SystemFacts start with.
double value(const std::map<QByteArray, double>& m, const char* key)
{
    const auto it = m.find(QByteArray(key));
    return it == m.end() ? -1 : it->second;
}

// Turns a byte figure back into pages: 8192 kB is 8388608 bytes, which at 4096 bytes a page makes
// 2048. An unknown figure or page size gives 0, so the -1 mark never turns into a page count.
int32_t pages(const std::map<QByteArray, double>& m, const char* key, double pageSize)
{
    const double bytes = value(m, key);
    return bytes < 0 || pageSize <= 0 ? 0 : static_cast<int32_t>(bytes / pageSize);
}

// A symbolic link is not followed: it would give its own dates, not those of its target.
std::optional<FWDate> statxDate(const QByteArray& path, bool birth)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, path.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) != 0) return {};
    // statx also succeeds on file systems that keep no birth time and then leaves the bit out of
    // stx_mask. Without this test the date would come from a field that was not filled in.
    if (birth && !(sx.stx_mask & STATX_BTIME)) return {};
    const auto& ts = birth ? sx.stx_btime : sx.stx_mtime;
    return FWDate::FromUnixTimeLocal(static_cast<int64_t>(ts.tv_sec));
}

QString interfaceMac(const QString& name)
{
    return QString::fromLatin1(readSmallFile(QFile::encodeName("/sys/class/net/" + name + "/address").constData()))
        .trimmed();
}

// INET6_ADDRSTRLEN leaves room for the text of either family. A null address, as for an interface
// without a netmask, and any other family give an empty string.
QString addressText(const sockaddr* sa)
{
    if (!sa) return {};
    char buf[INET6_ADDRSTRLEN] = {};
    if (sa->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
    } else if (sa->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
    }
    return QString::fromLatin1(buf);
}

// One entry per interface name, in the order the system lists them; the first IPv4
// address of each (else its first IPv6 address).
std::vector<std::pair<QString, NetworkInterfaceFacts>> interfaces()
{
    std::vector<std::pair<QString, NetworkInterfaceFacts>> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    // getifaddrs lists an interface once for each of its addresses, so entries are looked up by
    // name and made only the first time. The returned reference points into the vector and holds
    // only until the next push_back; the loop uses it within one pass.
    auto entryFor = [&out](const QString& name) -> std::pair<QString, NetworkInterfaceFacts>& {
        for (auto& e : out)
            if (e.first == name) return e;
        out.push_back({name, {}});
        out.back().second.MACAddress = interfaceMac(name);
        return out.back();
    };
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        auto& entry = entryFor(QString::fromLocal8Bit(a->ifa_name));
        // The entry already exists at this point, so an interface without any IP address is still
        // listed with its MAC address.
        if (!a->ifa_addr) continue;
        const int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        NetworkInterfaceFacts& f = entry.second;
        const bool haveV4 = f.IPAddress.contains(QLatin1Char('.'));
        if (family == AF_INET6 && !f.IPAddress.isEmpty()) continue;
        if (family == AF_INET && haveV4) continue;
        f.IPAddress = addressText(a->ifa_addr);
        f.SubnetMask = addressText(a->ifa_netmask);
    }
    ::freeifaddrs(list);
    return out;
}

QString commandLine()
{
    // The kernel ends each argument with a NUL byte. Those at the end are removed first, so that
    // only the ones between arguments become blanks.
    QByteArray raw = readSmallFile("/proc/self/cmdline");
    while (raw.endsWith('\0')) raw.chop(1);
    return QString::fromLocal8Bit(raw.replace('\0', ' '));
}

QString executablePath()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    // readlink writes no terminating NUL, so the length has to come from n.
    return QFile::decodeName(QByteArray(buf, static_cast<int>(n)));
}

QString shortUserName()
{
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // The name lies in the caller's buffer, so it is copied into a QString before the buffer goes.
    // A user id without an entry also returns 0, but leaves found null.
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return {};
}

FWDate buildDate()
{
    // The compiler's date and time of this file: "Dec 14 2026" and "15:31:24".
    const QString text = QStringLiteral(__DATE__ " " __TIME__).simplified();
    // __DATE__ pads a day below 10 with a second blank, which simplified() has reduced to one to
    // suit the format. The C locale is needed because the month names are English whatever the
    // user's language.
    const QDateTime dt = QLocale::c().toDateTime(text, QStringLiteral("MMM d yyyy HH:mm:ss"));
    if (!dt.isValid()) return FWDate();
    return FWDate(dt.date().year(), dt.date().month(), dt.date().day(), dt.time().hour(), dt.time().minute(),
                  dt.time().second());
}

}  // namespace

// Reads at most 64 KiB. When a name occurs twice, the later line wins, since insert replaces the
// value.
QHash<QString, QString> ReadOSRelease(const QString& path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return values;
    for (const QByteArray& raw : file.read(64 * 1024).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const qsizetype equals = line.indexOf(u'=');
        // Passes over comments, lines without "=" and lines with nothing before it. Only the first
        // "=" parts name and value, so a value may contain more of them.
        if (line.startsWith(u'#') || equals <= 0) continue;
        const QString value = line.mid(equals + 1);
        QString text;
        QChar quote;
        // quote holds the quotation mark that is open, or null outside quotes. NAME="Debian
        // GNU/Linux" loses its marks, while a single quote within double ones is kept as text. A
        // backslash takes the next character as it stands, and skipping over that character keeps
        // an escaped mark from closing the quote; within single quotes, or as the last character,
        // the backslash itself is text.
        for (qsizetype i = 0; i < value.size(); ++i) {
            const QChar c = value[i];
            if (quote.isNull() && (c == u'"' || c == u'\'')) {
                quote = c;
            } else if (!quote.isNull() && c == quote) {
                quote = QChar();
            } else if (c == u'\\' && quote != u'\'' && i + 1 < value.size()) {
                text += value[++i];
            } else {
                text += c;
            }
        }
        values.insert(line.left(equals), text);
    }
    return values;
}

namespace {

// The running system's os-release, read once: it does not change while we run.
const QHash<QString, QString>& osRelease()
{
    // A function-local static is initialised once even when several threads arrive together. The
    // second file is also tried when the first exists but holds no usable line.
    static const QHash<QString, QString> values = [] {
        QHash<QString, QString> found = ReadOSRelease(QStringLiteral("/etc/os-release"));
        if (found.isEmpty()) found = ReadOSRelease(QStringLiteral("/usr/lib/os-release"));
        return found;
    }();
    return values;
}

}  // namespace

QString OSName()
{
    const QString name = osRelease().value(QStringLiteral("NAME"));
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

QString OSVersionString()
{
    const QString version = osRelease().value(QStringLiteral("VERSION"));
    // VERSION is the fuller form, such as "12 (bookworm)"; VERSION_ID, such as "12", stands in
    // when it is missing or empty.
    return version.isEmpty() ? osRelease().value(QStringLiteral("VERSION_ID")) : version;
}

QString EmulatedMacOSVersion()
{
    return EmulatedSystemVersion::VersionText();
}

QString ReportSystemVersion()
{
    // Trimming removes the blank that an empty version would leave behind the name.
    const QString running = (OSName() + u' ' + OSVersionString()).trimmed();
    return running + QStringLiteral("; emulated macOS ") + EmulatedMacOSVersion();
}

QString ShortVersion()
{
    return QStringLiteral(PURGELANE_VERSION);
}

SystemFacts Gather()
{
    SystemFacts f;
    const QStringList parts = ShortVersion().split(QLatin1Char('.'));
    // value() gives an empty string past the end of the list, so "3.2" yields 3, 2 and 0.
    f.VersionMajor = parts.value(0).toInt();
    f.VersionMinor = parts.value(1).toInt();
    f.VersionBugFix = parts.value(2).toInt();
    f.VersionNonRelease = 0;  // a release build

    struct statvfs vfs {};
    // f_bavail counts the blocks an ordinary user may still take, in units of f_frsize. Only the
    // root file system is asked; on failure the field stays -1.
    if (::statvfs("/", &vfs) == 0) f.AvailableHDD = static_cast<double>(vfs.f_bavail) * vfs.f_frsize;
    const auto mem = memInfo();
    f.AvailableRAM = value(mem, "MemAvailable");
    // The runtime here is the C++ heap: what it holds, and the workers alive.
    const struct mallinfo2 heap = ::mallinfo2();
    // uordblks leaves out the blocks that malloc gets through mmap, as it does for large requests,
    // so hblkhd is added.
    f.RuntimeMemoryUsed = static_cast<double>(heap.uordblks + heap.hblkhd);
    f.RuntimeObjectCount = ThreadBRX::RunningWorkers();

    f.CurrentDate = FWDate::Now();
    f.ShortVersion = ShortVersion();
    f.LongVersion = QStringLiteral(PURGELANE_BUNDLE_NAME " " PURGELANE_VERSION " (" PURGELANE_BUILD_NUMBER ")");
    f.PackageInfo = QStringLiteral("APPL????");
    f.BuildDate = buildDate();

    f.ComputerName = QSysInfo::machineHostName();
    f.ShortUsername = shortUserName();
    f.UserName = GlobalMethods::SystemUserName();
    f.CommandLine = commandLine();
    f.OSName = OSName();
    f.OSVersion = OSVersionString();
    f.EmulatedMacOSVersion = EmulatedMacOSVersion();
    QString model = firstLine("/sys/devices/virtual/dmi/id/product_name");
    if (model.isEmpty()) model = QSysInfo::prettyProductName();
    f.MacModel = model;
    f.MacUUID = firstLine("/sys/devices/virtual/dmi/id/product_uuid");
    f.MachineID = firstLine("/etc/machine-id");
    // product_uuid is normally readable by root only, so for an ordinary user the machine ID takes
    // its place. MachineID must be set before this line.
    if (f.MacUUID.isEmpty()) f.MacUUID = f.MachineID;

    const QString exe = executablePath();
    // Once the running program's file is deleted or replaced, the link's target ends in "
    // (deleted)" and names no file; the executable's fields then stay unset.
    if (!exe.isEmpty() && QFile::exists(exe)) {
        f.HasExecutable = true;
        f.ExecutablePath = exe;
        f.ExecutableName = exe.section(QLatin1Char('/'), -1);
        f.ExecutableSize = QFileInfo(exe).size();
        f.ExecutableModificationDate = statxDate(QFile::encodeName(exe), false);
        f.ExecutableCreationDate = statxDate(QFile::encodeName(exe), true);
    }

    for (const QByteArray& line : readSmallFile("/proc/cpuinfo").split('\n'))
        if (line.startsWith("model name")) {
            // The line is repeated for each processor, so the first one is enough.
            f.CPUBrand = QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
            break;
        }
    f.ProcessorCount = static_cast<int32_t>(::sysconf(_SC_NPROCESSORS_ONLN));

    f.PhysicalRAM = value(mem, "MemTotal");
    f.LogicalRAM = static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGESIZE));
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    const QList<QByteArray> statm = readSmallFile("/proc/self/statm").trimmed().split(' ');
    if (statm.size() >= 2) {
        // statm counts in pages, total size first and resident size second: 25000 pages of 4096
        // bytes are 102400000 bytes. With fewer than two fields both sizes stay -1.
        f.VirtualSize = statm[0].toDouble() * pageSize;
        f.ResidentSize = statm[1].toDouble() * pageSize;
    }
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) == 0) {
        // Linux gives ru_maxrss in KiB. The product is formed in 64 bits and its low 32 bits are
        // kept, so 4194304 KiB (4 GiB) comes out as 0.
        f.IntegralMaxResidentSize = static_cast<uint32_t>(static_cast<uint64_t>(usage.ru_maxrss) * 1024u);
        // Major faults are those that needed a read from disk, which is what page-ins count.
        f.PageIns = static_cast<double>(usage.ru_majflt);
    }
    f.PageSize = static_cast<int32_t>(pageSize);
    f.FreePages = pages(mem, "MemFree", pageSize);
    f.InactivePages = pages(mem, "Inactive", pageSize);
    f.ActivePages = pages(mem, "Active", pageSize);
    // Memory the kernel can neither page out nor reclaim.
    f.WiredPages = pages(mem, "Unevictable", pageSize);

    for (auto& [name, facts] : interfaces()) {
        // The first interface other than the loopback that has a MAC address supplies the
        // machine's own; the loopback still appears in the list.
        if (f.MACAddress.isEmpty() && name != QLatin1String("lo") && !facts.MACAddress.isEmpty())
            f.MACAddress = facts.MACAddress;
        f.Interfaces.push_back(facts);
    }
    return f;
}

Source SetSource(Source source)
{
    std::lock_guard lock(g_mutex);
    Source previous = std::move(g_source);
    g_source = std::move(source);
    return previous;
}

SystemFacts Current()
{
    Source source;
    {
        std::lock_guard lock(g_mutex);
        // Copied so that the source runs after the lock is released: a slow one holds up no other
        // thread, and one that calls SetSource itself does not deadlock.
        source = g_source;
    }
    return source ? source() : Gather();
}

}  // namespace SystemFactsSource
