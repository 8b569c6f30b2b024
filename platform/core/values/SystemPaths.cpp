#include "platform/core/values/SystemPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QList>
#include <cerrno>
#include <climits>
#include <optional>
#include <vector>

#include "platform/core/values/CLocale.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/ReachedFolder.h"
#include "platform/core/values/Utf8Name.h"

namespace SystemPaths {

namespace {

// A folder's path as text, or "" when its bytes are not text: read as text it would
// be the folder whose name has U+FFFD in place of its bytes, and the program would
// work in another folder.
QString TextPath(const QByteArray& path)
{
    return IsUtf8Name(path) ? QFile::decodeName(path) : QString();
}

QString AccountHomeText(uid_t uid)
{
    passwd pw{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return TextPath(found->pw_dir);
    return {};
}

// Whether the folder is root's own: a folder (no link), owned by root and not
// writable by group or others; a folder on the way may be writable by all when it
// is sticky (/tmp): there nobody else may rename or remove what root made.
bool RootAlone(const struct stat& st, bool onTheWay)
{
    if (!S_ISDIR(st.st_mode) || st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (onTheWay && (st.st_mode & S_ISVTX) != 0);
}

// True when nobody but root can change the folder path names, or put another in its
// place: it and every folder on the way to it are root's own. With missingAllowed,
// the path may end in folders that do not exist yet when the last one that exists
// is writable by root alone (not merely sticky), so that what root makes there
// stays its own.
bool IsRootsOwnPath(const QByteArray& path, bool missingAllowed)
{
    if (!path.startsWith('/')) return false;
    QList<QByteArray> names = path.split('/');
    names.removeAll(QByteArray());
    QByteArray folder = "/";
    for (qsizetype i = 0; i <= names.size(); ++i) {
        struct stat st {};
        if (::lstat(folder.constData(), &st) != 0) {
            if (!missingAllowed || errno != ENOENT || i == 0) return false;
            struct stat parent {};
            const QByteArray above = folder.left(qMax(qsizetype(1), folder.lastIndexOf('/')));
            return ::lstat(above.constData(), &parent) == 0 && RootAlone(parent, false);
        }
        if (!RootAlone(st, i < names.size())) return false;
        if (i == names.size()) break;
        if (!folder.endsWith('/')) folder += '/';
        folder += names.at(i);
    }
    return true;
}

bool UntrustedRoot()
{
    return ::geteuid() == 0 && !EnvironmentTrust::Trusted();
}

// A folder the environment names, as the program takes it: its path, or why the text
// names none the program may use ("" with an empty why: none is named).
struct Place {
    QString path;
    QString why;
    // Taken from the password database, where HOME is unset or is not followed.
    bool accountHome = false;
};

// What the user is asked to do where a variable names no folder the program may use:
// where it cannot be reached, and where its path is not text.
struct Advice {
    QString unreached;
    QString notText;
};

const Advice& RootAdvice()
{
    static const Advice advice{
        QStringLiteral("Set it to a folder that exists, or unset it, and start again."),
        QStringLiteral("Set it to a folder whose path is UTF-8 text, or unset it, and start again.")};
    return advice;
}

const Advice& HomeAdvice()
{
    static const QString text = QStringLiteral("Set HOME to your home folder and start again.");
    static const Advice advice{text, text};
    return advice;
}

// Why the start stops where the text of variable leads to no folder: the part of
// its path that could not be reached (failedAt), and the kernel's word for it.
QString Unreached(const QString& variable, const QString& failedAt, const QString& error, const Advice& advice)
{
    return variable + QStringLiteral(" names no folder that can be reached (\"") + failedAt + QStringLiteral("\": ") +
           error + QStringLiteral("), and no other folder may be taken in its place. ") + advice.unreached;
}

// Why the start stops where the text of variable goes through /proc (/proc/self/cwd,
// /dev/fd/N), which names another folder in every process, and leads to no folder
// outside it that this process reaches: the kernel's word, or none where it leads to
// a place on /proc itself.
QString ThroughProc(const QString& variable, const QString& given, int error, const Advice& advice)
{
    const QString why =
        error != 0 ? QString::fromStdString(CLocale::ErrorText(error)) : QStringLiteral("it lies on /proc itself");
    return variable +
           QStringLiteral(
               " goes through /proc, which names another folder in every process, to no folder outside "
               "/proc that can be reached (\"") +
           given + QStringLiteral("\": ") + why + QStringLiteral("); no other folder may be taken in its place. ") +
           advice.unreached;
}

// The folder the kernel reaches for given, the text of variable: never the one its
// text would be cleaned to, which a ".." after a link makes another folder. Through
// /proc, the one this process reaches there, by its real path.
Place ReachedPlace(const QByteArray& given, const char* variable, const Advice& advice)
{
    const ReachedFolder::Reached reached = ReachedFolder::Of(given.toStdString());
    const QString name = QLatin1String(variable);
    if (reached.path.empty()) {
        if (reached.throughProc)
            return {{}, ThroughProc(name, QString::fromStdString(reached.failedAt), reached.error, advice)};
        const QString error = QString::fromStdString(CLocale::ErrorText(reached.error));
        if (reached.failedAt.empty())
            return {{},
                    name +
                        QStringLiteral(" is a relative path, and the working folder it would be taken from cannot "
                                       "be learnt (") +
                        error + QStringLiteral("). ") + advice.unreached};
        return {{}, Unreached(name, QString::fromStdString(reached.failedAt), error, advice)};
    }
    const QByteArray path = QByteArray::fromStdString(reached.path);
    if (!IsUtf8Name(path))
        return {{},
                QStringLiteral("The folder ") + name +
                    QStringLiteral(" leads to has a path that is not valid UTF-8 text, so it could be read as another "
                                   "folder whose name reads the same. ") +
                    advice.notText};
    return {QFile::decodeName(path), {}};
}

Place RootPlace()
{
    const QByteArray root = EnvironmentTrust::Variable("PURGELANE_SYSTEM_ROOT");
    if (root.isEmpty()) return {};
    if (!IsUtf8Name(root))
        return {{},
                QStringLiteral("PURGELANE_SYSTEM_ROOT is not valid UTF-8 text, so it could be read as another folder "
                               "whose name reads the same. ") +
                    RootAdvice().notText};
    Place place = ReachedPlace(root, "PURGELANE_SYSTEM_ROOT", RootAdvice());
    if (place.path == QLatin1String("/")) place.path.clear();
    return place;
}

// The account's home of the password database, as the kernel reaches it; none when it
// has none that is text.
Place AccountHome(uid_t uid)
{
    const QString home = AccountHomeText(uid);
    if (home.isEmpty()) return {};
    Place place = ReachedPlace(QFile::encodeName(home), "HOME", HomeAdvice());
    if (!place.why.isEmpty()) return {};
    place.accountHome = true;
    return place;
}

Place HomePlace()
{
    const QByteArray home = qgetenv("HOME");
    if (UntrustedRoot()) {
        // Every folder on the way, a ".." among them, is looked at where the kernel
        // finds it: none is a link, and each is root's own.
        if (IsRootsOwnPath(home, false) && IsUtf8Name(home)) {
            const Place place = ReachedPlace(home, "HOME", HomeAdvice());
            if (place.why.isEmpty()) return place;
        }
        return AccountHome(0);
    }
    // A relative HOME is taken from the working folder, as the system root is: the
    // account's home in its place would be another folder, taken without a word.
    if (!home.isEmpty() && IsUtf8Name(home)) return ReachedPlace(home, "HOME", HomeAdvice());
    return AccountHome(::geteuid());
}

// The program's own path, as the kernel names it; nullopt (and errno in error) when
// it cannot be learnt, as where /proc is not mounted.
std::optional<QByteArray> OwnProgramPath(int* error)
{
    char path[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || size_t(n) >= sizeof path) {
        *error = n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG;
        return std::nullopt;
    }
    return QByteArray(path, qsizetype(n));
}

}  // namespace

QString SystemRoot()
{
    return RootPlace().path;
}

bool SystemRootRefused()
{
    return !RootPlace().why.isEmpty();
}

QString WhyNoPlaceToWork()
{
    // The bundle is found from the program's own path: the helper, the tools, the
    // network module and the pictures of a bundle whose path reads the same with
    // U+FFFD in place of its bytes would be taken instead. Where the kernel does not
    // say the path, Qt takes it from how the program was started, read as text.
    int error = 0;
    const std::optional<QByteArray> program = OwnProgramPath(&error);
    if (!program)
        return QStringLiteral("The path of the folder Purgelane is in cannot be learnt (/proc/self/exe: ") +
               QString::fromStdString(CLocale::ErrorText(error)) +
               QStringLiteral(
                   "), so another folder whose name reads the same could be taken for it. Start "
                   "Purgelane where /proc is mounted.");
    if (!IsUtf8Name(*program))
        return QStringLiteral(
            "The path of the folder Purgelane is in is not valid UTF-8 text, so it could be read as another folder "
            "whose name reads the same. Move Purgelane to a folder whose path is UTF-8 text and start again.");
    const Place root = RootPlace();
    if (!root.why.isEmpty()) return root.why;
    const Place home = HomePlace();
    if (!home.why.isEmpty()) return home.why;
    if (home.path.isEmpty())
        return QStringLiteral(
            "No home folder can be used: HOME is not set or not valid UTF-8 text, and the account has no home folder "
            "whose path is. Set HOME to your home folder and start again.");
    // Looked at here, once, rather than wherever the places are read: a folder gone
    // later is then still the one the program works in, and what it writes there
    // fails, where "" would have it write in the machine's own folders.
    const auto notAFolder = [](const QString& path) {
        const int error = ReachedFolder::FolderError(QFile::encodeName(path).toStdString());
        return error == 0 ? QString() : QString::fromStdString(CLocale::ErrorText(error));
    };
    if (!root.path.isEmpty())
        if (const QString error = notAFolder(root.path); !error.isEmpty())
            return Unreached(QStringLiteral("PURGELANE_SYSTEM_ROOT"), root.path, error, RootAdvice());
    // The account's own home, where HOME is unset or not followed, is taken as it
    // stands: it is no text of the user's that could be misspelt.
    if (!home.accountHome)
        if (const QString error = notAFolder(home.path); !error.isEmpty())
            return Unreached(QStringLiteral("HOME"), home.path, error, HomeAdvice());
    return {};
}

QString HomePath()
{
    return HomePlace().path;
}

void SetPlacesInEnvironment()
{
    const QString home = HomePath();
    if (!home.isEmpty()) qputenv("HOME", QFile::encodeName(home));
    // As root the variable is not followed, and none is kept.
    if (!EnvironmentTrust::Trusted()) return;
    const QString root = SystemRoot();
    if (root.isEmpty())
        qunsetenv("PURGELANE_SYSTEM_ROOT");
    else
        qputenv("PURGELANE_SYSTEM_ROOT", QFile::encodeName(root));
}

QString TemporaryPath()
{
    const QByteArray temporary = qgetenv("TMPDIR");
    const bool followed = UntrustedRoot() ? IsRootsOwnPath(temporary, false) : temporary.startsWith('/');
    return followed && IsUtf8Name(temporary) ? TextPath(temporary) : QStringLiteral("/tmp");
}

bool MayWriteIn(const QString& folder)
{
    return !UntrustedRoot() || IsRootsOwnPath(QFile::encodeName(folder), true);
}

}  // namespace SystemPaths
