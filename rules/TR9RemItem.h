#pragma once
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/values/Dictionary.h"
#include "scan/TRFoundItem.h"

class TR9RemItem;
using TR9RemItemPtr = std::shared_ptr<TR9RemItem>;
using TRFoundItemList = std::shared_ptr<std::vector<TRFoundItemPtr>>;

// A removal rule: one thing the program can find and remove on this machine (a path
// below a well-known folder, a preference key, a shipped script, a built-in cleaning
// operation). The base class keeps what all rules share, the rule's dictionary form
// and its resolution into found items; each rule class supplies its own part
// through the five hooks.
//
// Rules are made only by NewItemFromType or a rule class's Create, so that every
// rule starts at the defaults of its dictionary form.
class TR9RemItem {
public:
    virtual ~TR9RemItem() = default;

    bool HideFromAS = false;
    bool RequiresFinderRestart = false;
    bool RequiresDockRestart = false;
    QString ResponsibleBundleID;
    // The result of the last Resolve; shared, so whoever holds the list sees it
    // emptied by the next Resolve.
    TRFoundItemList FoundItems = std::make_shared<std::vector<TRFoundItemPtr>>();

    QString GetDescription() const;
    Dictionary GetDictionary() const;
    void SetDictionary(const Dictionary& dictionary);
    int32_t GetType() const;
    TR9RemItemPtr GetDuplicate() const;
    void Resolve();

    // A new rule of the class for the type code, at its defaults. Any other code
    // throws std::invalid_argument ("unsupported format").
    static TR9RemItemPtr NewItemFromType(int32_t type);
    // "FolderItem", "Core Prefs", "External Script", "Custom Cmd"; "" for others.
    static QString Type2English(int32_t type);
    // The 1x and 2x picture names of a type's mini icon; empty for other codes.
    static QString MiniIconName(int32_t type);
    static QString MiniIcon2xName(int32_t type);

protected:
    TR9RemItem() = default;
    // Brings every property, the rule class's own included, to its dictionary
    // default. Called by the factories once the object is complete.
    virtual void Constructor();

    virtual Dictionary GetUniqueDictionary() const = 0;
    virtual void SetUniqueDictionary(const Dictionary& dictionary) = 0;
    virtual TR9RemItemPtr GetUniqueDuplicate() const = 0;
    virtual std::vector<TRFoundItemPtr> ResolveUnique() = 0;
    virtual QString GetUniqueDescription() const = 0;

    template <class Rule>
    static std::shared_ptr<Rule> Construct()
    {
        std::shared_ptr<Rule> rule(new Rule());
        rule->Constructor();
        return rule;
    }

    // Typed reads of a dictionary value with the rule's default for a missing key.
    static QString TextFrom(const Dictionary& dictionary, const QString& key, const QString& fallback = {});
    static bool BooleanFrom(const Dictionary& dictionary, const QString& key, bool fallback = false);
    static int32_t IntegerFrom(const Dictionary& dictionary, const QString& key, int32_t fallback);
};
