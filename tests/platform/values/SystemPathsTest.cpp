// The home a process works in. A program running as root follows HOME only to a
// folder that root alone can change, so that sudo -E with a user's HOME cannot have
// it write its own files where that user points; otherwise it works in root's home
// of the password database. An ordinary user, and a test program that trusts its
// environment, follow HOME as it stands.
#include "platform/core/values/SystemPaths.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

#include "platform/core/values/EnvironmentTrust.h"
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

TEST(SystemPaths, ARootProcessFollowsHomeOnlyToAFolderOfRootsOwn)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    const QString rootsHome = RootsAccountHome();
    ASSERT_FALSE(rootsHome.isEmpty());
    // Below /tmp, which is sticky: nobody else can move what root makes there.
    QTemporaryDir base(QStringLiteral("/tmp/purgelane-homes-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    const QString b = base.path();
    const auto make = [&](const QString& relative, mode_t mode, uid_t owner = 0) {
        const QString full = b + "/" + relative;
        EXPECT_TRUE(QDir().mkpath(full)) << full.toStdString();
        const QByteArray native = QFile::encodeName(full);
        EXPECT_EQ(::chmod(native.constData(), mode), 0);
        EXPECT_EQ(::chown(native.constData(), owner, owner), 0);
        return full;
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
    }

    // An ordinary user follows HOME as it stands, whoever owns the folder.
    const QByteArray out = fixtures::RunTestAsNobody("UnprivilegedProbe.SystemPathsAnOrdinaryUserFollowsHome");
    EXPECT_TRUE(out.contains("PROBE home followed")) << out.toStdString();
}

TEST(UnprivilegedProbe, SystemPathsAnOrdinaryUserFollowsHome)
{
    if (!fixtures::InUnprivilegedProbe()) GTEST_SKIP() << "runs in the probe only";
    ASSERT_NE(::geteuid(), 0u);
    for (const QString& home : {QDir::tempPath(), QStringLiteral("/"), QStringLiteral("/nonexistent/home")})
        EXPECT_EQ(HomePathWith(home, false).toStdString(), home.toStdString());
    std::printf("PROBE home followed\n");
}

}  // namespace
