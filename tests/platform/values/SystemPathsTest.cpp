// The home and the temporary folder a process works in, and where it may write. A
// program running as root follows HOME and TMPDIR only to a folder that root alone
// can change, so that sudo -E with a user's HOME cannot have it write its own files
// where that user points; otherwise it works in root's home of the password database
// and in /tmp. It writes only through folders of root's own. An ordinary user, and a
// test program that trusts its environment, follow HOME and TMPDIR as they stand.
#include "platform/core/values/SystemPaths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "platform/core/values/CLocale.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/ReachedFolder.h"
#include "tests/fixtures/InFolder.h"
#include "tests/fixtures/ScopedEnv.h"
#include "tests/fixtures/UnprivilegedProbe.h"

namespace {

using fixtures::ScopedEnv;

constexpr uid_t kNobody = 65534;

QString RootsAccountHome()
{
    const passwd* pw = ::getpwuid(0);
    return pw && pw->pw_dir ? QFile::decodeName(pw->pw_dir) : QString();
}

// HomePath as a program we ship sees it (trust: as a test program sees it).
QString HomePathWith(const QString& home, bool trusted)
{
    const ScopedEnv env("HOME", QFile::encodeName(home));
    EnvironmentTrust::TrustForTesting(trusted);
    const QString seen = SystemPaths::HomePath();
    EnvironmentTrust::TrustForTesting(true);
    return seen;
}

// The same for TemporaryPath.
QString TemporaryPathWith(const QString& folder, bool trusted)
{
    const ScopedEnv env("TMPDIR", QFile::encodeName(folder));
    EnvironmentTrust::TrustForTesting(trusted);
    const QString seen = SystemPaths::TemporaryPath();
    EnvironmentTrust::TrustForTesting(true);
    return seen;
}

bool MayWriteInWith(const QString& folder, bool trusted)
{
    EnvironmentTrust::TrustForTesting(trusted);
    const bool may = SystemPaths::MayWriteIn(folder);
    EnvironmentTrust::TrustForTesting(true);
    return may;
}

// A folder below base made (parents too) with mode and owner.
QString Make(const QString& base, const QString& relative, mode_t mode, uid_t owner = 0)
{
    const QString full = base + "/" + relative;
    EXPECT_TRUE(QDir().mkpath(full)) << full.toStdString();
    const QByteArray native = QFile::encodeName(full);
    EXPECT_EQ(::chmod(native.constData(), mode), 0);
    EXPECT_EQ(::chown(native.constData(), owner, owner), 0);
    return full;
}

// HOME and TMPDIR, by one rule.
TEST(SystemPaths, ARootProcessFollowsHomeAndTmpdirOnlyToAFolderOfRootsOwn)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const QString rootsHome = RootsAccountHome();
    ASSERT_FALSE(rootsHome.isEmpty());
    // Below /tmp, which is sticky: nobody else can move what root makes there.
    QTemporaryDir base(QStringLiteral("/tmp/purgelane-homes-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    const QString b = base.path();
    const auto make = [&](const QString& relative, mode_t mode, uid_t owner = 0) {
        return Make(b, relative, mode, owner);
    };
    const QString rootsFolder = make("root-folder", 0755);

    const struct {
        const char* name;
        std::function<QString()> home;
        bool trusted;
        bool followed;
    } cases[] = {
        {"a folder of root's own", [&] { return make("own", 0700); }, false, true},
        {"a folder of root's own in a sticky folder",
         [&] {
             const QString home = make("sticky/home", 0755);
             make("sticky", 01777);
             return home;
         },
         false, true},
        {"a user's home whose Preferences lead to a root folder",
         [&] {
             const QString home = make("user", 0755, kNobody);
             make("user/Library", 0755, kNobody);
             const QByteArray link = QFile::encodeName(home + "/Library/Preferences");
             EXPECT_EQ(::symlink(QFile::encodeName(rootsFolder).constData(), link.constData()), 0);
             EXPECT_EQ(::lchown(link.constData(), kNobody, kNobody), 0);
             return home;
         },
         false, false},
        {"a folder of root's in a user's folder",
         [&] {
             const QString home = make("users/inner", 0755);
             make("users", 0755, kNobody);
             return home;
         },
         false, false},
        {"a folder of root's in a folder all may change",
         [&] {
             const QString home = make("open/home", 0755);
             make("open", 0777);
             return home;
         },
         false, false},
        {"a folder of root's its group may change", [&] { return make("group", 0775); }, false, false},
        {"a link of root's to a user's folder",
         [&] {
             const QString target = make("target", 0755, kNobody);
             EXPECT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(b + "/link").constData()), 0);
             return b + "/link";
         },
         false, false},
        {"a user's home in a test program", [&] { return make("tested", 0755, kNobody); }, true, true},
    };
    for (const auto& c : cases) {
        const QString home = c.home();
        EXPECT_EQ(HomePathWith(home, c.trusted).toStdString(), (c.followed ? home : rootsHome).toStdString()) << c.name;
        EXPECT_EQ(TemporaryPathWith(home, c.trusted).toStdString(), (c.followed ? home : "/tmp").toStdString())
            << c.name;
    }
    EXPECT_EQ(TemporaryPathWith("", false).toStdString(), "/tmp");

