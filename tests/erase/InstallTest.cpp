// `cmake --install` lays out what an erase with administrator rights relies on: the
// helper at its installed place, the launcher, and the polkit action naming it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "platform/core/auth/Authorization.h"
#include "platform/core/auth/PrivilegedHelper.h"

namespace {

// Runs the real install step of the build tree into a temporary stage and inspects the result on
// disk. The compiled-in helper path is the starting point: the install prefix is cut out of it,
// and the launcher, the srm tool and the policy file are then looked up under stage plus prefix.
// The policy must name the same helper path that the program uses, without the stage in front.
TEST(Install, PlacesTheBundleTheLauncherAndThePolkitAction)
{
    QTemporaryDir stage(QDir::tempPath() + "/pl-install-XXXXXX");
    ASSERT_TRUE(stage.isValid());
    QProcess install;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // CMake puts DESTDIR in front of each absolute install path, so nothing outside the stage is
    // written and no special rights are needed.
    env.insert("DESTDIR", stage.path());
    install.setProcessEnvironment(env);
    install.start(CMAKE_COMMAND_PATH, {"--install", PURGELANE_BINARY_DIR});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const QString helper = PrivilegedHelper::InstalledHelperPath();
    ASSERT_TRUE(helper.endsWith("/lib/purgelane/Purgelane.app/Contents/Resources/Tools/opsrunner/opsrunner"));
    // For example, "/usr/lib/purgelane/Purgelane.app/..." gives "/usr".
    const QString prefix = helper.left(helper.indexOf("/lib/purgelane/"));
    const QString staged = stage.path() + helper;
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(staged).constData(), &st), 0) << staged.toStdString();
    // The mask 07777 also covers the setuid, setgid and sticky bits, so any of them would fail the
    // comparison.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    // Every folder the install made is 0755: nobody else may swap the helper.
    for (QString d = QFileInfo(staged).path(); d.size() > stage.path().size() + prefix.size();
         d = QFileInfo(d).path()) {
        // The walk climbs from the helper's own folder and stops before the prefix folder, whose
        // path is no longer than stage plus prefix.
        ASSERT_EQ(::stat(QFile::encodeName(d).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u) << d.toStdString();
    }
    EXPECT_TRUE(
        QFileInfo(stage.path() + prefix + "/lib/purgelane/Purgelane.app/Contents/Resources/Tools/srm").isExecutable());

    const QFileInfo launcher(stage.path() + prefix + "/bin/purgelane");
    EXPECT_TRUE(launcher.isSymLink());
    // symLinkTarget() returns an absolute path, so the target lies in the stage only if the link
    // is relative. An absolute link to the final place would fail here.
    EXPECT_EQ(launcher.symLinkTarget(),
              QFileInfo(stage.path() + prefix + "/lib/purgelane/Purgelane.app/Contents/MacOS/Purgelane").filePath());

    QFile policy(stage.path() + prefix + "/share/polkit-1/actions/com.brellix.purgelane.policy");
    ASSERT_TRUE(policy.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(policy.readAll());
    EXPECT_TRUE(text.contains(QString("<action id=\"%1\">").arg(Authorization::kActionId)));
    EXPECT_TRUE(text.contains("<annotate key=\"org.freedesktop.policykit.exec.path\">" + helper + "</annotate>"));
    EXPECT_TRUE(text.contains("<allow_active>auth_admin_keep</allow_active>"));
    // An "@" left in the text would mean that a CMake @VARIABLE@ placeholder was not filled in.
    EXPECT_FALSE(text.contains("@"));
}

}  // namespace
