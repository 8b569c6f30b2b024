#include "platform/core/fs/FolderItem.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/core/values/Utf8Name.h"

namespace {

// Lexical tidy-up of an absolute byte path: no empty or "." components, ".."
// removes the previous one, no trailing "/".
QByteArray tidyAbsolute(const QByteArray& in)
{
    if (in.isEmpty() || in.at(0) != '/') return {};
    std::vector<QByteArray> parts;
    for (const QByteArray& c : in.split('/')) {
        if (c.isEmpty() || c == ".") continue;
        if (c == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(c);
    }
    if (parts.empty()) return QByteArrayLiteral("/");
    QByteArray out;
    for (const QByteArray& c : parts) {
        out += '/';
        out += c;
    }
    return out;
}

bool lstatPath(const QByteArray& p, struct stat& st)
{
    return !p.isEmpty() && ::lstat(p.constData(), &st) == 0;
}

bool validChildName(const QByteArray& n)
{
    return !n.isEmpty() && n != "." && n != ".." && !n.contains('/') && !n.contains('\0');
}

}  // namespace

FolderItem::FolderItem(const QString& absolutePath) : m_path(tidyAbsolute(QFile::encodeName(absolutePath))) {}

FolderItem FolderItem::FromNativePath(const QByteArray& absolutePath)
{
    FolderItem f;
    f.m_path = tidyAbsolute(absolutePath);
    return f;
}

QString FolderItem::path() const
{
    return QFile::decodeName(m_path);
}

QByteArray FolderItem::nativeName() const
{
    if (isNull()) return {};
    if (m_path == "/") return m_path;
    return m_path.mid(m_path.lastIndexOf('/') + 1);
}

QString FolderItem::name() const
{
    // Alone, a name that begins with a byte-order mark would lose it (the whole path
    // keeps it, as it begins with "/"): "\ufeffFoo.app" would read as another
    // item's name.
    return DecodeUtf8Name(nativeName());
}

FolderItem FolderItem::parent() const
{
    if (isNull() || m_path == "/") return {};
    const qsizetype slash = m_path.lastIndexOf('/');
    FolderItem p;
    p.m_path = slash <= 0 ? QByteArrayLiteral("/") : m_path.left(slash);
    return p;
}

FolderItem FolderItem::childNative(const QByteArray& name) const
{
    if (isNull() || !validChildName(name)) return {};
    FolderItem c;
    c.m_path = m_path == "/" ? "/" + name : m_path + '/' + name;
    return c;
}

FolderItem FolderItem::child(const QString& name) const
{
    return childNative(QFile::encodeName(name));
}

FolderItem FolderItem::childResolved(const QString& name) const
{
    return childResolvedNative(QFile::encodeName(name));
}

FolderItem FolderItem::childResolvedNative(const QByteArray& name) const
{
    FolderItem c = childNative(name);
    if (c.isAlias()) {
        FolderItem target = c.resolved();
        if (!target.isNull()) return target;
    }
    return c;
}

FolderItem FolderItem::resolved() const
{
    if (!isAlias()) return *this;
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(m_path.constData(), nullptr), &std::free);
    if (!real) {
        m_lastError = MapErrno(errno);
        return {};
    }
    return FromNativePath(QByteArray(real.get()));
}

bool FolderItem::exists() const
{
    struct stat st;
    return lstatPath(m_path, st);
}

bool FolderItem::isFolder() const
{
    struct stat st;
    return lstatPath(m_path, st) && S_ISDIR(st.st_mode);
}

bool FolderItem::isAlias() const
{
    struct stat st;
    return lstatPath(m_path, st) && S_ISLNK(st.st_mode);
}

