/*
 * Checks how a found item is made from a file, a settings key, a script or a custom operation, and
 * how it then names, orders, excludes, runs and draws itself. The item's Type, 0 to 3 in that
 * order, picks the behaviour, and other numbers must fall through harmlessly. File tests put real
 * entries in a temporary home and compare the item's recorded facts with them. Behaviour owned by
 * the removal rules comes from hooks installed for a limited scope, so the order of installing and
 * resetting them matters. Two fixtures redirect the bundle and the picture folder and undo that in
 * TearDown.
 */
#include "scan/TRFoundItem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <optional>

#include "core/files/FolderItemExtension.h"
#include "platform/core/fs/DirectorySize.h"
#include "records/ConsoleCommandBRX.h"
#include "scan/ErrorMessageBRX.h"
#include "scan/RemovalRuleHooks.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/fixtures/ScopedRemovalRules.h"
#include "tests/scan/ScanFixtures.h"
#include "ui/graphics/PictureBRX.h"
#include "ui/graphics/ProjectPictures.h"

using fixtures::Leftovers;
using fixtures::ScopedRemovalRules;
using scantest::ScanHome;

namespace {

FolderItem item(const QString& path)
{
    return FolderItem(path);
}

TEST(TRFoundItemFile, FileSizeIsDataPlusResourceFork)
{
    ScanHome home;
    const QString path = Leftovers::file(home.at("Documents/notes.txt"), 500);
    const QByteArray fork(200, 'r');
    // The resource fork is stored as an extended attribute, so the file system under /tmp must
    // accept it; otherwise the test stops here instead of failing later on the size.
    ASSERT_EQ(::lsetxattr(QFile::encodeName(path).constData(), DirectorySize::kResourceForkAttribute, fork.constData(),
                          size_t(fork.size()), 0),
              0);
    const TRFoundItem found(item(path), false, false, true);
    ASSERT_TRUE(found.SourceFile);
    EXPECT_EQ(found.Type, 0);
    // 500 bytes of data plus 200 bytes of fork. The size in the file's stat data covers the first
    // part only and would give 500.
    EXPECT_EQ(found.SourceFile->Size, 700u);
    EXPECT_EQ(found.SourceFile->Count, 1);
    EXPECT_EQ(found.SourceFile->Name, "notes.txt");
    EXPECT_EQ(found.SourceFile->DisplayName, "notes.txt");
    EXPECT_EQ(found.GetEnglishName(), "notes.txt");
    EXPECT_EQ(found.SourceFile->CachedUnixPath, path);
    EXPECT_FALSE(found.SourceFile->DisplayKind.isEmpty());
    // The year 1904 begins 2,082,844,800 seconds before 1970, so 3.7e9 stands for Unix time
    // 1,617,155,200. A date left in Unix seconds would be far too small to pass.
    EXPECT_GT(found.SourceFile->DateModifiedDouble, 3.7e9);  // after 2021 in seconds since 1904
    EXPECT_FALSE(found.SourceFile->ForceRemoveAsAdmin);
    EXPECT_FALSE(found.SourceFile->EmptyIfFile);
    EXPECT_FALSE(found.SourcePrefs);
    EXPECT_FALSE(found.UserEnabled);
    EXPECT_TRUE(found.RelatedFiles.empty());
}

TEST(TRFoundItemFile, AnItemMadeFromItsStatFactsEqualsOneThatLooksItself)
{
    // The leftover scan hands over the facts of its one statx; every kind of entry must
    // come out as the constructor that reads the disk itself makes it.
    ScanHome home;
    const QString file = Leftovers::file(home.at("Documents/notes.txt"), 500);
    const QByteArray fork(200, 'r');
    ASSERT_EQ(::lsetxattr(QFile::encodeName(file).constData(), DirectorySize::kResourceForkAttribute, fork.constData(),
                          size_t(fork.size()), 0),
              0);
    const QString folder = home.at("Library/Caches/com.gone.tool");
    // 300 bytes at the top and 100 one level down, so a size that stops at the first level would
    // differ from one that walks the whole tree.
    Leftovers::file(folder + "/a.dat", 300);
    Leftovers::file(folder + "/sub/b.dat", 100);
    const QString bundle = home.at("Library/Application Support/Old.app");
    Leftovers::file(bundle + "/Contents/Info.plist", 50);
    const QString link = home.at("Documents/link.txt");
    // The target is relative and resolves beside the link, so the link is not dangling. Following
    // it would describe notes.txt instead of the link.
    ASSERT_EQ(::symlink("notes.txt", QFile::encodeName(link).constData()), 0);
    const QString fifo = home.at("Documents/pipe");
    // Opening a pipe for reading normally blocks until a writer comes, and none does here, so an
    // item must get its facts without such an open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    for (const QString& path : {file, folder, bundle, link, fifo}) {
        SCOPED_TRACE(path.toStdString());
        struct statx facts {};
        // AT_SYMLINK_NOFOLLOW makes the facts those of the link itself. The mask asks for type,
        // mode, size and both dates, from which the second constructor has to work.
        ASSERT_EQ(::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                          STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &facts),
                  0);
        // Both settings are compared because an unmeasured item must agree as well, not only one
        // whose size was worked out.
        for (const bool computeSize : {true, false}) {
            // Nothing touches the entry between the two constructions, so even the dates can be
            // compared for exact equality.
            const TRFoundItem looked(item(path), false, false, computeSize);
            const TRFoundItem given(item(path), facts, false, false, computeSize);
            const TRFound_FileInfo& a = *looked.SourceFile;
            const TRFound_FileInfo& b = *given.SourceFile;
            EXPECT_EQ(b.Size, a.Size);
            EXPECT_EQ(b.Count, a.Count);
            EXPECT_EQ(b.DisplayKind, a.DisplayKind);
            EXPECT_EQ(b.DisplayName, a.DisplayName);
            EXPECT_EQ(b.CachedUnixPath, a.CachedUnixPath);
            EXPECT_EQ(b.DateCreatedDouble, a.DateCreatedDouble);
            EXPECT_EQ(b.DateModifiedDouble, a.DateModifiedDouble);
            EXPECT_EQ(b.ForceRemoveAsAdmin, a.ForceRemoveAsAdmin);
            EXPECT_EQ(given.Type, looked.Type);
        }
    }
    // The link counts as an alias although its target is a text file, so the kind is decided
    // before the target matters.
    EXPECT_EQ(TRFound_FileInfo::KindOf(item(link)), "Alias");
    // The folder holds nothing but an Info.plist, without any executable, and still counts as an
    // application.
    EXPECT_EQ(TRFound_FileInfo::KindOf(item(bundle)), "Application");
}

