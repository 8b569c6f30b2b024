// Real erases through the built opsrunner: awkward names, links, the three
// erasure modes, a parent folder swapped for a link after the command file was
// written, and the user stopping the erase by closing the output pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <climits>
#include <string>

#include "platform/core/fs/OpenedParent.h"
#include "tests/fixtures/Mounts.h"
#include "tests/opsrunner/OpsrunnerHarness.h"

namespace {

std::string S(const QByteArray& b)
{
    return b.toStdString();
}

// A user that is neither root nor the user the erase is for.
constexpr uid_t kOtherUser = 12345;

QByteArray N(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool Present(const QString& path)
{
    struct stat st;
    return ::lstat(N(path).constData(), &st) == 0;
}

// Hands a tree (links as themselves) to another owner, so that an unprivileged
// run could erase all of it if it went astray.
void ChownTree(const QString& root, uid_t uid)
{
    (void)!::lchown(N(root).constData(), uid, uid);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) (void)!::lchown(N(it.next()).constData(), uid, uid);
}

// The erase command of each mode, as the GUI builds it.
QByteArray ModeCommand(int mode, const QByteArray& name, const QString& path)
{
    static const QList<QByteArray> args[] = {{"-r", "-f"}, {"-r", "-f", "-s"}, {"-r", "-f", "-m"}};
    const QByteArray tool = mode == 0 ? "/bin/rm" : "/usr/bin/srm";
    return CommandDict(name, tool, args[mode] + QList<QByteArray>{path.toUtf8()});
}

QByteArray Progress(int i, int last)
{
    return Msg("GUIProgress", QByteArray::number(i) + "/" + QByteArray::number(last));
}

// The stream of a run whose commands all succeed with the GUI's flags.
QByteArray SuccessfulRun(const QByteArray& path, const QList<QByteArray>& names)
{
    QByteArray out = Launched({path});
    const int last = int(names.size()) - 1;
    for (int i = 0; i <= last; ++i)
        out += Msg("GUIStatusUpdate", "Begin:" + names[i]) + Progress(i, last) +
               Msg("GUIStatusUpdate", "End: " + names[i]);
    return out + Progress(last, last) + Msg("GUIStatusUpdate", "Success.");
}

struct Variant {
    int mode;
    bool asNobody;
};

void PrintTo(const Variant& v, std::ostream* os)
{
    *os << "mode " << v.mode << (v.asNobody ? " as nobody" : " as caller");
}

std::string VariantName(const ::testing::TestParamInfo<Variant>& info)
{
    return "Mode" + std::to_string(info.param.mode) + (info.param.asNobody ? "_AsNobody" : "_AsCaller");
}

class Erase : public ::testing::TestWithParam<Variant> {
protected:
    void SetUp() override
    {
        if (GetParam().asNobody && !OpsrunnerHarness::RunningAsRoot()) GTEST_SKIP() << "needs root to switch to nobody";
    }
    uid_t owner() const { return GetParam().asNobody ? OpsrunnerHarness::kNobody : 0; }
};

TEST_P(Erase, AwkwardNamesGoAndLinkTargetsStay)
{
    OpsrunnerHarness h;
    const QString items = h.dir() + "/items";
    const QList<QByteArray> names = {"a b", "quote\"s'", "new\nline", "[bracket", "-dash", "folder [x] \"y\""};
    for (int i = 0; i < 5; ++i) h.writeFile("items/" + QString::fromUtf8(names[i]), "secret " + names[i]);
    h.writeFile("items/folder [x] \"y\"/in 'side'", "inner");
    h.writeFile("items/folder [x] \"y\"/deep\nname/[z]", "deeper");
    // Links to a file and to a folder that must survive the erase of the link,
    // and a link inside an erased folder.
    const QString keepFile = h.writeFile("keep/target.txt", "keep me");
    h.writeFile("keep/dir/inside.txt", "keep me too");
    ASSERT_EQ(::symlink(N(keepFile).constData(), N(items + "/link to file").constData()), 0);
    ASSERT_EQ(::symlink(N(h.dir() + "/keep/dir").constData(), N(items + "/link [dir]").constData()), 0);
    ASSERT_EQ(::symlink(N(h.dir() + "/keep").constData(), N(items + "/folder [x] \"y\"/inner link").constData()), 0);
    ChownTree(items, owner());
    ChownTree(h.dir() + "/keep", owner());

    QList<QByteArray> all = names;
    all << "link to file"
        << "link [dir]";
    QList<QByteArray> commands;
    for (const QByteArray& name : all)
        commands << ModeCommand(GetParam().mode, name, items + "/" + QString::fromUtf8(name));
    const QByteArray path = h.writeFile("cmd.plist", CommandFileXML(commands)).toUtf8();

    const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, GetParam().asNobody);
    EXPECT_EQ(S(run.out), S(SuccessfulRun(path, all)));
    EXPECT_EQ(run.exitCode, 0);
    for (const QByteArray& name : all)
        EXPECT_FALSE(Present(items + "/" + QString::fromUtf8(name))) << name.toStdString();
    EXPECT_EQ(ReadAll(keepFile), "keep me");
    EXPECT_EQ(ReadAll(h.dir() + "/keep/dir/inside.txt"), "keep me too");
    EXPECT_TRUE(Present(QString::fromUtf8(path))) << "the command file stays where it is";
}

