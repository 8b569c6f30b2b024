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
    // As the file system's bytes: a path that is not UTF-8 read as text would name
    // another item (each such byte read as U+FFFD names a neighbour spelt with it).
    QList<QByteArray> results;
    bool stopped = false;
    bool complete = false;
    std::atomic<bool> stopFlag{false};

    bool ShouldStop() const { return stopFlag.load(std::memory_order_relaxed); }

    // Appends under the lock so that nothing arrives once Stop has frozen the list.
    void Add(const QByteArray& path)
    {
        std::lock_guard lock(mutex);
        if (!stopped) results.append(path);
    }

    // By ASCII rules on the bytes: no locale decides the extension's letter case.
    static bool EndsWithApp(const QByteArray& name)
    {
        if (name.size() <= 4) return false;
        const QByteArrayView extension = QByteArrayView(name).last(4);
        for (qsizetype i = 0; i < 4; ++i) {
            const char c = extension[i];
            if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != ".app"[i]) return false;
        }
        return true;
    }

    void Walk(const QByteArray& folder)
    {
        DIR* dir = ::opendir(folder.constData());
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
            // Joined as bytes and kept so: whatever bytes a name holds, the walk looks
            // at that entry and no other.
            const QByteArray path = folder + '/' + name;
            CallEntryHook(DecodeUtf8Name(path));
            if (ShouldStop()) return;
            struct stat st {};
            // lstat: a link to a bundle is not a bundle, and links are never walked into.
            if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            if (EndsWithApp(name))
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

    QList<QByteArray> roots;
    if (!m_scope.isEmpty()) {
        roots << QFile::encodeName(m_scope);
    } else {
        const QString root = SystemPaths::SystemRoot();
        roots << QFile::encodeName(root + "/Applications") << QFile::encodeName(root + "/Developer/Applications");
        const QString home = SystemPaths::HomePath();
        if (!home.isEmpty() && home != "/") roots << QFile::encodeName(QDir::cleanPath(home + "/Applications"));
    }

    std::shared_ptr<State> state = m_state;
    ++g_runningWalks;
    try {
        // Detached: the walk owns its share of the state and ends by itself once
        // stopped, so neither Stop nor the destructor ever waits for a slow folder.
        std::thread([state, roots] {
            for (const QByteArray& r : roots) {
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
    const QByteArray path = ResultNativePath(index);
    return IsUtf8Name(path) ? DecodeUtf8Name(path) : QString();
}

QByteArray MetadataQuery::ResultNativePath(int index) const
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
