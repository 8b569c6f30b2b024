/*
 * Finds the two entry points of the network module and calls through them. Creating a transport
 * and asking for reachability both start with Resolve, which returns the cached pointers or
 * searches for them under the mutex; the module's functions then run outside the lock. A failed
 * search is logged and caches nothing, so the next call searches again.
 */
#include "platform/net/HTTPTransportLoader.h"

#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>

#include <mutex>

#include "platform/core/process/ToolPaths.h"
#include "platform/core/values/SystemLog.h"

namespace {

struct EntryPoints {
    HTTPTransportCreateFunction create = nullptr;
    HTTPTransportReachableFunction reachable = nullptr;
    bool complete() const { return create && reachable; }
};

std::mutex g_mutex;
// Found once, kept for the life of the process: the module is never closed, Qt
// keeps pointers into it (meta-objects, the TLS back end) once it ran.
EntryPoints g_entryPoints;
QString g_testModulePath;

template <typename Function>
Function Symbol(void* handle, const char* name)
{
    return reinterpret_cast<Function>(::dlsym(handle, name));
}

EntryPoints EntryPointsIn(void* handle)
{
    return {Symbol<HTTPTransportCreateFunction>(handle, kHTTPTransportCreateSymbol),
            Symbol<HTTPTransportReachableFunction>(handle, kHTTPTransportReachableSymbol)};
}

void Log(const QString& what)
{
    SystemLog::WriteSystemLog(QStringLiteral("HTTPTransportLoader: ") + what);
}

// Under g_mutex.
bool ResolveLocked()
{
    if (g_entryPoints.complete()) return true;
    EntryPoints found;
    // A test path skips this search, so a copy linked into the process cannot answer in place of
    // the module under test.
    if (g_testModulePath.isEmpty()) found = EntryPointsIn(RTLD_DEFAULT);
    if (!found.complete()) {
        const QString path =
            g_testModulePath.isEmpty()
                ? HTTPTransportLoader::ModulePathFor(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
                : g_testModulePath;
        if (path.isEmpty()) {
            Log(QStringLiteral("the program does not run from its bundle; no network module to open"));
            return false;
        }
        // RTLD_NOW makes unresolved symbols fail here, where the reason can be logged, not at a
        // later call. RTLD_LOCAL keeps the module's symbols out of the global scope, so they must
        // be looked up through this handle.
        void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* reason = ::dlerror();
            Log(QStringLiteral("cannot open the network module: ") + (reason ? QString::fromLocal8Bit(reason) : path));
            return false;
        }
        found = EntryPointsIn(handle);
        if (!found.complete()) {
            Log(QStringLiteral("the network module lacks its entry points: ") + path);
            return false;
        }
    }
    g_entryPoints = found;
    return true;
}

EntryPoints Resolve()
{
    std::lock_guard lock(g_mutex);
    // Returned by value, so callers hold their own pair of pointers once the lock is released.
    return ResolveLocked() ? g_entryPoints : EntryPoints();
}

}  // namespace

namespace HTTPTransportLoader {

std::unique_ptr<HTTPTransport> CreateTransport()
{
    const EntryPoints entryPoints = Resolve();
    if (!entryPoints.complete()) return nullptr;
    std::unique_ptr<HTTPTransport> transport(entryPoints.create(HTTPTransport::kInterfaceVersion));
    if (!transport) Log(QStringLiteral("the network module was built for another version of the program"));
    return transport;
}

bool NetworkReachable()
{
    const EntryPoints entryPoints = Resolve();
    if (!entryPoints.complete()) return true;
    // A version mismatch gives -1 and so counts as reachable, like 1; only 0 means no network.
    return entryPoints.reachable(HTTPTransport::kInterfaceVersion) != 0;
}

QString ModulePathFor(const QString& executablePath)
{
    const QString bundle = ToolPaths::BundlePathContaining(executablePath);
    if (bundle.isEmpty()) return {};
    return bundle + QStringLiteral("/Contents/Frameworks/") + QLatin1String(kModuleFileName);
}

void SetModulePathForTesting(const QString& path)
{
    std::lock_guard lock(g_mutex);
    g_testModulePath = path;
    // Without this reset, ResolveLocked would keep returning the pointers found earlier and never
    // look at the new path.
    g_entryPoints = EntryPoints();
}

}  // namespace HTTPTransportLoader
