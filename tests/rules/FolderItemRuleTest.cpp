#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/core/values/SystemLog.h"
#include "rules/RemovalRules.h"
#include "rules/TR9RemItem_FolderItem.h"
#include "tests/fixtures/UnprivilegedProbe.h"
#include "tests/rules/RulesFixtures.h"

using namespace rulestest;

namespace {

std::vector<ErrorMessageBRX> execute(const TRFoundItemPtr& item, bool& needsAdmin, bool& result)
{
    // Through the found item, as the rest of the program reaches the rule.
    RemovalRules::InstallHooks();
    std::vector<ErrorMessageBRX> records;
    needsAdmin = false;
    result = item->Execute(records, needsAdmin);
    return records;
}

QStringList resolvedPaths(int32_t id, const QString& pattern, bool emptyOnly = false)
{
    auto rule = TR9RemItem_FolderItem::Create();
    rule->TopLevelDirectoryUID = id;
    rule->UNIXPathToClean = pattern;
    rule->IfResultIsFileEmptyOnly = emptyOnly;
    rule->Resolve();
    QStringList paths;
    for (const TRFoundItemPtr& item : *rule->FoundItems) {
        EXPECT_EQ(item->Type, 0);
        EXPECT_EQ(item->SourceFile->EmptyIfFile, emptyOnly);
        paths << item->SourceFile->UnixPath().mid(Home().size());
    }
    return paths;
}

}  // namespace

TEST(FolderItemRule, Resolution)
{
    WriteHomeFile("Library/Caches/com.example.a/one", "1");
    WriteHomeFile("Library/Caches/com.example.b/two", "2");
    WriteHomeFile("Library/Logs/example.log", "log");
    struct Case {
        int32_t id;
        QString pattern;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {-1, "~/Library/Caches/com.example.*", {"/Library/Caches/com.example.a", "/Library/Caches/com.example.b"}},
        {0, "Library/Logs/*.log", {"/Library/Logs/example.log"}},
        {0, "Library/Caches/com.example.a/missing", {}},
        // A pattern below a parent must stay below it.
        {0, "../" + QFileInfo(Home()).fileName() + "/Library/Logs/example.log", {}},
        {0, "/Library/Logs/example.log", {}},
        // The home and its standard folders are never offered.
        {-1, "~", {}},
        {0, "Library", {}},
        {9, "x", {}},
    };
    SystemLog::Capture log;
    for (const Case& c : cases) EXPECT_EQ(resolvedPaths(c.id, c.pattern), c.expected) << qPrintable(c.pattern);
    EXPECT_TRUE(log.contains("Unhandled FolderIDType: 9"));
    EXPECT_EQ(resolvedPaths(-1, "~/Library/Logs/example.log", true), QStringList{"/Library/Logs/example.log"});
    EXPECT_TRUE(TR9RemItem_FolderItem::GetParentFolderFromID(-1).isNull());
    EXPECT_EQ(TR9RemItem_FolderItem::GetParentFolderFromID(0).path(), Home());
}

// Removing and emptying, each case on a file of its own.
TEST(FolderItemRule, ExecuteRemovesAndEmpties)
{
    struct Case {
        QString name;
        bool folder;
        bool emptyIfFile;
        QByteArray content;
        bool gone;  // afterwards: true deleted, false an empty file with the old mode
        QStringList records;
    };
    const std::vector<Case> cases = {
        {"plain.txt", false, false, "data", true, {}},
        {"folder", true, false, "data", true, {"-1|Folder deleted.|$P|-1"}},
        {"folder-to-empty", true, true, "data", true, {"-1|Folder deleted.|$P|-1"}},
        {"trace.log", false, true, "data", false, {"-1|File deleted.|$P|-1"}},
        {"trace.log.gz", false, true, "data", true, {}},
        {"trace.OLD", false, true, "data", true, {}},
        {"trace.3", false, true, "data", true, {}},
        {"empty.log", false, true, "", false, {"0|File already empty; skipping.|$P|-1"}},
    };
    for (const Case& c : cases) {
        const QString path = Home() + "/work/" + c.name;
        if (c.folder)
            WriteHomeFile("work/" + c.name + "/inside", c.content);
        else
            WriteHomeFile("work/" + c.name, c.content);
        // A folder keeps the search right its owner needs to empty it, as any
        // folder an ordinary user could erase does.
        ::chmod(QFile::encodeName(path).constData(), c.folder ? 0750 : 0640);
        const TRFoundItemPtr item = TRFoundItem::MakeFile(FolderItem(path), c.emptyIfFile, false, true);
        bool needsAdmin = false, result = false;
        const QStringList lines = Lines(execute(item, needsAdmin, result));
        QStringList expected = c.records;
        expected.replaceInStrings("$P", path);
        EXPECT_EQ(lines, expected) << qPrintable(c.name);
        EXPECT_TRUE(result);
        EXPECT_FALSE(needsAdmin);
        QFileInfo after(path);
        EXPECT_EQ(!after.exists(), c.gone) << qPrintable(c.name);
        if (!c.gone) {
            EXPECT_EQ(after.size(), 0);
            struct stat st {};
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0640u) << qPrintable(c.name);
        }
    }
}

