#pragma once
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/fs/FolderItem.h"

class ErrorMessageBRX;
class PictureBRX;
class TRFoundItem;

// The door from found items to the removal rules (TR9RemItem and its four rule
// classes), which sit above the scanning core. The rules install their class-level
// operations here when they are built into the program; until then a found item
// that needs one behaves as the rules say for a missing one: no executor (Execute
// answers false and logs nothing), no English name, no picture.
//
// What found items read of the rule objects themselves is only two fields of each,
// taken by name when an item is made (TRFoundItem::FromCustomOperation and
// FromExternalScript): CommandID of a custom operation; CommandFileName and
// RequiresRoot of an external script.
namespace RemovalRuleHooks {

using ItemExecutor =
    std::function<bool(TRFoundItem& item, std::vector<ErrorMessageBRX>& errors, bool& needsAdministrator)>;
using PrefsExecutor = std::function<bool(TRFoundItem& item, std::vector<ErrorMessageBRX>& errors)>;

struct Operations {
    // TR9RemItem_CustomOperation.Execute (Type 3).
    ItemExecutor CustomOperationExecute;
    // TR9RemItem_ExternalScript.Execute (Type 2).
    ItemExecutor ExternalScriptExecute;
    // TR9RemItem_FolderItem.Execute (Type 0).
    ItemExecutor FolderItemExecute;
    // TR9RemItem_PrefsKey.Execute (Type 1).
    PrefsExecutor PrefsKeyExecute;
    // TR9RemItem_CustomOperation.EnglishNameFromUID.
    std::function<QString(const QString& uid)> EnglishNameFromUID;
    // TR9RemItem.Get16pxIcon (main thread only).
    std::function<std::shared_ptr<PictureBRX>(int32_t ruleType)> Get16pxIcon;
    // TR9RemItem_ExternalScript.FindExternalTool; when not installed, the lookup
    // below stands in.
    std::function<FolderItem(const QString& scriptName)> FindExternalTool;
};

// Replaces the installed operations (at start-up, before any scan runs).
void Install(const Operations& operations);
// A copy of the installed operations.
Operations Installed();

// The rules' helper-script lookup: the name as the product ships it
// (CoreEngineWhitelabel::ConvertHelperToolFileName), then "Scripts"/name among the
// application's support files. Only inside the bundle: such a script may be run by
// the helper with administrator rights, and the folder beside the bundle may be
// writable by anybody. Nil when it does not exist.
FolderItem DefaultFindExternalTool(const QString& scriptName);

// FindExternalTool through the installed operation, else the default.
FolderItem FindExternalTool(const QString& scriptName);

}  // namespace RemovalRuleHooks
