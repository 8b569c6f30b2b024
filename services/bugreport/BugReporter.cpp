#include "services/bugreport/BugReporter.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QDateTime>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "core/convert/UniversalExtension.h"
#include "core/files/FolderItemExtension.h"
#include "core/system/GlobalMethods.h"
#include "services/bugreport/SystemFacts.h"
#include "services/bugreport/ccBugReporter.h"
#include "services/bugreport/wndBugReporter.h"
#include "services/bugreport/wndBugReporterFloating.h"
#include "services/bugreport/wndBugReporterInteractive.h"

namespace BugReporter {

namespace {

constexpr size_t kReserveBytes = 1048576;
constexpr int64_t kCrashLogMaxAgeSeconds = 1209600;  // 14 days

bool g_appCrashed = false;
std::unique_ptr<char[]> g_reserve;

std::mutex g_seamMutex;
CreationTimeSource g_creationTime;
ClockSource g_clock;

std::optional<int64_t> defaultCreationTime(const FolderItem& file)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, file.nativePath().constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return std::nullopt;
    if (sx.stx_mask & STATX_BTIME) return static_cast<int64_t>(sx.stx_btime.tv_sec);
    if (sx.stx_mask & STATX_MTIME) return static_cast<int64_t>(sx.stx_mtime.tv_sec);
    return std::nullopt;
}

std::optional<int64_t> creationTime(const FolderItem& file)
{
    CreationTimeSource source;
    {
        std::lock_guard lock(g_seamMutex);
        source = g_creationTime;
    }
    return source ? source(file) : defaultCreationTime(file);
}

int64_t now()
{
    ClockSource source;
    {
        std::lock_guard lock(g_seamMutex);
        source = g_clock;
    }
    return source ? source() : QDateTime::currentSecsSinceEpoch();
}

QString demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : name);
}

struct ExceptionFacts {
    QString className;
    QString message;
    int64_t errorNumber = 0;
};

ExceptionFacts factsOf(std::exception_ptr exception)
{
    ExceptionFacts f;
    if (!exception) {
        f.className = QStringLiteral("(none)");
        return f;
    }
    try {
        std::rethrow_exception(exception);
    } catch (const std::system_error& e) {
        f.className = demangle(typeid(e).name());
        f.message = QString::fromUtf8(e.what());
        f.errorNumber = e.code().value();
    } catch (const std::exception& e) {
        f.className = demangle(typeid(e).name());
        f.message = QString::fromUtf8(e.what());
    } catch (...) {
        const std::type_info* type = abi::__cxa_current_exception_type();
        f.className = type ? demangle(type->name()) : QStringLiteral("(unknown)");
    }
    return f;
}

QStringList nativeBacktrace(int skip)
{
    void* frames[128];
    const int count = ::backtrace(frames, 128);
    QStringList lines;
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames, count), std::free);
    for (int i = skip; i < count; ++i)
        lines << (symbols ? QString::fromLocal8Bit(symbols.get()[i]) : QString::asprintf("%p", frames[i]));
    return lines;
}

// The entries of DiagnosticReports that are crash logs of this application.
struct Candidate {
    FolderItem file;
    int64_t seconds = 0;
    bool hasDate = false;
};

}  // namespace

void Initialize()
{
    if (g_reserve) return;
    // Reserved, not written: zeroing it would make the system hand over every page
    // at start-up, a cost paid before the first window shows, for memory whose
    // only use is to be given back.
    g_reserve = std::make_unique_for_overwrite<char[]>(kReserveBytes);
}

bool ReserveHeld()
{
    return static_cast<bool>(g_reserve);
}

bool AppCrashed()
{
    return g_appCrashed;
}

QString GetObjectClassNameMBS(const std::type_info& type)
{
    return demangle(type.name());
}

QString GetExceptionName(std::exception_ptr exception)
{
    return factsOf(exception).className;
}

QString CrashReportText(std::exception_ptr exception)
{
    const ExceptionFacts facts = factsOf(exception);
    QStringList lines;
    lines << QStringLiteral("------> JD Stack: Begin <------");
    lines << Log("Exception Type: " + facts.className);
    lines << Log("Message: " + facts.message);
    lines << Log("Error Number: " + QString::number(facts.errorNumber));
    lines << Log(QString());
    // C++ exceptions carry no call stack of their own: the section stays empty and
    // the native backtrace below shows where the handler was reached.
    lines << QStringLiteral("------> JD Stack: End <------");
    lines << Log(QString());
    lines << QStringLiteral("------> Mac Stack: Begin <------");
    lines << nativeBacktrace(2);
    lines << QStringLiteral("------> Mac Stack: End <------");
    return lines.join(kLineEnd);
}