TEST(FolderItemRule, NothingToDoAdminWorkAndToolFailures)
{
    // Gone since it was found: nothing to do.
    const QString gone = WriteHomeFile("work/gone.txt", "x");
    const TRFoundItemPtr goneItem = TRFoundItem::MakeFile(FolderItem(gone), false, false, true);
    QFile::remove(gone);
    bool needsAdmin = true, result = false;
    EXPECT_TRUE(execute(goneItem, needsAdmin, result).empty());
    EXPECT_TRUE(result);
    EXPECT_FALSE(needsAdmin);

    // Forced to administrator rights: nothing runs.
    const QString forced = WriteHomeFile("work/forced.txt", "x");
    EXPECT_TRUE(execute(TRFoundItem::MakeFile(FolderItem(forced), false, true, true), needsAdmin, result).empty());
    EXPECT_FALSE(result);
    EXPECT_TRUE(needsAdmin);
    EXPECT_TRUE(QFile::exists(forced));

    // The erase tool refuses: with "Permission denied" the work is left for
    // administrator rights, anything else is a failure record.
    struct Case {
        QString script;
        bool folder;
        bool needsAdmin;
        QString record;
    };
    const std::vector<Case> cases = {
        {"echo 'rm: x: Permission denied' >&2; exit 1", false, true, ""},
        {"echo 'rm: x: permission DENIED' >&2; exit 1", true, true, ""},
        {"echo 'rm: disk on fire' >&2; exit 3", false, false,
         "1|Failed to delete existing file: $P|rm: disk on fire\n|3"},
        {"echo 'rm: disk on fire' >&2; exit 3", true, false, "1|Failed to delete folder: $P|rm: disk on fire\n|3"},
        {"echo 'kept a note'; rm -rf \"$3\"", true, false, "-1|Folder deleted with notice: $P|kept a note\n|-1"},
    };
    for (const Case& c : cases) {
        ToolOverride rm("/bin/rm", c.script);
        const QString path = c.folder ? QFileInfo(WriteHomeFile("work/dir/inside", "x")).absolutePath()
                                      : WriteHomeFile("work/file.txt", "x");
        bool admin = false, ok = false;
        const QStringList lines =
            Lines(execute(TRFoundItem::MakeFile(FolderItem(path), false, false, true), admin, ok));
        EXPECT_EQ(admin, c.needsAdmin) << qPrintable(c.script);
        EXPECT_EQ(ok, !c.needsAdmin);
        QString expected = c.record;
        expected.replace("$P", path);
        EXPECT_EQ(lines, expected.isEmpty() ? QStringList() : QStringList{expected}) << qPrintable(c.script);
        QDir(Home() + "/work").removeRecursively();
    }
}

