// The XML reader's file getters live with the file reference they rebuild.
#include "core/convert/UniversalExtension.h"
#include "core/refs/SmartFolderItemBRX.h"
#include "core/xml/XMLData.h"
#include "core/xml/XMLTextValues.h"

// An absent entry gives defaultValue, while one that decodes to an empty text gives nullptr,
// because Create answers so.
std::shared_ptr<SmartFolderItemBRX> XMLData::GetSmartFile(const QString& query,
                                                          const std::shared_ptr<SmartFolderItemBRX>& defaultValue) const
{
    bool found = false;
    const QString text = GetVariable(query, found);
    if (!found) return defaultValue;
    return SmartFolderItemBRX::Create(XMLTextValues::URLDecode(text, true));
}

// Resolves the reference at once. defaultValue covers only an absent entry; one that is there but
// finds nothing gives nil or an item that does not exist.
FolderItem XMLData::GetFile(const QString& query, const FolderItem& defaultValue) const
{
    bool found = false;
    const QString text = GetVariable(query, found);
    if (!found) return defaultValue;
    const auto ref = SmartFolderItemBRX::Create(XMLTextValues::URLDecode(text, true));
    return ref ? ref->GetFile() : FolderItem();
}
