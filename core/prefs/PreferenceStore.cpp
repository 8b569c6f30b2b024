#include "core/prefs/PreferenceStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "buildinfo/BuildInfo.h"
#include "platform/core/values/SystemLog.h"
#include "platform/core/values/SystemPaths.h"
#include "platform/core/values/Utf8Name.h"

namespace {

// A preference file is small; anything beyond this is not one of ours.
constexpr qint64 kMaxFileSize = 32 * 1024 * 1024;
// Timestamps within this distance of now cannot tell two quick edits apart (coarse
// file-system clocks, same-size rewrites in place): such a file is compared by
// content until it is older.
constexpr qint64 kRacyWindowNs = 2'000'000'000;

const QString kAnyApplication = QStringLiteral("kCFPreferencesAnyApplication");
const QString kCurrentUser = QStringLiteral("kCFPreferencesCurrentUser");
const QString kAnyUser = QStringLiteral("kCFPreferencesAnyUser");
const QString kCurrentHost = QStringLiteral("kCFPreferencesCurrentHost");
const QString kAnyHost = QStringLiteral("kCFPreferencesAnyHost");

qint64 NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool IsSafeFileNamePart(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar(0)) &&
           name.toUtf8().size() <= 200;
}

// Creates the folder and any missing parents (0700, as the user's Library has).
bool MakeFolders(const QString& folder)
{
    QFileInfo info(folder);
    if (info.isDir()) return true;
    const QString parent = info.absolutePath();
    if (parent != folder && !MakeFolders(parent)) return false;
    const QByteArray native = QFile::encodeName(folder);
    return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

// Several processes write preference files: they take turns through an advisory
// lock on the folder. A lock that does not come within two seconds is not waited
// for any longer: a late write is better than a hung program.
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
    {
        const QByteArray native = QFile::encodeName(folder);
        m_fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) return;
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~FolderLock()
    {
        if (m_locked) ::flock(m_fd, LOCK_UN);
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
    bool m_locked = false;
};

enum class ReadResult { Ok, Missing, Failed, TooLarge, NotAFile };

ReadResult ReadWholeFile(const QString& path, QByteArray& bytes, int& error)
{
    bytes.clear();
    error = 0;
    const QByteArray native = QFile::encodeName(path);
    // Without blocking: a pipe in the file's place must not hang whoever reads a
    // preference. Only a regular file is read.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return error == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return ReadResult::NotAFile;
    }
    ReadResult result = ReadResult::Ok;
    // Read straight into its place: a file read again after each write is not
    // copied over and over as the buffer grows.
    if (st.st_size > 0 && st.st_size <= kMaxFileSize) bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            result = ReadResult::Failed;
            break;
        }
        if (n == 0) break;
        if (bytes.size() + n > kMaxFileSize) {
            result = ReadResult::TooLarge;
            break;
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    if (result != ReadResult::Ok) bytes.clear();
    return result;
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Whether a file can hold the value (not nil, Null or a URL, not nested too deep).
bool Storable(const CFObject& value)
{
    return !value.IsNil() && CFObject::NewMutableDictionary().Set(QStringLiteral("k"), value);
}

// The values with the waiting changes applied, made in one walk: a changed key keeps
// its place, a removed one goes, new keys follow in key order, and a value a file
// cannot hold leaves the key as it was. Changing the keys of the dictionary itself
// one at a time walks it once for each, so 20,000 changed entries took most of a
// minute. Keys are taken as their bytes: a change names its key as text, and reaches
// a stored key only when that key's bytes are exactly the text's EncodeKeyName (its
// UTF-8, or the bytes DecodeKeyName read it from). So a key whose bytes are not
// UTF-8 stays as it is unless a change names it by those bytes, never renamed or
// merged with another, and neither is one that a decoder would read as another
// text ("\ufeffabc", which QString::fromUtf8 reads as "abc").
CFObject Merged(const CFObject& values, const QMap<QString, CFObject>& pending)
{
    QHash<QByteArray, const CFObject*> changes;
    changes.reserve(pending.size());
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
        changes.insert(EncodeKeyName(it.key()), &it.value());
    std::vector<std::pair<QByteArray, CFObject>> pairs;
    QSet<QByteArray> reached;
    for (auto& [key, value] : values.EntriesWithKeyBytes()) {
        const auto change = changes.constFind(key);
        if (change == changes.constEnd()) {
            pairs.emplace_back(std::move(key), std::move(value));
            continue;
        }
        reached.insert(key);
        const CFObject& changed = *change.value();
        if (changed.IsNil()) continue;
        pairs.emplace_back(std::move(key), Storable(changed) ? changed : std::move(value));
    }
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
        QByteArray key = EncodeKeyName(it.key());
        if (!reached.contains(key) && Storable(it.value())) pairs.emplace_back(std::move(key), it.value());
    }
    return CFObject::NewDictionary(pairs);
}

