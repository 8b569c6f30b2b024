#include "core/prefs/CFPreferencesMBS.h"

#include "core/prefs/PreferenceStore.h"
#include "platform/core/values/Utf8Name.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <optional>
#include <utility>
#include <vector>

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
    // Each key by its bytes: read as text, a key that is not UTF-8 would name another.
    if (keysToSet.GetKind() == CFObject::Kind::Dictionary) {
        for (const auto& [key, value] : keysToSet.EntriesWithKeyBytes())
            store.SetValue(path, DecodeKeyName(key), value);
    }
    for (const QString& key : keysToRemove) store.SetValue(path, key, CFObject());
}

bool CFPreferencesMBS::Synchronize(const QString& applicationID, const QString& userName, const QString& hostName) const
{
    return PreferenceStore::Instance().Synchronize(PreferenceStore::FilePathFor(applicationID, userName, hostName));
}

CFObject CFPreferencesMBS::CopyKeyList(const QString& applicationID, const QString& userName,
                                       const QString& hostName) const
{
    // The keys alone: a domain is another application's, as large as it likes, and
    // its values are not asked for.
    const std::optional<std::vector<QByteArray>> names =
        PreferenceStore::Instance().CopyKeyBytes(PreferenceStore::FilePathFor(applicationID, userName, hostName));
    if (!names) return CFObject();
    // Each key as the string of its own bytes, as the file holds it: read as text, a
    // key that is not UTF-8 would name another key or none.
    CFObject keys = CFObject::NewMutableArray();
    for (const QByteArray& key : *names) keys.Append(CFObject::NewStringFromBytes(key));
    return keys;
}

CFObject CFPreferencesMBS::CopyMultiple(const QStringList& keys, const QString& applicationID, const QString& userName,
                                        const QString& hostName) const
{
    const CFObject values = CopyDictionary(applicationID, userName, hostName);
    if (values.IsNil()) return CFObject();
    // Made in one go: a dictionary past a few hundred keys is made anew on every Set,
    // and the domain is another application's, with as many keys as it likes.
    std::vector<std::pair<QByteArray, CFObject>> chosen;
    QSet<QString> taken;
    for (const QString& key : keys) {
        if (taken.contains(key) || !values.HasKey(key)) continue;
        taken.insert(key);
        chosen.emplace_back(EncodeKeyName(key), values.Value(key));
    }
    return CFObject::NewDictionary(chosen);
}

CFObject CFPreferencesMBS::CopyDictionary(const QString& applicationID, const QString& userName,
                                          const QString& hostName) const
{
    return PreferenceStore::Instance().CopyDictionary(PreferenceStore::FilePathFor(applicationID, userName, hostName));
}

CFObject CFPreferencesMBS::CopyApplicationList(const QString& userName, const QString& hostName) const
{
    // Where a domain of this user and host keeps its file.
    const QString probe = PreferenceStore::FilePathFor(QStringLiteral("probe"), userName, hostName);
    if (probe.isEmpty()) return CFObject();
    const QFileInfo probeInfo(probe);
    const QDir folder = probeInfo.dir();
    if (!folder.exists()) return CFObject();
    const QString suffix = probeInfo.fileName().mid(QStringLiteral("probe").size());  // ".plist" or ".<host>.plist"
    CFObject names = CFObject::NewMutableArray();
    const QStringList files = folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& file : files) {
        if (file.startsWith(u'.') || !file.endsWith(suffix) || file.size() == suffix.size()) continue;
        names.Append(CFObject::NewString(file.left(file.size() - suffix.size())));
    }
    return names;
}
