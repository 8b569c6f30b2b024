#include "core/prefs/CFPreferencesMBS.h"

#include "core/prefs/PreferenceStore.h"

QString CFPreferencesMBS::kCFPreferencesAnyApplication()
{
    return QStringLiteral("kCFPreferencesAnyApplication");
}

QString CFPreferencesMBS::kCFPreferencesCurrentUser()
{
    return QStringLiteral("kCFPreferencesCurrentUser");
}

QString CFPreferencesMBS::kCFPreferencesAnyUser()
{
    return QStringLiteral("kCFPreferencesAnyUser");
}

QString CFPreferencesMBS::kCFPreferencesCurrentHost()
{
    return QStringLiteral("kCFPreferencesCurrentHost");
}

QString CFPreferencesMBS::kCFPreferencesAnyHost()
{
    return QStringLiteral("kCFPreferencesAnyHost");
}

CFObject CFPreferencesMBS::CopyValue(const QString& key, const QString& applicationID, const QString& userName,
                                     const QString& hostName) const
{
    return PreferenceStore::Instance().CopyValue(PreferenceStore::FilePathFor(applicationID, userName, hostName), key);
}

void CFPreferencesMBS::SetValue(const QString& key, const CFObject& value, const QString& applicationID,
                                const QString& userName, const QString& hostName) const
{
    PreferenceStore::Instance().SetValue(PreferenceStore::FilePathFor(applicationID, userName, hostName), key, value);
}

void CFPreferencesMBS::SetMultiple(const CFObject& keysToSet, const QStringList& keysToRemove,
                                   const QString& applicationID, const QString& userName, const QString& hostName) const
{
    const QString path = PreferenceStore::FilePathFor(applicationID, userName, hostName);
    PreferenceStore& store = PreferenceStore::Instance();
    if (keysToSet.GetKind() == CFObject::Kind::Dictionary) {
        for (const auto& [key, value] : keysToSet.Entries()) store.SetValue(path, key, value);
    }
    for (const QString& key : keysToRemove) store.SetValue(path, key, CFObject());
}

bool CFPreferencesMBS::Synchronize(const QString& applicationID, const QString& userName, const QString& hostName) const
{
    return PreferenceStore::Instance().Synchronize(PreferenceStore::FilePathFor(applicationID, userName, hostName));
}