TEST(TRFoundItemFile, BundleSizeIsItsWholeTreeAndSizeIsOptional)
{
    ScanHome home;
    const QString app = fixtures::AppBundle(home.at("Applications"), "Foo.app")
                            .file("Contents/Resources/a", QByteArray(1000, 'a'))
                            .create();
    // The expected total is measured from the tree on disk, so the test does not depend on how
    // long the fixture's Info.plist and executable are.
    const qint64 total = Leftovers::sizeOf(app);
    const TRFoundItem sized(item(app), false, false, true);
    EXPECT_EQ(sized.SourceFile->Size, uint64_t(total));
    // Items plus folders: Info.plist, the executable and the extra file, and the
    // folders Contents, MacOS and Resources.
    EXPECT_EQ(sized.SourceFile->Count, 6);
    EXPECT_EQ(sized.SourceFile->DisplayKind, "Application");
    // Without measuring, size and count stay 0. A reader of these fields cannot tell that from a
    // missing file, which gives the same two zeros.
    const TRFoundItem unsized(item(app), false, false, false);
    EXPECT_EQ(unsized.SourceFile->Size, 0u);
    EXPECT_EQ(unsized.SourceFile->Count, 0);
    // The Finder shows ":" as "/".
    const QString colon = Leftovers::file(home.at("a:b"), 3);
    EXPECT_EQ(TRFoundItem(item(colon), false, false, false).GetEnglishName(), "a/b");
}

TEST(TRFoundItemFile, SnapshotOutlivesTheFile)
{
    ScanHome home;
    const QString path = Leftovers::file(home.at("Library/Caches/gone.db"), 42);
    const TRFoundItem found(item(path), false, false, true);
    // Copied before the file goes, so that the later comparison has a value taken while the file
    // still existed.
    const QString kind = found.SourceFile->DisplayKind;
    // From here on the disk can no longer answer, so name, kind, size and path must all come from
    // what the constructor recorded.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(found.SourceFile->Name, "gone.db");
    EXPECT_EQ(found.SourceFile->DisplayKind, kind);
    EXPECT_EQ(found.SourceFile->Size, 42u);
    EXPECT_EQ(found.SourceFile->UnixPath(), path);
}

