#pragma once
#include "rules/TR9RemItem.h"

class ErrorMessageBRX;

// The removal rule for one of the seventeen built-in cleaning operations, named by
// its identifier (CommandID): the desktop's recent lists, the clipboard, and the
// histories, site icons, form values, recent-file lists and accounts that other
// applications keep in the user's folders and preferences. Its class-level Execute
// runs the cleaner of a found item of type 3.
class TR9RemItem_CustomOperation : public TR9RemItem {
public:
    static std::shared_ptr<TR9RemItem_CustomOperation> Create() { return Construct<TR9RemItem_CustomOperation>(); }

    QString CommandID;

    // The seventeen identifiers in catalogue order, "PurgeLocations" last.
    static QStringList GetAllOperations();
    // The display name; "" for "PurgeLocations" and identifiers outside the catalogue.
    static QString EnglishNameFromUID(const QString& id);
    // Runs the cleaner of the item's operation; failures are reported as records
    // only. True for every identifier except "PurgeLocations", whose result is the
    // file and folder executor's.
    static bool Execute(TRFoundItem& item, std::vector<ErrorMessageBRX>& errors, bool& needsAdministrator);

    // Whether the domain holds an Acrobat recent-files list.
    bool ResolveUnique_Acrobat(const QString& domain) const;
    // One found item when "com.microsoft.office" holds an Office recent-file key.
    std::vector<TRFoundItemPtr> ResolveUnique_MSOffice() const;

    // The three domains of the Acrobat cleaner, in the order they are cleaned.
    static const QStringList& AcrobatDomains();

    // The existing files a database pattern matches, without the files SQLite keeps
    // beside a database ("-journal", "-wal", "-shm"): those are no databases.
    static std::vector<FolderItem> DatabaseFiles(const QString& pattern);

protected:
    friend class TR9RemItem;
    TR9RemItem_CustomOperation() = default;

    Dictionary GetUniqueDictionary() const override;
    void SetUniqueDictionary(const Dictionary& dictionary) override;
    TR9RemItemPtr GetUniqueDuplicate() const override;
    std::vector<TRFoundItemPtr> ResolveUnique() override;
    QString GetUniqueDescription() const override;

private:
    std::vector<TRFoundItemPtr> ResolveUnique_PurgeLocations() const;

    using Records = std::vector<ErrorMessageBRX>;
    static void ClearRecentItems(int32_t kind, Records& errors);
    static bool Execute_CustomPurgeLocations(TRFoundItem& item, Records& errors, bool& needsAdministrator);

    // Databases.
    static void Execute_CustomCaminoHistory(TRFoundItem& item, Records& errors);
    static void Execute_CustomFireFoxHistory(TRFoundItem& item, Records& errors);
    static void Execute_CustomFireFoxSiteIcons(TRFoundItem& item, Records& errors);
    static void Execute_CustomFireFoxInputHistory(TRFoundItem& item, Records& errors);
    static void Execute_CustomOperaFormValues(TRFoundItem& item, Records& errors);
    static void Execute_CustomChromeSiteIcons(TRFoundItem& item, Records& errors);
    static void Execute_CustomChromeFormValues(TRFoundItem& item, Records& errors);
    static void Execute_CustomSkypeChatHistory(TRFoundItem& item, Records& errors);
    static void Execute_CustomSkypeAccounts(TRFoundItem& item, Records& errors);
    static void Execute_CustomSkypeVoiceMails(TRFoundItem& item, Records& errors);

    // Preferences.
    static void Execute_CustomMSOffice(TRFoundItem& item, Records& errors);
    static void Execute_CustomAcrobat(const QString& domain, TRFoundItem& item, Records& errors);
};