void HandleCrash(std::exception_ptr exception)
{
    if (g_appCrashed) return;
    g_appCrashed = true;
    const QString report = CrashReportText(exception);
    g_reserve.reset();

    auto* window = new wndBugReporter();
    ccBugReporter* form = window->myBugReporter();
    form->TheCrashLog = report;
    form->ReporterStyle = -1;
    form->ConfigureControls();
    window->ShowModal();
}

CreationTimeSource SetCreationTimeSource(CreationTimeSource source)
{
    std::lock_guard lock(g_seamMutex);
    CreationTimeSource previous = std::move(g_creationTime);
    g_creationTime = std::move(source);
    return previous;
}

ClockSource SetClockSource(ClockSource source)
{
    std::lock_guard lock(g_seamMutex);
    ClockSource previous = std::move(g_clock);
    g_clock = std::move(source);
    return previous;
}

wndBugReporterFloating* CrashLogCheck()
{
    const FolderItem logs = FolderItemExtension::GetSubFolderItem(FolderItemExtension::HomeFolder(),
                                                                  {QStringLiteral("Library"), QStringLiteral("Logs")});
    if (logs.isNull() || !logs.exists()) return nullptr;
    const FolderItem reports = FolderItemExtension::GetSubFolderItem(logs, {QStringLiteral("DiagnosticReports")});
    if (reports.isNull() || !reports.exists() || !reports.isFolder()) return nullptr;

    // Read only now: most starts find no reports folder, and the name means parsing Info.plist.
    const QString appName = GlobalMethods::GetBundleName();
    std::vector<Candidate> kept;
    for (const FolderItem& entry : reports.children()) {
        if (!entry.exists() || entry.isFolder()) continue;
        if (entry.name().left(appName.size()).compare(appName, Qt::CaseInsensitive) != 0) continue;
        Candidate c{entry, 0, false};
        if (const std::optional<int64_t> t = creationTime(entry)) {
            c.seconds = *t;
            c.hasDate = true;
        }
        kept.push_back(c);
    }
    if (kept.empty()) return nullptr;

    // Oldest first; files without a creation date count as the oldest.
    std::stable_sort(kept.begin(), kept.end(), [](const Candidate& a, const Candidate& b) {
        const int64_t sa = a.hasDate ? a.seconds : 0;
        const int64_t sb = b.hasDate ? b.seconds : 0;
        return sa < sb;
    });
    for (size_t i = kept.size() - 1; i-- > 0;)
        if (kept[i].file.exists()) kept[i].file.remove();
    const Candidate newest = kept.back();

    if (newest.hasDate && newest.seconds + kCrashLogMaxAgeSeconds < now()) {
        newest.file.remove();
        return nullptr;
    }

    EncodedText encoded;
    const bool read = FolderItemExtension::ReadContentsSmartBRX(newest.file, encoded, std::nullopt, false, true, true);
    if (newest.file.exists()) newest.file.remove();
    if (!read) return nullptr;
    const QString text = UniversalExtension::EnsureUTF8EncodingBRX(encoded);
    if (text.isEmpty()) return nullptr;

    const QString marker = QStringLiteral("Version: ");
    if (text.contains(marker)) {
        QString version = text.section(marker, 1, 1).trimmed();
        version = version.section(QLatin1Char(' '), 0, 0);
        version = version.section(kLineEnd, 0, 0);
        if (version.compare(SystemFactsSource::ShortVersion(), Qt::CaseInsensitive) != 0) return nullptr;
    }

    auto* window = new wndBugReporterFloating();
    ccBugReporter* form = window->myBugReporter();
    form->TheCrashLog = text;
    form->ReporterStyle = 1;
    form->ConfigureControls();
    window->Show(true);
    return window;
}

wndBugReporterInteractive* ShowInteractiveBugReporter()
{
    auto* window = new wndBugReporterInteractive();
    ccBugReporter* form = window->myBugReporter();
    form->TheCrashLog = QString();
    form->ReporterStyle = 0;
    form->ConfigureControls();
    window->Show(true);
    return window;
}

}  // namespace BugReporter
