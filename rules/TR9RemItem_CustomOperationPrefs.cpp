// The cleaning operations that clear recent-file lists other applications keep in
// the current user's preferences. Only the one entry is taken out of a domain; every
// other value, data and dates included, is written back as it was.
#include <QSet>

#include <optional>
#include <utility>
#include <vector>

#include "core/convert/CoreFoundationExtension.h"
#include "core/prefs/CFPreferencesMBS.h"
#include "core/prefs/CorePreferences.h"
#include "core/prefs/PreferenceStore.h"
#include "core/process/ThreadBRX.h"
#include "platform/core/values/Utf8Name.h"
#include "rules/TR9RemItem_CustomOperation.h"
#include "scan/ErrorMessageBRX.h"

namespace {

const QString kOfficeDomain = QStringLiteral("com.microsoft.office");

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

bool isOfficeRecentKey(const QString& key)
{
    static const QStringList markers = {QStringLiteral("2008\\File Aliases\\"),
                                        QStringLiteral("2008\\MRU Access Date\\"), QStringLiteral("14\\File MRU\\")};
    for (const QString& marker : markers)
        if (key.contains(marker, Qt::CaseInsensitive)) return true;
    return false;
}

// Decimal digits only.
bool isNumericKey(QByteArrayView key)
{
    if (key.isEmpty()) return false;
    for (const char c : key)
        if (c < '0' || c > '9') return false;
    return true;
}

QString keyText(const CFObject& key)
{
    return CoreFoundationExtension::ToStringBRX(key, QString(), false, false);
}

bool holdsRecentFiles(const CFObject& entry)
{
    if (entry.GetKind() != CFObject::Kind::Dictionary) return false;
    const CFObject general = entry.Value(QStringLiteral("AVGeneral"));
    return general.GetKind() == CFObject::Kind::Dictionary && general.HasKey(QStringLiteral("RecentFiles"));
}

}  // namespace

std::vector<TRFoundItemPtr> TR9RemItem_CustomOperation::ResolveUnique_MSOffice() const
{
    const CFObject keys = CFPreferencesMBS().CopyKeyList(kOfficeDomain, currentUser(), anyHost());
    for (int i = keys.Count() - 1; i >= 0; --i) {
        if (isOfficeRecentKey(keyText(keys.ItemAt(i)))) return {TRFoundItem::FromCustomOperation(*this)};
        ThreadBRX::YieldCurrent();
    }
    return {};
}

void TR9RemItem_CustomOperation::Execute_CustomMSOffice(TRFoundItem&, Records& errors)
{
    const CFPreferencesMBS preferences;
    const CFObject keys = preferences.CopyKeyList(kOfficeDomain, currentUser(), anyHost());
    if (keys.IsNil()) return;
    // Each key by the name that holds its own bytes: read as text, a key that is not
    // UTF-8 names another key or none, and stays.
    QStringList remove;
    for (int i = keys.Count() - 1; i >= 0; --i) {
        const QString key = DecodeKeyName(keys.ItemAt(i).StringBytes());
        if (isOfficeRecentKey(key)) remove << key;
        ThreadBRX::YieldCurrent();
    }
    if (remove.isEmpty()) return;
    preferences.SetMultiple(CFObject(), remove, kOfficeDomain, currentUser(), anyHost());
    const QString path = PreferenceStore::FilePathFor(kOfficeDomain, currentUser(), anyHost());
    if (!CorePreferences::SynchronizeBRX(preferences, kOfficeDomain, false, true)) {
        // Left waiting, the removals would hide keys that the file still holds.
        PreferenceStore::Instance().WithdrawChanges(path, remove);
        errors.emplace_back(1, QStringLiteral("Could not sync preferences to disk."), kOfficeDomain, -1);
        return;
    }
    // Once for the whole batch, against what the store wrote (read again only when
    // the file changed since).
    const std::optional<QStringList> left = PreferenceStore::Instance().KeysOnDisk(path, remove);
    if (!left) {
        errors.emplace_back(1, QStringLiteral("Could not read the preferences back from disk."), kOfficeDomain, -1);
        return;
    }
    for (const QString& key : *left)
        errors.emplace_back(1, QStringLiteral("The key is still in the preferences on disk."),
                            kOfficeDomain + QStringLiteral(" -> ") + ShownKeyName(key), -1);
}

