// The secure-remove stand-in overwrites before it unlinks, never follows a
// symbolic link, and reports like rm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/fixtures/StandInTools.h"

namespace {

using fixtures::Leftovers;
using fixtures::StandInTools;

bool Exists(const QString& path)
{
    struct stat st {};
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QByteArray ReadAll(int fd)
{
    QByteArray bytes;
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n <= 0) break;
        bytes.append(buf, n);
        at += n;
    }
    return bytes;
}

class SrmToolTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

// What was in the file must be gone from the disk blocks, not only from the folder:
// a descriptor opened before the erase still sees the file's blocks afterwards.
TEST_F(SrmToolTest, SecureModesOverwriteEveryByteThenUnlink)
{
    const QByteArray secret = "TOP-SECRET-";
    for (const char* mode : {"-s", "-m"}) {
        SCOPED_TRACE(mode);
        QByteArray contents;
        while (contents.size() < 200 * 1024 + 7)  // several chunks and a ragged end
            contents += secret;
        const QString path = Leftovers::file(dir.path() + "/secret.txt", contents);
        const int fd = open(QFile::encodeName(path).constData(), O_RDONLY);
        ASSERT_GE(fd, 0);

        const auto r = StandInTools::run("srm", {"-r", "-f", mode, path});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        EXPECT_FALSE(Exists(path));

        const QByteArray after = ReadAll(fd);
        close(fd);
        EXPECT_EQ(after.size(), contents.size());
        EXPECT_FALSE(after.contains(secret));
        // The last pass of both modes is random data, not a fill byte.
        EXPECT_NE(after.count(after.at(0)), after.size());
    }
}

TEST_F(SrmToolTest, NeverFollowsASymbolicLink)
{
    const QString outside = Leftovers::file(dir.path() + "/outside/keep.txt", "precious");
    const QString outsideDir = Leftovers::folder(dir.path() + "/outsideDir", {{"inner.txt", 100}});
    const QString tree = Leftovers::folder(dir.path() + "/tree", {{"own.txt", 10}});
    Leftovers::symlink(tree + "/fileLink", outside);
    Leftovers::symlink(tree + "/dirLink", outsideDir);
    const QString topLink = Leftovers::symlink(dir.path() + "/topLink", outside);

    for (const char* mode : {"-s", "-m"}) {
        SCOPED_TRACE(mode);
        const auto r = StandInTools::run("srm", {"-r", "-f", mode, mode == QString("-s") ? tree : topLink});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    EXPECT_FALSE(Exists(tree));
    EXPECT_FALSE(Exists(topLink));
    QFile keep(outside);
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), QByteArray("precious"));
    EXPECT_EQ(Leftovers::sizeOf(outsideDir), 100);
}

// Overwriting a file that has another name would destroy data that was not asked
// for (and, for a privileged erase, data the user may not own): only the name goes.
TEST_F(SrmToolTest, AHardLinkedFileLosesOnlyItsName)
{
    const QString original = Leftovers::file(dir.path() + "/elsewhere.txt", "shared data");
    const QString alias = dir.path() + "/tree/alias.txt";
    QDir().mkpath(dir.path() + "/tree");
    ASSERT_EQ(link(QFile::encodeName(original).constData(), QFile::encodeName(alias).constData()), 0);

    const auto r = StandInTools::run("srm", {"-r", "-f", "-s", dir.path() + "/tree"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("other links")) << r.err.toStdString();
    EXPECT_FALSE(Exists(dir.path() + "/tree"));
    QFile f(original);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("shared data"));
}