    // A ".." on the way is looked at where the kernel finds it: between folders of
    // root's own it is the folder reached; into a user's folder, or after a link, it
    // is not followed.
    const QString reached = make("reached", 0700);
    make("users-folder", 0755, kNobody);
    const struct {
        const char* name;
        QString home;
        QString seen;
    } dotted[] = {
        {"a folder of root's own reached from another", b + "/own/../reached", reached},
        {"a user's folder reached from one of root's own", b + "/own/../users-folder", rootsHome},
        {"a folder of root's own reached after a link", b + "/link/../reached", rootsHome},
    };
    for (const auto& c : dotted) EXPECT_EQ(HomePathWith(c.home, false).toStdString(), c.seen.toStdString()) << c.name;

    // An ordinary user follows HOME and TMPDIR as they stand, whoever owns the folder.
    const QByteArray out = fixtures::RunTestAsNobody("UnprivilegedProbe.SystemPathsAnOrdinaryUserFollowsHome");
    EXPECT_TRUE(out.contains("PROBE home followed")) << out.toStdString();
}

// A HOME or TMPDIR whose bytes are not UTF-8 would read as the folder whose name has
// U+FFFD in their place, and the program would work in another's folder: neither is
// followed, as if it were not an absolute path.
TEST(SystemPaths, AHomeOrTmpdirThatIsNotTextIsNotFollowed)
{
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_TRUE(pw && pw->pw_dir);
    const QString accountHome = QFile::decodeName(pw->pw_dir);
    for (const QByteArray& path : {QByteArray("/tmp/Caf\xE9"), QByteArray("/tmp/Z\xFF/home")}) {
        SCOPED_TRACE(path.toPercentEncoding("/").toStdString());
        const ScopedEnv home("HOME", path), temporary("TMPDIR", path);
        EXPECT_EQ(SystemPaths::HomePath().toStdString(), accountHome.toStdString());
        EXPECT_EQ(SystemPaths::TemporaryPath().toStdString(), "/tmp");
    }
}

// The system root as the environment names it; one whose bytes are not UTF-8 is
// refused, never read as the folder with U+FFFD in their place nor as "/", and the
// program is told why it cannot start.
TEST(SystemPaths, ASystemRootThatIsNotTextIsRefused)
{
    const struct {
        QByteArray value;
        const char* root;
        bool refused;
    } cases[] = {
        {"", "", false},
        {"/", "", false},
        {"/tmp/R", "/tmp/R", false},
        {"/tmp//R/", "/tmp/R", false},
        {"/tmp/Caf\xC3\xA9", "/tmp/Caf\xC3\xA9", false},
        {"/tmp/R\xE9", "", true},
        {"/tmp/Z\xFF/root", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toPercentEncoding("/").toStdString());
        const ScopedEnv root("PURGELANE_SYSTEM_ROOT", c.value);
        EXPECT_EQ(SystemPaths::SystemRoot().toStdString(), c.root);
        EXPECT_EQ(SystemPaths::SystemRootRefused(), c.refused);
        EXPECT_EQ(SystemPaths::WhyNoPlaceToWork().startsWith("PURGELANE_SYSTEM_ROOT is not valid UTF-8 text"),
                  c.refused);
    }
}