TEST(TRFoundItemFile, MissingFileGivesAnEmptyAdminItem)
{
    ScanHome home;
    // A path with nothing behind it still makes a usable item: there is no exception, SourceFile
    // is set, and sizes and dates are zero.
    const TRFoundItem found(item(home.at("nothing-here")), false, false, true);
    EXPECT_EQ(found.SourceFile->Size, 0u);
    EXPECT_EQ(found.SourceFile->Count, 0);
    // The constructor was passed false for this flag and set it by itself, because the file could
    // not be found.
    EXPECT_TRUE(found.SourceFile->ForceRemoveAsAdmin);
    EXPECT_EQ(found.SourceFile->DateCreatedDouble, 0);
    EXPECT_EQ(found.SourceFile->DateModifiedDouble, 0);
    EXPECT_EQ(found.SourceFile->UnixPath(), home.at("nothing-here"));
    // A FolderItem without a path is a different case from a path without a file: it is refused
    // with an exception.
    EXPECT_THROW(TRFoundItem(FolderItem(), false, false, true), std::invalid_argument);
}

TEST(TRFoundItemFile, ForceFlagsAreKept)
{
    ScanHome home;
    const QString path = Leftovers::file(home.at("f"), 1);
    // The first flag asks for the file to be emptied instead of deleted, the second for
    // administrator rights, and the third for the size to be measured.
    const TRFoundItem forced(item(path), true, true, false);
    EXPECT_TRUE(forced.SourceFile->ForceRemoveAsAdmin);
    EXPECT_TRUE(forced.SourceFile->EmptyIfFile);
}

// Run as an unprivileged user: a file the user cannot write is marked for removal
// with administrator rights even when the constructor is not asked to.
TEST(UnprivilegedProbe, ReadOnlyFileNeedsAdmin)
{
    // An ordinary run of the whole program also reaches this test, but then no parent has prepared
    // the two files, so it skips.
    if (!scantest::InProbe()) GTEST_SKIP() << "runs only inside its probe";
    // The folder's random name is known only to the parent test, which passes it through the
    // environment.
    const QString dir = qEnvironmentVariable("PROBE_DIR");
    const TRFoundItem readOnly(item(dir + "/readonly"), false, false, true);
    const TRFoundItem writable(item(dir + "/writable"), false, false, true);
    // Standard output is the only way back to the parent, which searches it for this exact text.
    // Change the format here and in the parent's check together.
    printf("PROBE readonly=%d writable=%d\n", int(readOnly.SourceFile->ForceRemoveAsAdmin),
           int(writable.SourceFile->ForceRemoveAsAdmin));
}

