/*
 * Keeps hold of a file or folder through several independent locators, trying them in turn until
 * one finds an existing item. GetFile is the centre: it answers from LastFile while that item
 * exists, else runs the look-ups and hands the result to UpdateFromFile, which rewrites the
 * locators from the item found. Create fills the locators from stored XML or a plain path and
 * resolves them at once. The getters and GetXML go through GetFile too, so even asking for a name
 * can change the stored locators.
 */
#include "core/refs/SmartFolderItemBRX.h"

#include <QMimeDatabase>

#include "core/files/FolderItemExtension.h"
#include "core/prefs/CorePreferences.h"
#include "core/refs/SandboxBRX.h"
#include "core/system/GlobalMethods.h"
#include "core/xml/XMLData.h"
#include "core/xml/XMLExtension.h"
#include "platform/core/values/SystemLog.h"

namespace {

void debugLog(const char* line)
{
    if (GlobalMethods::DebuggingEnabledBRX()) SystemLog::WriteSystemLog(QString::fromLatin1(line));
}

// System calls read a path as a C string that ends at its first NUL, so a text with one inside
// could resolve to a shorter path than the one stored. GetFile skips such path locators.
bool holdsNul(const QString& text)
{
    return text.contains(QChar(0));
}

// The path look-ups of the cascade answer as the framework's do: an item need not
// exist, but one whose folder is gone (a whole tree deleted, a volume not mounted)
// names nothing. Taking such an item would replace every locator, the bookmark
// among them, with those of a place that is not there.
FolderItem lookUp(const FolderItem& item)
{
    const FolderItem folder = item.parent();
    // An item without a parent passes unchecked. The second test follows a folder that is itself
    // an alias, so /link/file is kept when /link leads to a real folder.
    if (folder && !folder.isFolder() && !folder.resolved().isFolder()) return FolderItem();
    return item;
}

// Characters a command shell takes as they are; every other one is escaped.
bool shellSafe(QChar c)
{
    // isLetterOrNumber covers all of Unicode, so accented letters stay bare, while a space, quote,
    // bracket or backslash is escaped.
    return c.isLetterOrNumber() || QStringLiteral("/._-+,:@%^").contains(c);
}

}  // namespace

