#pragma once
#include <QByteArray>
#include <QString>

#include <memory>

#include "platform/core/fs/FolderItem.h"

// A remembered file or folder that is found again after it moved or was renamed.
// It holds the item by several locators (save-info data, four kinds of path, a
// bookmark text), its last known name and the item it found last, and writes
// itself as a small XML text: the stored form of a file or folder throughout
// the system. References are shared objects (std::shared_ptr); nil is nullptr.
//
// The picture of the item comes from the GUI side (ExtensionGraphics), which
// resolves the reference with GetFile; the reference itself stays free of Gui so
// the core library can keep it.
class SmartFolderItemBRX {
public:
    QByteArray LocateRelativeData;
    QString LocateAbsolutePath;
    QString LocateURLPath;
    QString LocateShellPath;
    QString BackupFileName;
    QString LocateMacBookmarkData;
    QString LocateUNIXPath;

    // An XML text of a reference, or a path. Nil for the empty text; any other
    // text gives a reference, also when it names nothing.
    static std::shared_ptr<SmartFolderItemBRX> Create(const QString& text);
    // Nil for a nil item.
    static std::shared_ptr<SmartFolderItemBRX> Create(const FolderItem& item);

    virtual ~SmartFolderItemBRX() = default;

    virtual QString GetXML();
    // The item, or nil; the item may not exist.
    virtual FolderItem GetFile();
    virtual void UpdateFromFile(const FolderItem& item);
    virtual QString GetFileDisplayName();
    virtual std::shared_ptr<SmartFolderItemBRX> DuplicateMe() const;
    virtual bool GetFileExists();
    virtual QString GetFileKind();

    // The item found last (shared with copies made by DuplicateMe).
    FolderItem LastFileForTesting() const { return LastFile ? *LastFile : FolderItem(); }

    // The path forms the locators hold, and their look-ups.
    static QString ShellPathOf(const FolderItem& item);
    static FolderItem FromShellPath(const QString& shellPath);
    // The Finder-style kind text of an item; for an item that does not exist, the
    // kind its name's extension gives (empty when it gives none); "unknown" for nil.
    static QString KindOf(const FolderItem& item);

private:
    std::shared_ptr<FolderItem> LastFile;
};
