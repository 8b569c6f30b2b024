#pragma once
#include <optional>

#include "platform/core/values/CFObject.h"
#include "rules/TR9RemItem.h"

class ErrorMessageBRX;

// The removal rule for preference keys: a key of a domain of the current user (an
// empty domain: every domain; an empty key: every key), or with AsPath a top-level
// key of the property-list files that a path pattern (without ".plist") names. Its
// class-level Execute removes the key of a found item of type 1.
class TR9RemItem_PrefsKey : public TR9RemItem {
public:
    static std::shared_ptr<TR9RemItem_PrefsKey> Create() { return Construct<TR9RemItem_PrefsKey>(); }

    QString Key;
    QString Domain;
    bool AsPath = false;

    // Removes the item's key and makes the change permanent. False, with a record, for
    // an item without domain or key, for a domain that could not be written, and when
    // the domain's file, as it is on disk afterwards, still holds the key (or no
    // longer reads). A file named by its path tells of the same by its record alone
    // and answers true; so does one that holds a value we cannot read, which is not
    // written back. A key the file does not hold is removed already: true.
    static bool Execute(TRFoundItem& item, std::vector<ErrorMessageBRX>& errors);
    // The key's value in the domain (current user, any host); nil when it has none or
    // when either argument is empty.
    static CFObject GetKeyForDomain(const QString& key, const QString& domain);
    // The whole domain as a native dictionary; nullopt when it has no preferences.
    static std::optional<Dictionary> GetDictionaryForDomain(const QString& domain);

protected:
    friend class TR9RemItem;
    TR9RemItem_PrefsKey() = default;

    Dictionary GetUniqueDictionary() const override;
    void SetUniqueDictionary(const Dictionary& dictionary) override;
    TR9RemItemPtr GetUniqueDuplicate() const override;
    std::vector<TRFoundItemPtr> ResolveUnique() override;
    QString GetUniqueDescription() const override;

private:
    QStringList GetAllDomains() const;
};