TEST(TRFoundItemFile, FileTheUserCannotWriteNeedsAdmin)
{
    // QTemporaryDir gives its folder owner-only permissions. The mode is widened to 0755 so that a
    // probe running as another user can enter it.
    QTemporaryDir dir(QStringLiteral("/tmp/scan-probe-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    // With mode 0444 neither the owner nor anyone else has write permission, so the result is the
    // same whether the probe runs as another user or as the owner.
    const QString readOnly = Leftovers::file(dir.filePath("readonly"), 3);
    const QString writable = Leftovers::file(dir.filePath("writable"), 3);
    ::chmod(QFile::encodeName(readOnly).constData(), 0444);
    // The probe user must be able to write the other one.
    ::chmod(QFile::encodeName(writable).constData(), 0666);
    QProcessEnvironment env;
    env.insert("PROBE_DIR", dir.path());
    // The argument is the suite and test name of the probe above and must follow any renaming, or
    // the probe would not run.
    const QByteArray out = scantest::RunProbe("UnprivilegedProbe.ReadOnlyFileNeedsAdmin", env);
    // When the probe runs as another user, that user may not write to the 0755 folder either, yet
    // the 0666 file must report 0. The file's own permission decides, not its folder's.
    EXPECT_TRUE(out.contains("PROBE readonly=1 writable=0")) << out.toStdString();
}

TEST(TRFoundItemNames, EnglishNamesOfEveryType)
{
    struct Case {
        QString domain, key;
        QString expected;
    };
    const std::vector<Case> prefs = {
        {"com.a", "k", "App \"com.a\" setting \"k\""},
        {"com.a", "", "App \"com.a\" settings"},
        {"", "k", "Setting \"k\" for all apps"},
        {"", "", "All settings for all apps"},
    };
    // Each case runs with the domain as an identifier and as a path: the flag must be kept but
    // must not change the wording.
    for (const Case& c : prefs)
        for (const bool isPath : {false, true}) {
            const TRFoundItem p(c.domain, c.key, isPath);
            EXPECT_EQ(p.Type, 1);
            ASSERT_TRUE(p.SourcePrefs);
            EXPECT_EQ(p.SourcePrefs->DomainIsPath, isPath);
            EXPECT_EQ(p.GetEnglishName(), c.expected);
        }

    // The factory accepts a type local to this test, so it depends on the members' names and not
    // on a particular class. Renaming a member here breaks the build.
    struct Script {
        QString CommandFileName;
        bool RequiresRoot;
    };
    const auto script = TRFoundItem::FromExternalScript(Script{"clean.sh", true});
    EXPECT_EQ(script->Type, 2);
    EXPECT_TRUE(script->SourceExternalScriptRequiresRoot);
    EXPECT_EQ(script->GetEnglishName(), "Run Script \"clean.sh\"");

    struct Operation {
        QString CommandID;
    };
    const auto tool = TRFoundItem::FromCustomOperation(Operation{"op.1"});
    EXPECT_EQ(tool->Type, 3);
    EXPECT_EQ(tool->SourceCustomCommandUID, "op.1");
    // No rules are installed yet, so there is nobody to turn the identifier into a name. The
    // sentence is still built, with nothing between the quotes.
    EXPECT_EQ(tool->GetEnglishName(), "Run Tool \"\"");
    RemovalRuleHooks::Operations rules;
    rules.EnglishNameFromUID = [](const QString& uid) { return uid == "op.1" ? QString("Empty Trash") : QString(); };
    // Held in an optional so that the rules can be taken away in the middle of the test by reset,
    // not only at its end.
    std::optional<ScopedRemovalRules> installed(std::in_place, rules);
    // The same item now gives another name, so the name is looked up at each call and not stored
    // when the item is made.
    EXPECT_EQ(tool->GetEnglishName(), "Run Tool \"Empty Trash\"");
    installed.reset();

    TRFoundItem other;
    // 7 is outside the four known types. Name and icon come back empty, and RecalculateSize must
    // cope with an item that has no SourceFile.
    other.Type = 7;
    EXPECT_EQ(other.GetEnglishName(), "");
    other.RecalculateSize();
    EXPECT_FALSE(other.SourceFile);
    EXPECT_FALSE(other.GetActual16pxIcon());
}

TEST(TRFoundItemState, FileStateFollowsTheParentFolderName)
{
    ScanHome home;
    // The word "disabled" in the parent folder's name switches the file off, in any letter case
    // and at any place: "(DISABLED)" and "disabledStuff" both count.
    EXPECT_FALSE(TRFoundItem(item(Leftovers::file(home.at("Plug-ins (DISABLED)/x"), 1)), false, false, false)
                     .SourceFile->FileStateEnabled());
    EXPECT_FALSE(TRFoundItem(item(Leftovers::file(home.at("disabledStuff/x"), 1)), false, false, false)
                     .SourceFile->FileStateEnabled());
    EXPECT_TRUE(TRFoundItem(item(Leftovers::file(home.at("Plug-ins/x"), 1)), false, false, false)
                    .SourceFile->FileStateEnabled());
    // The parent's name is harmless here, but the folder does not exist, and that too counts as
    // not enabled.
    EXPECT_FALSE(TRFoundItem(item(home.at("no-parent/x")), false, false, false).SourceFile->FileStateEnabled());
}

TEST(TRFoundItemOrder, ByTypeThenByKey)
{
    ScanHome home;
    const TRFoundItem fileZ(item(Leftovers::file(home.at("z"), 1)), false, false, false);
    const TRFoundItem fileA(item(Leftovers::file(home.at("a"), 1)), false, false, false);
    const TRFoundItem prefA("a", "a", false);
    const TRFoundItem prefB("b", "a", false);
    const TRFoundItem prefPath("a", "a", true);
    // Type is compared before the key: a file is type 0 and a setting type 1, so the file comes
    // first even though "z" sorts after "a".
    EXPECT_EQ(fileZ.Operator_Compare(prefA), -1);
    EXPECT_EQ(prefA.Operator_Compare(fileZ), 1);
    EXPECT_EQ(fileA.Operator_Compare(fileZ), -1);
    EXPECT_EQ(fileZ.Operator_Compare(fileA), 1);
    EXPECT_EQ(fileA.Operator_Compare(fileA), 0);
    // Both settings have the key "a" and neither is a path, so the domains decide, "a" before "b".
    EXPECT_EQ(prefA.Operator_Compare(prefB), -1);
    // "False->…" before "True->…".
    EXPECT_EQ(prefA.Operator_Compare(prefPath), -1);
    TRFoundItem odd1, odd2;
    // Two items of the same unknown type have nothing further to compare and must come out equal,
    // not in an arbitrary order.
    odd1.Type = odd2.Type = 9;
    EXPECT_EQ(odd1.Operator_Compare(odd2), 0);
}

TEST(TRFoundItemExclusions, PlainTextPrefixesWithoutCase)
{
    ScanHome home;
    const QString folder = home.folder("Library/Caches/com.a");
    const QString inside = Leftovers::file(folder + "/cache.db", 1);
    const QString sibling = home.folder("Library/Caches/com.abc");
    const QString elsewhere = home.folder("Library/Caches/org.b");
    const QStringList list{folder};
    // The prefix is compared as text without regard to folder borders: ".../com.a" also excludes
    // its sibling ".../com.abc", while ".../org.b" shares too little to match.
    const std::vector<std::pair<QString, bool>> cases = {
        {folder, true}, {inside, true}, {sibling, true}, {elsewhere, false}};
    for (const auto& [path, excluded] : cases)
        EXPECT_EQ(TRFoundItem(item(path), false, false, false).ExistsInExclusions(list), excluded)
            << path.toStdString();
    EXPECT_TRUE(TRFoundItem(item(folder), false, false, false).ExistsInExclusions({folder.toUpper()}));
    EXPECT_FALSE(TRFoundItem(item(folder), false, false, false).ExistsInExclusions({}));
    EXPECT_TRUE(TRFoundItem(item(folder), false, false, false).ExistsInExclusions({""}));
    // Exclusions are compared with a file's path. A settings item has no file, so no entry can
    // exclude it.
    EXPECT_FALSE(TRFoundItem("com.a", "k", false).ExistsInExclusions({""}));
}

TEST(TRFoundItemLocations, GenericLocationsInPatternOrder)
{
    ScanHome home;
    // The object must stay alive until the locations are collected, because the system root is
    // redirected only for its lifetime.
    scantest::ScanSystemRoot root;
    home.folder("Containers/c1");
    const QString sysLib = root.path() + "/Library";
    // The fixtures also make Documents, Desktop, Applications and System/Library/PreferencePanes,
    // and none of them may appear. The comparison below checks the order too, with the home's
    // folders before the system root's.
    const std::vector<FolderItem> found = TRFoundItem::GetGenericScanLocations();
    QStringList paths;
    for (const FolderItem& f : found) paths << f.path();
    const QStringList expected{
        home.at("Containers/c1"), home.at("Library/Application Support"), home.at("Library/Caches"),
        home.at("Library/Logs"),  home.at("Library/Preferences"),         sysLib + "/PreferencePanes",
    };
    EXPECT_EQ(paths, expected);
}

// Records which executor ran for which item.
struct ExecutorLog {
    QStringList calls;
};

TEST(TRFoundItemExecute, DispatchesToTheExecutorOfTheType)
{
    ScanHome home;
    auto log = std::make_shared<ExecutorLog>();
    RemovalRuleHooks::Operations rules;
    // Builds an executor that leaves a trace in each channel: a log entry with its name and the
    // item's type, one error, the admin flag and the return value. A wrong dispatch or a lost
    // result therefore shows up.
    const auto itemExecutor = [log](const char* name, bool result, bool wantsAdmin) {
        return [log, name, result, wantsAdmin](TRFoundItem& i, std::vector<ErrorMessageBRX>& errors, bool& admin) {
            log->calls << QString(name) + ":" + QString::number(i.Type);
            errors.emplace_back(1, name, "", -1);
            admin = wantsAdmin;
            return result;
        };
    };
    rules.FolderItemExecute = itemExecutor("folder", true, false);
    rules.ExternalScriptExecute = itemExecutor("script", false, true);
    rules.CustomOperationExecute = itemExecutor("custom", true, false);
    // The settings hook has no admin parameter, and this one adds no error, which matters for the
    // count at the end.
    rules.PrefsKeyExecute = [log](TRFoundItem& i, std::vector<ErrorMessageBRX>&) {
        log->calls << "prefs:" + QString::number(i.Type);
        return true;
    };
    std::optional<ScopedRemovalRules> installed(std::in_place, rules);

    struct Script {
        QString CommandFileName;
        bool RequiresRoot;
    };
    struct Operation {
        QString CommandID;
    };
    TRFoundItem file(item(Leftovers::file(home.at("f"), 1)), false, false, false);
    TRFoundItem prefs("d", "k", false);
    auto script = TRFoundItem::FromExternalScript(Script{"s.sh", true});
    auto custom = TRFoundItem::FromCustomOperation(Operation{"op"});
    TRFoundItem odd;
    odd.Type = 5;

    std::vector<ErrorMessageBRX> errors;
    // Starts as true so that the first executor's false is visible; starting from false would hide
    // a flag that was never written.
    bool admin = true;
    EXPECT_TRUE(file.Execute(errors, admin));
    EXPECT_FALSE(admin);
    // A failing result and a request for administrator rights come back together, so one does not
    // suppress the other.
    EXPECT_FALSE(script->Execute(errors, admin));
    EXPECT_TRUE(admin);
    EXPECT_TRUE(custom->Execute(errors, admin));
    EXPECT_FALSE(admin);
    admin = true;
    EXPECT_TRUE(prefs.Execute(errors, admin));
    EXPECT_FALSE(admin);  // cleared before the executor, which does not get the flag
    admin = true;
    // Without an executor for type 5 the call fails, and the flag set just before is cleared all
    // the same.
    EXPECT_FALSE(odd.Execute(errors, admin));
    EXPECT_FALSE(admin);
    EXPECT_EQ(log->calls, QStringList({"folder:0", "script:2", "custom:3", "prefs:1"}));
    // The folder, script and custom executors add one error each. Execute appends to the caller's
    // list and does not clear it between calls.
    EXPECT_EQ(errors.size(), 3u);

    // No rules installed: no executor, no record.
    installed.reset();
    errors.clear();
    // The same file item succeeded while the rules were installed. Without them it reports failure
    // and adds no error to explain it.
    EXPECT_FALSE(file.Execute(errors, admin));
    EXPECT_TRUE(errors.empty());
}

// Reads the dictionary back into a command, so the tests check the fields the receiver would see
// and not the dictionary's keys.
ConsoleCommandBRX commandOf(const CFObject& dictionary)
{
    ConsoleCommandBRX c;
    c.SetDictionary(dictionary);
    return c;
}

// A fake application bundle whose Resources hold the helper scripts.
class HelperScripts : public ::testing::Test {
protected:
    // The Scripts folder starts out empty, so a test can first see what happens without a script
    // and then add it.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_bundle = m_dir.filePath("Purgelane.app");
        QDir().mkpath(m_bundle + "/Contents/Resources/Scripts");
        FolderItemExtension::SetApplicationBundleOverride(m_bundle);
    }
    // The override outlasts the fixture object, so it must be cleared, or later tests would look
    // for scripts in a deleted folder.
    void TearDown() override { FolderItemExtension::SetApplicationBundleOverride({}); }
    QString addScript(const QString& name)
    {
        return Leftovers::file(m_bundle + "/Contents/Resources/Scripts/" + name, "#!/bin/sh\n");
    }

    ScanHome m_home;
    QTemporaryDir m_dir;
    QString m_bundle;
};

TEST_F(HelperScripts, RootOperationDeletesFoldersAndFiles)
{
    const QString folder = m_home.folder("Library/Caches/com.a");
    TRFoundItem folderItem(item(folder), true, false, false);  // a folder is deleted even when "empty if file"
    const ConsoleCommandBRX f = commandOf(folderItem.SourceFile->GetRootOperation());
    EXPECT_EQ(f.Name, "Delete Folder: " + folder);
    EXPECT_EQ(f.ToolPath, "/bin/rm");
    EXPECT_EQ(f.Arguments, QStringList({"-r", "-f", folder}));
    EXPECT_TRUE(f.ReturnResultString);
    EXPECT_TRUE(f.OnFatalErrorReturnToolErrorCodeInstead);
    EXPECT_TRUE(f.ReturnResultOnlyIfError);
    EXPECT_FALSE(f.FatallyFailOnError);

    const QString file = Leftovers::file(m_home.at("Library/Caches/x.db"), 3);
    // A file gets the same tool and arguments as a folder; only the label in the command's name
    // differs.
    const ConsoleCommandBRX d = commandOf(TRFoundItem(item(file), false, false, false).SourceFile->GetRootOperation());
    EXPECT_EQ(d.Name, "Delete File: " + file);
    EXPECT_EQ(d.Arguments, QStringList({"-r", "-f", file}));
}

TEST_F(HelperScripts, EmptyingAFileNeedsTheTruncateScript)
{
    const QString file = Leftovers::file(m_home.at("Library/Logs/x.log"), 3);
    ::chmod(QFile::encodeName(file).constData(), 0640);
    const TRFoundItem emptied(item(file), true, false, false);
    // A missing script must raise an error. Falling back to deletion would remove a file that was
    // only meant to be emptied.
    try {
        (void)emptied.SourceFile->GetRootOperation();
        ADD_FAILURE() << "no error without the script";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to load helper script 'truncate_file.sh'");
    }
    // The item that has just failed now succeeds, so the script is looked up at each call and an
    // earlier failure is not remembered.
    const QString script = addScript("truncate_file.sh");
    const ConsoleCommandBRX c = commandOf(emptied.SourceFile->GetRootOperation());
    EXPECT_EQ(c.ToolPath, script);
    EXPECT_EQ(c.Name, "Empty File: " + file);
    const FolderItem f(file);
    // The script is given owner, group and mode along with the path. The mode is written in octal
    // without a leading zero, so the 0640 set above becomes "640".
    EXPECT_EQ(c.Arguments, QStringList({file, f.ownerName(), f.groupName(), "640"}));
}

TEST_F(HelperScripts, ExternalScriptCommandRunsTheScriptItself)
{
    struct Script {
        QString CommandFileName;
        bool RequiresRoot;
    };
    // The message differs from the one for the truncate script, "export" instead of "load", so the
    // two lookups can be told apart.
    const auto item = TRFoundItem::FromExternalScript(Script{"fix_prefs.sh", false});
    try {
        (void)item->GetExternalScriptRootOperation();
        ADD_FAILURE() << "no error without the script";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Failed to export helper script 'fix_prefs.sh'");
    }
    const QString script = addScript("fix_prefs.sh");
    const ConsoleCommandBRX c = commandOf(item->GetExternalScriptRootOperation());
    EXPECT_EQ(c.ToolPath, script);
    EXPECT_EQ(c.Name, "Execute: fix_prefs.sh");
    EXPECT_TRUE(c.Arguments.isEmpty());
    // A script beside the bundle is never taken: the helper may run it as root.
    Leftovers::file(m_dir.filePath("Scripts/beside.sh"), "#!/bin/sh\n");
    EXPECT_TRUE(RemovalRuleHooks::FindExternalTool("beside.sh").isNull());
    // Taken from the Scripts folder, this name leads back to the existing fix_prefs.sh, so it is
    // refused for leaving the folder and not because the file is missing.
    EXPECT_TRUE(RemovalRuleHooks::FindExternalTool("../Scripts/fix_prefs.sh").isNull());
}

// The generic file pictures in a resources folder of their own.
class FileIcons : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Each picture is saved at its plain size and at double size under "@2x", so 16 comes with
        // 32 and 32 with 64. The solid red lets a test recognise the generic picture by one pixel.
        for (const auto& [name, size] :
             std::vector<std::pair<QString, int>>{{"picIconSmallFile16px", 16}, {"picIconSmallFile32px", 32}}) {
            QImage one(size, size, QImage::Format_ARGB32);
            one.fill(Qt::red);
            ASSERT_TRUE(one.save(m_dir.filePath(name + ".png")));
            QImage two(size * 2, size * 2, QImage::Format_ARGB32);
            two.fill(Qt::red);
            ASSERT_TRUE(two.save(m_dir.filePath(name + "@2x.png")));
        }
        ProjectPictures::SetResourcesFolder(m_dir.path());
    }
    // The picture folder is set outside the fixture object, so it is put back before m_dir deletes
    // the files it points at.
    void TearDown() override { ProjectPictures::SetResourcesFolder({}); }
    ScanHome m_home;
    QTemporaryDir m_dir;
};

