/*
 * Keeps one process-wide set of rule operations behind a mutex; the script lookup uses the
 * installed finder, or a bundle search when that is empty.
 */
#include "scan/RemovalRuleHooks.h"

#include <mutex>

#include "core/files/FolderItemExtension.h"
#include "records/CoreEngineWhitelabel.h"

namespace RemovalRuleHooks {

namespace {

std::mutex& hookMutex()
{
    // Built on first use, so a call from another file's static initialiser still finds a
    // constructed mutex.
    static std::mutex m;
    return m;
}

Operations& installed()
{
    static Operations ops;
    return ops;
}

}  // namespace

void Install(const Operations& operations)
{
    std::lock_guard lock(hookMutex());
    installed() = operations;
}

Operations Installed()
{
    std::lock_guard lock(hookMutex());
    return installed();
}

FolderItem DefaultFindExternalTool(const QString& scriptName)
{
    const QString name = CoreEngineWhitelabel::ConvertHelperToolFileName(scriptName);
    const FolderItem item = FolderItemExtension::GetLocalSupportFileBRX(
        false, {QStringLiteral("Scripts"), name}, FolderItemExtension::SupportLookup::InsideBundleOnly);
    if (item.isNull() || !item.exists()) return {};
    return item;
}

FolderItem FindExternalTool(const QString& scriptName)
{
    // The lock is already released when the copied function runs, so a finder may itself call
    // Install or Installed without deadlock.
    const auto find = Installed().FindExternalTool;
    return find ? find(scriptName) : DefaultFindExternalTool(scriptName);
}

}  // namespace RemovalRuleHooks