// The keys Merged gives, in its order, without copying a value.
std::vector<QByteArray> MergedKeys(std::vector<QByteArray> keys, const QMap<QString, CFObject>& pending)
{
    if (pending.isEmpty()) return keys;
    QHash<QByteArray, const CFObject*> changes;
    changes.reserve(pending.size());
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it)
        changes.insert(EncodeKeyName(it.key()), &it.value());
    std::vector<QByteArray> out;
    out.reserve(keys.size());
    QSet<QByteArray> reached;
    for (QByteArray& key : keys) {
        const auto change = changes.constFind(key);
        if (change != changes.constEnd()) {
            reached.insert(key);
            if (change.value()->IsNil()) continue;
        }
        out.push_back(std::move(key));
    }
    for (auto it = pending.constBegin(); it != pending.constEnd(); ++it) {
        QByteArray key = EncodeKeyName(it.key());
        if (!reached.contains(key) && Storable(it.value())) out.push_back(std::move(key));
    }
    return out;
}

}  // namespace

PreferenceStore& PreferenceStore::Instance()
{
    static PreferenceStore store;
    return store;
}

QString PreferenceStore::HostIdentifier()
{
    // The machine's identifier written as a UUID, as ByHost file names carry it.
    const QByteArray id = QSysInfo::machineUniqueId();
    if (id.size() == 32) {
        const QString hex = QString::fromLatin1(id).toUpper();
        return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' +
               hex.mid(20);
    }
    QString name = QSysInfo::machineHostName();
    name.replace(u'/', u'_');
    return IsSafeFileNamePart(name) ? name : QStringLiteral("localhost");
}

QString PreferenceStore::FilePathFor(const QString& domain, const QString& user, const QString& host)
{
    QString name = domain;
    if (domain == kAnyApplication || domain == u"NSGlobalDomain") name = QStringLiteral(".GlobalPreferences");
    if (!IsSafeFileNamePart(name)) return QString();

    // A home or root that cannot be used names no file: "" in its place would make
    // the user's file the machine's own (/Library/Preferences).
    QString folder;
    if (user == kCurrentUser) {
        const QString home = SystemPaths::HomePath();
        if (home.isEmpty()) return QString();
        folder = home + QStringLiteral("/Library/Preferences");
    } else if (user == kAnyUser) {
        if (SystemPaths::SystemRootRefused()) return QString();
        folder = SystemPaths::SystemRoot() + QStringLiteral("/Library/Preferences");
    } else {
        return QString();  // other users' preferences are not ours to touch
    }

    if (host == kAnyHost) return folder + u'/' + name + QStringLiteral(".plist");
    if (host == kCurrentHost)
        return folder + QStringLiteral("/ByHost/") + name + u'.' + HostIdentifier() + QStringLiteral(".plist");
    return QString();
}

bool PreferenceStore::IsOwnDomainFile(const QString& path)
{
    const QString own = QStringLiteral(PURGELANE_BUNDLE_ID);
    return path == FilePathFor(own, kCurrentUser, kAnyHost) || path == FilePathFor(own, kCurrentUser, kCurrentHost);
}

PreferenceStore::FileSignature PreferenceStore::Stat(const QString& path)
{
    FileSignature signature;
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0) return signature;
    signature.exists = true;
    signature.device = st.st_dev;
    signature.inode = st.st_ino;
    signature.size = st.st_size;
    signature.mtimeNs = qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    signature.ctimeNs = qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return signature;
}

bool PreferenceStore::IsRacy(const FileSignature& signature)
{
    if (!signature.exists) return false;
    return NowNs() - std::max(signature.mtimeNs, signature.ctimeNs) < kRacyWindowNs;
}

PreferenceStore::Domain& PreferenceStore::DomainFor(const QString& path)
{
    auto it = m_domains.find(path);
    if (it == m_domains.end()) {
        Domain domain;
        domain.path = path;
        domain.values = CFObject::NewMutableDictionary();
        it = m_domains.insert(path, domain);
    }
    return it.value();
}