// A tree of folders whose paths read one way as text and lead elsewhere through the
// kernel: lnk is a link to sub/deeper, so lnk/../root is sub/root, not root; tonontext
// is a link into a folder whose name is not text. Its path is the kernel's own, as
// the working folder's is.
struct LinkedTree {
    LinkedTree()
    {
        EXPECT_TRUE(dir.isValid());
        char* real = ::realpath(QFile::encodeName(dir.path()).constData(), nullptr);
        t = QFile::decodeName(real);
        std::free(real);
        for (const char* folder : {"sub/deeper", "sub/root/later", "root", "gone", "rel/home"})
            EXPECT_TRUE(QDir(t).mkpath(folder));
        const QByteArray native = QFile::encodeName(t);
        EXPECT_EQ(::mkdir((native + "/N\xE9").constData(), 0755), 0);
        EXPECT_EQ(::mkdir((native + "/N\xE9/deeper").constData(), 0755), 0);
        EXPECT_EQ(::symlink((native + "/sub/deeper").constData(), (native + "/lnk").constData()), 0);
        EXPECT_EQ(::symlink((native + "/N\xE9/deeper").constData(), (native + "/tonontext").constData()), 0);
        EXPECT_EQ(::symlink((native + "/nowhere").constData(), (native + "/dangling").constData()), 0);
        EXPECT_EQ(::symlink((native + "/file").constData(), (native + "/tofile").constData()), 0);
        EXPECT_EQ(::symlink("loop", (native + "/loop").constData()), 0);
        QFile file(t + "/file");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ~LinkedTree()
    {
        const QByteArray native = QFile::encodeName(t);
        for (const char* path : {"/N\xE9/deeper", "/N\xE9"}) ::rmdir((native + path).constData());
    }

    QTemporaryDir dir;
    QString t;
};

// The system root and the home are the folders the kernel reaches for their text: a
// relative one from the working folder (a relative HOME too, never the account's
// home), a ".." after a link resolved where the link leads, never cleaned away by the
// text. A text that leads nowhere, or to a path that is not text, names no folder and
// the start is refused with its own message.
TEST(SystemPaths, ARootOrHomeIsTheFolderTheKernelReaches)
{
    const LinkedTree tree;
    const QString t = tree.t;
    const QString unreachable = QStringLiteral(" names no folder that can be reached (\"");
    const struct {
        QString given;
        QString reached;  // "" for a refusal
        QString why;      // how the refusal starts, after the variable's name
        bool relative;    // given from the working folder t (the system root only)
    } cases[] = {
        {"root", t + "/root", {}, true},
        {"./root", t + "/root", {}, true},
        {"lnk/../root", t + "/sub/root", {}, true},
        {".", t, {}, true},
        {"rel/home", t + "/rel/home", {}, true},
        {t + "/lnk/../root", t + "/sub/root", {}, false},
        {t + "/lnk/..", t + "/sub", {}, false},
        {t + "/lnk/../root/./later//", t + "/sub/root/later", {}, false},
        {t + "//sub/./root/", t + "/sub/root", {}, false},
        {t + "/lnk", t + "/lnk", {}, false},
        {t + "/missing/../root", {}, unreachable + t + "/missing/..\": No such file or directory)", false},
        {t + "/file/../root", {}, unreachable + t + "/file/..\": Not a directory)", false},
        {"missing/../root", {}, unreachable + "missing/..\": No such file or directory)", true},
        {t + "/tonontext/../x", {}, QStringLiteral(" leads to has a path that is not valid UTF-8 text"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        std::optional<fixtures::InFolder> in;
        if (c.relative) in.emplace(t);
        {
            const ScopedEnv root("PURGELANE_SYSTEM_ROOT", QFile::encodeName(c.given));
            EXPECT_EQ(SystemPaths::SystemRoot().toStdString(), c.reached.toStdString());
            EXPECT_EQ(SystemPaths::SystemRootRefused(), c.reached.isEmpty());
            const QString why = SystemPaths::WhyNoPlaceToWork();
            if (c.reached.isEmpty()) {
                EXPECT_TRUE(why.contains("PURGELANE_SYSTEM_ROOT" + c.why)) << why.toStdString();
            } else {
                EXPECT_EQ(why.toStdString(), "");
            }
        }
        const ScopedEnv home("HOME", QFile::encodeName(c.given));
        EXPECT_EQ(SystemPaths::HomePath().toStdString(), c.reached.toStdString());
        const QString why = SystemPaths::WhyNoPlaceToWork();
        if (c.reached.isEmpty()) {
            EXPECT_TRUE(why.contains("HOME" + c.why)) << why.toStdString();
        } else {
            EXPECT_EQ(why.toStdString(), "");
        }
    }
    {
        const ScopedEnv root("PURGELANE_SYSTEM_ROOT", "/tmp/..");
        EXPECT_EQ(SystemPaths::SystemRoot().toStdString(), "");
        EXPECT_FALSE(SystemPaths::SystemRootRefused());
    }
    // A relative root where the working folder is gone: no folder to take it from.
    const fixtures::InFolder in(t + "/gone");
    ASSERT_EQ(::rmdir(QFile::encodeName(t + "/gone").constData()), 0);
    const ScopedEnv root("PURGELANE_SYSTEM_ROOT", "root");
    EXPECT_EQ(SystemPaths::SystemRoot().toStdString(), "");
    EXPECT_TRUE(SystemPaths::WhyNoPlaceToWork().startsWith(
        "PURGELANE_SYSTEM_ROOT is a relative path, and the working folder it would be taken from cannot be learnt"))
        << SystemPaths::WhyNoPlaceToWork().toStdString();
}

// A root or home whose text reaches a path that is no folder now (missing, as a
// misspelt one is, a file, a link that leads nowhere or to a file) stops the start,
// its path and the kernel's word named. Where the folders are read the path stays as
// it is: one gone after the start is still the folder the program works in, never
// "", which would be the machine's own.
TEST(SystemPaths, ARootOrHomeThatIsNoFolderStopsTheStart)
{
    const LinkedTree tree;
    const QString t = tree.t;
    const struct {
        QString given;
        QString reached;
        int error;
        bool relative;
    } cases[] = {
        {t + "/missing", t + "/missing", ENOENT, false},   {t + "/file", t + "/file", ENOTDIR, false},
        {t + "/dangling", t + "/dangling", ENOENT, false}, {t + "/tofile", t + "/tofile", ENOTDIR, false},
        {t + "/loop", t + "/loop", ELOOP, false},          {t + "/lnk/../missing", t + "/sub/missing", ENOENT, false},
        {"missing", t + "/missing", ENOENT, true},         {"./file/", t + "/file", ENOTDIR, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        std::optional<fixtures::InFolder> in;
        if (c.relative) in.emplace(t);
        const std::string error = CLocale::ErrorText(c.error);
        EXPECT_EQ(ReachedFolder::FolderError(QFile::encodeName(c.reached).toStdString()), c.error);
        const QString named = " names no folder that can be reached (\"" + c.reached +
                              "\": " + QString::fromStdString(error) +
                              "), and no other folder may be taken in its place.";
        {
            const ScopedEnv root("PURGELANE_SYSTEM_ROOT", QFile::encodeName(c.given));
            EXPECT_EQ(SystemPaths::SystemRoot().toStdString(), c.reached.toStdString());
            EXPECT_FALSE(SystemPaths::SystemRootRefused());
            const QString why = SystemPaths::WhyNoPlaceToWork();
            EXPECT_TRUE(why.startsWith("PURGELANE_SYSTEM_ROOT" + named)) << why.toStdString();
        }
        const ScopedEnv home("HOME", QFile::encodeName(c.given));
        EXPECT_EQ(SystemPaths::HomePath().toStdString(), c.reached.toStdString());
        const QString why = SystemPaths::WhyNoPlaceToWork();
        EXPECT_TRUE(why.startsWith("HOME" + named)) << why.toStdString();
    }
    for (const QString& folder : {t, t + "/lnk", t + "/sub/root", QStringLiteral("/")})
        EXPECT_EQ(ReachedFolder::FolderError(QFile::encodeName(folder).toStdString()), 0) << folder.toStdString();
}

// A root or home reached through /proc (/proc/self/cwd, /proc/thread-self/cwd, the
// /dev/fd/N of an open folder, a link to one of them) is another folder in every
// process that reads its text: the helper, which works from "/", looked for the
// leftovers of /proc/self/cwd below "/". It is the folder this process reaches there,
// by its real path, or refused where that is none outside /proc. A path that goes
// through no /proc keeps its links as they stand.
TEST(SystemPaths, ARootOrHomeThroughProcIsTheFolderThisProcessReaches)
{
    const LinkedTree tree;
    const QString t = tree.t;
    const QByteArray native = QFile::encodeName(t);
    ASSERT_EQ(::symlink("/proc/self/cwd", (native + "/cwdlink").constData()), 0);
    ASSERT_EQ(::symlink("/dev/fd", (native + "/fdlink").constData()), 0);
    const int sub = ::open((native + "/sub").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(sub, 0);
    const QString fd = QString::number(sub);
    const QString refusal = QStringLiteral(
        " goes through /proc, which names another folder in every process, to no folder outside /proc that can be "
        "reached (\"");
    const struct {
        QString given;
        QString reached;  // "" for a refusal
        QString why;      // how the refusal goes on after the variable's name
        bool throughProc = true;
    } cases[] = {
        {"/proc/self/cwd", t, {}},
        {"/proc/self/cwd/", t, {}},
        {"/proc/thread-self/cwd", t, {}},
        {"/proc/self/cwd/lnk/../root", t + "/sub/root", {}},
        {"/proc/self/cwd/lnk", t + "/sub/deeper", {}},
        {"/dev/fd/" + fd, t + "/sub", {}},
        {"/dev/fd/" + fd + "/root/later", t + "/sub/root/later", {}},
        {"/proc/self/fd/" + fd + "/deeper", t + "/sub/deeper", {}},
        {t + "/cwdlink", t, {}},
        {"cwdlink/root", t + "/root", {}},
        {t + "/fdlink/" + fd, t + "/sub", {}},
        {t + "/sub/../cwdlink/rel/home", t + "/rel/home", {}},
        // Through no /proc: the text as it stands, its link kept.
        {t + "/lnk", t + "/lnk", {}, false},
        {t + "/sub/../lnk", t + "/lnk", {}, false},
        {"/proc/self", {}, refusal + "/proc/self\": it lies on /proc itself)"},
        {"/proc", {}, refusal + "/proc\": it lies on /proc itself)"},
        {"/proc/self/cwd/missing", {}, refusal + "/proc/self/cwd/missing\": No such file or directory)"},
        {"/proc/self/cwd/file", {}, refusal + "/proc/self/cwd/file\": Not a directory)"},
        {"/proc/self/cwd/loop", {}, refusal + "/proc/self/cwd/loop\": Too many levels of symbolic links)"},
        {"cwdlink/missing", {}, refusal + "cwdlink/missing\": No such file or directory)"},
    };
    const fixtures::InFolder in(t);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        const ReachedFolder::Reached reached = ReachedFolder::Of(QFile::encodeName(c.given).toStdString());
        EXPECT_EQ(reached.path, QFile::encodeName(c.reached).toStdString());
        EXPECT_EQ(reached.throughProc, c.throughProc);
        {
            const ScopedEnv root("PURGELANE_SYSTEM_ROOT", QFile::encodeName(c.given));
            EXPECT_EQ(SystemPaths::SystemRoot().toStdString(), c.reached.toStdString());
            EXPECT_EQ(SystemPaths::SystemRootRefused(), c.reached.isEmpty());
            const QString why = SystemPaths::WhyNoPlaceToWork();
            if (c.reached.isEmpty())
                EXPECT_TRUE(why.startsWith("PURGELANE_SYSTEM_ROOT" + c.why +
                                           "; no other folder may be taken in its "
                                           "place. Set it to a folder that exists, or unset it, and start again."))
                    << why.toStdString();
            else
                EXPECT_EQ(why.toStdString(), "");
        }
        const ScopedEnv home("HOME", QFile::encodeName(c.given));
        EXPECT_EQ(SystemPaths::HomePath().toStdString(), c.reached.toStdString());
        const QString why = SystemPaths::WhyNoPlaceToWork();
        if (c.reached.isEmpty())
            EXPECT_TRUE(why.startsWith("HOME" + c.why +
                                       "; no other folder may be taken in its place. Set HOME to "
                                       "your home folder and start again."))
                << why.toStdString();
        else
            EXPECT_EQ(why.toStdString(), "");
    }
    ::close(sub);

    // What the tools and the helper are handed is the folder reached here, which
    // they reach from any working folder.
    const ScopedEnv home("HOME", "/proc/self/cwd/lnk/../root");
    const ScopedEnv root("PURGELANE_SYSTEM_ROOT", "/proc/self/cwd/rel");
    SystemPaths::SetPlacesInEnvironment();
    EXPECT_EQ(qgetenv("HOME").toStdString(), (t + "/sub/root").toStdString());
    EXPECT_EQ(qgetenv("PURGELANE_SYSTEM_ROOT").toStdString(), (t + "/rel").toStdString());
}

// A root or home the account may not enter (no search right: a home of mode 0644, a
// root of mode 0700 of another account's) stops the start as a missing one does:
// every leftover in it would read as missing, and the scan call the home done. Root
// may enter any folder, so the folders are tried by an ordinary user.
TEST(SystemPaths, ARootOrHomeTheAccountCannotEnterStopsTheStart)
{
    QProcessEnvironment extra;
    std::optional<QTemporaryDir> others;
    if (::geteuid() == 0) {
        others.emplace(QStringLiteral("/tmp/purgelane-others-XXXXXX"));
        ASSERT_TRUE(others->isValid());
        const QByteArray folder = QFile::encodeName(others->path());
        ASSERT_EQ(::chmod(folder.constData(), 0700), 0);
        EXPECT_EQ(ReachedFolder::FolderError(folder.toStdString()), 0) << "root enters any folder";
        extra.insert(QStringLiteral("PURGELANE_TEST_OTHERS_FOLDER"), others->path());
    }
    const QByteArray out =
        fixtures::RunTestAsNobody("UnprivilegedProbe.SystemPathsAFolderTheAccountCannotEnterIsNone", extra);
    EXPECT_TRUE(out.contains("PROBE folders tried")) << out.toStdString();
}

TEST(UnprivilegedProbe, SystemPathsAFolderTheAccountCannotEnterIsNone)
{
    if (!fixtures::InUnprivilegedProbe()) GTEST_SKIP() << "runs in the probe only";
    ASSERT_NE(::geteuid(), 0u);
    QTemporaryDir dir(QStringLiteral("/tmp/purgelane-closed-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString t = dir.path();
    const auto make = [&](const QString& name, mode_t mode) {
        EXPECT_TRUE(QDir(t).mkpath(name));
        EXPECT_EQ(::chmod(QFile::encodeName(t + "/" + name).constData(), mode), 0);
        return t + "/" + name;
    };
    make("closed/inner", 0755);
    const QString readable = make("readable", 0644);
    ASSERT_EQ(::symlink(QFile::encodeName(readable).constData(), QFile::encodeName(t + "/link").constData()), 0);
    const struct {
        QString path;
        int error;
    } cases[] = {
        {readable, EACCES},
        {make("private", 0600), EACCES},
        {make("writable", 0666), EACCES},
        {t + "/link", EACCES},
        {make("closed", 0600) + "/inner", EACCES},
        {make("open", 0755), 0},
        {make("enter-only", 0100), 0},
        {qEnvironmentVariable("PURGELANE_TEST_OTHERS_FOLDER"), EACCES},
    };
    for (const auto& c : cases) {
        if (c.path.isEmpty()) continue;  // no other account's folder to be had as an ordinary user
        SCOPED_TRACE(c.path.toStdString());
        const QByteArray native = QFile::encodeName(c.path);
        EXPECT_EQ(ReachedFolder::FolderError(native.toStdString()), c.error);
        const QString named = QStringLiteral(" names no folder that can be reached (\"") + c.path +
                              QStringLiteral("\": Permission denied), and no other folder may be taken in its place.");
        {
            const ScopedEnv root("PURGELANE_SYSTEM_ROOT", native), home("HOME", QFile::encodeName(t));
            const QString why = SystemPaths::WhyNoPlaceToWork();
            if (c.error)
                EXPECT_TRUE(why.startsWith("PURGELANE_SYSTEM_ROOT" + named)) << why.toStdString();
            else
                EXPECT_EQ(why.toStdString(), "");
        }
        const ScopedEnv root("PURGELANE_SYSTEM_ROOT", {}), home("HOME", native);
        const QString why = SystemPaths::WhyNoPlaceToWork();
        if (c.error)
            EXPECT_TRUE(why.startsWith("HOME" + named)) << why.toStdString();
        else
            EXPECT_EQ(why.toStdString(), "");
    }
    for (const char* name : {"readable", "private", "writable", "closed", "enter-only"})
        ::chmod(QFile::encodeName(t + "/" + name).constData(), 0755);
    std::printf("PROBE folders tried\n");
}

// The program, once it knows where it works, names those folders in its environment
// for whatever reads it later: the root as the working folder gave it at the start,
// the home as the kernel reached it.
TEST(SystemPaths, ThePlacesSetInTheEnvironmentAreTheOnesReached)
{
    const LinkedTree tree;
    const ScopedEnv home("HOME", QFile::encodeName(tree.t + "/lnk/../root"));
    const ScopedEnv root("PURGELANE_SYSTEM_ROOT", "root");
    {
        const fixtures::InFolder in(tree.t);
        SystemPaths::SetPlacesInEnvironment();
    }
    EXPECT_EQ(qgetenv("HOME").toStdString(), (tree.t + "/sub/root").toStdString());
    EXPECT_EQ(qgetenv("PURGELANE_SYSTEM_ROOT").toStdString(), (tree.t + "/root").toStdString());
    EXPECT_EQ(SystemPaths::SystemRoot().toStdString(), (tree.t + "/root").toStdString());
}

TEST(UnprivilegedProbe, SystemPathsAnOrdinaryUserFollowsHome)
{
    if (!fixtures::InUnprivilegedProbe()) GTEST_SKIP() << "runs in the probe only";
    ASSERT_NE(::geteuid(), 0u);
    for (const QString& home : {QDir::tempPath(), QStringLiteral("/"), QStringLiteral("/nonexistent/home")}) {
        EXPECT_EQ(HomePathWith(home, false).toStdString(), home.toStdString());
        EXPECT_EQ(TemporaryPathWith(home, false).toStdString(), home.toStdString());
        EXPECT_TRUE(MayWriteInWith(home + "/Library/Preferences", false));
    }
    EXPECT_EQ(TemporaryPathWith("relative/tmp", false).toStdString(), "/tmp");
    std::printf("PROBE home followed\n");
}

// As root our files go only through folders of root's own: a folder on the way that
// another user owns, a link, or one that group or others may change would let
// somebody else point the write elsewhere. Folders still missing are made by root,
// below a folder where nobody else can make them first.
TEST(SystemPaths, ARootProcessWritesOnlyThroughFoldersOfRootsOwn)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    QTemporaryDir base(QStringLiteral("/tmp/purgelane-writes-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    const QString b = base.path();
    const QString rootsFolder = Make(b, "root-folder", 0755);
    const auto link = [&](const QString& relative) {
        EXPECT_EQ(
            ::symlink(QFile::encodeName(rootsFolder).constData(), QFile::encodeName(b + "/" + relative).constData()),
            0);
        return b + "/" + relative;
    };

    const struct {
        const char* name;
        std::function<QString()> folder;
        bool trusted;
        bool allowed;
    } cases[] = {
        {"a folder of root's own", [&] { return Make(b, "own/Library/Preferences", 0700); }, false, true},
        {"folders yet to be made below one of root's own",
         [&] { return Make(b, "missing", 0755) + "/Library/Preferences"; }, false, true},
        {"a folder of root's own on the way through a sticky folder",
         [&] {
             const QString folder = Make(b, "sticky/Preferences", 0755);
             Make(b, "sticky", 01777);
             return folder;
         },
         false, true},
        {"a Library of another user's", [&] { return Make(b, "users/Library", 0755, kNobody) + "/Preferences"; }, false,
         false},
        {"a Preferences of root's in a Library of another user's",
         [&] {
             const QString folder = Make(b, "users-library/Library/Preferences", 0700);
             Make(b, "users-library/Library", 0755, kNobody);
             return folder;
         },
         false, false},
        {"a Preferences that is a link to a folder of root's",
         [&] {
             Make(b, "linked/Library", 0755);
             return link("linked/Library/Preferences");
         },
         false, false},
        {"a folder on the way that is a link", [&] { return link("linked-library") + "/Preferences"; }, false, false},
        {"a Library its group may change", [&] { return Make(b, "group/Library", 0775) + "/Preferences"; }, false,
         false},
        {"a Library all may change", [&] { return Make(b, "all/Library", 0777) + "/Preferences"; }, false, false},
        {"a folder to be made in a sticky folder, where another user may make it first",
         [&] { return Make(b, "sticky-missing", 01777) + "/Preferences"; }, false, false},
        {"a Preferences all may change, though sticky", [&] { return Make(b, "open/Preferences", 01777); }, false,
         false},
        {"a relative path", [&] { return QStringLiteral("Library/Preferences"); }, false, false},
        {"a Library of another user's in a test program",
         [&] { return Make(b, "tested/Library", 0755, kNobody) + "/Preferences"; }, true, true},
    };
    for (const auto& c : cases) EXPECT_EQ(MayWriteInWith(c.folder(), c.trusted), c.allowed) << c.name;
}

}  // namespace
