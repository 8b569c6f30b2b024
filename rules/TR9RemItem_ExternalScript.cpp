/*
 * Turns a rule that names a script into one found item, and cleans by running that script with
 * /bin/sh. ResolveUnique makes no check of its own that the script exists; a missing one shows up
 * when Execute looks it up. Execute is static and works from the name and root flag held in the
 * found item, not from a rule object. A script marked as needing root is not started here: the
 * caller learns of it through needsAdministrator.
 */
#include "rules/TR9RemItem_ExternalScript.h"

#include "core/convert/UniversalExtension.h"
#include "core/files/FolderItemExtension.h"
#include "core/process/NSTaskBRX.h"
#include "records/CoreEngineWhitelabel.h"
#include "scan/ErrorMessageBRX.h"
#include "scan/RemovalRuleHooks.h"

Dictionary TR9RemItem_ExternalScript::GetUniqueDictionary() const
{
    Dictionary dictionary;
    // SetUniqueDictionary reads the same two key names, so a key renamed here must be renamed
    // there as well.
    dictionary.SetValue(QStringLiteral("command_name"), CommandFileName);
    dictionary.SetValue(QStringLiteral("requires_root"), RequiresRoot);
    return dictionary;
}

void TR9RemItem_ExternalScript::SetUniqueDictionary(const Dictionary& dictionary)
{
    CommandFileName = TextFrom(dictionary, QStringLiteral("command_name"));
    RequiresRoot = BooleanFrom(dictionary, QStringLiteral("requires_root"));
}

TR9RemItemPtr TR9RemItem_ExternalScript::GetUniqueDuplicate() const
{
    auto duplicate = Create();
    duplicate->CommandFileName = CommandFileName;
    duplicate->RequiresRoot = RequiresRoot;
    return duplicate;
}

std::vector<TRFoundItemPtr> TR9RemItem_ExternalScript::ResolveUnique()
{
    return {TRFoundItem::FromExternalScript(*this)};
}

QString TR9RemItem_ExternalScript::GetUniqueDescription() const
{
    return CommandFileName + QStringLiteral(" (Root: ") + UniversalExtension::ToEnglishBRX(RequiresRoot) + u')';
}

FolderItem TR9RemItem_ExternalScript::FindExternalTool(const QString& name)
{
    // A script may be run with administrator rights: its name must not lead out of
    // the Scripts folder.
    const QString converted = CoreEngineWhitelabel::ConvertHelperToolFileName(name);
    if (converted.isEmpty() || converted == QLatin1String(".") || converted == QLatin1String("..") ||
        converted.contains(u'/') || converted.contains(QChar(0)))
        return {};
    return RemovalRuleHooks::DefaultFindExternalTool(name);
}

bool TR9RemItem_ExternalScript::Execute(TRFoundItem& item, std::vector<ErrorMessageBRX>& errors,
                                        bool& needsAdministrator)
{
    needsAdministrator = false;
    if (item.SourceExternalScriptRequiresRoot) {
        needsAdministrator = true;
        return false;
    }
    const FolderItem script = FindExternalTool(item.SourceExternalScriptName);
    // A name that FindExternalTool refuses ends here too, with the same message as a script that
    // is missing.
    if (script.isNull()) {
        errors.emplace_back(1, QStringLiteral("Failed to execute external tool as it was not found."),
                            item.SourceExternalScriptName, -1);
        return false;
    }
    QString output;
    // The path is an argument of its own, so spaces in it do not split it, and sh reads the script
    // without needing its execute bit.
    const int32_t status =
        NSTaskBRX::Run(QStringLiteral("/bin/sh"), {FolderItemExtension::UnixPathBRX(script, false)}, output, true);
    if (status != 0) {
        errors.emplace_back(
            1, QStringLiteral("Failed to execute \"") + item.GetEnglishName() + QStringLiteral("\" due to an error."),
            output, status);
        return false;
    }
    return true;
}
