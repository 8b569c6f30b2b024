// The cleaning operations that clear recent-file lists other applications keep in
// the current user's preferences. Only the one entry is taken out of a domain; every
// other value, data and dates included, is written back as it was.
#include <utility>
#include <vector>

#include "core/convert/CoreFoundationExtension.h"
#include "core/prefs/CFPreferencesMBS.h"
#include "core/prefs/CorePreferences.h"
#include "core/process/ThreadBRX.h"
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
bool isNumericKey(const QString& key)
{
    if (key.isEmpty()) return false;
    for (const QChar c : key)
        if (c < u'0' || c > u'9') return false;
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
    QStringList remove;
    for (int i = keys.Count() - 1; i >= 0; --i) {
        const QString key = keyText(keys.ItemAt(i));
        if (isOfficeRecentKey(key)) remove << key;
        ThreadBRX::YieldCurrent();
    }
    if (remove.isEmpty()) return;
    preferences.SetMultiple(CFObject(), remove, kOfficeDomain, currentUser(), anyHost());
    if (!CorePreferences::SynchronizeBRX(preferences, kOfficeDomain, false, true))
        errors.emplace_back(1, QStringLiteral("Could not sync preferences to disk."), kOfficeDomain, -1);
}

bool TR9RemItem_CustomOperation::ResolveUnique_Acrobat(const QString& domain) const
{
    const CFPreferencesMBS preferences;
    const CFObject keys = preferences.CopyKeyList(domain, currentUser(), anyHost());
    if (keys.IsNil()) return false;
    QStringList numeric;
    for (int i = keys.Count() - 1; i >= 0; --i) {
        const QString key = keyText(keys.ItemAt(i));
        if (isNumericKey(key)) numeric << key;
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
    // Only the changed entries are handed back: the rest of the domain stays exactly
    // as it is on disk.
    // Made in one go, as a dictionary past a few hundred keys is made anew on every Set.
    std::vector<std::pair<QByteArray, CFObject>> entries;
    for (auto& [key, entry] : values.Entries()) {
        if (isNumericKey(key) && holdsRecentFiles(entry)) {
            CFObject general = entry.Value(QStringLiteral("AVGeneral"));
            general.Remove(QStringLiteral("RecentFiles"));
            entry.Set(QStringLiteral("AVGeneral"), general);
            entries.emplace_back(key.toUtf8(), entry);
        }
        ThreadBRX::YieldCurrent();
    }
    if (entries.empty()) return;
    const CFObject changed = CFObject::NewDictionary(entries);
    preferences.SetMultiple(changed, {}, domain, currentUser(), anyHost());
    if (!preferences.Synchronize(domain, currentUser(), anyHost()))
        errors.emplace_back(1, QStringLiteral("Could not sync preferences to disk."), domain, -1);
}
