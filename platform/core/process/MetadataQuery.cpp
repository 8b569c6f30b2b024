#include "platform/core/process/MetadataQuery.h"

#include "platform/core/values/EnvironmentTrust.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/core/process/NeverDestroyed.h"
#include "platform/core/values/SystemPaths.h"
#include "platform/core/values/Utf8Name.h"

namespace {

// The one query the system issues (the application scans).
const QString kApplicationsQuery = QStringLiteral("kMDItemContentTypeTree = com.apple.application");

std::mutex g_hookMutex;
// Never destroyed: a walk may still be running when the process ends.
NeverDestroyed<MetadataQuery::EntryHook> g_entryHook;
std::atomic<int> g_runningWalks{0};

void CallEntryHook(const QString& path)
{
    MetadataQuery::EntryHook hook;
    {
        std::lock_guard lock(g_hookMutex);
        hook = g_entryHook.get();
    }
    if (hook) hook(path);
}

}  // namespace

struct MetadataQuery::State {
    std::mutex mutex;
    QStringList results;
    bool stopped = false;
    bool complete = false;
    std::atomic<bool> stopFlag{false};

    bool ShouldStop() const { return stopFlag.load(std::memory_order_relaxed); }

    // Appends under the lock so that nothing arrives once Stop has frozen the list.
    void Add(const QString& path)
    {
        std::lock_guard lock(mutex);
        if (!stopped) results.append(path);
    }

    void Walk(const QString& folder)
    {
        const QByteArray native = QFile::encodeName(folder);
        DIR* dir = ::opendir(native.constData());
        if (!dir) return;
        std::vector<QByteArray> names;
        while (dirent* ent = ::readdir(dir)) {
            const char* n = ent->d_name;
            // Hidden folders (and "." / "..") are not searched, as Spotlight does not index them.
            if (n[0] == '.') continue;
            names.emplace_back(n);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());

        for (const QByteArray& name : names) {
            if (ShouldStop()) return;
            // A result is a path's text: a name that is not text would read as the
            // name with U+FFFD in place of its bytes, another bundle's or folder's.
            // It is neither reported nor walked.
            if (!IsUtf8Name(name)) continue;
            // Joined as bytes and read whole: a name read alone loses a byte-order
            // mark at its start and would give another bundle's path.
            const QString path = QFile::decodeName(native + '/' + name);
            CallEntryHook(path);
            if (ShouldStop()) return;
            struct stat st {};
            // lstat: a link to a bundle is not a bundle, and links are never walked into.
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            if (path.endsWith(".app", Qt::CaseInsensitive))
                Add(path);  // a bundle is reported, never entered
            else
                Walk(path);
        }
    }
};

MetadataQuery::MetadataQuery(const QString& queryText)
    : m_understood(queryText.trimmed() == kApplicationsQuery), m_state(std::make_shared<State>())
{
}

MetadataQuery::~MetadataQuery()
{
    Stop();
}

void MetadataQuery::SetSearchScope(const QString& folder)
{
    m_scope = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

bool MetadataQuery::Execute(int flags)
{
    Q_UNUSED(flags);
    if (!m_understood || m_executed) return false;
    m_executed = true;

    QStringList roots;
    if (!m_scope.isEmpty()) {
        roots << m_scope;
    } else {
        const QString root = SystemPaths::SystemRoot();
        roots << root + "/Applications" << root + "/Developer/Applications";
        const QString home = SystemPaths::HomePath();
        if (!home.isEmpty() && home != "/") roots << QDir::cleanPath(home + "/Applications");
    }

    std::shared_ptr<State> state = m_state;
    ++g_runningWalks;
    try {
        // Detached: the walk owns its share of the state and ends by itself once
        // stopped, so neither Stop nor the destructor ever waits for a slow folder.
        std::thread([state, roots] {
            for (const QString& r : roots) {
                if (state->ShouldStop()) break;
                state->Walk(r);
            }
            {
                std::lock_guard lock(state->mutex);
                if (!state->stopped) state->complete = true;
            }
            --g_runningWalks;
        }).detach();
    } catch (const std::system_error&) {
        --g_runningWalks;
        return false;
    }
    return true;
}

bool MetadataQuery::IsGatheringComplete() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->complete;
}

void MetadataQuery::Stop()
{
    m_state->stopFlag.store(true);
    std::lock_guard lock(m_state->mutex);
    m_state->stopped = true;
}

int MetadataQuery::ResultCount() const
{
    std::lock_guard lock(m_state->mutex);
    return int(m_state->results.size());
}

QString MetadataQuery::ResultPath(int index) const
{
    std::lock_guard lock(m_state->mutex);
    if (index < 0 || index >= m_state->results.size()) return {};
    return m_state->results.at(index);
}

void MetadataQuery::SetEntryHookForTesting(EntryHook hook)
{
    std::lock_guard lock(g_hookMutex);
    g_entryHook.get() = std::move(hook);
}

int MetadataQuery::RunningWalks()
{
    return g_runningWalks.load();
}
