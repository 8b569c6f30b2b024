#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/core/values/Utf8Name.h"

// The framework's file item: a place in the file system named by an absolute
// POSIX path. The place need not exist. Every question is answered with lstat
// semantics: a symbolic link is an alias, and is never followed unless the code
// asks for it on purpose (Resolved, ChildResolved). A default-constructed item is
// the framework's nil.
//
// The path is kept as the file system's own bytes, so names that are not valid
// UTF-8 survive a round trip through Children() and back into system calls.
//
// Operations that change the file system leave the framework's error code in
// LastErrorCode() (0 on success); see MapErrno for the codes.
class FolderItem {
public:
    // The framework's file error codes.
    enum ErrorCode : int32_t {
        NoError = 0,
        DestDoesNotExistError = 100,
        FileNotFound = 101,
        AccessDenied = 102,
        NotEnoughMemory = 103,
        FileInUse = 104,
        InvalidName = 105,
        DirectoryFull = -33,
        DiskFull = -34,
        AccessDeniedAFP = -5000,
    };

    FolderItem() = default;
    // An absolute path; anything else gives nil. "//", "/./" and a trailing "/" are
    // tidied; ".." is taken lexically.
    explicit FolderItem(const QString& absolutePath);
    static FolderItem FromNativePath(const QByteArray& absolutePath);

    bool isNull() const { return m_path.isEmpty(); }
    explicit operator bool() const { return !isNull(); }

    // The POSIX path: no trailing "/", "/" for the root.
    QString path() const;
    const QByteArray& nativePath() const { return m_path; }
    // The last component ("/" for the root).
    QString name() const;
    QByteArray nativeName() const;

    // Nil for the root (and for nil).
    FolderItem parent() const;
    // The child of that name, not resolved. Nil when the name is empty, ".", ".."
    // or holds a "/".
    FolderItem child(const QString& name) const;
    FolderItem childNative(const QByteArray& name) const;
    // The framework's child lookup: when the child is a symbolic link, its target.
    FolderItem childResolved(const QString& name) const;
    // The same by the name's own bytes, for a name taken from an item (which its text
    // may not give back).
    FolderItem childResolvedNative(const QByteArray& name) const;
    // The target of a symbolic link (every link in the chain resolved); the item
    // itself when it is not a link; nil when the target cannot be resolved.
    FolderItem resolved() const;

    bool exists() const;
    bool isFolder() const;  // a real folder, not a link to one
    bool isAlias() const;   // a symbolic link
    bool isReadable() const;
    bool isWriteable() const;
    // Data length of a file (of the link itself for a link); 0 for a folder or a missing item.
    int64_t length() const;
    QDateTime modificationDate() const;
    // Permission bits (07777) or -1 when missing.
    int32_t permissions() const;
    uint32_t ownerId() const;
    uint32_t groupId() const;
    QString ownerName() const;
    QString groupName() const;

    // The entries of a folder, sorted by name (letter case ignored, then byte
    // order), without "." and "..". Empty for anything else; a folder that cannot
    // be listed sets LastErrorCode.
    std::vector<FolderItem> children() const;

    // The one reading of a folder's entries: each name (without "." and "..") in
    // the order the directory stream gives them, as bytes valid during the call.
    // The stream is closed on every path, also when eachName throws. False (with
    // LastErrorCode set) when the folder cannot be read.
    bool forEachName(const std::function<void(QByteArrayView name)>& eachName) const;
    // The same reading with the entry's type as the directory stream gives it
    // (DT_DIR, DT_REG, DT_LNK, ...; DT_UNKNOWN where the file system does not say),
    // so that a caller who only needs the type asks nothing more of the disk.
    bool forEachEntry(const std::function<void(QByteArrayView name, unsigned char type)>& eachEntry) const;
    // The same reading of a folder the caller has open (its descriptor stays open),
    // for walks that must stay in the folder they opened whatever its path names
    // meanwhile. False when the folder cannot be read.
    static bool ForEachEntryIn(int folderFd,
                               const std::function<void(QByteArrayView name, unsigned char type)>& eachEntry);

    // A name with its sort key; sorted, names stand in the listing order of
    // children: the name as people read it with letter case ignored, then the bytes.
    struct ListedName {
        QString folded;
        QByteArray name;
        static ListedName Of(QByteArray name)
        {
            QString folded = DecodeUtf8Name(name).toCaseFolded();
            return {std::move(folded), std::move(name)};
        }
        bool operator<(const ListedName& other) const { return ListedBefore(folded, name, other.folded, other.name); }
    };
    static bool ListedBefore(const QString& foldedA, const QByteArray& nameA, const QString& foldedB,
                             const QByteArray& nameB)
    {
        const int c = foldedA.compare(foldedB);
        return c != 0 ? c < 0 : nameA < nameB;
    }
    // Number of entries (the framework's Count); 0 when not a readable folder.
    int32_t count() const;

    // Removes a file, a link or an empty folder. True on success.
    bool remove() const;
    bool createAsFolder(uint32_t mode = 0755) const;

    int32_t lastErrorCode() const { return m_lastError; }
    void setLastErrorCode(int32_t code) const { m_lastError = code; }

    // Maps errno to the framework's codes; an errno without a framework
    // counterpart is returned as itself (shown as an unknown file system error).
    static int32_t MapErrno(int err);

    bool operator==(const FolderItem& other) const { return m_path == other.m_path; }
    bool operator!=(const FolderItem& other) const { return !(*this == other); }

private:
    QByteArray m_path;
    mutable int32_t m_lastError = 0;
};