bool TR9RemItem_CustomOperation::ResolveUnique_Acrobat(const QString& domain) const
{
    const CFPreferencesMBS preferences;
    const CFObject keys = preferences.CopyKeyList(domain, currentUser(), anyHost());
    if (keys.IsNil()) return false;
    QStringList numeric;
    for (int i = keys.Count() - 1; i >= 0; --i) {
        const QByteArray key = keys.ItemAt(i).StringBytes();
        if (isNumericKey(key)) numeric << QString::fromLatin1(key);
        ThreadBRX::YieldCurrent();
    }
    const CFObject values = preferences.CopyMultiple(numeric, domain, currentUser(), anyHost());
    if (values.IsNil() || values.Count() == 0) return false;
    // One walk over the entries: a walk by index starts again from the first for each.
    for (const auto& [key, value] : values.Entries())
        if (holdsRecentFiles(value)) return true;
    return false;
}

void TR9RemItem_CustomOperation::Execute_CustomAcrobat(const QString& domain, TRFoundItem&, Records& errors)
{
    const CFPreferencesMBS preferences;
    const CFObject values = preferences.CopyDictionary(domain, currentUser(), anyHost());
    if (values.IsNil()) return;
    // Only the changed entries are handed back, each under its key's own bytes: the
    // rest of the domain stays exactly as it is on disk.
    // Made in one go, as a dictionary past a few hundred keys is made anew on every Set.
    std::vector<std::pair<QByteArray, CFObject>> entries;
    QStringList changedKeys;
    for (auto& [key, entry] : values.EntriesWithKeyBytes()) {
        if (isNumericKey(key) && holdsRecentFiles(entry)) {
            CFObject general = entry.Value(QStringLiteral("AVGeneral"));
            general.Remove(QStringLiteral("RecentFiles"));
            entry.Set(QStringLiteral("AVGeneral"), general);
            changedKeys << DecodeKeyName(key);
            entries.emplace_back(key, entry);
        }
        ThreadBRX::YieldCurrent();
    }
    if (entries.empty()) return;
    const CFObject changed = CFObject::NewDictionary(entries);
    preferences.SetMultiple(changed, {}, domain, currentUser(), anyHost());
    if (!preferences.Synchronize(domain, currentUser(), anyHost())) {
        // Left waiting, the changed entries would hide the lists the file still holds.
        PreferenceStore::Instance().WithdrawChanges(PreferenceStore::FilePathFor(domain, currentUser(), anyHost()),
                                                    changedKeys);
        errors.emplace_back(1, QStringLiteral("Could not sync preferences to disk."), domain, -1);
        return;
    }
    // The domain as written, once: a list still in a changed entry is a failure.
    const CFObject after = preferences.CopyDictionary(domain, currentUser(), anyHost());
    if (after.IsNil()) {
        errors.emplace_back(1, QStringLiteral("Could not read the preferences back from disk."), domain, -1);
        return;
    }
    const std::vector<QByteArray> changedBytes = changed.KeyBytes();
    const QSet<QByteArray> cleaned(changedBytes.begin(), changedBytes.end());
    for (const auto& [key, entry] : after.EntriesWithKeyBytes())
        if (cleaned.contains(key) && holdsRecentFiles(entry))
            errors.emplace_back(1, QStringLiteral("The key is still in the preferences on disk."),
                                domain + QStringLiteral(" -> ") + ShownKeyName(DecodeKeyName(key)) +
                                    QStringLiteral(" -> AVGeneral -> RecentFiles"),
                                -1);
}
