#include "rules/TR9RemItem_PrefsKey.h"

#include <QFile>

#include <optional>

#include "core/convert/CoreFoundationExtension.h"
#include "core/files/FolderItemExtension.h"
#include "core/prefs/CFPreferencesMBS.h"
#include "core/prefs/CorePreferences.h"
#include "core/prefs/PreferenceStore.h"
#include "core/process/ThreadBRX.h"
#include "platform/core/values/SystemLog.h"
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

QString Details(const TRFound_Prefs& prefs)
{
    return prefs.Domain + QStringLiteral(" -> ") + ShownKeyName(prefs.Key);
}

// Whether the file, as it is after the removal, is without the key (`held`: the
// item's key when the file still holds it, nullopt when the file does not read);
// a record of why not otherwise. A write can succeed and still leave the key:
// another key that the written form turns into this one, or a writer of another
// process in between. A file that no longer reads cannot tell, and is not taken
// for a removal either.
bool KeyIsGone(const std::optional<QStringList>& held, const TRFound_Prefs& prefs, std::vector<ErrorMessageBRX>& errors)
{
    if (!held) {
        errors.emplace_back(1, QStringLiteral("Could not read the preferences back from disk."), Details(prefs), -1);
        return false;
    }
    if (held->isEmpty()) return true;
    errors.emplace_back(1, QStringLiteral("The key is still in the preferences on disk."), Details(prefs), -1);
    return false;
}

// Whether the file holds the key now (see KeyIsGone). The bytes just written stand
// for themselves when they are still what the file holds and read back exactly;
// otherwise it is read.
std::optional<QStringList> KeyInFileNow(const FolderItem& file, const QString& key, const CFObject& written,
                                        const PropertyListFile::Written& bytes)
{
    if (!file.exists()) return QStringList();
    CFObject values = written;
    QFile reader;
    if (!bytes.exact || !FolderItemExtension::OpenRegularFileForReading(file, reader) ||
        reader.readAll() != bytes.bytes || reader.error() != QFileDevice::NoError) {
        values = FolderItemExtension::ReadCFFileBRX(file);
        if (values.IsNil()) return std::nullopt;
    }
    return values.HasKey(key) ? QStringList{key} : QStringList();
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
        PlistGuard::ReadNotes notes;
        CFObject values = FolderItemExtension::ReadCFFileBRX(file, &notes);
        if (values.IsNil() || !values.HasKey(prefs.Key)) return true;
        // From here a file that is not written, or not as asked, is told of by its
        // record alone: the result stays true.
        const auto notSaved = [&] {
            errors.emplace_back(1, QStringLiteral("Could not save preferences to disk."), prefs.Domain, -1);
            return true;
        };
        if (notes.dropped > 0) {
            // Written back from what we read, another application's file would lose
            // the values we could not read: it is left as it is.
            SystemLog::WriteSystemLog(QStringLiteral("Preferences: the file \"%1\" holds a value that cannot be "
                                                     "read (the first %2); it is not changed.")
                                          .arg(prefs.Domain, QString::fromStdString(notes.firstDropped)));
            return notSaved();
        }
        values.Remove(prefs.Key);
        PropertyListFile::Written written;
        if (!PropertyListFile::WriteInOriginalFormat(file, values, &written)) return notSaved();
        KeyIsGone(KeyInFileNow(file, prefs.Key, values, written), prefs, errors);
        return true;
    }
    const CFPreferencesMBS preferences;
    if (!CorePreferences::AppHasKeyBRX(preferences, prefs.Domain, prefs.Key)) return true;
    const QString path = PreferenceStore::FilePathFor(prefs.Domain, currentUser(), anyHost());
    if (!CorePreferences::AppRemoveKeyBRX(preferences, prefs.Domain, prefs.Key)) {
        // Left waiting, the removal would hide the key that the file still holds.
        PreferenceStore::Instance().WithdrawChanges(path, {prefs.Key});
        errors.emplace_back(1, QStringLiteral("Could not sync preferences to disk."), prefs.Domain, -1);
        return false;
    }
    // The store holds what it wrote and reads the file again only when it changed since.
    return KeyIsGone(PreferenceStore::Instance().KeysOnDisk(path, {prefs.Key}), prefs, errors);
}
