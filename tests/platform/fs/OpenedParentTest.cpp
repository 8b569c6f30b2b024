// The walk to an item's folder refuses an item that is, or lies on, a file system of
// the kernel's own: /proc itself, /sys and what is mounted below it, wherever they
// are mounted. It starts no tool, so root looks at the kernel's places here as the
// helper would with administrator rights.
#include "platform/core/fs/OpenedParent.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <optional>
#include <string>

#include "tests/fixtures/Mounts.h"

namespace {

struct Case {
    QByteArray path;
    int error;              // 0: the parent is opened, for the tool to erase the item there
    QByteArray fileSystem;  // the kernel's, with EPERM
};

QByteArray Why(const Case& c)
{
    switch (c.error) {
        case 0:
            return "";
        case EPERM:
            return "Not erased: '" + c.path + "' lies on a file system of the kernel's own (" + c.fileSystem +
                   "), whose files are its settings.";
        case EXDEV:
            return "Not erased: a folder on the path of '" + c.path +
                   "' lies on /proc, which names another folder in every process.";
        case EINVAL:
            return "Not erased: '" + c.path + "' is not the full path of an item.";
        default:
            return "unexpected";
    }
}

// The case, walked from "/" and taken after an item of the same folder (the helper's
// road for the items of one folder, one after the other).
void Check(const Case& c)
{
    SCOPED_TRACE(c.path.toStdString());
    const auto check = [&](const OpenedParent& parent) {
        EXPECT_EQ(parent.Ok(), c.error == 0);
        EXPECT_EQ(parent.Errno(), c.error);
        if (c.error != 0) {
            EXPECT_EQ(parent.NotReachedSafely().toStdString(), Why(c).toStdString());
        }
    };
    check(OpenedParent(c.path));
    const qsizetype slash = c.path.lastIndexOf('/');
    const OpenedParent sibling(c.path.left(slash) + "/purgelane-no-such-item");
    check(OpenedParent(c.path, sibling));
}

QByteArray N(const QString& path)
{
    return QFile::encodeName(path);
}

TEST(OpenedParent, AnItemOnTheKernelsOwnFileSystemsIsRefused)
{
    QList<Case> cases = {
        // The item itself is looked at: "/" lies on none of them.
        {"/proc", EPERM, "proc"},
        {"/sys", EPERM, "sysfs"},
        {"/sys/", EPERM, "sysfs"},
        {"/sys/kernel", EPERM, "sysfs"},
        {"/sys/kernel/uevent_seqnum", EPERM, "sysfs"},
        // Past a folder of theirs nothing is tried, not even what is missing.
        {"/sys/purgelane-no-such-item", EPERM, "sysfs"},
        {"/sys/purgelane-no-such-folder/item", EPERM, "sysfs"},
        // On the way through /proc the item is another in every process, as before.
        {"/proc/self/cwd/x", EXDEV, {}},
        {"/proc/sys/kernel", EXDEV, {}},
        // Refused anyway, as every path with "." or ".." is.
        {"/proc/../tmp", EINVAL, {}},
        {"/sys/../tmp", EINVAL, {}},
        {"/sys/.", EINVAL, {}},
    };
    // What this machine mounts of them (control groups below /sys/fs/cgroup, binfmt_misc
    // below /proc): the item where one is mounted, and a file in it, are refused in
    // its name, the one nearest the item.
    for (const fixtures::Mounted& m : fixtures::Mounts()) {
        if (m.type == "proc" || m.type == "sysfs") continue;
        const QByteArray at = N(m.at);
        struct stat st {};
        if (::lstat(at.constData(), &st) != 0) continue;  // below a folder this account may not search
        if (at.startsWith("/proc/")) {
            cases.append({at, EXDEV, {}});
        } else if (m.type.startsWith("cgroup")) {
            cases.append({at, EPERM, m.type.toUtf8()});
            cases.append({at + "/cgroup.procs", EPERM, m.type.toUtf8()});
        }
    }
    for (const Case& c : cases) Check(c);
}

// Places that are none of the kernel's own: the test's own folder, /dev/shm and a
// folder of it, a device, and links that lead into /sys or /proc (a link lies where
// it lies, and the tools remove it, not what it leads to). A missing item is opened
// as before: the tool finds nothing to erase.
TEST(OpenedParent, AnItemElsewhereIsReached)
{
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    const QByteArray dir = N(own.path());
    QFile file(own.path() + "/file");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(::symlink("/sys", (dir + "/to-sys").constData()), 0);
    ASSERT_EQ(::symlink("/sys/kernel/uevent_seqnum", (dir + "/to-sys-file").constData()), 0);
    ASSERT_EQ(::symlink("/proc", (dir + "/to-proc").constData()), 0);
    QList<Case> cases = {
        {dir + "/file", 0, {}},        {dir + "/missing", 0, {}}, {dir + "/to-sys", 0, {}},
        {dir + "/to-sys-file", 0, {}}, {dir + "/to-proc", 0, {}}, {dir, 0, {}},
        {"/dev/null", 0, {}},
    };
    std::optional<QTemporaryDir> shm;
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir()) {
        shm.emplace(QStringLiteral("/dev/shm/purgelane-XXXXXX"));
        cases.append({"/dev/shm", 0, {}});
        if (shm->isValid()) cases.append({N(shm->path()), 0, {}});
    }
    for (const Case& c : cases) Check(c);
}

// A bind mount of /sys is sysfs wherever it lies, and a tmpfs mounted inside it lies
// below sysfs all the same; a tmpfs elsewhere is none of the kernel's. Made by root in
// mounts no other process sees.
TEST(OpenedParent, AnItemOnABindMountOfSysIsRefused)
{
    QTemporaryDir own(QStringLiteral("/tmp/purgelane-bound-XXXXXX"));
    ASSERT_TRUE(own.isValid());
    const QByteArray dir = N(own.path());
    ASSERT_TRUE(QDir().mkpath(own.path() + "/sys"));
    ASSERT_TRUE(QDir().mkpath(own.path() + "/tmpfs"));
    const std::string why = fixtures::InOwnMounts([&] {
        ASSERT_EQ(fixtures::BindSys(own.path() + "/sys"), 0);
        // Over a folder of the bound /sys, seen by this thread alone.
        ASSERT_EQ(fixtures::MountNew("tmpfs", own.path() + "/sys/kernel"), 0);
        QFile inside(own.path() + "/sys/kernel/file");
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        ASSERT_EQ(fixtures::MountNew("tmpfs", own.path() + "/tmpfs"), 0);
        QFile elsewhere(own.path() + "/tmpfs/file");
        ASSERT_TRUE(elsewhere.open(QIODevice::WriteOnly));
        const Case cases[] = {
            {dir + "/sys", EPERM, "sysfs"},
            {dir + "/sys/fs", EPERM, "sysfs"},
            {dir + "/sys/kernel", EPERM, "sysfs"},
            {dir + "/sys/kernel/file", EPERM, "sysfs"},
            {dir + "/tmpfs", 0, {}},
            {dir + "/tmpfs/file", 0, {}},
        };
        for (const Case& c : cases) Check(c);
    });
    if (!why.empty()) GTEST_SKIP() << why;
}

}  // namespace
