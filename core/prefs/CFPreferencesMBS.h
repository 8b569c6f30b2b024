#pragma once
#include <QString>
#include <QStringList>

#include "platform/core/values/CFObject.h"

// The preferences service object of the framework's kit. It carries no state:
// every call goes to the one PreferenceStore of the process, which keeps each
// domain of each user and host in its own property-list file.
class CFPreferencesMBS {
public:
    // The service's constants; their texts are those of the real service.
    static QString kCFPreferencesAnyApplication();
    static QString kCFPreferencesCurrentUser();
    static QString kCFPreferencesAnyUser();
    static QString kCFPreferencesCurrentHost();
    static QString kCFPreferencesAnyHost();

    // The stored value of the key, nil when none.
    CFObject CopyValue(const QString& key, const QString& applicationID, const QString& userName,
                       const QString& hostName) const;
    // Stores the value under the key until the next Synchronize; nil removes the key.
    void SetValue(const QString& key, const CFObject& value, const QString& applicationID, const QString& userName,
                  const QString& hostName) const;
    // Sets the keys of the dictionary (nil: none) and removes the listed keys.
    void SetMultiple(const CFObject& keysToSet, const QStringList& keysToRemove, const QString& applicationID,
                     const QString& userName, const QString& hostName) const;
    // The domain's keys (an array of strings, each holding its key's bytes as the file
    // has them: DecodeKeyName reads one as text that finds the key again), nil when
    // the domain has no file.
    CFObject CopyKeyList(const QString& applicationID, const QString& userName, const QString& hostName) const;
    // The values of those of the keys that have one (a dictionary), nil when the
    // domain has no file.
    CFObject CopyMultiple(const QStringList& keys, const QString& applicationID, const QString& userName,
                          const QString& hostName) const;
    // The domain's keys and values (a dictionary), nil when the domain has no file.
    CFObject CopyDictionary(const QString& applicationID, const QString& userName, const QString& hostName) const;
    // The names of the domains that have a file for the user and host (an array of
    // strings, by name), nil when there is no preferences folder. The global domain
    // and other hidden files are not listed.
    CFObject CopyApplicationList(const QString& userName, const QString& hostName) const;
    // Writes waiting changes and reads what changed on disk. False when the domain
    // cannot be served or its file cannot be written.
    bool Synchronize(const QString& applicationID, const QString& userName, const QString& hostName) const;
};
