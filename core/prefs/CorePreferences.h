#pragma once
#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

#include "core/prefs/CFPreferencesMBS.h"
#include "platform/core/fs/FolderItem.h"
#include "platform/core/values/Dictionary.h"
#include "platform/core/values/Variant.h"

// The one way the program reads and writes its preferences: typed getters and
// setters over the application's domain of the current user (any host), an
// in-memory table of defaults that getters fall back on, and operations on any
// domain (the removal rules use those on other applications' domains).
//
// Every change is written to disk at once. Every read asks the store anew, which
// sees changes made by other processes (PreferenceStore).
//
// Until Load has run (HasInitialized true) every getter answers the empty value of
// its type: "", false, 0, empty bytes or nullopt.
namespace CorePreferences {

inline const QString kApplicationDomain = QStringLiteral("com.brellix.Purgelane");

// False at start; set by Load right after its first synchronisation; never reset.
std::atomic<bool>& HasInitialized();

// --- defaults (in memory only, never written) ------------------------------------
// A copy of the defaults table; nullopt while there is none.
std::optional<Dictionary> dPreferenceDefaults();
// Replaces the table with a new, empty one (Load does this before registering).
void InstallEmptyPreferenceDefaults();
// Creates an empty table when there is none yet; an existing one is kept.
void EnsurePreferenceDefaults();
// Stores the default of a key, replacing an earlier one. (Creates the table when
// there is none, rather than losing the default.)
void SetPrefsDefaultValue(const QString& key, const Variant& value);

// --- the application's domain ------------------------------------------------------
// Synchronises the application's domain; a failure is only logged.
void Synchronize();

QString GetPrefsStrValue(const QString& key);
// The domain argument: "" means the application's domain.
bool GetPrefsBoolValue(const QString& key, const QString& domain = QString());
double GetPrefsNumberValue(const QString& key, const QString& domain = QString());
// The stored bytes (stored text gives its UTF-8 bytes).
QByteArray GetPrefsBinaryValue(const QString& key);
std::optional<Dictionary> GetPrefsDictionaryValue(const QString& key);

// Empty text removes the key.
void SetPrefsValue(const QString& key, const QString& value);
// remove true removes the key and ignores the value.
void SetPrefsValue(const QString& key, bool value, bool remove);
void SetPrefsValue(const QString& key, double value, bool remove);
// Stored as property-list data; empty bytes remove the key.
void SetPrefsBinaryValue(const QString& key, const QByteArray& bytes);
// nullopt removes the key.
void SetPrefsDictionaryValue(const QString& key, const std::optional<Dictionary>& value);

// The dictionary as the text of an XML property list.
QString FWDictToNativeStr(const Dictionary& dictionary);

// --- any domain (current user, any host) -------------------------------------------
// An empty domain stands for the any-application domain. Logs a failure.
bool SynchronizeBRX(const CFPreferencesMBS& prefs, const QString& domain, bool anyUser, bool anyHost);
bool AppHasKeyBRX(const CFPreferencesMBS& prefs, const QString& domain, const QString& key);
// The stored value as a native value; nothing when not stored.
Variant AppGetKeyBRX(const CFPreferencesMBS& prefs, const QString& domain, const QString& key);
// Writes and synchronises; the result is the synchronisation's. A value that has no
// property-list form removes the key.
bool AppSetKeyBRX(const CFPreferencesMBS& prefs, const QString& domain, const QString& key, const Variant& value);
bool AppRemoveKeyBRX(const CFPreferencesMBS& prefs, const QString& domain, const QString& key);

// --- loading, saving and file values ------------------------------------------------
// Load, Save and the values that hold a file are in core/refs/CorePreferencesLoad.h:
// a file reference reads preferences, so they sit in the layer above them.

}  // namespace CorePreferences