QString SmartFolderItemBRX::ShellPathOf(const FolderItem& item)
{
    if (!item) return QString();
    QString out;
    const QString path = item.path();
    out.reserve(path.size() * 2);
    for (QChar c : path) {
        if (!shellSafe(c)) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

// Undoes ShellPathOf: a backslash is dropped and the character after it taken as it stands, so two
// backslashes give one. A single one at the very end has nothing to escape and is kept.
FolderItem SmartFolderItemBRX::FromShellPath(const QString& shellPath)
{
    QString path;
    path.reserve(shellPath.size());
    for (int i = 0; i < shellPath.size(); ++i) {
        if (shellPath[i] == QLatin1Char('\\') && i + 1 < shellPath.size()) ++i;
        path += shellPath[i];
    }
    return FolderItem(path);
}

QString SmartFolderItemBRX::KindOf(const FolderItem& item)
{
    if (!item) return QStringLiteral("unknown");
    if (!item.exists()) {
        // Nothing on disk to ask: only what the name says, when its extension names a
        // known type.
        const QList<QMimeType> byName = QMimeDatabase().mimeTypesForFileName(item.name());
        return byName.isEmpty() ? QString() : byName.first().comment();
    }
    // Tested before the folder case, so an alias answers as an alias whatever it points to.
    if (item.isAlias()) return QStringLiteral("Alias");
    if (item.isFolder()) {
        if (item.name().endsWith(QLatin1String(".app"), Qt::CaseInsensitive)) return QStringLiteral("Application");
        return QStringLiteral("Folder");
    }
    const QMimeType type = QMimeDatabase().mimeTypeForFile(item.path());
    const QString comment = type.comment();
    return comment.isEmpty() ? QStringLiteral("Document") : comment;
}

std::shared_ptr<SmartFolderItemBRX> SmartFolderItemBRX::Create(const QString& text)
{
    if (text.isEmpty()) return nullptr;
    auto ref = std::make_shared<SmartFolderItemBRX>();
    const XMLData xml = XMLData::CreateFromString(text, false);
    const bool isXML = xml.Exists();
    if (isXML) {
        // The save-info bytes travel as Latin-1, where each byte maps to one character and back.
        // GetXML writes them the same way; decoding as UTF-8 here would corrupt bytes from 0x80
        // up.
        ref->LocateRelativeData = xml.GetURLDecodedString(QStringLiteral("rel_data"), QString(), true).toLatin1();
        ref->LocateAbsolutePath = xml.GetURLDecodedString(QStringLiteral("abs_path"), QString(), false);
        ref->LocateURLPath = xml.GetURLDecodedString(QStringLiteral("url_path"), QString(), false);
        ref->LocateShellPath = xml.GetURLDecodedString(QStringLiteral("shell_path"), QString(), false);
        ref->LocateUNIXPath = xml.GetURLDecodedString(QStringLiteral("unix_path"), QString(), false);
        ref->BackupFileName = xml.GetURLDecodedString(QStringLiteral("backup_file_name"), QString(), false);
        ref->LocateMacBookmarkData = xml.GetURLDecodedString(QStringLiteral("mac_bookmark_data"), QString(), false);
    } else {
        // Which form a plain text has is not known, so every locator but the bookmark gets it, and
        // the cascade in GetFile finds out which reading names an item.
        ref->LocateRelativeData = text.toUtf8();
        ref->LocateAbsolutePath = text;
        ref->LocateURLPath = text;
        ref->LocateShellPath = text;
        ref->LocateUNIXPath = text;
    }
    const FolderItem item = ref->GetFile();
    // The raw text was only a trial value and must not stay in locators of other forms. If an
    // existing item was found, UpdateFromFile below fills them again from it; after a nil result
    // they stay empty.
    if (!isXML) {
        ref->LocateRelativeData.clear();
        ref->LocateAbsolutePath.clear();
        ref->LocateURLPath.clear();
        ref->LocateShellPath.clear();
        ref->LocateUNIXPath.clear();
    }
    ref->UpdateFromFile(item);
    return ref;
}

std::shared_ptr<SmartFolderItemBRX> SmartFolderItemBRX::Create(const FolderItem& item)
{
    if (!item) return nullptr;
    auto ref = std::make_shared<SmartFolderItemBRX>();
    ref->UpdateFromFile(item);
    return ref;
}

FolderItem SmartFolderItemBRX::GetFile()
{
    if (LastFile && LastFile->exists()) return *LastFile;

    FolderItem candidate;
    // Evaluated anew before each step: a candidate that does not exist lets the cascade go on, yet
    // it remains the answer if no later step replaces it.
    auto missing = [&] { return !candidate || !candidate.exists(); };

    if (missing() && !LocateMacBookmarkData.isEmpty()) {
        debugLog("Restoring file from Mac Bookmark Data");
        candidate = SandboxBRX::RestoreFileFromBookmarkData(LocateMacBookmarkData, FolderItem());
    }
    if (missing() && !LocateRelativeData.isEmpty()) {
        debugLog("Restoring file from relative data");
        // Only this step depends on the preference; with it off, the candidate stays as it was.
        if (CorePreferences::GetPrefsBoolValue(QStringLiteral("ResolveFileLocationsExtensively")))
            candidate = SandboxBRX::FolderItemFromSaveInfo(LocateRelativeData, FolderItem(QStringLiteral("/")));
    }
    if (missing() && !LocateAbsolutePath.isEmpty() && !holdsNul(LocateAbsolutePath)) {
        debugLog("Restoring file from absolute path");
        // A nil look-up must not wipe out an earlier candidate, hence the assignment only on
        // success.
        if (const FolderItem f = lookUp(FolderItem(LocateAbsolutePath))) candidate = f;
    }
    if (missing() && !LocateURLPath.isEmpty() && !holdsNul(LocateURLPath)) {
        debugLog("Restoring file from URL path");
        if (const FolderItem f = SandboxBRX::FromURLPath(LocateURLPath)) candidate = f;
    }
    if (missing() && !LocateShellPath.isEmpty() && !holdsNul(LocateShellPath)) {
        debugLog("Restoring file from shell path");
        if (const FolderItem f = lookUp(FromShellPath(LocateShellPath))) candidate = f;
    }
    if (missing() && !LocateUNIXPath.isEmpty() && !holdsNul(LocateUNIXPath)) {
        debugLog("Restoring file from UNIX path");
        if (const FolderItem f = lookUp(FolderItemExtension::PathToFolderItemBRX(LocateUNIXPath))) candidate = f;
    }
    // Brings the other locators in line with the one that worked: after a rename found through the
    // bookmark, the old paths are replaced here. A nil candidate changes nothing.
    UpdateFromFile(candidate);
    return candidate;
}

void SmartFolderItemBRX::UpdateFromFile(const FolderItem& item)
{
    if (!item) return;
    // Once LastFile is set, a missing item cannot overwrite the locators, since the old ones may
    // still lead to the item later.
    if (!item.exists() && LastFile) return;
    // A new object, not a change to the old one: copies made by DuplicateMe share the old pointer
    // and must keep their item.
    LastFile = std::make_shared<FolderItem>(item);
    LocateRelativeData = SandboxBRX::SaveInfo(item, FolderItem());
    LocateAbsolutePath = item.path();
    LocateShellPath = ShellPathOf(item);
    LocateURLPath = SandboxBRX::URLPathOf(item);
    LocateUNIXPath = FolderItemExtension::UnixPathBRX(item, false);
    BackupFileName = item.name();
    LocateMacBookmarkData = SandboxBRX::CreateBookmarkDataBRX(item, FolderItem());
}

QString SmartFolderItemBRX::GetXML()
{
    XMLNodeRef doc = XMLNodeRef::NewDocument();
    pugi::xml_node rootNode = doc.node().append_child("root");
    const XMLNodeRef root = doc.InSameDocument(rootNode);
    // GetFile returns early while LastFile exists and leaves the locators alone, so they are
    // refreshed here before being written. After a nil result the stored values are written as
    // they are.
    UpdateFromFile(GetFile());
    XMLExtension::SetString(root, QStringLiteral("rel_data"), QString::fromLatin1(LocateRelativeData), true);
    XMLExtension::SetString(root, QStringLiteral("abs_path"), LocateAbsolutePath, true);
    XMLExtension::SetString(root, QStringLiteral("url_path"), LocateURLPath, true);
    XMLExtension::SetString(root, QStringLiteral("shell_path"), LocateShellPath, true);
    XMLExtension::SetString(root, QStringLiteral("unix_path"), LocateUNIXPath, true);
    XMLExtension::SetString(root, QStringLiteral("backup_file_name"), BackupFileName, true);
    XMLExtension::SetString(root, QStringLiteral("mac_bookmark_data"), LocateMacBookmarkData, true);
    return XMLData(root).ToString();
}

QString SmartFolderItemBRX::GetFileDisplayName()
{
    // The name as people see it: a ":" of a file-system name shows as "/".
    if (const FolderItem item = GetFile()) return item.name().replace(QLatin1Char(':'), QLatin1Char('/'));
    if (!BackupFileName.isEmpty()) return BackupFileName;
    return QStringLiteral("unknown");
}

std::shared_ptr<SmartFolderItemBRX> SmartFolderItemBRX::DuplicateMe() const
{
    auto copy = std::make_shared<SmartFolderItemBRX>();
    copy->LocateRelativeData = LocateRelativeData;
    copy->LocateAbsolutePath = LocateAbsolutePath;
    copy->LocateURLPath = LocateURLPath;
    copy->LocateShellPath = LocateShellPath;
    copy->BackupFileName = BackupFileName;
    copy->LocateMacBookmarkData = LocateMacBookmarkData;
    copy->LocateUNIXPath = LocateUNIXPath;
    copy->LastFile = LastFile;
    return copy;
}

bool SmartFolderItemBRX::GetFileExists()
{
    const FolderItem item = GetFile();
    // GetFile may return an item with nothing on disk, so a non-nil answer alone does not prove
    // existence.
    return item && item.exists();
}

QString SmartFolderItemBRX::GetFileKind()
{
    if (const FolderItem item = GetFile()) return KindOf(item);
    return QStringLiteral("unknown");
}