// The secure modes overwrite a file's data before it goes; the plain mode only
// unlinks it. A descriptor held open across the erase shows which happened.
TEST_P(Erase, SecureModesLeaveNoData)
{
    OpsrunnerHarness h;
    const QByteArray data(100000, 'S');
    const QString file = h.writeFile("items/payload.bin", data);
    ChownTree(h.dir() + "/items", owner());
    const int held = ::open(N(file).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const QByteArray path =
        h.writeFile("cmd.plist", CommandFileXML({ModeCommand(GetParam().mode, "payload", file)})).toUtf8();
    const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, GetParam().asNobody);
    EXPECT_EQ(S(run.out), S(SuccessfulRun(path, {"payload"})));
    EXPECT_FALSE(Present(file));

    struct stat st;
    ASSERT_EQ(::fstat(held, &st), 0);
    QByteArray left(static_cast<qsizetype>(st.st_size), '\0');
    if (st.st_size > 0) {
        EXPECT_EQ(::pread(held, left.data(), static_cast<size_t>(st.st_size), 0), st.st_size);
    }
    ::close(held);
    if (GetParam().mode == 0) {
        EXPECT_EQ(left, data);
    } else {
        EXPECT_FALSE(left.contains(QByteArray(64, 'S'))) << "secure erase left " << st.st_size << " bytes";
    }
}

// A hard link to a file elsewhere: the erase takes the link's name away and leaves
// the data, which belongs to the other name too, as it was. With administrator
// rights this keeps a secure erase from overwriting a file the user only linked to.
TEST_P(Erase, HardLinkedDataStays)
{
    OpsrunnerHarness h;
    const QString target = h.writeFile("keep/target.txt", "keep me");
    ChownTree(h.dir() + "/keep", owner());
    const QString hard = h.dir() + "/items/hard link";
    ASSERT_EQ(::link(N(target).constData(), N(hard).constData()), 0);
    const QByteArray path =
        h.writeFile("cmd.plist", CommandFileXML({ModeCommand(GetParam().mode, "hard link", hard)})).toUtf8();
    const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, GetParam().asNobody);
    EXPECT_EQ(S(run.out), S(SuccessfulRun(path, {"hard link"})));
    EXPECT_FALSE(Present(hard));
    EXPECT_EQ(ReadAll(target), "keep me");
}

// An item whose path is longer than the system's path limit is still reached, one
// folder at a time, and erased.
TEST_P(Erase, ItemBeyondThePathLimit)
{
    OpsrunnerHarness h;
    const QByteArray level(200, 'd');
    const int depth = PATH_MAX / 200 + 5;
    int fd = ::open(N(h.dir() + "/items").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    QByteArray deep = N(h.dir() + "/items");
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, level.constData(), 0755), 0);
        if (OpsrunnerHarness::RunningAsRoot()) {
            ASSERT_EQ(::fchownat(fd, level.constData(), owner(), owner(), AT_SYMLINK_NOFOLLOW), 0);
        }
        const int next = ::openat(fd, level.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
        deep += "/" + level;
    }
    ASSERT_EQ(::mkdirat(fd, "item", 0755), 0);
    const int file = ::openat(fd, "item/file", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "data", 4), 4);
    ::close(file);
    if (OpsrunnerHarness::RunningAsRoot()) {
        ASSERT_EQ(::fchownat(fd, "item/file", owner(), owner(), AT_SYMLINK_NOFOLLOW), 0);
        ASSERT_EQ(::fchownat(fd, "item", owner(), owner(), AT_SYMLINK_NOFOLLOW), 0);
    }
    ASSERT_GT(deep.size(), PATH_MAX);

    const QByteArray path =
        h.writeFile("cmd.plist",
                    CommandFileXML({ModeCommand(GetParam().mode, "item", QString::fromUtf8(deep + "/item"))}))
            .toUtf8();
    const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, GetParam().asNobody);
    EXPECT_EQ(S(run.out), S(SuccessfulRun(path, {"item"})));
    struct stat st;
    EXPECT_NE(::fstatat(fd, "item", &st, AT_SYMLINK_NOFOLLOW), 0);
    ::close(fd);
    // The chain is deeper than the temporary folder's own clean-up reaches.
    QProcess cleanup;
    cleanup.start("/bin/rm", {"-r", "-f", "--", h.dir() + "/items/" + QString::fromUtf8(level)});
    cleanup.waitForFinished(60000);
}

