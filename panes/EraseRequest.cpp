#include "panes/EraseRequest.h"

#include <QFile>

#include <unistd.h>

#include "core/files/FolderItemExtension.h"
#include "erase/ThreadUniversalOperation.h"
#include "erase/gui/GlobalAuthorization.h"
#include "panes/PaneKit.h"
#include "platform/core/auth/Authorization.h"
#include "records/CoreEngine.h"
#include "ui/msgbox/MsgBoxBRX.h"

namespace EraseRequest {

bool NeedsAdministrator(const FolderItem& file)
{
    if (!file.isWriteable()) return true;
    const FolderItem parent = file.parent();
    if (parent.isNull()) return true;
    return ::access(QFile::encodeName(parent.path()).constData(), W_OK | X_OK) != 0;
}

Plan Build(const std::vector<TRFoundItemPtr>& items)
{
    Plan plan;
    plan.worker = std::make_shared<ThreadUniversalOperation>();
    plan.worker->FinalMessage = QStringLiteral("Erasure Complete!");
    plan.worker->MainMessage = QStringLiteral("Erasing...");
    const QString tool = CoreEngine::GetRMCmdPath();
    const QStringList arguments = CoreEngine::GetRMArgs();
    for (const TRFoundItemPtr& item : items) {
        if (!item || !item->SourceFile) continue;
        const FolderItem& file = item->SourceFile->Source;
        if (file.isNull() || !file.exists()) continue;
        ConsoleCommandBRX command;
        command.Name = file.name();
        command.ToolPath = tool;
        command.Arguments = arguments;
        command.Arguments << FolderItemExtension::UnixPathBRX(file, false);
        command.FatallyFailOnError = false;
        command.ReturnResultString = true;
        command.OnFatalErrorReturnToolErrorCodeInstead = false;
        command.ReturnResultOnlyIfError = true;
        plan.worker->ConsoleCommands.push_back(command);
        if (NeedsAdministrator(file)) plan.asAdmin = true;
    }
    if (PaneKit::OptionKeyDown()) plan.asAdmin = true;
    return plan;
}

bool Authorize(const Plan& plan)
{
    if (!plan.asAdmin) return true;
    const int32_t status = GlobalAuthorization::GetStandardPreAuthorization();
    if (status == 0) return true;
    if (status != Authorization::kStatusCanceled) {
        CoreBasicUI::MsgBoxBRX(QStringLiteral("Failed to authorize this action!") + QStringLiteral("\n\n") +
                                   QStringLiteral("Error Code: ") + QString::number(status),
                               false, true, false, nullptr);
    }
    return false;
}

}  // namespace EraseRequest
