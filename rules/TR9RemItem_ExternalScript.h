#pragma once
#include "rules/TR9RemItem.h"

class ErrorMessageBRX;

// The removal rule for a shell script shipped in the bundle's "Scripts" folder:
// cleaning is done by running the script. Its class-level Execute runs the script of
// a found item of type 2 as the current user.
class TR9RemItem_ExternalScript : public TR9RemItem {
public:
    static std::shared_ptr<TR9RemItem_ExternalScript> Create() { return Construct<TR9RemItem_ExternalScript>(); }

    QString CommandFileName;
    bool RequiresRoot = false;

    // The shipped script of that name, or nil. Only a plain file name is looked up
    // ("/", ".", ".." and NUL never name a script), and only inside the bundle.
    static FolderItem FindExternalTool(const QString& name);

    // Runs the item's script with /bin/sh; true only when it ended with status 0. A
    // script that needs administrator rights is not run: needsAdministrator is set.
    static bool Execute(TRFoundItem& item, std::vector<ErrorMessageBRX>& errors, bool& needsAdministrator);

protected:
    friend class TR9RemItem;
    TR9RemItem_ExternalScript() = default;

    Dictionary GetUniqueDictionary() const override;
    void SetUniqueDictionary(const Dictionary& dictionary) override;
    TR9RemItemPtr GetUniqueDuplicate() const override;
    std::vector<TRFoundItemPtr> ResolveUnique() override;
    QString GetUniqueDescription() const override;
};