// Every command's folders are let go when it ends: a run of many commands needs no
// more descriptors than one.
TEST(OpsrunnerMany, CommandsHoldNoDescriptorsAfterTheyEnd)
{
    OpsrunnerHarness h;
    QList<QByteArray> commands, names;
    for (int i = 0; i < 200; ++i) {
        names << "f" + QByteArray::number(i);
        commands << ModeCommand(0, names.last(), h.writeFile("items/sub/f" + QString::number(i), "data"));
    }
    const QByteArray path = h.writeFile("cmd.plist", CommandFileXML(commands)).toUtf8();
    QProcess process;
    process.start("/usr/bin/prlimit",
                  {"--nofile=32", "--", OpsrunnerHarness::OpsrunnerPath(), QString::fromUtf8(path)});
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(S(process.readAllStandardOutput()), S(SuccessfulRun(path, names)));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(QDir(h.dir() + "/items/sub").isEmpty());
}

// An item that has gone since the scan, even with its folder, is no failure.
TEST_P(Erase, ItemsAlreadyGoneEndQuietly)
{
    OpsrunnerHarness h;
    const QString gone = h.dir() + "/items/gone";
    const QString folderGone = h.dir() + "/items/no folder/gone";
    const QByteArray path = h.writeFile("cmd.plist", CommandFileXML({ModeCommand(GetParam().mode, "gone", gone),
                                                                     ModeCommand(GetParam().mode, "deep", folderGone)}))
                                .toUtf8();
    const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, GetParam().asNobody);
    EXPECT_EQ(S(run.out), S(SuccessfulRun(path, {"gone", "deep"})));
    EXPECT_EQ(run.exitCode, 0);
}

// A folder on the item's path replaced by a link to another tree after the command
// file was written: with administrator rights by the user whose folders are erased,
// as that user by another user in a folder everybody may write to (the trap of a
// shared temporary folder). Nothing in either tree is erased, and the log names the
// item.
TEST_P(Erase, SwappedParentCannotRedirect)
{
    if (!OpsrunnerHarness::RunningAsRoot()) GTEST_SKIP() << "needs root to make links of other users";
    OpsrunnerHarness h;
    const uid_t user = OpsrunnerHarness::kNobody;
    const uid_t swapper = GetParam().asNobody ? kOtherUser : user;
    const QString item = h.writeFile("items/home/dir/secret", "mine");
    h.writeFile("items/home/dir/sub/other", "mine too");
    const QString victim = h.writeFile("victim/secret", "victim");
    h.writeFile("victim/sub/other", "victim too");
    ChownTree(h.dir() + "/items", user);
    ChownTree(h.dir() + "/victim", owner());
    if (GetParam().asNobody) {
        // The user's items sit in a shared folder, in a folder of the other user.
        ASSERT_EQ(::chown(N(h.dir() + "/items/home").constData(), 0, 0), 0);
        ASSERT_EQ(::chmod(N(h.dir() + "/items/home").constData(), 01777), 0);
        ASSERT_EQ(::chown(N(h.dir() + "/items/home/dir").constData(), swapper, swapper), 0);
    }
    const QByteArray path =
        h.writeFile("cmd.plist", CommandFileXML({ModeCommand(GetParam().mode, "secret", item),
                                                 ModeCommand(GetParam().mode, "sub", h.dir() + "/items/home/dir/sub")}))
            .toUtf8();

    const QString swapped = h.dir() + "/items/home/dir";
    ASSERT_EQ(::rename(N(swapped).constData(), N(h.dir() + "/items/home/moved").constData()), 0);
    ASSERT_EQ(::symlink(N(h.dir() + "/victim").constData(), N(swapped).constData()), 0);
    ASSERT_EQ(::lchown(N(swapped).constData(), swapper, swapper), 0);

    const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, GetParam().asNobody);
    const QByteArray refusal = "Not erased: a folder on the path of '";
    const QByteArray expected =
        Launched({path}) + Msg("GUIStatusUpdate", "Begin:secret") + Progress(0, 1) +
        Msg("ErrorMessage", refusal + item.toUtf8() + "' is a symbolic link or not a folder.") +
        Msg("GUIStatusUpdate", "Begin:sub") + Progress(1, 1) +
        Msg("ErrorMessage", refusal + h.dir().toUtf8() + "/items/home/dir/sub' is a symbolic link or not a folder.") +
        Progress(1, 1) + Msg("GUIStatusUpdate", "Success.");
    EXPECT_EQ(S(run.out), S(expected));
    EXPECT_EQ(ReadAll(victim), "victim");
    EXPECT_EQ(ReadAll(h.dir() + "/victim/sub/other"), "victim too");
    EXPECT_EQ(ReadAll(h.dir() + "/items/home/moved/secret"), "mine");
}

