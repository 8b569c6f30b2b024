/*
 * Gathers the rule classes' static executors and look-ups into one set of operations and installs
 * it in a single call, so that the scan side reaches the rules through the hooks.
 */
#include "rules/RemovalRules.h"

#include "rules/TR9RemItem_CustomOperation.h"
#include "rules/TR9RemItem_ExternalScript.h"
#include "rules/TR9RemItem_FolderItem.h"
#include "rules/TR9RemItem_PrefsKey.h"
#include "scan/RemovalRuleHooks.h"

namespace RemovalRules {

void InstallHooks(std::function<std::shared_ptr<PictureBRX>(int32_t ruleType)> icon)
{
    RemovalRuleHooks::Operations operations;
    operations.CustomOperationExecute = &TR9RemItem_CustomOperation::Execute;
    operations.ExternalScriptExecute = &TR9RemItem_ExternalScript::Execute;
    operations.FolderItemExecute = &TR9RemItem_FolderItem::Execute;
    operations.PrefsKeyExecute = &TR9RemItem_PrefsKey::Execute;
    operations.EnglishNameFromUID = &TR9RemItem_CustomOperation::EnglishNameFromUID;
    // An empty icon function stays empty when moved, so the hook is then installed without a
    // target.
    operations.Get16pxIcon = std::move(icon);
    operations.FindExternalTool = &TR9RemItem_ExternalScript::FindExternalTool;
    RemovalRuleHooks::Install(operations);
}

}  // namespace RemovalRules
