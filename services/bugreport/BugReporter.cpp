#include "services/bugreport/BugReporter.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <typeinfo>
#include <vector>

#include "core/system/GlobalMethods.h"
#include "platform/core/process/UniqueFd.h"
#include "platform/core/values/SystemPaths.h"
#include "services/bugreport/CrashLogText.h"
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

std::optional<int64_t> defaultCreationTime(int folder, const QByteArray& name)
{
    struct statx sx {};
    if (::statx(folder, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &sx) != 0)
        return std::nullopt;
    if (sx.stx_mask & STATX_BTIME) return static_cast<int64_t>(sx.stx_btime.tv_sec);
    if (sx.stx_mask & STATX_MTIME) return static_cast<int64_t>(sx.stx_mtime.tv_sec);
    return std::nullopt;
}

std::optional<int64_t> creationTime(int folder, const QByteArray& name, const FolderItem& file)
{
    CreationTimeSource source;
    {
        std::lock_guard lock(g_seamMutex);
        source = g_creationTime;
    }
    return source ? source(file) : defaultCreationTime(folder, name);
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
    QByteArray name;
    int64_t seconds = 0;
    bool hasDate = false;
};

// ~/Library/Logs/DiagnosticReports, each folder below the home opened by its name in
// the one above and never through a link: a Logs or DiagnosticReports that is a link
// leads the check nowhere else.
UniqueFd openReportsFolder()
{
    const QString home = SystemPaths::HomePath();
    if (home.isEmpty()) return {};
    UniqueFd folder(::open(QFile::encodeName(home).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const char* name : {"Library", "Logs", "DiagnosticReports"}) {
        if (!folder.IsOpen()) break;
        folder.Reset(::openat(folder.Get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder;
}

// A file of ours: a regular file (not a link, pipe or device) that the user owns.
bool isOwnFile(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// The end of a crash log, read through the opened folder, and whether it was cut;
// nothing when it is not a file of ours.
std::optional<std::pair<QByteArray, bool>> readTail(int folder, const QByteArray& name)
{
    UniqueFd fd(::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &st) != 0 || !isOwnFile(st)) return std::nullopt;
    QFile file;
    if (!file.open(fd.Release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return std::nullopt;
    const bool cut = st.st_size > CrashLogText::kTailBytes;
    if (cut && !file.seek(st.st_size - CrashLogText::kTailBytes)) return std::nullopt;
    const QByteArray bytes = file.read(CrashLogText::kTailBytes);
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return std::make_pair(bytes, cut);
}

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
    // Every entry is looked at, read and deleted through the opened folder, and only
    // the user's own regular files count: a log that another user puts there, or a
    // link in a log's place, is neither read into the report (which Send uploads) nor
    // deleted; and of a log only its end is read, however large it has grown.
    const UniqueFd reports = openReportsFolder();
    if (!reports.IsOpen()) return nullptr;

    // Read only now: most starts find no reports folder, and the name means parsing Info.plist.
    const QString appName = GlobalMethods::GetBundleName();
    const QString reportsPath = SystemPaths::HomePath() + QStringLiteral("/Library/Logs/DiagnosticReports/");
    std::vector<FolderItem::ListedName> names;
    FolderItem::ForEachEntryIn(reports.Get(), [&](QByteArrayView entry, unsigned char) {
        names.push_back(FolderItem::ListedName::Of(entry.toByteArray()));
    });
    std::sort(names.begin(), names.end());  // in the folder's listing order, as ties stay
    std::vector<Candidate> kept;
    for (const FolderItem::ListedName& listed : names) {
        const QString shown = QFile::decodeName(listed.name);
        if (shown.left(appName.size()).compare(appName, Qt::CaseInsensitive) != 0) continue;
        struct stat st {};
        if (::fstatat(reports.Get(), listed.name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !isOwnFile(st))
            continue;
        Candidate c{listed.name, 0, false};
        if (const auto t = creationTime(reports.Get(), listed.name,
                                        FolderItem::FromNativePath(QFile::encodeName(reportsPath) + listed.name))) {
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
    const auto remove = [&](const Candidate& c) { ::unlinkat(reports.Get(), c.name.constData(), 0); };
    for (size_t i = kept.size() - 1; i-- > 0;) remove(kept[i]);
    const Candidate newest = kept.back();

    if (newest.hasDate && newest.seconds + kCrashLogMaxAgeSeconds < now()) {
        remove(newest);
        return nullptr;
    }

    const auto read = readTail(reports.Get(), newest.name);
    remove(newest);
    if (!read) return nullptr;
    const QString text = CrashLogText::FromBytes(read->first, read->second);
    if (text.isEmpty()) return nullptr;
    if (CrashLogText::NamesOtherVersion(text, SystemFactsSource::ShortVersion())) return nullptr;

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
