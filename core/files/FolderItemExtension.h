#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/core/fs/FolderItem.h"
#include "platform/core/values/CFObject.h"
#include "platform/core/values/EncodedText.h"

class QFile;
class QIODevice;

// The shared file-system helpers: names and paths, support, bundle and temporary
// files, text and property-list files, wildcard expansion and sizes. Nothing here
// keeps state between calls except the application bundle override, and nothing
// touches Gui or Widgets: the console helper links this module too.
//
// A nil FolderItem stands for the framework's nil file item.
namespace FolderItemExtension {

// ---- Names and paths ----------------------------------------------------------

QString FileExtension(const QString& name);
QString FileNameWithoutExtension(const QString& name);
QString FileNameWithNewExtension(const QString& name, const QString& newExtension);

// Walks child names below the start folder, following a link at each step; the
// item reached is returned only if its parent folder exists.
FolderItem GetSubFolderItem(const FolderItem& startFolder, const QStringList& childNames);

// The POSIX path; with tildeForm, "~" + rest for items in the home folder (prefix
// test ignores case). Logs and returns "" for a nil item.
QString UnixPathBRX(const FolderItem& item, bool tildeForm);
bool IsSameFileBRX(const FolderItem& first, const FolderItem& second);
FolderItem PathToFolderItemBRX(const QString& path);
QString PathToAbsoluteBRX(const QString& path);
QString PathToRelativeBRX(const QString& path);
FolderItem ResolveAliasBRX(const FolderItem& item);
QString CleanFileName(const QString& name);

// The home folder ($HOME, else the password database); nil when unknown.
FolderItem HomeFolder();

// ---- Support, bundle and temporary files ---------------------------------------

// Where GetLocalSupportFileBRX may look.
enum class SupportLookup {
    InsideOrBesideBundle,  // Contents/Resources first, then the folder holding the bundle
    InsideBundleOnly,      // Contents/Resources only: for anything run with administrator rights
};

// The running application's bundle (the ".app" folder): the override when one is
// set (SetApplicationBundleOverride, else the environment variable
// PURGELANE_APP_DIR), else the bundle holding the executable
// (…/Name.app/Contents/MacOS/program). Nil when the program is not in a bundle.
FolderItem ApplicationBundle();
// For tests and console tools that do not live inside the bundle; an empty path
// removes the override.
void SetApplicationBundleOverride(const QString& bundlePath);

FolderItem GetLocalSupportFileBRX(bool user, const QStringList& names,
                                  SupportLookup lookup = SupportLookup::InsideOrBesideBundle);
FolderItem GetFramework(const QString& name);

// The private temporary folder of this user (mode 0700, owned by us, never a
// link) below SystemPaths::TemporaryPath ($TMPDIR or /tmp); created when missing.
// Nil when no usable one can be had.
FolderItem TemporaryFolder();
// A fresh "BRXTemp-" + 20 random characters (+ extension) item in the private
// temporary folder, not yet taken. With create, the file is created exclusively
// (mode 0600). Nil when the folder is unusable or the creation failed.
FolderItem GetTempFolderItemBRX(bool create, const QString& extension);
// "BRXTemp-" + 20 characters from a-z0-9 drawn from the system's secure random source.
QString MakeTempName();
// Creates the file exclusively (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600) and returns
// its descriptor, or -1 with errno set.
int CreateFileExclusively(const FolderItem& item, uint32_t mode = 0600);

bool IsBundleBRX(const FolderItem& item);
// The same test for a folder entry known (from its listing or one lstat) to be a
// folder, asked relative to its open parent folder: the extension, or one look for
// Contents/Info.plist.
bool IsBundleBRX(int parentFd, const QByteArray& nativeName);
QString BundleIDBRX(const FolderItem& item);

// ---- Text and property-list files ---------------------------------------------

// Writes the content (after the byte-order mark its declared encoding calls for)
// to a file created exclusively in the destination's own folder, gives it the old
// destination's mode, owner and group, flushes it and renames it over the
// destination. Any failure leaves the old destination as it was. Failures are
// shown in the plain message box when showMessages is set, else written to the
// system log. On success the destination is a fresh reference to the written file.
bool SaveInfoToFileBRX(FolderItem& destination, const EncodedText& content, bool showMessages);
// A QString is written as UTF-8, without a mark.
bool SaveInfoToFileBRX(FolderItem& destination, const QString& content, bool showMessages);
// Puts the written temporary file in the destination's place (by rename; across
// file systems by an exclusive copy into the destination's folder first).
bool ApplyTempFile(FolderItem& tempFile, FolderItem& destination, bool logOnly);
QString RetrieveFolderItemErrMsg(int32_t code, bool shortForm);

// The byte-order mark written for a declared encoding (none for UTF-8 or no label).
QByteArray EncodingBits(const std::optional<EncodedText::Encoding>& encoding);
void WriteEncodingBitsBRX(QIODevice& stream, const EncodedText& text);
// The encoding of the mark (or of the guess for unmarked UTF-16); nullopt for
// none. Leaves the stream after the mark, or at its start.
std::optional<EncodedText::Encoding> ReadEncodingBitsBRX(QIODevice& stream);
EncodedText ReadRemainderBRX(QIODevice& stream, const std::optional<EncodedText::Encoding>& encoding);

bool ReadContentsSmartBRX(const FolderItem& file, EncodedText& text,
                          const std::optional<EncodedText::Encoding>& encodingToApply, bool showMessageBox,
                          bool normaliseLineEndings, bool ensureUTF8);

// A property-list file (XML or binary, with or without a byte-order mark) whose
// root is a dictionary; nil otherwise.
CFObject ReadCFFileBRX(const FolderItem& file);
// The same, telling in notes what the reading left out (PlistGuard::ReadNotes): a
// file whose notes count a value left out is not the tree read, and must not be
// written back from it.
CFObject ReadCFFileBRX(const FolderItem& file, PlistGuard::ReadNotes* notes);
// What ReadCFFileBRX makes of a file's contents: for a reader that has the bytes
// already (read through a descriptor it checked itself).
CFObject CFDictionaryFromFileBytes(const QByteArray& contents, PlistGuard::ReadNotes* notes = nullptr);

// Opens the file (links followed unless followLinks is false: then a link is not
// opened at all) for reading into `into`, but only when it is a regular file: a
// pipe or a device in a file's place would block or never end. Never blocks. False,
// with `into` closed, when the file cannot be opened so.
bool OpenRegularFileForReading(const FolderItem& file, QFile& into, bool followLinks = true);

// ---- Wildcard path expansion ---------------------------------------------------

// The existing items a path pattern names: "~" at its start is the home folder's
// path (as it stands: a "*" in it is no wildcard), "*" in a component matches any
// part of a name. Breadth-first; links are results but never entered; a path is
// walked once however many ways lead to it; a killed worker unwinds at every entry.
std::vector<FolderItem> PopulateDynamicPathsOSX(const QString& pattern);
// The same for a pattern below a folder whose own path is taken as it stands (the
// system root, say): "Library/*" below it.
std::vector<FolderItem> PopulateDynamicPathsBelow(const FolderItem& base, const QString& pattern);

// ---- Sizes and size text -------------------------------------------------------

// Asked while a folder is measured; true stops the walk (SizeBRX then gives 0).
// A worker may throw from it instead to unwind; nothing leaks.
using ShouldStop = std::function<bool()>;

// Logical size in bytes: file data plus its resource fork; folders the total of
// everything below them; links are never followed; 0 when there is nothing to measure.
double SizeBRX(const FolderItem& item, bool letThreadsRun, const ShouldStop& shouldStop = {});

QString FormatFileSize(double size, int32_t unitMode, bool keepDecimal);

}  // namespace FolderItemExtension
