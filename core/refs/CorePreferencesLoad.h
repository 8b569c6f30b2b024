#pragma once
#include <QString>

#include <memory>

#include "platform/core/fs/FolderItem.h"

class SmartFolderItemBRX;

// The part of CorePreferences above the file references: loading (the defaults and
// the first run's file values), saving, and the preference values that hold a file
// (a SmartFolderItemBRX stored as its XML text under the key; until Load has run
// they answer nil and store nothing).
namespace CorePreferences {

// Registers the defaults and makes the store answer; once per run.
void Load();
// Records the running version and synchronises; may run any number of times.
void Save();
void SetupGlobalDefaults();

// A stored file reference resolved to its item; nil when none or unresolvable.
FolderItem GetPrefsFileValue(const QString& key);
std::shared_ptr<SmartFolderItemBRX> GetPrefsSmartFileValue(const QString& key);
// A nil or missing item (or reference) removes the key.
void SetPrefsValue(const QString& key, const FolderItem& value);
void SetPrefsValue(const QString& key, const std::shared_ptr<SmartFolderItemBRX>& value);

}  // namespace CorePreferences
