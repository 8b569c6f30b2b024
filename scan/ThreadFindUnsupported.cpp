#include "scan/ThreadFindUnsupported.h"

#include <sched.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/process/NSTaskBRX.h"
#include "core/system/EmulatedSystemVersion.h"
#include "core/system/GlobalMethods.h"
#include "platform/core/fs/PrintableName.h"
#include "platform/core/values/SystemLog.h"
#include "platform/core/values/Utf8Name.h"
#include "scan/PrefetchQueue.h"
#include "scan/SharedEngine.h"

namespace {

bool beginsWith(const QString& text, const char* prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

// One tool run at a time per processor this scan may use: on fewer processors than
// the machine has, more runs at once would only take turns and add switches.
unsigned toolRunsAtOnce()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const unsigned usable = ::sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? unsigned(CPU_COUNT(&allowed))
                                                                                  : std::thread::hardware_concurrency();
    return std::clamp(usable, 1u, 8u);
}

}  // namespace

void ThreadFindUnsupported::Event_Run()
{
    LastMajorStatus = QStringLiteral("Finding Applications...");
    LastMinorStatus = QStringLiteral("Please wait...");
    RequestGUIUpdate(true);

    // Only the applications found unsupported are sized, as their rows; walking
    // every installed bundle for a record size nobody here reads doubled the scan.
    std::vector<InstalledApplicationBRXPtr> applications =
        DeepScan ? SharedEngine::FindBundles(StartFolder, true, false, false, InstalledApplicationBRX::Size::NotNeeded)
                 : ScanAppsSpotlight();
    // An application whose path is not text is left out before it is judged: the
    // file-type tool and the erase helper take paths as text, where it would read
    // as the application whose name has U+FFFD in place of its bytes. The log names
    // it by its bytes, as "ls -b" shows them (the Spotlight road has said so already
    // of those it left out).
    std::erase_if(applications, [](const InstalledApplicationBRXPtr& application) {
        if (!application) return true;
        const QByteArray& native = application->File.nativePath();
        if (IsUtf8Name(native)) return false;
        SystemLog::WriteSystemLog(QStringLiteral("Not listed: an application whose path is not UTF-8 text: ") +
                                  QString::fromStdString(standin::PrintableName(
                                      std::string_view(native.constData(), size_t(native.size())))));
        return true;
    });

    QString output;
    if (NSTaskBRX::Run(QStringLiteral("/usr/bin/uname"), {QStringLiteral("-m")}, output, true) != 0) {
        LastMajorStatus = QStringLiteral("Failed!");
        LastMinorStatus = QStringLiteral("Could not determine arch type.");
        return;
    }
    ThisArchType = output.trimmed();
    LastMajorStatus = QStringLiteral("Determining Unsupported Status...");
    LastMinorStatus = QStringLiteral("Please wait...");
    RequestGUIUpdate(true);

    // The file-type tool runs for the next applications on helper threads while this
    // one is judged; each answer is used in the applications' order.
    const int64_t count = int64_t(applications.size());
    PrefetchQueue<QStringList> architectures(
        size_t(count), [&applications](size_t i) { return applications[i]->GetArchitectures(false); },
        toolRunsAtOnce());
    for (int64_t i = 0; i < count; ++i) {
        const InstalledApplicationBRXPtr& application = applications[size_t(i)];
        ProgressValue = SharedEngine::PercentOf(i + 1, count);
        ProgressMaximum = 100;
        LastMinorStatus = application->Name;
        RequestGUIUpdate(false);
        Judge(application, architectures.Take(size_t(i)));
        Yield();
    }
}

std::vector<InstalledApplicationBRXPtr> ThreadFindUnsupported::ScanAppsSpotlight()
{
    // The query's scope is the folder's path as text: a path that is not text would
    // name the folder whose name has U+FFFD in place of its bytes, or none.
    if (!StartFolder.isNull() && !IsUtf8Name(StartFolder.nativePath())) return {};
    std::vector<InstalledApplicationBRXPtr> result =
        SharedEngine::SpotlightApplications(*this, InstalledApplicationBRX::Size::NotNeeded);
    ProgressMaximum = 0;
    return result;
}

void ThreadFindUnsupported::ProcessItem(const InstalledApplicationBRXPtr& application)
{
    if (application) Judge(application, application->GetArchitectures(false));
}

void ThreadFindUnsupported::Judge(const InstalledApplicationBRXPtr& application, const QStringList& architectures)
{
    if (architectures.isEmpty()) {
        if (application->IsClassicMacOSApp) AppendItem(application, false);
        return;
    }

    const bool intel = beginsWith(ThisArchType, "x86") || beginsWith(ThisArchType, "i");
    const bool powerPC = !intel && beginsWith(ThisArchType, "ppc");
    bool fits = false;
    for (const QString& name : architectures) {
        if (intel && (beginsWith(name, "i") || beginsWith(name, "x86"))) fits = true;
        if (powerPC && beginsWith(name, "ppc")) fits = true;
        Yield();
    }
    const bool asksForNewerSystem =
        !application->MinimumSystemVersion.isEmpty() &&
        GlobalMethods::CompareVersions(application->MinimumSystemVersion, EmulatedSystemVersion::VersionText()) == 1;
    if (!fits || asksForNewerSystem) AppendItem(application, true);
}

void ThreadFindUnsupported::AppendItem(const InstalledApplicationBRXPtr& application, bool checked)
{
    // Every gathered record loaded from an existing file; a record without one has
    // nothing the user could act on. A folder that merely looks like an application
    // (a standard folder holding "Contents/Info.plist") is never offered.
    if (application->File.isNull() || !TRFoundItem::IsOfferable(application->File)) return;
    TRFoundItemPtr item = TRFoundItem::MakeFile(application->File, false, false, true);
    item->Tag = Variant::FromObject(application);
    item->UserEnabled = checked;
    xFoundItems.push_back(std::move(item));
}