// A link on the item's path is followed only when nobody but root, or the user
// opsrunner runs as, can have made it or can change it: the link and the folder
// holding it belong to one of them and nobody else may write to that folder. With
// administrator rights that leaves root's links alone (a home folder the
// administrator moved elsewhere); as the ordinary user, the user's own links too (a
// folder moved to another disk), which lead nowhere the user could not go by hand.
TEST_P(Erase, OnlyLinksNobodyElseCouldChangeAreFollowed)
{
    if (!OpsrunnerHarness::RunningAsRoot()) GTEST_SKIP() << "needs root to make links of root and of another user";
    OpsrunnerHarness h;
    const uid_t user = OpsrunnerHarness::kNobody;
    struct {
        const char* what;
        const char* folder;  // where the link "home" sits, below dir()
        uid_t folderOwner;
        mode_t folderMode;
        uid_t linkOwner;
        bool followedWithRights;
        bool followedAsUser;
    } cases[] = {
        {"root's link in root's folder", "sys", 0, 0755, 0, true, true},
        {"root's link in the user's folder", "items/open", user, 0755, 0, false, true},
        {"the user's link in root's folder", "sys2", 0, 0755, user, false, true},
        {"the user's link in the user's folder", "items/own", user, 0755, user, false, true},
        {"another user's link in the user's folder", "items/other", user, 0755, kOtherUser, false, false},
        {"root's link in a folder others may write", "shared", 0, 01777, 0, false, false},
        {"the user's link in a folder others may write", "shared2", 0, 01777, user, false, false},
        {"the user's link in a folder the group may write", "items/group", user, 0775, user, false, false},
    };
    for (const auto& c : cases) {
        const QString target = h.writeFile("items/real-" + QString(c.folder).replace('/', '-') + "/file", "data");
        ChownTree(h.dir() + "/items", user);
        const QString folder = h.makeDir(c.folder, c.folderOwner);
        ASSERT_EQ(::chown(N(folder).constData(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(N(folder).constData(), c.folderMode), 0);
        const QString link = folder + "/home";
        ASSERT_EQ(::symlink(N(QFileInfo(target).path()).constData(), N(link).constData()), 0);
        ASSERT_EQ(::lchown(N(link).constData(), c.linkOwner, c.linkOwner), 0);
        const QString item = link + "/file";
        const QByteArray path =
            h.writeFile("cmd.plist", CommandFileXML({ModeCommand(GetParam().mode, "file", item)})).toUtf8();
        const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, GetParam().asNobody);
        if (GetParam().asNobody ? c.followedAsUser : c.followedWithRights) {
            EXPECT_EQ(S(run.out), S(SuccessfulRun(path, {"file"}))) << c.what;
            EXPECT_FALSE(Present(target)) << c.what;
        } else {
            EXPECT_TRUE(run.out.contains("Not erased: a folder on the path of '" + item.toUtf8() + "'")) << c.what;
            EXPECT_EQ(ReadAll(target), "data") << c.what;
        }
    }
}

// An item whose path goes through /proc names another item in every process that
// reads it: /proc/self/cwd/x is x in the helper's own working folder, where the scan
// that wrote it saw x in its own, and the helper (which works from "/") erased /x.
// Refused, as a relative path is, whatever leads there (/proc/thread-self, /dev/fd, a
// link to /proc/self/cwd, even /proc/self/root, which leads to the item here): the
// decoy x in the helper's working folder stays, and the log names each item.
TEST_P(Erase, AnItemReachedThroughProcIsRefused)
{
    OpsrunnerHarness h;
    const QString here = h.dir() + "/items";
    const QString decoy = h.writeFile("items/x", "decoy");
    const QString inside = h.writeFile("items/sub/x", "decoy inside");
    ChownTree(here, owner());
    ASSERT_EQ(::symlink("/proc/self/cwd", N(h.dir() + "/cwd").constData()), 0);
    const QList<QByteArray> items = {
        "/proc/self/cwd/x",     "/proc/thread-self/cwd/x",          N(h.dir()) + "/cwd/x",
        "/proc/self/cwd/sub/x", "/proc/self/root" + N(here) + "/x", "/dev/fd/0/x",
    };
    QList<QByteArray> commands;
    for (qsizetype i = 0; i < items.size(); ++i)
        commands << ModeCommand(GetParam().mode, "item " + QByteArray::number(i), QString::fromUtf8(items[i]));
    const QByteArray path = h.writeFile("cmd.plist", CommandFileXML(commands)).toUtf8();

    const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, GetParam().asNobody, {}, here);
    QByteArray expected = Launched({path});
    const int last = int(items.size()) - 1;
    for (int i = 0; i <= last; ++i)
        expected += Msg("GUIStatusUpdate", "Begin:item " + QByteArray::number(i)) + Progress(i, last) +
                    Msg("ErrorMessage", "Not erased: a folder on the path of '" + items[i] +
                                            "' lies on /proc, which names another folder in every process.");
    expected += Progress(last, last) + Msg("GUIStatusUpdate", "Success.");
    EXPECT_EQ(S(run.out), S(expected));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadAll(decoy), "decoy");
    EXPECT_EQ(ReadAll(inside), "decoy inside");
}

