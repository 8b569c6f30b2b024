#include "rules/TR9RemItem_PrefsKey.h"

#include "core/convert/CoreFoundationExtension.h"
#include "core/files/FolderItemExtension.h"
#include "core/prefs/CFPreferencesMBS.h"
#include "core/prefs/CorePreferences.h"
#include "core/prefs/PreferenceStore.h"
#include "core/process/ThreadBRX.h"
#include "platform/core/values/Utf8Name.h"
#include "rules/PropertyListFile.h"
#include "scan/ErrorMessageBRX.h"

namespace {

const QString& currentUser()
{
    static const QString user = CFPreferencesMBS::kCFPreferencesCurrentUser();
    return user;
}

const QString& anyHost()
{
    static const QString host = CFPreferencesMBS::kCFPreferencesAnyHost();
    return host;
}

// Whether the file, read again from disk after the removal was written, is without
// the key. A write can succeed and still leave the key in the file: another key that
// the written form turns into this one (a binary list writes a key that is not UTF-8
// as its Latin-1 reading), or a writer of another process in between. A file that no
// longer reads cannot tell, and is not taken for a removal either.
bool KeyIsGoneFromDisk(const FolderItem& file, const TRFound_Prefs& prefs, std::vector<ErrorMessageBRX>& errors)
{
    if (file.isNull() || !file.exists()) return true;
    const QString details = prefs.Domain + QStringLiteral(" -> ") + ShownKeyName(prefs.Key);
    const CFObject values = FolderItemExtension::ReadCFFileBRX(file);
    if (values.IsNil()) {
        errors.emplace_back(1, QStringLiteral("Could not read the preferences back from disk."), details, -1);
        return false;
    }
    if (!values.HasKey(prefs.Key)) return true;
    errors.emplace_back(1, QStringLiteral("The key is still in the preferences on disk."), details, -1);
    return false;
}

}  // namespace

Dictionary TR9RemItem_PrefsKey::GetUniqueDictionary() const
{
    Dictionary dictionary;
    dictionary.SetValue(QStringLiteral("domain"), Domain);
    dictionary.SetValue(QStringLiteral("key"), Key);
    dictionary.SetValue(QStringLiteral("as_path"), AsPath);
    return dictionary;
}

void TR9RemItem_PrefsKey::SetUniqueDictionary(const Dictionary& dictionary)
{
    Domain = TextFrom(dictionary, QStringLiteral("domain"));
    Key = TextFrom(dictionary, QStringLiteral("key"));
    AsPath = BooleanFrom(dictionary, QStringLiteral("as_path"));
}

TR9RemItemPtr TR9RemItem_PrefsKey::GetUniqueDuplicate() const
{
    auto duplicate = Create();
    duplicate->Domain = Domain;
    duplicate->Key = Key;
    duplicate->AsPath = AsPath;
    return duplicate;
}

QString TR9RemItem_PrefsKey::GetUniqueDescription() const
{
    return (Domain.isEmpty() ? QStringLiteral("(all domains)") : Domain) + QStringLiteral(" -> ") +
           (Key.isEmpty() ? QStringLiteral("(all keys)") : Key);
}

QStringList TR9RemItem_PrefsKey::GetAllDomains() const
{
    QStringList domains;
    const CFObject list = CFPreferencesMBS().CopyApplicationList(currentUser(), anyHost());
    for (int i = 0; i < list.Count(); ++i) {
        domains << CoreFoundationExtension::ToStringBRX(list.ItemAt(i), QString(), false, false);
        ThreadBRX::YieldCurrent();
    }
    return domains;
}

CFObject TR9RemItem_PrefsKey::GetKeyForDomain(const QString& key, const QString& domain)
{
    if (key.isEmpty() || domain.isEmpty()) return CFObject();
    return CFPreferencesMBS().CopyValue(key, domain, currentUser(), anyHost());
}

