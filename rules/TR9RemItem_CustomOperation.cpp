/*
 * Finds and runs the built-in cleaning operations, each chosen by a text identifier. ResolveUnique
 * decides whether an operation has anything to offer, by a file pattern, a clipboard count or a
 * preference look-up, and makes found items for it. Execute later reads the identifier from the
 * item and picks the cleaner, without needing the rule object. An operation therefore has to
 * appear under the same identifier in the catalogue, in ResolveUnique or presencePattern, and in
 * Execute. The cleaners append their failures to a shared list of records.
 */
#include "rules/TR9RemItem_CustomOperation.h"

#include "core/files/FolderItemExtension.h"
#include "rules/RecentItems.h"
#include "rules/SystemClipboard.h"
#include "rules/TR9RemItem_FolderItem.h"
#include "scan/ErrorMessageBRX.h"

namespace {

struct Operation {
    const char* id;
    const char* englishName;
};

// The catalogue, in the order of GetAllOperations.
constexpr Operation kCatalogue[] = {
    {"Acrobat9", "Acrobat Recent Files"},
    {"ChromeFormValuesDB", "Chrome Form Values (database)"},
    {"ChromeSiteIconsDB", "Chrome Site Icons (database)"},
    {"CaminoHistory", "Camino History"},
    {"Clipboard", "System Clipboard"},
    {"FinderApplications", "Recent Applications"},
    {"FinderDocuments", "Recent Documents"},
    {"FinderServers", "Recent Servers"},
    {"FireFox3History", "FireFox History"},
    {"FireFox3InputHistory", "FireFox Input History"},
    {"FireFox3SiteIcons", "FireFox Site Icons"},
    {"MSOffice2008+2011Recent", "MS Office Recent Files"},
    {"SkypeChatHistory", "Skype Chat History (database)"},
    {"SkypeAccounts", "Skype Accounts (database)"},
    {"SkypeVoiceMail", "Skype Voicemail (database)"},
    {"OperaFormValuesDB", "Opera Form Values (database)"},
    {"PurgeLocations", ""},
};

// Identifiers compare without regard to case, so "clipboard" and "Clipboard" name the same
// operation in the catalogue look-up, in ResolveUnique and in Execute.
bool is(const QString& id, const char* name)
{
    return id.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool isAnyOf(const QString& id, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (is(id, name)) return true;
    return false;
}

// The files that stand for an operation whose data lives in databases.
QString presencePattern(const QString& id)
{
    // An empty result means the operation has no database pattern, and ResolveUnique then goes on
    // to its other branches. The patterns have to agree with those the cleaners expand, or a scan
    // would offer an operation whose cleaner looks at other files.
    if (is(id, "CaminoHistory")) return QStringLiteral("~/Library/Application Support/Camino/places.sqlite*");
    if (isAnyOf(id, {"FireFox3History", "FireFox3InputHistory", "FireFox3SiteIcons"}))
        return QStringLiteral("~/Library/Application Support/Firefox/Profiles/*/places.sqlite");
    if (is(id, "OperaFormValuesDB"))
        return QStringLiteral("~/Library/Application Support/com.operasoftware.Opera/Web Data");
    if (isAnyOf(id, {"ChromeFormValuesDB", "ChromeSiteIconsDB"}))
        return QStringLiteral("~/Library/Application Support/Google/Chrome/*/Web Data");
    if (isAnyOf(id, {"SkypeChatHistory", "SkypeAccounts", "SkypeVoiceMail"}))
        return QStringLiteral("~/Library/Application Support/Skype/*/main.db");
    return QString();
}

}  // namespace

QStringList TR9RemItem_CustomOperation::GetAllOperations()
{
    QStringList ids;
    for (const Operation& operation : kCatalogue) ids << QLatin1String(operation.id);
    return ids;
}

QString TR9RemItem_CustomOperation::EnglishNameFromUID(const QString& id)
{
    for (const Operation& operation : kCatalogue)
        if (is(id, operation.id)) return QLatin1String(operation.englishName);
    return QString();
}

const QStringList& TR9RemItem_CustomOperation::AcrobatDomains()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList domains = {QStringLiteral("com.adobe.Acrobat.Pro_x86_9.0"),
                                        QStringLiteral("com.adobe.Acrobat.Pro"), QStringLiteral("com.adobe.Reader")};
    return domains;
}

Dictionary TR9RemItem_CustomOperation::GetUniqueDictionary() const
{
    Dictionary dictionary;
    dictionary.SetValue(QStringLiteral("command_id"), CommandID);
    return dictionary;
}

void TR9RemItem_CustomOperation::SetUniqueDictionary(const Dictionary& dictionary)
{
    // Without the key the identifier becomes empty; it then matches no branch of ResolveUnique,
    // and the rule finds nothing.
    CommandID = TextFrom(dictionary, QStringLiteral("command_id"));
}

TR9RemItemPtr TR9RemItem_CustomOperation::GetUniqueDuplicate() const
{
    // Create gives default values, so this copy lacks the shared properties until GetDuplicate
    // adds them.
    auto duplicate = Create();
    duplicate->CommandID = CommandID;
    return duplicate;
}

QString TR9RemItem_CustomOperation::GetUniqueDescription() const
{
    return QStringLiteral("Command: ") + EnglishNameFromUID(CommandID);
}