struct KernelItem {
    QByteArray path;
    QByteArray fileSystem;
};

QByteArray KernelRefusal(const KernelItem& item)
{
    return "Not erased: '" + item.path + "' lies on a file system of the kernel's own (" + item.fileSystem +
           "), whose files are its settings.";
}

// The erase, in the variant's mode, of a file of the user's and then of items on the
// kernel's own file systems: the file goes, and each of the others is refused before
// any tool runs, the log naming it and its file system; the run ends in success, as
// no command is fatal.
//
// The helper is never run as root on the kernel's files, not even to see it refuse:
// were the refusal lost, root's secure erase would overwrite this machine's kernel
// settings (and its firmware's variables). As root, "as caller" looks at the items
// in-process instead, through the walk the helper takes (OpenedParent, the file's
// folder kept for the next item as the helper keeps it), which starts no tool.
void ExpectKernelItemsRefused(const OpsrunnerHarness& h, const Variant& variant, const QString& file,
                              const QList<KernelItem>& items)
{
    if (!variant.asNobody && OpsrunnerHarness::RunningAsRoot()) {
        const OpenedParent first(N(file));
        ASSERT_TRUE(first.Ok());
        for (const KernelItem& item : items) {
            const OpenedParent parent(item.path, first);
            EXPECT_FALSE(parent.Ok()) << S(item.path);
            EXPECT_EQ(parent.Errno(), EPERM) << S(item.path);
            EXPECT_EQ(S(parent.NotReachedSafely()), S(KernelRefusal(item)));
        }
        return;
    }
    QList<QByteArray> commands{ModeCommand(variant.mode, "file", file)};
    for (qsizetype i = 0; i < items.size(); ++i)
        commands << ModeCommand(variant.mode, "item " + QByteArray::number(i), QString::fromUtf8(items[i].path));
    const QByteArray path = h.writeFile("cmd.plist", CommandFileXML(commands)).toUtf8();

    const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, variant.asNobody);
    const int last = int(items.size());
    QByteArray expected = Launched({path}) + Msg("GUIStatusUpdate", "Begin:file") + Progress(0, last) +
                          Msg("GUIStatusUpdate", "End: file");
    for (int i = 1; i <= last; ++i)
        expected += Msg("GUIStatusUpdate", "Begin:item " + QByteArray::number(i - 1)) + Progress(i, last) +
                    Msg("ErrorMessage", KernelRefusal(items[i - 1]));
    expected += Progress(last, last) + Msg("GUIStatusUpdate", "Success.");
    EXPECT_EQ(S(run.out), S(expected));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_FALSE(Present(file));
}

