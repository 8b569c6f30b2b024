#pragma once
#include "platform/core/fs/FolderItem.h"

#include <QString>
#include <QUrl>

#include <functional>

// What the lists and menus do with a file besides previewing it: show it in the
// desktop's file manager, or open it with the application the desktop associates
// with it. Nothing here ever runs the file itself, whatever its permissions. The
// desktop is reached through replaceable hooks so tests never open anything.
namespace FoundFileActions {

// Shows the file selected in a file-manager window (the desktop's ShowItems over
// D-Bus, else its parent folder opened); beeps and does nothing else for a nil or
// missing file, and beeps and logs when neither way worked. A start that is not
// trusted (EnvironmentTrust::Trusted: as root) tries neither. Neither this nor
// Launch hands on a path that is not text: they beep and log instead.
void RevealBRX(const FolderItem& file);
// Opens the file by the desktop's association; beeps for a nil or missing file.
// Answers whether the desktop took it; a start that is not trusted never asks it,
// and asks the user (PlatformHooks::ShowPlainMessageBox) to open the file himself.
bool Launch(const FolderItem& file);

// The doors to the desktop: the file-manager request (answers false when no file
// manager answered) and the opening of an address. nullptr restores the real ones.
using ShowItemsHook = std::function<bool(const QString& path)>;
using OpenUrlHook = std::function<bool(const QUrl& url)>;
void SetShowItemsHook(ShowItemsHook hook);
void SetOpenUrlHook(OpenUrlHook hook);

}  // namespace FoundFileActions