std::optional<Dictionary> TR9RemItem_PrefsKey::GetDictionaryForDomain(const QString& domain)
{
    const CFObject values = CFPreferencesMBS().CopyDictionary(domain, currentUser(), anyHost());
    if (values.IsNil()) return std::nullopt;
    return CoreFoundationExtension::ValueAsFWBRX(values).DictionaryValue();
}

std::vector<TRFoundItemPtr> TR9RemItem_PrefsKey::ResolveUnique()
{
    std::vector<TRFoundItemPtr> found;
    if (Domain.isEmpty()) {
        if (Key.isEmpty() || AsPath) return found;
        for (const QString& domain : GetAllDomains()) {
            if (!GetKeyForDomain(Key, domain).IsNil())
                found.push_back(std::make_shared<TRFoundItem>(domain, Key, false));
            ThreadBRX::YieldCurrent();
        }
        return found;
    }
    if (!AsPath) {
        if (Key.isEmpty()) {
            const CFObject keys = CFPreferencesMBS().CopyKeyList(Domain, currentUser(), anyHost());
            // Each key as text that names its own bytes: one that is not UTF-8 must
            // be found again and removed, never read as another key or as none.
            for (int i = 0; i < keys.Count(); ++i) {
                found.push_back(
                    std::make_shared<TRFoundItem>(Domain, DecodeKeyName(keys.ItemAt(i).StringBytes()), false));
                ThreadBRX::YieldCurrent();
            }
        } else if (!GetKeyForDomain(Key, Domain).IsNil()) {
            found.push_back(std::make_shared<TRFoundItem>(Domain, Key, false));
        }
        return found;
    }
    for (const FolderItem& file : FolderItemExtension::PopulateDynamicPathsOSX(Domain + QStringLiteral(".plist"))) {
        if (!file.isNull() && file.exists()) {
            if (Key.isEmpty()) {
                found.push_back(TRFoundItem::MakeFile(file, false, false, true));
            } else {
                const CFObject values = FolderItemExtension::ReadCFFileBRX(file);
                if (!values.IsNil() && values.HasKey(Key))
                    found.push_back(
                        std::make_shared<TRFoundItem>(FolderItemExtension::UnixPathBRX(file, false), Key, true));
            }
        }
        ThreadBRX::YieldCurrent();
    }
    return found;
}

bool TR9RemItem_PrefsKey::Execute(TRFoundItem& item, std::vector<ErrorMessageBRX>& errors)
{
    const TRFound_Prefs prefs = item.SourcePrefs ? *item.SourcePrefs : TRFound_Prefs();
    if (prefs.Domain.isEmpty() || prefs.Key.isEmpty()) {
        errors.emplace_back(1, QStringLiteral("Missing domain or key in Execute method."),
                            prefs.Domain + QStringLiteral(" -> ") + prefs.Key, -1);
        return false;
    }
    if (prefs.DomainIsPath) {
        const FolderItem file = FolderItemExtension::PathToFolderItemBRX(prefs.Domain);
        if (file.isNull() || !file.exists()) return true;
        // A file that does not read as a dictionary holds nothing this rule removes.
        CFObject values = FolderItemExtension::ReadCFFileBRX(file);
        if (values.IsNil() || !values.HasKey(prefs.Key)) return true;
        values.Remove(prefs.Key);
        if (!PropertyListFile::WriteInOriginalFormat(file, values)) {
            errors.emplace_back(1, QStringLiteral("Could not save preferences to disk."), prefs.Domain, -1);
            return false;
        }
        return KeyIsGoneFromDisk(file, prefs, errors);
    }
    const CFPreferencesMBS preferences;
    if (!CorePreferences::AppHasKeyBRX(preferences, prefs.Domain, prefs.Key)) return true;
    if (!CorePreferences::AppRemoveKeyBRX(preferences, prefs.Domain, prefs.Key)) {
        errors.emplace_back(1, QStringLiteral("Could not sync preferences to disk."), prefs.Domain, -1);
        return false;
    }
    return KeyIsGoneFromDisk(FolderItem(PreferenceStore::FilePathFor(prefs.Domain, currentUser(), anyHost())), prefs,
                             errors);
}