TEST_F(FileIcons, IconIsFixedAtTheFirstRequest)
{
    const QString path = Leftovers::file(m_home.at("doc.txt"), 5);
    TRFoundItem present(item(path), false, false, false);
    const auto icon32 = present.SourceFile->Get32pxIcon();
    ASSERT_TRUE(icon32);
    ASSERT_TRUE(icon32->Pic);
    EXPECT_EQ(icon32->Pic->Width(), 32);
    ASSERT_TRUE(QFile::remove(path));
    // Compares the pointers, not the pixels: the second request must return the very object made
    // by the first, although the file is gone.
    EXPECT_EQ(present.SourceFile->Get32pxIcon().get(), icon32.get());
    const auto icon16 = present.GetActual16pxIcon();
    ASSERT_TRUE(icon16);
    EXPECT_EQ(icon16->Pic->Width(), 16);

    // Missing at the first request: the generic picture, kept when the file appears.
    const QString later = m_home.at("later.txt");
    TRFoundItem missing(item(later), false, false, false);
    const auto generic = missing.SourceFile->Get32pxIcon();
    ASSERT_TRUE(generic);
    ASSERT_TRUE(generic->Pic);
    // Pixel (8, 8) lies well inside the 32-pixel picture, and red proves that it came from the
    // fixture's folder.
    EXPECT_EQ(generic->Pic->Colour().pixelColor(8, 8), QColor(Qt::red));
    Leftovers::file(later, 5);
    EXPECT_EQ(missing.SourceFile->Get32pxIcon().get(), generic.get());

    // Setting the kept icon to null makes the next request look again, and the file exists by now.
    // The variable generic still holds the old picture, so its address cannot be reused and the
    // comparison is reliable.
    missing.SourceFile->SetCachedIcon32(nullptr);
    EXPECT_NE(missing.SourceFile->Get32pxIcon().get(), generic.get());
}