void PreferenceStore::Refresh(Domain& domain, QStringList& report)
{
    const FileSignature signature = Stat(domain.path);
    if (domain.loaded && signature == domain.signature && !domain.racy) return;

    QByteArray bytes;
    int error = 0;
    const ReadResult read = signature.exists ? ReadWholeFile(domain.path, bytes, error) : ReadResult::Missing;
    const bool wasUnreadable = domain.state == Domain::State::Unreadable;
    domain.signature = signature;
    domain.racy = IsRacy(signature);

    if (read == ReadResult::Missing) {
        domain.loaded = true;
        domain.state = Domain::State::Ok;
        domain.bytes.clear();
        domain.values = CFObject::NewMutableDictionary();
        return;
    }
    if (read != ReadResult::Ok) {
        if (!domain.loaded || !wasUnreadable)
            report.append(QStringLiteral("Preferences: the file \"%1\" could not be read (%2); its "
                                         "settings are not used.")
                              .arg(domain.path, read == ReadResult::TooLarge ? QStringLiteral("too large")
                                                : read == ReadResult::NotAFile
                                                    ? QStringLiteral("not a regular file")
                                                    : QString::fromLocal8Bit(strerror(error))));
        domain.loaded = true;
        domain.state = Domain::State::Unreadable;
        domain.bytes.clear();
        domain.values = CFObject::NewMutableDictionary();
        return;
    }
    if (domain.loaded && !wasUnreadable && bytes == domain.bytes) return;  // touched or rewritten with the same content

    domain.loaded = true;
    domain.bytes = bytes;
    TakeContent(domain, bytes, report);
}

void PreferenceStore::TakeContent(Domain& domain, const QByteArray& bytes, QStringList& report)
{
    PlistGuard::ReadNotes notes;
    const CFObject parsed = CFObject::FromData(bytes, &notes);
    domain.leftOut.clear();
    if (parsed.IsNil() || parsed.GetKind() != CFObject::Kind::Dictionary) {
        report.append(
            QStringLiteral("Preferences: the file \"%1\" is not a property list with a "
                           "dictionary at its top (damaged or cut short); its settings are "
                           "not used%2.")
                .arg(domain.path, IsOwnDomainFile(domain.path) ? QString() : QStringLiteral(" and it is not changed")));
        domain.state = Domain::State::Corrupt;
        domain.values = CFObject::NewMutableDictionary();
        return;
    }
    domain.state = Domain::State::Ok;
    domain.values = parsed;
    if (notes.dropped == 0) return;
    // One value no object can hold costs that value, not the file: the rest is read.
    // Written back, the tree would lose it for good, which only our own file may.
    domain.leftOut = QStringLiteral("%1 value(s) that cannot be read, the first %2")
                         .arg(notes.dropped)
                         .arg(QString::fromStdString(notes.firstDropped));
    report.append(QStringLiteral("Preferences: the file \"%1\" holds %2; its other settings are used%3.")
                      .arg(domain.path, domain.leftOut,
                           IsOwnDomainFile(domain.path) ? QStringLiteral(", and the next change writes it without them")
                                                        : QStringLiteral(" and it is not changed")));
}

CFObject PreferenceStore::CopyValue(const QString& path, const QString& key)
{
    if (path.isEmpty()) return CFObject();
    QStringList report;
    CFObject value;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Domain& domain = DomainFor(path);
        Refresh(domain, report);
        const auto waiting = domain.pending.constFind(key);
        if (waiting != domain.pending.constEnd())
            value = waiting.value().IsNil() ? CFObject() : waiting.value().Copy();
        else
            value = domain.values.Value(key);
    }
    WriteReport(report);
    return value;
}

CFObject PreferenceStore::CopyDictionary(const QString& path)
{
    if (path.isEmpty()) return CFObject();
    QStringList report;
    CFObject values;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Domain& domain = DomainFor(path);
        Refresh(domain, report);
        if (domain.signature.exists && domain.state == Domain::State::Ok) {
            values = domain.pending.isEmpty() ? domain.values.Copy() : Merged(domain.values, domain.pending);
        }
    }
    WriteReport(report);
    return values;
}

std::optional<std::vector<QByteArray>> PreferenceStore::CopyKeyBytes(const QString& path)
{
    if (path.isEmpty()) return std::nullopt;
    QStringList report;
    std::optional<std::vector<QByteArray>> keys;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Domain& domain = DomainFor(path);
        Refresh(domain, report);
        if (domain.signature.exists && domain.state == Domain::State::Ok)
            keys = MergedKeys(domain.values.KeyBytes(), domain.pending);
    }
    WriteReport(report);
    return keys;
}

std::optional<QStringList> PreferenceStore::KeysOnDisk(const QString& path, const QStringList& keys)
{
    if (path.isEmpty()) return std::nullopt;
    QStringList report;
    std::optional<QStringList> held;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Domain& domain = DomainFor(path);
        Refresh(domain, report);
        if (domain.state == Domain::State::Ok) {
            held.emplace();
            for (const QString& key : keys)
                if (domain.signature.exists && domain.values.HasKey(key)) held->append(key);
        }
    }
    WriteReport(report);
    return held;
}

