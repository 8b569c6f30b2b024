#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "platform/core/fs/FolderItem.h"

class QFileDialog;

// A named kind of file: its extensions text lists one or more extensions
// separated by ";", each with or without a leading ".".
struct FileTypeBRX {
    QString Name;
    QString Extensions;
};

// The declared file types of the application: every file, and applications
// (bundles, which declare no extension).
namespace CoreFileTypes {
const FileTypeBRX& EveryFile();
const FileTypeBRX& Application();
}  // namespace CoreFileTypes

// What a file dialog should offer. Callers make a fresh record per dialog.
struct FolderDialogOptionsBRX {
    bool AllowMultipleSelection = false;
    bool AllowFolderSelection = true;
    bool AllowFileSelection = true;
    // Bundles are plain folders here: the panels always let the user browse them.
    bool AllowOpeningPackages = false;
    bool ShowInvisibleFiles = false;
    FolderItem StartDirectory;
    QString Title = QStringLiteral("Open");
    QString Prompt;
    std::vector<FileTypeBRX> FilterExtensions;
    bool ResolveAliases = true;
    QString SaveFileName;

    // The extensions of FilterExtensions, in order, each trimmed and without one
    // leading "."; duplicates kept.
    QStringList ExtensionList() const;
};

// The open and save panels, driven by an options record.
namespace FolderItemExtension {

// The chosen items in the panel's order; empty when the user cancels.
std::vector<FolderItem> GetOpenMasterDialogBRX(const FolderDialogOptionsBRX& options);
// The chosen place and name, or nil when the user cancels.
FolderItem GetSaveMasterDialogbRX(const FolderDialogOptionsBRX& options);
FolderItem GetSaveFileBRX(const QString& title, const QString& prompt, const QString& defaultName,
                          const FolderItem& startFolder, const std::vector<FileTypeBRX>* fileTypes);
// The save panel's default name: at most 255 characters with the extension kept,
// and with ":", "/" and "\" replaced by "_".
QString SaveDefaultName(const QString& saveFileName);

// How a configured panel is run: by default it is shown modally and answers the
// chosen paths (empty when cancelled). Tests replace it, look at the panel and
// answer for the user. Returns the previous runner.
using DialogRunner = std::function<QStringList(QFileDialog& dialog)>;
DialogRunner SetDialogRunner(DialogRunner runner);

}  // namespace FolderItemExtension