TEST(FolderItemRule, MountedVolumesAreEjectedNeverErased)
{
    auto volumes = std::make_shared<FakeVolumes>();
    VolumeService::SetInstance(volumes);
    const QString stick = QFileInfo(WriteHomeFile("Volumes/Stick/photo.jpg", "x")).absolutePath();
    const QString disk = QFileInfo(WriteHomeFile("Volumes/Disk/data", "x")).absolutePath();
    volumes->mounted = {"/", disk, stick};
    volumes->ejectable = {stick};
    struct Case {
        QString path;
        int ejectResult;
        QString record;
    };
    const std::vector<Case> cases = {
        {stick, 0, "-1|Volume ejected.|$P|-1"},
        {stick, 1, "1|Volume could not be ejected.|$P|-1"},
        {disk, 0, "1|Volume is not ejectable.|$P|-1"},
    };
    for (const Case& c : cases) {
        volumes->ejectResult = c.ejectResult;
        bool admin = false, ok = false;
        QString expected = c.record;
        expected.replace("$P", c.path);
        EXPECT_EQ(Lines(execute(TRFoundItem::MakeFile(FolderItem(c.path), false, false, true), admin, ok)),
                  QStringList{expected});
        EXPECT_TRUE(ok);
        EXPECT_TRUE(QFile::exists(c.path + "/photo.jpg") || QFile::exists(c.path + "/data"));
    }
    EXPECT_EQ(volumes->ejected, (QStringList{stick, stick}));
    VolumeService::SetInstance(nullptr);
}

TEST(FolderItemRule, MountTableParsing)
{
    const QByteArray table =
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "30 22 8:17 / /media/some\\040one/USB\\040STICK rw - vfat /dev/sdb1 rw\n"
        "31 22 0:5 / /proc rw - proc proc rw\n"
        // Not text ("\351" is the byte 0xE9), written as it stands and escaped: read
        // as text it is "/media/Caf\uFFFD", and erasing that folder ejected this one.
        "32 22 8:33 / /media/Caf\xE9 rw - vfat /dev/sdc1 rw\n"
        "33 22 8:49 / /media/Caf\\351 rw - vfat /dev/sdd1 rw\n";
    EXPECT_EQ(SystemVolumeService::ParseMountInfo(table), (QStringList{"/", "/media/some one/USB STICK", "/proc"}));
}