void PreferenceStore::WithdrawChanges(const QString& path, const QStringList& keys)
{
    if (path.isEmpty()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_domains.find(path);
    if (it == m_domains.end()) return;
    for (const QString& key : keys) it->pending.remove(key);
}

void PreferenceStore::SetValue(const QString& path, const QString& key, const CFObject& value)
{
    if (path.isEmpty()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    Domain& domain = DomainFor(path);
    // A copy: the caller may go on changing its own object.
    domain.pending.insert(key, value.IsNil() ? CFObject() : value.Copy());
}

bool PreferenceStore::Synchronize(const QString& path)
{
    if (path.isEmpty()) return false;
    QStringList report;
    const bool synchronized = SynchronizeLocked(path, report);
    WriteReport(report);
    return synchronized;
}

void PreferenceStore::WriteReport(const QStringList& report)
{
    // Written outside the lock: a log sink may well read preferences itself.
    for (const QString& line : report) SystemLog::WriteSystemLog(line);
}

bool PreferenceStore::SynchronizeLocked(const QString& path, QStringList& report)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    Domain& domain = DomainFor(path);
    const QString folder = QFileInfo(path).absolutePath();
    const bool writing = !domain.pending.isEmpty();
    if (writing && (!SystemPaths::MayWriteIn(folder) || !MakeFolders(folder))) return false;
    std::optional<FolderLock> folderLock;
    if (writing) folderLock.emplace(folder);

    Refresh(domain, report);
    if (!writing) return true;
    if (domain.state == Domain::State::Unreadable)
        return false;  // replacing a file we cannot read would lose what it holds
    // Another application's file that we read as damaged may well be one its
    // application reads (a form or a value we do not know): replaced, it would lose
    // every setting it holds, and a copy beside it is nowhere that application
    // looks. Only our own domain is mended by starting afresh. The same holds for a
    // file of which we read all but a value: written back, the value would be gone.
    if ((domain.state == Domain::State::Corrupt || !domain.leftOut.isEmpty()) && !IsOwnDomainFile(path)) return false;

    const CFObject merged =
        Merged(domain.state == Domain::State::Ok ? domain.values : CFObject::NewMutableDictionary(), domain.pending);
    if (!domain.signature.exists && merged.Count() == 0) {
        domain.pending.clear();  // nothing to keep and no file to change
        return true;
    }
    // Another application's binary file is written back as binary, for that
    // application to read. Where that form cannot carry a string or key as it is,
    // nothing is written: renamed, a key could turn into another one the file holds.
    const bool binary = domain.state == Domain::State::Ok && domain.bytes.startsWith("bplist");
    bool exact = false;
    QByteArray bytes = binary ? merged.Binary() : merged.XML(&exact);
    if (binary) exact = !bytes.isEmpty();
    if (binary && bytes.isEmpty() && IsOwnDomainFile(path)) {
        // Our own file, made binary by another program, with a text whose bytes no
        // binary list keeps: written as XML, which keeps them as they stand for our
        // reader, so that no setting is lost and every change is saved.
        bytes = merged.XML(&exact);
        if (!bytes.isEmpty())
            report.append(QStringLiteral("Preferences: the file \"%1\" holds a string or key that is not UTF-8, "
                                         "which a binary list cannot keep; it is written as XML.")
                              .arg(path));
    }
    if (bytes.isEmpty()) return false;
    if (domain.state == Domain::State::Ok && domain.signature.exists && bytes == domain.bytes) {
        // A value set to what it already was: the file on disk already says it.
        domain.pending.clear();
        return true;
    }

    int mode = 0600;
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) == 0 && S_ISREG(st.st_mode)) mode = st.st_mode & 0777;
    if (domain.state == Domain::State::Corrupt && !domain.bytes.isEmpty())
        WriteFileAtomically(path + QStringLiteral(".corrupt"), domain.bytes, 0600);
    if (!WriteFileAtomically(path, bytes, mode)) return false;  // the old file stands; the changes keep waiting
    if (!domain.leftOut.isEmpty())
        report.append(QStringLiteral("Preferences: the file \"%1\" is written without the %2 it held.")
                          .arg(path, domain.leftOut));

    // The cache is what the file now holds, so that a later read or check sees the
    // disk: the tree itself where the form carried it exactly, else the bytes read.
    domain.bytes = bytes;
    if (exact) {
        domain.values = merged;
        domain.state = Domain::State::Ok;
        domain.leftOut.clear();
    } else {
        TakeContent(domain, bytes, report);
    }
    domain.pending.clear();
    domain.signature = Stat(path);
    domain.racy = IsRacy(domain.signature);
    return true;
}

bool PreferenceStore::WriteFileAtomically(const QString& path, const QByteArray& bytes, int mode)
{
    const QFileInfo info(path);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    QByteArray temporary = folder + "/." + QFile::encodeName(info.fileName()) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) {
        const int saved = errno;
        ::unlink(temporary.constData());
        errno = saved;
        return false;
    }
    // The rename itself must reach the disk too.
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

void PreferenceStore::ResetForTesting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_domains.clear();
}
