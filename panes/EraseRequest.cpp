/*
 * Turns found items into one erase job and obtains the rights it needs. Build queues one tool
 * command per usable item on the plan's worker and records whether administrator rights are called
 * for, and why. Authorize then takes that plan, requests the rights only if asAdmin is set, and
 * explains a failure from the recorded reasons. Nothing here starts the worker.
 */
#include "panes/EraseRequest.h"

#include <unistd.h>

#include "core/files/FolderItemExtension.h"
#include "erase/ThreadUniversalOperation.h"
#include "erase/gui/GlobalAuthorization.h"
#include "panes/PaneKit.h"
#include "platform/core/auth/Authorization.h"
#include "platform/core/values/Utf8Name.h"
#include "records/CoreEngine.h"
#include "ui/msgbox/MsgBoxBRX.h"

namespace EraseRequest {

// Removing an entry depends on its folder, which must be writable and searchable, while changing
// the contents depends on the file itself; lacking either calls for the rights. An item with no
// parent folder counts as needing them too.
bool NeedsAdministrator(const FolderItem& file)
{
    if (!file.isWriteable()) return true;
    const FolderItem parent = file.parent();
    if (parent.isNull()) return true;
    return ::access(parent.nativePath().constData(), W_OK | X_OK) != 0;
}

Plan Build(const std::vector<TRFoundItemPtr>& items)
{
    Plan plan;
    plan.worker = std::make_shared<ThreadUniversalOperation>();
    plan.worker->FinalMessage = QStringLiteral("Erasure Complete!");
    plan.worker->MainMessage = QStringLiteral("Erasing...");
    const QString tool = CoreEngine::GetRMCmdPath();
    const QStringList arguments = CoreEngine::GetRMArgs();
    // Skipped items leave no trace in the plan, so a list with nothing usable yields a worker
    // without commands.
    for (const TRFoundItemPtr& item : items) {
        if (!item || !item->SourceFile) continue;
        const FolderItem& file = item->SourceFile->Source;
        // The helper takes a path as text: one that is not text would read as the
        // path with U+FFFD in place of its bytes, another item's. No scan offers one.
        if (file.isNull() || !file.exists() || !IsUtf8Name(file.nativePath())) continue;
        ConsoleCommandBRX command;
        command.Name = item->SourceFile->DisplayName;
        command.ToolPath = tool;
        command.Arguments = arguments;
        command.Arguments << FolderItemExtension::UnixPathBRX(file, false);
        command.FatallyFailOnError = false;
        command.ReturnResultString = true;
        command.OnFatalErrorReturnToolErrorCodeInstead = false;
        command.ReturnResultOnlyIfError = true;
        plan.worker->ConsoleCommands.push_back(command);
        // One such item is enough to set asAdmin for the whole plan, as all commands share one
        // worker.
        if (NeedsAdministrator(file)) {
            plan.asAdmin = true;
            plan.lockedItems << item->SourceFile->DisplayName;
        }
    }
    // The key asks for the rights even when no item is locked, so it is recorded apart from
    // lockedItems. The failure text mentions it only when that list is empty.
    if (PaneKit::OptionKeyDown()) {
        plan.asAdmin = true;
        plan.optionKey = true;
    }
    return plan;
}

QString AuthorizationFailureText(const Plan& plan, int32_t status)
{
    QString why;
    if (!plan.lockedItems.isEmpty()) {
        // The first locked item is named and the rest are counted: three locked items give others
        // = 2 and "and 2 other items". That second part is formatted before it is appended, so a
        // "%1" inside the item's name is not taken for a placeholder.
        const qsizetype others = plan.lockedItems.size() - 1;
        why = QStringLiteral("Erasing \"%1\"").arg(plan.lockedItems.first());
        if (others == 0)
            why += QStringLiteral(" needs administrator rights, as you cannot change it yourself.");
        else
            why +=
                QStringLiteral(" and %1 other item%2 needs administrator rights, as you cannot change them yourself.")
                    .arg(others)
                    .arg(others == 1 ? QString() : QStringLiteral("s"));
    } else if (plan.optionKey) {
        why = QStringLiteral("The erase was to run with administrator rights, as the Alt (Option) key was held down.");
    }
    const QString para = QStringLiteral("\n\n");
    QString text = QStringLiteral("Failed to authorize this action!") + para;
    if (!why.isEmpty()) text += why + u' ';
    return text + GlobalAuthorization::FailureReason(status) + para + QStringLiteral("Error Code: ") +
           QString::number(status);
}

bool Authorize(const Plan& plan)
{
    if (!plan.asAdmin) return true;
    // One message for a failure, the pane's: it names what needed the rights and why
    // they could not be had.
    const int32_t status = GlobalAuthorization::GetStandardPreAuthorization(false);
    if (status == 0) return true;
    // A cancelled request still returns false, but without a message, as the refusal was the
    // user's own choice.
    if (status != Authorization::kStatusCanceled)
        CoreBasicUI::MsgBoxBRX(AuthorizationFailureText(plan, status), false, true, false, nullptr);
    return false;
}

}  // namespace EraseRequest