TEST_F(FileIcons, RuleTypesAskTheRulesForTheirPicture)
{
    TRFoundItem prefs("d", "k", false);
    EXPECT_FALSE(prefs.GetActual16pxIcon());
    RemovalRuleHooks::Operations rules;
    // Answers for type 1 alone, so the item must pass its own type to the hook to get a picture.
    rules.Get16pxIcon = [](int32_t type) {
        return type == 1 ? std::make_shared<PictureBRX>(Picture::Create(16, 16), nullptr) : nullptr;
    };
    const ScopedRemovalRules installed(rules);
    // The item got no picture a moment ago and gets one now, so an empty answer is not kept for
    // later requests.
    EXPECT_TRUE(prefs.GetActual16pxIcon());
}

}  // namespace

// Kinds are kept by the name's last two extensions; every answer, first or kept,
// is the one the type database gives for the whole name.
TEST(TRFoundItemFile, KindsAnswerAsTheTypeDatabaseDoes)
{
    QTemporaryDir dir;
    const QMimeDatabase types;
    // The list mixes names that share an ending, such as a.plist and b.plist, with near misses
    // such as other.gz against backup.tar.gz and shot.PNG against shot.png. A kept answer must not
    // leak from one to the other.
    const char* names[] = {
        "a.plist",   "b.plist",    "backup.tar.gz",        "other.gz",  "Makefile", "shot.PNG", "shot.png", "noext",
        ".DS_Store", "x.unknownx", "com.vendor.App.plist", "README.md", "c.tar.gz", "Makefile"};
    // In the second round each name has been asked before, so kept answers are checked as well as
    // first ones.
    for (int round = 0; round < 2; ++round) {
        for (const char* n : names) {
            const QString path = dir.filePath(n);
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.close();
            // Matches by name alone, which suits these empty files: looking at the content could
            // give another type.
            const QMimeType t = types.mimeTypeForFile(QString(n), QMimeDatabase::MatchExtension);
            // An unknown ending, the default type and a type without a description all become
            // "Document", so the text is never empty and its first letter can be raised.
            QString expected =
                (!t.isValid() || t.isDefault() || t.comment().isEmpty()) ? QString("Document") : t.comment();
            expected[0] = expected[0].toUpper();
            EXPECT_EQ(TRFound_FileInfo::KindOf(FolderItem(path)), expected) << n << " round " << round;
        }
    }
}