// /proc and /sys, a folder and a file of /sys, and a control group's file system
// below /sys where one is mounted (its item and a file in it, refused in its name):
// the kernel's settings and records, nobody's leftovers. An erase of them tried the
// unlink of every file there, and the secure modes overwrote every setting whose
// folder they could write.
TEST_P(Erase, AnItemOnTheKernelsOwnFileSystemsIsRefused)
{
    OpsrunnerHarness h;
    const QString file = h.writeFile("items/x", "data");
    ChownTree(h.dir() + "/items", owner());
    QList<KernelItem> items = {
        {"/proc", "proc"},
        {"/sys", "sysfs"},
        {"/sys/kernel", "sysfs"},
        {"/sys/kernel/uevent_seqnum", "sysfs"},
    };
    for (const fixtures::Mounted& m : fixtures::Mounts()) {
        if (!m.type.startsWith("cgroup") || !m.at.startsWith("/sys/")) continue;
        items.append({N(m.at), m.type.toUtf8()});
        items.append({N(m.at) + "/cgroup.procs", m.type.toUtf8()});
        break;
    }
    ExpectKernelItemsRefused(h, GetParam(), file, items);
}

// A bind mount of /sys lies anywhere, here beside the user's file: sysfs all the
// same, told by its type. The helper runs in mounts of the test's own, where the
// bind mount is; only root may make one.
TEST_P(Erase, AnItemOnABindMountOfSysIsRefused)
{
    OpsrunnerHarness h;
    const QString file = h.writeFile("items/x", "data");
    const QString bound = h.makeDir("items/sys", owner());
    ChownTree(h.dir() + "/items", owner());
    const std::string why = fixtures::InOwnMounts([&] {
        ASSERT_EQ(fixtures::BindSys(bound), 0);
        ExpectKernelItemsRefused(h, GetParam(), file, {{N(bound), "sysfs"}, {N(bound) + "/kernel", "sysfs"}});
    });
    if (!why.empty()) GTEST_SKIP() << why;
}

INSTANTIATE_TEST_SUITE_P(Opsrunner, Erase,
                         ::testing::Values(Variant{0, false}, Variant{1, false}, Variant{2, false}, Variant{0, true},
                                           Variant{1, true}, Variant{2, true}),
                         VariantName);

// As the unprivileged user, an item of root's in a folder of root's stays, and the
// failure names the item by its real path. Root may change every folder, so this
// runs only as that user, in each erasure mode.
class EraseAsAnOrdinaryUser : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!OpsrunnerHarness::RunningAsRoot()) GTEST_SKIP() << "needs root to switch to nobody";
    }
};

TEST_P(EraseAsAnOrdinaryUser, ItemInAFolderTheUserCannotChangeIsReported)
{
    const int mode = GetParam();
    OpsrunnerHarness h;
    const QString item = h.writeFile("locked/file", "data");  // root's folder, 0755
    const QString other = h.writeFile("items/other", "data");
    ChownTree(h.dir() + "/items", OpsrunnerHarness::kNobody);
    const QByteArray path =
        h.writeFile("cmd.plist", CommandFileXML({ModeCommand(mode, "file", item), ModeCommand(mode, "other", other)}))
            .toUtf8();
    const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, true);
    const QByteArray failure = mode == 0 ? "rm: cannot remove '" + item.toUtf8() + "': Permission denied\n"
                                         : "srm: " + item.toUtf8() + ": Permission denied\n";
    const QByteArray expected = Launched({path}) + Msg("GUIStatusUpdate", "Begin:file") + Progress(0, 1) +
                                Msg("ErrorMessage", failure) + Msg("GUIStatusUpdate", "Begin:other") + Progress(1, 1) +
                                Msg("GUIStatusUpdate", "End: other") + Progress(1, 1) +
                                Msg("GUIStatusUpdate", "Success.");
    EXPECT_EQ(S(run.out), S(expected));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadAll(item), "data");
    EXPECT_FALSE(Present(other));
}

INSTANTIATE_TEST_SUITE_P(Opsrunner, EraseAsAnOrdinaryUser, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return "Mode" + std::to_string(info.param); });

namespace {

// Starts opsrunner on a command file with its output on a pipe of ours (as
// "nobody" when we are root); returns its pid and the pipe's read end, and the
// write end too when asked (the caller closes it).
pid_t StartOnPipe(const QByteArray& commandFile, int& readEnd, bool nonBlockingOutput = false,
                  int* keptWriteEnd = nullptr)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    if (nonBlockingOutput) ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    const QByteArray program = OpsrunnerHarness::OpsrunnerPath().toUtf8();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        if (OpsrunnerHarness::RunningAsRoot())
            ::execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                    program.constData(), commandFile.constData(), static_cast<char*>(nullptr));
        else
            ::execl(program.constData(), "opsrunner", commandFile.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (keptWriteEnd)
        *keptWriteEnd = fds[1];
    else
        ::close(fds[1]);
    readEnd = fds[0];
    return pid;
}