std::vector<TRFoundItemPtr> TR9RemItem_CustomOperation::ResolveUnique_PurgeLocations() const
{
    return {};
}

std::vector<TRFoundItemPtr> TR9RemItem_CustomOperation::ResolveUnique()
{
    std::vector<TRFoundItemPtr> found;
    // The recent lists are offered without a look at their content, so an empty or missing list
    // still yields an item; a failure to clear it shows up later as a record from
    // ClearRecentItems.
    if (isAnyOf(CommandID, {"FinderApplications", "FinderDocuments", "FinderServers"})) {
        found.push_back(TRFoundItem::FromCustomOperation(*this));
    } else if (const QString pattern = presencePattern(CommandID); !pattern.isEmpty()) {
        // One item stands for the operation however many databases match: three Firefox profiles
        // give one item, and its cleaner expands the pattern again and visits all three.
        if (!DatabaseFiles(pattern).empty()) found.push_back(TRFoundItem::FromCustomOperation(*this));
    } else if (is(CommandID, "Clipboard")) {
        // Works on a copy of the installed functions; with no function installed, or a count of 0,
        // nothing is offered.
        const SystemClipboard::Access clipboard = SystemClipboard::Installed();
        if (clipboard.FlavourCount && clipboard.FlavourCount() > 0)
            found.push_back(TRFoundItem::FromCustomOperation(*this));
    } else if (is(CommandID, "Acrobat9")) {
        for (const QString& domain : AcrobatDomains())
            if (ResolveUnique_Acrobat(domain)) {
                found.push_back(TRFoundItem::FromCustomOperation(*this));
                // One item is enough, because Execute cleans all the domains for it. If just the
                // last domain holds a list, the loop tests three domains and still adds a single
                // item.
                break;
            }
    } else if (is(CommandID, "MSOffice2008+2011Recent")) {
        found = ResolveUnique_MSOffice();
    } else if (is(CommandID, "PurgeLocations")) {
        found = ResolveUnique_PurgeLocations();
    }
    return found;
}

void TR9RemItem_CustomOperation::ClearRecentItems(int32_t kind, Records& errors)
{
    // The desktop's list may be missing or damaged; that is reported, never thrown.
    QString problem;
    if (!RecentItems::Clear(kind, problem))
        errors.emplace_back(1, QStringLiteral("Could not clear the recent items list."), problem, -1);
}

bool TR9RemItem_CustomOperation::Execute_CustomPurgeLocations(TRFoundItem& item, Records& errors,
                                                              bool& needsAdministrator)
{
    return TR9RemItem_FolderItem::Execute(item, errors, needsAdministrator);
}

bool TR9RemItem_CustomOperation::Execute(TRFoundItem& item, std::vector<ErrorMessageBRX>& errors,
                                         bool& needsAdministrator)
{
    // Cleared first, since of the branches below just PurgeLocations hands the flag on.
    needsAdministrator = false;
    const QString id = item.SourceCustomCommandUID;
    if (is(id, "FinderApplications"))
        ClearRecentItems(RecentItems::kRecentApplications, errors);
    else if (is(id, "FinderDocuments"))
        ClearRecentItems(RecentItems::kRecentDocuments, errors);
    else if (is(id, "FinderServers"))
        ClearRecentItems(RecentItems::kRecentServers, errors);
    else if (is(id, "Clipboard")) {
        const SystemClipboard::Access clipboard = SystemClipboard::Installed();
        if (clipboard.Clear) clipboard.Clear();
    } else if (is(id, "CaminoHistory"))
        Execute_CustomCaminoHistory(item, errors);
    else if (is(id, "FireFox3History"))
        Execute_CustomFireFoxHistory(item, errors);
    else if (is(id, "FireFox3SiteIcons"))
        Execute_CustomFireFoxSiteIcons(item, errors);
    else if (is(id, "FireFox3InputHistory"))
        Execute_CustomFireFoxInputHistory(item, errors);
    else if (is(id, "ChromeSiteIconsDB"))
        Execute_CustomChromeSiteIcons(item, errors);
    else if (is(id, "ChromeFormValuesDB"))
        Execute_CustomChromeFormValues(item, errors);
    else if (is(id, "SkypeChatHistory"))
        Execute_CustomSkypeChatHistory(item, errors);
    else if (is(id, "SkypeAccounts"))
        Execute_CustomSkypeAccounts(item, errors);
    else if (is(id, "SkypeVoiceMail"))
        Execute_CustomSkypeVoiceMails(item, errors);
    else if (is(id, "OperaFormValuesDB"))
        Execute_CustomOperaFormValues(item, errors);
    else if (is(id, "MSOffice2008+2011Recent"))
        Execute_CustomMSOffice(item, errors);
    else if (is(id, "Acrobat9")) {
        // All the domains are cleaned, including those that held no list when the rule was
        // resolved.
        for (const QString& domain : AcrobatDomains()) Execute_CustomAcrobat(domain, item, errors);
    } else if (is(id, "PurgeLocations"))
        return Execute_CustomPurgeLocations(item, errors, needsAdministrator);
    // Also reached by an identifier that matches no branch, which does nothing and leaves no
    // record. Whether a cleaner succeeded has to be read from errors, not from this value.
    return true;
}