bool FolderItem::isReadable() const
{
    return !isNull() && ::faccessat(AT_FDCWD, m_path.constData(), R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

bool FolderItem::isWriteable() const
{
    return !isNull() && ::faccessat(AT_FDCWD, m_path.constData(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

int64_t FolderItem::length() const
{
    struct stat st;
    if (!lstatPath(m_path, st) || S_ISDIR(st.st_mode)) return 0;
    return st.st_size;
}

QDateTime FolderItem::modificationDate() const
{
    struct stat st;
    if (!lstatPath(m_path, st)) return {};
    return QDateTime::fromMSecsSinceEpoch(int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
}

int32_t FolderItem::permissions() const
{
    struct stat st;
    if (!lstatPath(m_path, st)) return -1;
    return int32_t(st.st_mode & 07777);
}

uint32_t FolderItem::ownerId() const
{
    struct stat st;
    return lstatPath(m_path, st) ? st.st_uid : uint32_t(-1);
}

uint32_t FolderItem::groupId() const
{
    struct stat st;
    return lstatPath(m_path, st) ? st.st_gid : uint32_t(-1);
}

QString FolderItem::ownerName() const
{
    struct stat st;
    if (!lstatPath(m_path, st)) return {};
    struct passwd pw;
    struct passwd* found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(st.st_uid, &pw, buf.data(), buf.size(), &found) != 0 || !found) return QString::number(st.st_uid);
    return QString::fromLocal8Bit(found->pw_name);
}

QString FolderItem::groupName() const
{
    struct stat st;
    if (!lstatPath(m_path, st)) return {};
    struct group gr;
    struct group* found = nullptr;
    std::vector<char> buf(16384);
    if (::getgrgid_r(st.st_gid, &gr, buf.data(), buf.size(), &found) != 0 || !found) return QString::number(st.st_gid);
    return QString::fromLocal8Bit(found->gr_name);
}

std::vector<FolderItem> FolderItem::children() const
{
    std::vector<FolderItem> out;
    std::vector<ListedName> entries;
    if (!forEachName([&](QByteArrayView name) { entries.push_back(ListedName::Of(name.toByteArray())); })) return out;
    std::sort(entries.begin(), entries.end());
    out.reserve(entries.size());
    for (const ListedName& e : entries) out.push_back(childNative(e.name));
    return out;
}

bool FolderItem::forEachName(const std::function<void(QByteArrayView name)>& eachName) const
{
    return forEachEntry([&eachName](QByteArrayView name, unsigned char) { eachName(name); });
}

namespace {

// Lists the folder open on fd, which it takes over and closes; 0 or the errno.
int listOpenFolder(int fd, const std::function<void(QByteArrayView name, unsigned char type)>& eachEntry)
{
    struct Closer {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    const std::unique_ptr<DIR, Closer> dir(::fdopendir(fd));
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    ::rewinddir(dir.get());
    while (const struct dirent* e = ::readdir(dir.get())) {
        const char* n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        eachEntry(QByteArrayView(n, qsizetype(std::strlen(n))), e->d_type);
    }
    return 0;
}

}  // namespace

bool FolderItem::forEachEntry(const std::function<void(QByteArrayView name, unsigned char type)>& eachEntry) const
{
    m_lastError = 0;
    if (isNull()) return false;
    const int fd = ::open(m_path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int error = fd < 0 ? errno : listOpenFolder(fd, eachEntry);
    if (error != 0) m_lastError = MapErrno(error);
    return error == 0;
}

bool FolderItem::ForEachEntryIn(int folderFd,
                                const std::function<void(QByteArrayView name, unsigned char type)>& eachEntry)
{
    const int fd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    return fd >= 0 && listOpenFolder(fd, eachEntry) == 0;
}

int32_t FolderItem::count() const
{
    return int32_t(children().size());
}

bool FolderItem::remove() const
{
    if (isNull()) {
        m_lastError = FileNotFound;
        return false;
    }
    struct stat st;
    if (!lstatPath(m_path, st)) {
        m_lastError = MapErrno(errno);
        return false;
    }
    const int rc = S_ISDIR(st.st_mode) ? ::rmdir(m_path.constData()) : ::unlink(m_path.constData());
    m_lastError = rc == 0 ? 0 : MapErrno(errno);
    return rc == 0;
}

bool FolderItem::createAsFolder(uint32_t mode) const
{
    if (isNull()) {
        m_lastError = DestDoesNotExistError;
        return false;
    }
    const int rc = ::mkdir(m_path.constData(), mode);
    m_lastError = rc == 0 ? 0 : MapErrno(errno);
    return rc == 0;
}

int32_t FolderItem::MapErrno(int err)
{
    switch (err) {
        case 0:
            return NoError;
        case ENOENT:
        case ENOTDIR:
            return FileNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
            return AccessDenied;
        case ENOMEM:
            return NotEnoughMemory;
        case EBUSY:
        case ETXTBSY:
            return FileInUse;
        case ENAMETOOLONG:
        case EINVAL:
        case EILSEQ:
            return InvalidName;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return DiskFull;
        case EMLINK:
            return DirectoryFull;
        default:
            // Keep unknown codes clear of the framework's own 100-105.
            return (err >= 100 && err <= 105) ? 10000 + err : err;
    }
}