// Reads until `wanted` has arrived; false when the output ends or stalls first.
bool ReadUntil(int fd, const QByteArray& wanted, QByteArray& seen)
{
    char buffer[4096];
    while (!seen.contains(wanted)) {
        struct pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, 30000) <= 0) return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, n);
    }
    return true;
}

// Waits, through a write end of the pipe, until the pipe takes nothing more, so that
// its writer must wait for the reader; false when that has not happened within a
// minute or more (a guard against a hang).
bool WaitUntilFull(int writeEnd)
{
    for (int i = 0; i < 6000; ++i) {
        struct pollfd p = {writeEnd, POLLOUT, 0};
        if (::poll(&p, 1, 0) < 0) return false;
        if (!(p.revents & POLLOUT)) return true;
        ::usleep(10000);
    }
    return false;
}

// Gone, or a zombie that this container may have nobody to reap.
bool ProcessGone(pid_t pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || (line.size() > close + 2 && line.at(close + 2) == 'Z');
}

}  // namespace

// Stop: the GUI closes our output while a tool runs. opsrunner ends at its next
// message and starts no further command.
TEST(OpsrunnerStop, ClosingThePipeEndsTheRun)
{
    OpsrunnerHarness h;
    const QString flag = h.dir() + "/items/go";
    // Waits (at most about 30 s) for the test to say go.
    const QString blocker = h.writeScript(
        "blocker", "i=0; while [ ! -e '" + flag.toUtf8() + "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done");
    QList<QByteArray> commands{CommandDict("block", blocker.toUtf8(), {})};
    QStringList files;
    for (int i = 0; i < 5; ++i) {
        files << h.writeFile(QString("items/f%1").arg(i), "data");
        commands << ModeCommand(0, "f" + QByteArray::number(i), files.last());
    }
    ChownTree(h.dir() + "/items", OpsrunnerHarness::RunningAsRoot() ? OpsrunnerHarness::kNobody : ::getuid());
    const QByteArray path = h.writeFile("cmd.plist", CommandFileXML(commands)).toUtf8();

    int readEnd = -1;
    const pid_t pid = StartOnPipe(path, readEnd);
    ASSERT_GT(pid, 0);

    // Read until the blocking tool has begun.
    QByteArray seen;
    ASSERT_TRUE(ReadUntil(readEnd, Msg("GUIStatusUpdate", "Begin:block") + Msg("GUIProgress", "0/5"), seen))
        << seen.toStdString();
    ::close(readEnd);
    QFile(flag).open(QIODevice::WriteOnly);

    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
    for (const QString& f : files) EXPECT_TRUE(Present(f)) << f.toStdString();
}