// Whatever stands at the path after the erase is never written through: a link put
// there in the meantime keeps its target as it was.
TEST(FolderItemRule, EmptyingNeverWritesThroughALinkPutInItsPlace)
{
    const QString target = WriteHomeFile("elsewhere/precious", "precious");
    ::chmod(QFile::encodeName(target).constData(), 0600);
    const QString path = WriteHomeFile("work/app.log", "log data");
    ToolOverride rm("/bin/rm", "rm -f \"$3\" && ln -s '" + target + "' \"$3\"");
    bool admin = false, ok = false;
    const std::vector<ErrorMessageBRX> records =
        execute(TRFoundItem::MakeFile(FolderItem(path), true, false, true), admin, ok);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].ErrorLevel, 1);
    EXPECT_EQ(records[0].ErrorMessage, "Failed to create new empty replacement file: " + path);
    QFile precious(target);
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll(), "precious");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A rule run with administrator rights erases and empties only in the folder the
// item was found in: another user who swaps a folder on the way for a link to a
// tree of root's sends the erase tool nowhere. Links root made itself are followed.
TEST(FolderItemRule, AsRootNeverErasesThroughAFolderSwappedForALink)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, as CI runs";
    QTemporaryDir base(QStringLiteral("/tmp/rules-swap-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    const QString root = base.path();
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const auto native = [](const QString& path) { return QFile::encodeName(path); };
    // root's own tree, and the same names in the other user's folder.
    for (const QString& dir : {root + "/victim", root + "/attacker/box"}) {
        write(dir + "/secret", "kept");
        write(dir + "/cache/inside", "kept");
        write(dir + "/app.log", "kept");
    }
    ::chmod(native(root + "/victim/app.log").constData(), 0600);
    ASSERT_EQ(::chown(native(root + "/attacker").constData(), 65534, 65534), 0);

    const QString box = root + "/attacker/box";
    struct Item {
        QString name;
        bool emptyIfFile;
        QString record;
    };
    const std::vector<Item> items = {
        {"secret", false, "1|Failed to delete existing file: $P|$W|1"},
        {"cache", false, "1|Failed to delete folder: $P|$W|1"},
        {"app.log", true, "1|Failed to delete existing file: $P|$W|1"},
    };
    std::vector<TRFoundItemPtr> found;
    for (const Item& i : items)
        found.push_back(TRFoundItem::MakeFile(FolderItem(box + "/" + i.name), i.emptyIfFile, false, true));

    // Between the scan and the erase the other user swaps the folder for a link.
    ASSERT_EQ(::rename(native(box).constData(), native(box + ".old").constData()), 0);
    ASSERT_EQ(::symlink(native(root + "/victim").constData(), native(box).constData()), 0);
    ASSERT_EQ(::lchown(native(box).constData(), 65534, 65534), 0);

    for (size_t n = 0; n < items.size(); ++n) {
        SCOPED_TRACE(qPrintable(items[n].name));
        bool admin = true, ok = false;
        const QString path = box + "/" + items[n].name;
        QString expected = items[n].record;
        expected.replace("$P", path);
        expected.replace("$W",
                         "Not erased: a folder on the path of '" + path + "' is a symbolic link or not a folder.");
        EXPECT_EQ(Lines(execute(found[n], admin, ok)), QStringList{expected});
        EXPECT_TRUE(ok);
        EXPECT_FALSE(admin);
    }
    for (const char* name : {"/victim/secret", "/victim/cache/inside", "/victim/app.log"}) {
        QFile kept(root + name);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << name;
        EXPECT_EQ(kept.readAll(), "kept") << name;
    }

    // A link root made in a folder only root may change leads where root sent it.
    ASSERT_EQ(::symlink(native(root + "/attacker/box.old").constData(), native(root + "/trusted").constData()), 0);
    for (const Item& i : items) {
        SCOPED_TRACE(qPrintable(i.name));
        bool admin = true, ok = false;
        execute(TRFoundItem::MakeFile(FolderItem(root + "/trusted/" + i.name), i.emptyIfFile, false, true), admin, ok);
        EXPECT_TRUE(ok);
        const QFileInfo after(root + "/attacker/box.old/" + i.name);
        EXPECT_EQ(after.exists() ? after.size() : -1, i.emptyIfFile ? 0 : -1);
    }
}

// Runs as an unprivileged user: a file and a folder the user may not write are left
// for administrator rights, without a record and without running the erase tool.
TEST(UnprivilegedProbe, FolderItemRuleReadOnlyItems)
{
    if (!fixtures::InUnprivilegedProbe()) GTEST_SKIP() << "runs in the probe only";
    const QString locked = QFileInfo(WriteHomeFile("locked/file.log", "data")).absolutePath();
    const QString file = locked + "/file.log";
    ::chmod(QFile::encodeName(file).constData(), 0444);
    ::chmod(QFile::encodeName(locked).constData(), 0555);
    ASSERT_NE(::access(QFile::encodeName(file).constData(), W_OK), 0);
    for (const bool emptyIfFile : {false, true}) {
        bool admin = false, ok = true;
        EXPECT_TRUE(execute(TRFoundItem::MakeFile(FolderItem(file), emptyIfFile, false, true), admin, ok).empty());
        // Not writable counts when the item is made already.
        EXPECT_TRUE(admin);
        EXPECT_FALSE(ok);
        TRFoundItem item(FolderItem(file), emptyIfFile, false, true);
        item.SourceFile->ForceRemoveAsAdmin = false;  // as if it had been writable then
        std::vector<ErrorMessageBRX> records;
        EXPECT_FALSE(TR9RemItem_FolderItem::Execute(item, records, admin));
        EXPECT_TRUE(admin);
        EXPECT_TRUE(records.empty());
    }
    TRFoundItem folder(FolderItem(locked), false, false, true);
    folder.SourceFile->ForceRemoveAsAdmin = false;
    std::vector<ErrorMessageBRX> records;
    bool admin = false;
    EXPECT_FALSE(TR9RemItem_FolderItem::Execute(folder, records, admin));
    EXPECT_TRUE(admin);
    EXPECT_TRUE(QFile::exists(file));
    ::chmod(QFile::encodeName(locked).constData(), 0755);
    std::printf("PROBE folder-item read-only done\n");
}

// Runs as an unprivileged user: the erase tool reaches the opened folder through
// this process, and the user's own items are erased and emptied as before.
TEST(UnprivilegedProbe, FolderItemRuleErasesAsTheUser)
{
    if (!fixtures::InUnprivilegedProbe()) GTEST_SKIP() << "runs in the probe only";
    const QString file = WriteHomeFile("mine/file.txt", "data");
    const QString folder = QFileInfo(WriteHomeFile("mine/folder/inside", "data")).absolutePath();
    const QString log = WriteHomeFile("mine/app.log", "data");
    for (const auto& [path, emptyIfFile] : {std::pair{file, false}, {folder, false}, {log, true}}) {
        bool admin = true, ok = false;
        execute(TRFoundItem::MakeFile(FolderItem(path), emptyIfFile, false, true), admin, ok);
        EXPECT_TRUE(ok) << qPrintable(path);
        EXPECT_FALSE(admin) << qPrintable(path);
    }
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(QFileInfo(log).size(), 0);
    std::printf("PROBE folder-item user erase done\n");
}

TEST(FolderItemRule, ReadOnlyItemsAsAnotherUser)
{
    const QByteArray out = fixtures::RunTestAsNobody("UnprivilegedProbe.FolderItemRuleReadOnlyItems");
    EXPECT_TRUE(out.contains("PROBE folder-item read-only done")) << out.toStdString();
}

// Runs as an unprivileged user whose messages are in German: a file it may write in
// a folder it may not, and a folder it may write in a folder it may not, are refused
// by the erase tool. The refusal is recognised all the same and left for
// administrator rights, without a failure record.
TEST(UnprivilegedProbe, FolderItemRulePermissionDeniedInAnotherLanguage)
{
    if (!fixtures::InUnprivilegedProbe()) GTEST_SKIP() << "runs in the probe only";
    const QString file = WriteHomeFile("shut/file.log", "data");
    const QString folder = QFileInfo(WriteHomeFile("shut/app/inside", "data")).absolutePath();
    const QString shut = QFileInfo(file).absolutePath();
    ::chmod(QFile::encodeName(file).constData(), 0666);
    ::chmod(QFile::encodeName(shut).constData(), 0555);
    ASSERT_EQ(::access(QFile::encodeName(file).constData(), W_OK), 0);
    ASSERT_EQ(::access(QFile::encodeName(folder).constData(), W_OK), 0);
    for (const QString& target : {file, folder}) {
        TRFoundItem item(FolderItem(target), false, false, true);
        item.SourceFile->ForceRemoveAsAdmin = false;
        std::vector<ErrorMessageBRX> records;
        bool admin = false;
        EXPECT_FALSE(TR9RemItem_FolderItem::Execute(item, records, admin)) << qPrintable(target);
        EXPECT_TRUE(admin) << qPrintable(target);
        EXPECT_EQ(Lines(records), QStringList()) << qPrintable(target);
        EXPECT_TRUE(QFile::exists(target));
    }
    ::chmod(QFile::encodeName(shut).constData(), 0755);
    std::printf("PROBE folder-item German refusal done\n");
}

TEST(FolderItemRule, PermissionDeniedIsRecognisedWhateverTheUsersLanguage)
{
    // Without the German messages of the erase tool the case proves nothing.
    if (!QFile::exists("/usr/share/locale/de/LC_MESSAGES/coreutils.mo"))
        GTEST_SKIP() << "the German messages of coreutils are not installed";
    QProcessEnvironment german;
    german.insert("LANGUAGE", "de");
    german.insert("LC_ALL", "C.UTF-8");
    german.insert("LANG", "de_DE.UTF-8");
    const QByteArray out =
        fixtures::RunTestAsNobody("UnprivilegedProbe.FolderItemRulePermissionDeniedInAnotherLanguage", german);
    EXPECT_TRUE(out.contains("PROBE folder-item German refusal done")) << out.toStdString();
}

TEST(FolderItemRule, ErasesAsAnotherUser)
{
    const QByteArray out = fixtures::RunTestAsNobody("UnprivilegedProbe.FolderItemRuleErasesAsTheUser");
    EXPECT_TRUE(out.contains("PROBE folder-item user erase done")) << out.toStdString();
}