TEST_F(SrmToolTest, RemovesAWholeTree)
{
    const QString app = fixtures::AppBundle(dir.path() + "/tree", "Editor.app")
                            .file("Contents/Resources/big.bin", QByteArray(300 * 1024, 'b'))
                            .create();
    Leftovers::folder(dir.path() + "/tree", {{"a/b/c/deep.txt", 5000}, {"a/empty/", 0}, {"zero.txt", 0}});
    const QString readOnly = Leftovers::file(dir.path() + "/tree/a/readonly.txt", 4096);
    QFile::setPermissions(readOnly, QFile::ReadOwner);
    Leftovers::file(dir.path() + "/tree/.hidden", 10);
    ASSERT_TRUE(QFileInfo(app).isDir());

    const auto r = StandInTools::run("srm", {"-r", "-f", "-s", dir.path() + "/tree/"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    EXPECT_FALSE(Exists(dir.path() + "/tree"));
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

// Deeper than the usual limit of open descriptors: the walk keeps one per level.
TEST_F(SrmToolTest, RemovesAVeryDeepTree)
{
    QString deep = dir.path() + "/deep";
    for (int i = 0; i < 1500; ++i) deep += "/d";
    ASSERT_TRUE(QDir().mkpath(deep));
    Leftovers::file(deep + "/bottom.txt", 100);

    // The tool inherits a small soft limit, as under many login sessions.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = std::min<rlim_t>(256, saved.rlim_cur);
    if (saved.rlim_max < 2000) GTEST_SKIP() << "hard limit of open files too small for this case";
    setrlimit(RLIMIT_NOFILE, &small);
    const auto r = StandInTools::run("srm", {"-r", "-f", "-s", dir.path() + "/deep"});
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(r.exitCode, 0) << r.err.left(300).toStdString();
    EXPECT_FALSE(Exists(dir.path() + "/deep"));
}

TEST_F(SrmToolTest, ReportsLikeRm)
{
    const QString missing = dir.path() + "/missing";
    const QString folder = Leftovers::folder(dir.path() + "/folder", {{"x", 1}});
    struct Case {
        const char* label;
        QStringList args;
        int exitCode;
        QByteArray err;
    };
    const QList<Case> cases = {
        {"missing_without_f", {"-s", missing}, 1, (("srm: " + missing) + ": No such file or directory\n").toUtf8()},
        {"missing_with_f", {"-f", "-s", missing}, 0, ""},
        {"empty_operand", {"-s", ""}, 1, "srm: : No such file or directory\n"},
        {"missing_parent_with_f", {"-r", "-f", "-m", missing + "/below"}, 0, ""},
        {"folder_without_r", {"-f", "-s", folder}, 1, (("srm: " + folder) + ": is a directory\n").toUtf8()},
        {"dot", {"-r", "-f", "."}, 1, "srm: \".\" and \"..\" may not be removed\n"},
        {"unknown_option", {"-x", missing}, 64, "srm: illegal option -- x\nusage: srm [-f] [-mrRs] file ...\n"},
        {"no_operand", {"-r"}, 64, "usage: srm [-f] [-mrRs] file ...\n"},
        {"no_operand_with_f", {"-f"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto r = StandInTools::run("srm", c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_TRUE(Exists(folder + "/x"));

    // One failing operand does not stop the others, and the status still says so.
    const QString other = Leftovers::file(dir.path() + "/other", 10);
    const auto r = StandInTools::run("srm", {"-s", missing, other});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(Exists(other));
}

// When the overwrite is refused, the file must stay: removing it anyway would let a
// "secure" erase leave the data readable on the disk.
TEST_F(SrmToolTest, AFileThatCannotBeOverwrittenIsKept)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty()) GTEST_SKIP() << "setpriv not available";
    // A folder the unprivileged user may change, holding a file it may not write;
    // outside the private home, whose folders the other user cannot enter.
    QTemporaryDir shared("/tmp/purgelane-srm-XXXXXX");
    ASSERT_TRUE(shared.isValid());
    const QString folder = shared.path();
    const QString file = Leftovers::file(folder + "/root-owned.txt", "owned by root");
    chmod(QFile::encodeName(folder).constData(), 0777);  // writable by all, no sticky bit
    chmod(QFile::encodeName(file).constData(), 0644);

    QProcess p;
    p.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", StandInTools::path("srm"), "-f", "-s", file});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("Permission denied"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("owned by root"));
}

// A file whose name the folder will not let go keeps its data and its mode: the
// erase fails as rm's would, before anything is overwritten.
TEST_F(SrmToolTest, AFileTheFolderWillNotReleaseIsLeftWhole)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (setpriv.isEmpty()) GTEST_SKIP() << "setpriv not available";
    const struct {
        const char* name;
        mode_t folderMode;
        bool fileOwnedByCaller;
        mode_t fileMode;
    } cases[] = {
        // The caller's own read-only file in a folder only root may change.
        {"own read-only file, fixed folder", 0755, true, 0444},
        // The caller's own writable file there.
        {"own writable file, fixed folder", 0755, true, 0644},
        // Another user's file, writable by all, in a sticky folder open to all.
        {"other's writable file, sticky folder", 01777, false, 0666},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir shared("/tmp/purgelane-srm-XXXXXX");
        ASSERT_TRUE(shared.isValid());
        const QString folder = shared.path();
        const QString file = Leftovers::file(folder + "/kept.txt", "stays as it was");
        const QByteArray f8 = QFile::encodeName(file);
        if (c.fileOwnedByCaller) {
            ASSERT_EQ(chown(f8.constData(), 65534, 65534), 0);
        }
        ASSERT_EQ(chmod(f8.constData(), c.fileMode), 0);
        ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), c.folderMode), 0);

        for (const char* mode : {"-s", "-m"}) {
            QProcess p;
            p.start(setpriv,
                    {"--reuid=65534", "--regid=65534", "--clear-groups", StandInTools::path("srm"), "-f", mode, file});
            ASSERT_TRUE(p.waitForFinished(30000));
            EXPECT_EQ(p.exitCode(), 1) << mode;
            const QByteArray err = p.readAllStandardError();
            EXPECT_TRUE(err.contains("Permission denied") || err.contains("Operation not permitted"))
                << err.constData();
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("stays as it was"));
        struct stat st {};
        ASSERT_EQ(lstat(f8.constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.fileMode);
    }
}

// A file of the kernel's own file systems met in a tree is never overwritten: its
// bytes are a setting of the running kernel, which the overwrite would write. Here a
// sysfs lies in the tree: the loopback device of a network namespace of the test's
// own, whose settings that namespace's root may write. Each such file is named and
// kept. The tool runs as an ordinary user, the root of a user namespace of its own:
// the settings it reaches are those of a device nobody else sees, so that even a
// regression writes nothing of this machine's.
TEST_F(SrmToolTest, AFileOfTheKernelsOwnIsNeverOverwritten)
{
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty()) GTEST_SKIP() << "unshare not available";
    QStringList launcher;
    if (geteuid() == 0) launcher = QStringList{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    launcher +=
        QStringList{unshare, "--user", "--map-root-user", unshare, "--net", "--mount", "--propagation", "private"};
    const auto start = [&](QProcess& p, const QStringList& command) {
        p.start(launcher.first(), launcher.mid(1) + command);
        EXPECT_TRUE(p.waitForFinished(60000));
    };
    {
        QProcess probe;
        start(probe, {"/bin/true"});
        if (probe.exitCode() != 0)
            GTEST_SKIP() << "no user namespace of our own here: " << probe.readAllStandardError().constData();
    }
    for (const char* mode : {"-s", "-m"}) {
        SCOPED_TRACE(mode);
        QTemporaryDir shared("/tmp/purgelane-srm-XXXXXX");
        ASSERT_TRUE(shared.isValid());
        const QString d = shared.path();
        ASSERT_EQ(chmod(QFile::encodeName(d).constData(), 0777), 0);
        // The settings of a file of the tree are known before the erase: the alias the
        // device is given, read again after it.
        const QString script = Leftovers::file(d + "/erase.sh",
                                               "set -eu\n"
                                               "d=$1\n"
                                               "mkdir \"$d/sysfs\" \"$d/item\" \"$d/item/lo\"\n"
                                               "mount -t sysfs sysfs \"$d/sysfs\" || exit 77\n"
                                               "mount --bind \"$d/sysfs/devices/virtual/net/lo\" \"$d/item/lo\"\n"
                                               "printf kept > \"$d/item/lo/ifalias\"\n"
                                               "find \"$d/item\" -type f -size +0 > \"$d/files\"\n"
                                               "set +e\n"
                                               "\"$2\" -r -f \"$3\" \"$d/item\" 2> \"$d/err\"\n"
                                               "echo $? > \"$d/status\"\n"
                                               "cat \"$d/item/lo/ifalias\" > \"$d/alias\"\n");
        QProcess p;
        start(p, {"/bin/sh", script, d, StandInTools::path("srm"), mode});
        if (p.exitCode() == 77)
            GTEST_SKIP() << "no sysfs of our own to be mounted here: " << p.readAllStandardError().constData();
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        const auto read = [&](const char* name) {
            QFile f(d + "/" + name);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unread>");
        };
        const QByteArray err = read("err");
        const QList<QByteArray> files = read("files").trimmed().split('\n');
        EXPECT_GE(files.size(), 10);
        for (const QByteArray& file : files)
            EXPECT_TRUE(err.contains("srm: " + file +
                                     ": lies on a file system of the kernel's own (sysfs), whose files are its "
                                     "settings\n"))
                << file.constData() << "\n"
                << err.constData();
        EXPECT_EQ(read("status"), "1\n");
        EXPECT_EQ(read("alias"), "kept\n");
    }
}

}  // namespace