// An output pipe handed over non-blocking: a message larger than the pipe holds
// waits for the reader instead of ending the run.
TEST(OpsrunnerOutput, NonBlockingPipeWaitsForTheReader)
{
    OpsrunnerHarness h;
    const QString tool = h.writeScript("tool", "head -c 300000 /dev/zero | tr '\\0' e >&2; exit 1");
    const QByteArray path = h.writeFile("cmd.plist", CommandFileXML({CommandDict("t", tool.toUtf8(), {})})).toUtf8();
    int readEnd = -1;
    int writeEnd = -1;
    const pid_t pid = StartOnPipe(path, readEnd, true, &writeEnd);
    ASSERT_GT(pid, 0);
    // Not a byte is read before the writer has found the pipe full.
    const bool full = WaitUntilFull(writeEnd);
    ::close(writeEnd);
    ASSERT_TRUE(full);
    QByteArray out;
    char buffer[65536];
    for (ssize_t n; (n = ::read(readEnd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        ASSERT_GT(n, 0);
        out.append(buffer, n);
    }
    ::close(readEnd);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(S(out),
              S(Launched({path}) + Msg("GUIStatusUpdate", "Begin:t") + Progress(0, 0) +
                Msg("ErrorMessage", QByteArray(300000, 'e')) + Progress(0, 0) + Msg("GUIStatusUpdate", "Success.")));
}

// Started without standard error: the erase still goes through its opened folder
// rather than a descriptor number the tool's own error stream takes over (rm -f
// would even take the resulting "Not a directory" for an item already gone).
TEST(OpsrunnerOutput, StartedWithoutStandardError)
{
    OpsrunnerHarness h;
    const QString item = h.writeFile("items/sub/file", "data");
    const QByteArray path = h.writeFile("cmd.plist", CommandFileXML({ModeCommand(0, "file", item)})).toUtf8();
    const QByteArray program = OpsrunnerHarness::OpsrunnerPath().toUtf8();
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(STDERR_FILENO);
        ::execl(program.constData(), "opsrunner", path.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    QByteArray out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        ASSERT_GT(n, 0);
        out.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(S(out), S(SuccessfulRun(path, {"file"})));
    EXPECT_FALSE(Present(item));
}

// Stop while a long erase runs: the tool itself is ended when the pipe closes, not
// left to finish what nobody waits for any more (with administrator rights the GUI
// could not end it otherwise).
TEST(OpsrunnerStop, ClosingThePipeEndsTheRunningTool)
{
    OpsrunnerHarness h;
    const QString first = h.writeFile("items/first", "data");
    const QString second = h.writeFile("items/second", "data");
    const QString flag = h.dir() + "/items/go";
    const QString pidFile = h.dir() + "/items/pid";
    // Tells its process, erases one file, waits for the test to say go, then erases
    // the other: a long erase, slowed down. (It gives up waiting after two minutes
    // or more, only so that a broken run cannot leave it behind for good.)
    const QString slow = h.writeScript("slow", "echo $$ > '" + pidFile.toUtf8() + "'; rm -f '" + first.toUtf8() +
                                                   "'; i=0; while [ ! -e '" + flag.toUtf8() +
                                                   "' ] && [ $i -lt 2400 ]; do sleep 0.05; i=$((i+1)); done; rm -f '" +
                                                   second.toUtf8() + "'");
    ChownTree(h.dir() + "/items", OpsrunnerHarness::RunningAsRoot() ? OpsrunnerHarness::kNobody : ::getuid());
    const QByteArray path = h.writeFile("cmd.plist", CommandFileXML({CommandDict("slow", slow.toUtf8(), {})})).toUtf8();

    int readEnd = -1;
    const pid_t pid = StartOnPipe(path, readEnd);
    ASSERT_GT(pid, 0);
    QByteArray seen;
    ASSERT_TRUE(ReadUntil(readEnd, Msg("GUIStatusUpdate", "Begin:slow") + Msg("GUIProgress", "0/0"), seen))
        << seen.toStdString();
    for (int i = 0; i < 600 && Present(first); ++i) ::usleep(50000);
    ASSERT_FALSE(Present(first)) << "the tool did not start";
    const pid_t tool = ReadAll(pidFile).trimmed().toInt();
    ASSERT_GT(tool, 0);
    ::close(readEnd);

    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << "status " << status;
    // Were the tool still running, it would now erase the second file and end: once
    // it is gone, whichever way, the second file tells which it was.
    QFile(flag).open(QIODevice::WriteOnly);
    for (int i = 0; i < 6000 && !ProcessGone(tool); ++i) ::usleep(50000);
    ASSERT_TRUE(ProcessGone(tool)) << "pid " << tool;
    EXPECT_TRUE(Present(second));
}

}  // namespace

// Items of one folder share the walk to it, but a folder moved away between two
// commands is not followed to its new place: the later item is looked for where
// its path says, and a new folder of the old name is where it is erased.
TEST(OpsrunnerParents, AFolderMovedBetweenCommandsIsWalkedAfresh)
{
    OpsrunnerHarness h;
    const bool asNobody = OpsrunnerHarness::RunningAsRoot();  // only the erase tools run as root
    const QString items = h.dir() + "/items";
    h.writeFile("items/d/a", "a");
    h.writeFile("items/d/b", "b");
    ChownTree(items, asNobody ? OpsrunnerHarness::kNobody : ::geteuid());
    const QByteArray path =
        h.writeFile("cmd.plist", CommandFileXML({ModeCommand(0, "a", items + "/d/a"),
                                                 CommandDict("move", "/bin/mv", {N(items + "/d"), N(items + "/e")}),
                                                 ModeCommand(0, "b", items + "/d/b"),
                                                 CommandDict("remake", "/bin/mkdir", {N(items + "/d")}),
                                                 CommandDict("copy", "/bin/cp", {N(items + "/e/b"), N(items + "/d/b")}),
                                                 ModeCommand(0, "b again", items + "/d/b")}))
            .toUtf8();
    const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, asNobody);
    EXPECT_EQ(run.exitCode, 0) << run.out.constData();
    EXPECT_FALSE(QFileInfo::exists(items + "/e/a"));
    EXPECT_EQ(ReadAll(items + "/e/b"), "b");
    EXPECT_TRUE(QFileInfo(items + "/d").isDir());
    EXPECT_FALSE(QFileInfo::exists(items + "/d/b"));
}
