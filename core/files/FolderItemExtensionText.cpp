// Text and property-list files.
#include <QFile>
#include <QIODevice>
#include <QStringDecoder>
#include <QStringEncoder>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <functional>

#include "core/convert/UniversalExtension.h"
#include "core/files/FolderItemExtension.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/SystemLog.h"
#include "platform/core/values/Utf8Name.h"

namespace FolderItemExtension {

namespace {

using Encoding = EncodedText::Encoding;

const QString kLineEnd = QStringLiteral("\n");

void report(const QString& message, bool showMessage)
{
    if (showMessage)
        PlatformHooks::ShowPlainMessageBox(message);
    else
        SystemLog::WriteSystemLog(message);
}

QString writeErrorMessage(int err)
{
    return "There was en error writing to the destination file." + kLineEnd + kLineEnd +
           "Error Number: " + QString::number(err) + kLineEnd +
           "Error Message: " + QString::fromLocal8Bit(std::strerror(err));
}

// The folder a file is written into may be reached through a link (a Logs folder
// kept elsewhere, say): only the file's own place is never followed.
bool isUsableFolder(const FolderItem& folder)
{
    struct stat st;
    return !folder.isNull() && ::stat(folder.nativePath().constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

void syncFolder(const FolderItem& folder)
{
    const int fd = ::open(folder.nativePath().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Creates a fresh "BRXTemp-…" file exclusively in the folder; -1 with errno set
// when that cannot be done.
int createTempIn(const FolderItem& folder, FolderItem& created)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const FolderItem item = folder.child(MakeTempName());
        const int fd = CreateFileExclusively(item, 0600);
        if (fd >= 0) {
            created = item;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Gives the file the old destination's owner, group and mode (in that order, so
// that changing the owner cannot clear bits that were just set). Setting an owner
// we may not give is skipped, as the system does.
void takeAttributes(int fd, const struct stat& old)
{
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd, uid_t(-1), old.st_gid);
    ::fchmod(fd, old.st_mode & 07777);
}

bool isMultiByteUnit(const std::optional<Encoding>& e)
{
    return e && (*e == Encoding::Utf16 || *e == Encoding::Utf16LE || *e == Encoding::Utf16BE || *e == Encoding::Utf32 ||
                 *e == Encoding::Utf32LE || *e == Encoding::Utf32BE);
}

QByteArray normaliseBytes(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    const QByteArray end = kLineEnd.toLatin1();
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '\r') {
            out += end;
            if (i + 1 < in.size() && in.at(i + 1) == '\n') ++i;
        } else if (c == '\n') {
            out += end;
        } else {
            out += c;
        }
    }
    return out;
}

EncodedText normaliseLineEndings(const EncodedText& text)
{
    if (!isMultiByteUnit(text.DeclaredEncoding())) {
        EncodedText out(normaliseBytes(text.Bytes()));
        out.DefineEncoding(text.DeclaredEncoding());
        return out;
    }
    // Line ends of UTF-16 and UTF-32 text are whole code units, not single bytes.
    QStringDecoder decode(*text.DeclaredEncoding(), QStringConverter::Flag::Stateless);
    QString s = decode(text.Bytes());
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    if (kLineEnd != "\n") s.replace("\n", kLineEnd);
    QStringEncoder encode(*text.DeclaredEncoding(), QStringConverter::Flag::Stateless);
    return EncodedText(encode(s), *text.DeclaredEncoding());
}

}  // namespace

namespace {

// A folder cannot be replaced by a file.
void reportFolderInTheWay(const FolderItem& destination, bool show)
{
    report("Failed to delete pre-existing destination file." + kLineEnd + kLineEnd +
               RetrieveFolderItemErrMsg(FolderItem::MapErrno(EISDIR), false) + kLineEnd + kLineEnd +
               UnixPathBRX(destination, false),
           show);
}

}  // namespace

// ---- Error texts -------------------------------------------------------------------

QString RetrieveFolderItemErrMsg(int32_t code, bool shortForm)
{
    struct Entry {
        int32_t code;
        const char* headline;
        const char* explanation;
    };
    static const Entry kEntries[] = {
        {-5000, "Access denied (-5000).", "The current user does not have the applicable permissions to the file."},
        {-33, "Directory is full (Code -33).", "The destination directory was full."},
        {-34, "No space left on disk (Code -34).", "The destination disk was full."},
        {100, "DestDoesNotExistError (Code 100).", "Destination does not exist. CopyFileTo or MoveFileTo."},
        {101, "FileNotFound (Code 101).", "The file was not found."},
        {102, "AccessDenied (Code 102).", "Access was denied."},
        {103, "NotEnoughMemory (Code 103).", "The system has run out of available memory."},
        {104, "FileInUse (Code 104).", "The file is in use."},
        {105, "InvalidName (Code 105).", "Invalid name specified."},
    };
    for (const Entry& e : kEntries) {
        if (e.code != code) continue;
        if (shortForm) return QString::fromUtf8(e.headline);
        return QString::fromUtf8(e.headline) + kLineEnd + kLineEnd + QString::fromUtf8(e.explanation);
    }
    return "Unknown File System Error (Code " + QString::number(code) + ").";
}

// ---- Saving ------------------------------------------------------------------------

bool SaveInfoToFileBRX(FolderItem& destination, const QString& content, bool showMessages)
{
    return SaveInfoToFileBRX(destination, EncodedText::FromString(content), showMessages);
}

bool SaveInfoToFileBRX(FolderItem& destination, const EncodedText& content, bool showMessages)
{
    // The new content is written beside the destination, so that it can take the
    // destination's place in one rename: there is never a moment in which the old
    // content is gone and the new one not yet in place.
    const FolderItem folder = destination.parent();
    if (destination.isNull() || !isUsableFolder(folder)) {
        report("The destination location could not be found.", showMessages);
        return false;
    }
    if (destination.isFolder()) {
        reportFolderInTheWay(destination, showMessages);
        return false;
    }
    FolderItem temp;
    const int fd = createTempIn(folder, temp);
    if (fd < 0) {
        report(writeErrorMessage(errno), showMessages);
        return false;
    }
    const bool written =
        writeAll(fd, EncodingBits(content.DeclaredEncoding())) && writeAll(fd, content.Bytes()) && ::fsync(fd) == 0;
    const int writeErr = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        const int err = written ? errno : writeErr;
        ::unlink(temp.nativePath().constData());
        report(writeErrorMessage(err), showMessages);
        return false;
    }
    return ApplyTempFile(temp, destination, !showMessages);
}

bool ApplyTempFile(FolderItem& tempFile, FolderItem& destination, bool logOnly)
{
    const bool show = !logOnly;
    if (destination.isNull()) {
        report("The destination location could not be found.", show);
        return false;
    }
    if (tempFile.isNull() || !tempFile.exists() || tempFile.isFolder()) {
        report("The source file could not be found.", show);
        return false;
    }
    const FolderItem folder = destination.parent();
    if (!isUsableFolder(folder)) {
        report("The destination location could not be found.", show);
        return false;
    }

    struct stat old;
    const bool hadOld = ::lstat(destination.nativePath().constData(), &old) == 0;
    if (hadOld && S_ISDIR(old.st_mode)) {
        reportFolderInTheWay(destination, show);
        return false;
    }

    // The file that will take the destination's place: the temporary file itself
    // when it sits in the destination's folder, else a copy made there.
    FolderItem incoming = tempFile;
    bool copied = false;
    int err = 0;
    {
        int fd = -1;
        if (tempFile.parent() == folder) {
            fd = ::open(tempFile.nativePath().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        } else {
            QFile source(tempFile.path());
            fd = source.open(QIODevice::ReadOnly) ? createTempIn(folder, incoming) : -1;
            if (fd >= 0) {
                copied = true;
                const QByteArray bytes = source.readAll();
                if (source.error() != QFileDevice::NoError || !writeAll(fd, bytes) || ::fsync(fd) != 0) {
                    err = errno ? errno : EIO;
                    ::close(fd);
                    ::unlink(incoming.nativePath().constData());
                    fd = -1;
                }
            } else {
                err = errno ? errno : EACCES;
            }
        }
        if (fd >= 0) {
            // A link in the destination's place is replaced, not written through,
            // and has no mode of its own to hand on.
            if (hadOld && !S_ISLNK(old.st_mode)) takeAttributes(fd, old);
            ::close(fd);
        } else if (err == 0) {
            err = errno;
        }
    }
    if (err == 0 && ::rename(incoming.nativePath().constData(), destination.nativePath().constData()) != 0) {
        err = errno;
        if (copied) ::unlink(incoming.nativePath().constData());
    }
    if (err != 0) {
        report("Failed to copy temporary file to destination file." + kLineEnd + kLineEnd +
                   RetrieveFolderItemErrMsg(FolderItem::MapErrno(err), false) + kLineEnd + kLineEnd +
                   "From: " + UnixPathBRX(tempFile, false) + kLineEnd + "To: " + UnixPathBRX(destination, false),
               show);
        return false;
    }
    syncFolder(folder);

    if (copied && !tempFile.remove()) {
        report("Failed to delete temp file: " + QString::number(tempFile.lastErrorCode()) + "(" +
                   UnixPathBRX(tempFile, false) + ")",
               show);
        return false;
    }
    destination = folder.childNative(destination.nativeName());
    return true;
}

// ---- Byte-order marks ----------------------------------------------------------------

QByteArray EncodingBits(const std::optional<Encoding>& encoding)
{
    if (!encoding) return {};
    switch (*encoding) {
        case Encoding::Utf16BE:
            return QByteArray("\xFE\xFF", 2);
        case Encoding::Utf16LE:
        case Encoding::Utf16:
            return QByteArray("\xFF\xFE", 2);
        case Encoding::Utf32BE:
            return QByteArray("\x00\x00\xFE\xFF", 4);
        case Encoding::Utf32LE:
            return QByteArray("\xFF\xFE\x00\x00", 4);
        default:
            return {};
    }
}

void WriteEncodingBitsBRX(QIODevice& stream, const EncodedText& text)
{
    const QByteArray bits = EncodingBits(text.DeclaredEncoding());
    if (!bits.isEmpty()) stream.write(bits);
}

std::optional<Encoding> ReadEncodingBitsBRX(QIODevice& stream)
{
    stream.seek(0);
    const QByteArray head = stream.read(4);
    const auto at = [&](int i) -> int { return i < head.size() ? int(uchar(head.at(i))) : -1; };
    struct Mark {
        int bytes[4];
        int length;
        Encoding encoding;
    };
    static const Mark kMarks[] = {
        {{0xFF, 0xFE, 0x00, 0x00}, 4, Encoding::Utf32LE}, {{0x00, 0x00, 0xFE, 0xFF}, 4, Encoding::Utf32BE},
        {{0xFF, 0xFE, 0, 0}, 2, Encoding::Utf16LE},       {{0xFE, 0xFF, 0, 0}, 2, Encoding::Utf16BE},
        {{0xEF, 0xBB, 0xBF, 0}, 3, Encoding::Utf8},
    };
    for (const Mark& m : kMarks) {
        bool match = true;
        for (int i = 0; i < m.length && match; ++i) match = at(i) == m.bytes[i];
        if (match) {
            stream.seek(m.length);
            return m.encoding;
        }
    }
    stream.seek(0);
    if (at(0) == 0x00) return Encoding::Utf16BE;
    if (at(1) == 0x00) return Encoding::Utf16LE;
    return std::nullopt;
}

EncodedText ReadRemainderBRX(QIODevice& stream, const std::optional<Encoding>& encoding)
{
    const QByteArray bytes = stream.readAll();
    return encoding ? EncodedText(bytes, *encoding) : EncodedText(bytes);
}

// ---- Reading -----------------------------------------------------------------------

bool OpenRegularFileForReading(const FolderItem& file, QFile& into, bool followLinks)
{
    into.close();
    if (file.isNull()) return false;
    // A path whose bytes are not text is not read, as by every reader here: read by
    // its text it would name the file whose name has U+FFFD in place of its bytes.
    if (!IsUtf8Name(file.nativePath())) return false;
    // Opened without blocking and checked on the open descriptor, so a file
    // swapped for a pipe after a look at its path cannot hang the caller either.
    const int fd =
        ::open(file.nativePath().constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW));
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !into.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

namespace {

// Opens a regular file and has it read; false (with a message) when it cannot be.
bool ReadOpenedFile(const FolderItem& file, bool showMessageBox, const std::function<void(QFile&)>& read)
{
    if (file.isNull() || !file.exists() || !file.isReadable()) {
        const QString msg = "The chosen file cannot be read." + kLineEnd + kLineEnd +
                            "ReadContentsSmartBRX() failed as the file was not found or readable.";
        SystemLog::WriteSystemLog(msg);
        if (showMessageBox) PlatformHooks::ShowPlainMessageBox(msg);
        return false;
    }
    QFile f;
    bool ok = OpenRegularFileForReading(file, f);
    if (ok) {
        read(f);
        ok = f.error() == QFileDevice::NoError;
        f.close();
    }
    if (!ok) {
        const QString msg = "The chosen file cannot be read." + kLineEnd + kLineEnd +
                            "Please ensure you have adequate permissions to access this file.";
        SystemLog::WriteSystemLog(msg);
        if (showMessageBox) PlatformHooks::ShowPlainMessageBox(msg);
        return false;
    }
    return true;
}

}  // namespace

bool ReadContentsSmartBRX(const FolderItem& file, EncodedText& text, const std::optional<Encoding>& encodingToApply,
                          bool showMessageBox, bool normaliseLineEnds, bool ensureUTF8)
{
    text = EncodedText();
    const bool read = ReadOpenedFile(file, showMessageBox, [&](QFile& f) {
        const std::optional<Encoding> found = ReadEncodingBitsBRX(f);
        text = ReadRemainderBRX(f, found);
    });
    if (!read) {
        text = EncodedText();
        return false;
    }
    if (encodingToApply && text.DeclaredEncoding() != encodingToApply) text.DefineEncoding(encodingToApply);
    if (normaliseLineEnds) text = normaliseLineEndings(text);
    if (ensureUTF8) {
        text = EncodedText::FromString(UniversalExtension::EnsureUTF8EncodingBRX(text));
    }
    return true;
}

CFObject ReadCFFileBRX(const FolderItem& file)
{
    return ReadCFFileBRX(file, nullptr);
}

CFObject ReadCFFileBRX(const FolderItem& file, PlistGuard::ReadNotes* notes)
{
    if (notes) *notes = PlistGuard::ReadNotes();
    if (file.isNull() || !file.exists() || !file.isReadable() || file.isFolder() || file.resolved().isFolder())
        return {};
    QByteArray bytes;
    if (!ReadOpenedFile(file, false, [&](QFile& f) { bytes = f.readAll(); })) return {};
    return CFDictionaryFromFileBytes(bytes, notes);
}

CFObject CFDictionaryFromFileBytes(const QByteArray& contents, PlistGuard::ReadNotes* notes)
{
    // The bytes go to the one reading as they stand: it alone decides their
    // encoding, from a mark, the declaration or neither.
    const CFObject root = CFObject::FromData(contents, notes);
    if (root.GetKind() != CFObject::Kind::Dictionary) return {};
    return root;
}

}  // namespace FolderItemExtension
