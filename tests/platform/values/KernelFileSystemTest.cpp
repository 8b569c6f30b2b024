// The kernel's own file systems (/proc, /sys and what is mounted below them) are
// told by their type, wherever they are mounted; no other file system is one of
// them, a tmpfs mounted inside /sys included.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "platform/core/process/UniqueFd.h"
#include "platform/core/values/ReachedFolder.h"
#include "tests/fixtures/Mounts.h"

namespace {

// Each by the name /proc/filesystems gives it.
const QSet<QString> kKernels = {
    "proc",      "sysfs",   "cgroup", "cgroup2", "efivarfs", "debugfs", "tracefs",     "securityfs",
    "selinuxfs", "smackfs", "pstore", "bpf",     "configfs", "fusectl", "binfmt_misc",
};

// What KernelFileSystem tells of the place, as text ("" for none); "unopened" where
// the place cannot be opened.
std::string KernelFileSystemAt(const QString& place)
{
    const UniqueFd fd(::open(QFile::encodeName(place).constData(), O_PATH | O_CLOEXEC));
    if (!fd.IsOpen()) return "unopened";
    const char* name = ReachedFolder::KernelFileSystem(fd.Get());
    return name ? name : "";
}

std::string Expected(const QString& type)
{
    return kKernels.contains(type) ? type.toStdString() : "";
}

// Every mount this machine has: /proc, /sys, the control groups below it, and the
// file systems of files, /dev/shm and a tmpfs over /sys/fs/cgroup among them.
TEST(KernelFileSystem, EveryMountOfThisMachineIsToldByItsType)
{
    QHash<QString, QString> typeAt;  // a later mount at a place covers an earlier one
    for (const fixtures::Mounted& m : fixtures::Mounts()) typeAt.insert(m.at, m.type);
    ASSERT_EQ(typeAt.value("/proc"), "proc");
    ASSERT_EQ(typeAt.value("/sys"), "sysfs");
    int told = 0;
    for (auto at = typeAt.cbegin(); at != typeAt.cend(); ++at) {
        SCOPED_TRACE((at.value() + " at " + at.key()).toStdString());
        const std::string found = KernelFileSystemAt(at.key());
        if (found == "unopened") continue;  // below a folder this account may not search
        EXPECT_EQ(found, Expected(at.value()));
        ++told;
    }
    EXPECT_GE(told, 2);
    // Places on them, not only where they are mounted.
    EXPECT_EQ(KernelFileSystemAt("/proc/self/status"), "proc");
    EXPECT_EQ(KernelFileSystemAt("/sys/kernel"), "sysfs");
    EXPECT_EQ(KernelFileSystemAt("/sys/kernel/uevent_seqnum"), "sysfs");
    QTemporaryDir own;
    ASSERT_TRUE(own.isValid());
    EXPECT_EQ(KernelFileSystemAt(own.path()), "");
    EXPECT_EQ(KernelFileSystemAt("/"), "");
}

// Each of the kernel's file systems this kernel has, mounted anew in a folder of the
// test's (in mounts no other process sees), and /sys and /proc bound there: the
// type decides, not the place. A tmpfs and the test's own folder are none.
TEST(KernelFileSystem, EachOfTheKernelsFileSystemsIsToldWhereverItIsMounted)
{
    QFile offered(QStringLiteral("/proc/filesystems"));
    ASSERT_TRUE(offered.open(QIODevice::ReadOnly));
    QSet<QString> types;
    for (const QByteArray& line : offered.readAll().split('\n'))
        if (!line.trimmed().isEmpty()) types.insert(QString::fromUtf8(line.split('\t').last().trimmed()));
    QTemporaryDir dir(QStringLiteral("/tmp/purgelane-kernelfs-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    QStringList mounted;
    const std::string why = fixtures::InOwnMounts([&] {
        const auto place = [&](const QString& name) {
            const QString at = dir.path() + "/" + name;
            EXPECT_TRUE(QDir().mkpath(at));
            return at;
        };
        for (const QString& type : kKernels) {
            if (!types.contains(type)) continue;
            const QString at = place(type);
            // A kernel may refuse a second mount (control groups of version 1 whose
            // controllers are in use elsewhere); what it mounts is looked at.
            if (fixtures::MountNew(type, at) != 0) continue;
            mounted << type;
            EXPECT_EQ(KernelFileSystemAt(at), type.toStdString());
        }
        EXPECT_EQ(fixtures::BindSys(place("sys")), 0);
        EXPECT_EQ(KernelFileSystemAt(dir.path() + "/sys"), "sysfs");
        EXPECT_EQ(KernelFileSystemAt(dir.path() + "/sys/kernel/uevent_seqnum"), "sysfs");
        ASSERT_EQ(fixtures::MountNew("tmpfs", place("tmpfs")), 0);
        EXPECT_EQ(KernelFileSystemAt(dir.path() + "/tmpfs"), "");
        EXPECT_EQ(KernelFileSystemAt(dir.path()), "");
    });
    if (!why.empty()) GTEST_SKIP() << why;
    EXPECT_TRUE(mounted.contains("proc") && mounted.contains("sysfs")) << mounted.join(' ').toStdString();
    mounted.sort();
    std::printf("mounted anew: %s\n", qPrintable(mounted.join(' ')));
}

}  // namespace
