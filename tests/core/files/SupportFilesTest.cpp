#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/files/FolderItemExtension.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "tests/fixtures/ScopedEnv.h"
#include "tests/fixtures/TempHome.h"

using namespace FolderItemExtension;

namespace {

// A fake bundle at <home>/Apps/Purgelane.app that ApplicationBundle() reports.
class SupportFiles : public ::testing::Test {
protected:
    fixtures::TempHome home;
    QString apps;
    QString bundle;

    void SetUp() override
    {
        apps = home.makeDir("Apps");
        bundle = home.makeDir("Apps/Purgelane.app/Contents/Resources");
        bundle = apps + "/Purgelane.app";
        home.makeDir("Apps/Purgelane.app/Contents/Frameworks");
        SetApplicationBundleOverride(bundle);
    }
    void TearDown() override { SetApplicationBundleOverride({}); }
    QString resources() const { return bundle + "/Contents/Resources"; }
};

void writeInfoPlist(const QString& bundle, const char* identifier)
{
    plist_t dict = plist_new_dict();
    if (identifier) plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string(identifier));
    char* xml = nullptr;
    uint32_t len = 0;
    plist_to_xml(dict, &xml, &len);
    QDir().mkpath(bundle + "/Contents");
    QFile f(bundle + "/Contents/Info.plist");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(xml, len);
    free(xml);
    plist_free(dict);
}

}  // namespace

TEST_F(SupportFiles, InsideTheBundleFirstThenBesideIt)
{
    home.writeFile("Apps/Purgelane.app/Contents/Resources/versionhistory.html", "inside");
    home.writeFile("Apps/versionhistory.html", "beside");
    home.writeFile("Apps/ResourceInventory.txt", "beside only");

    EXPECT_EQ(GetLocalSupportFileBRX(false, {"versionhistory.html"}).path(), resources() + "/versionhistory.html");
    EXPECT_EQ(GetLocalSupportFileBRX(false, {"ResourceInventory.txt"}).path(), apps + "/ResourceInventory.txt");
    // In neither place: what the walk below the last candidate gives.
    EXPECT_EQ(GetLocalSupportFileBRX(false, {"nothing.txt"}).path(), apps + "/nothing.txt");
    EXPECT_TRUE(GetLocalSupportFileBRX(false, {"Scripts", "nothing.sh"}).isNull());
    EXPECT_EQ(GetLocalSupportFileBRX(false, {}).path(), resources());
}

TEST_F(SupportFiles, AHelperForAdministratorRightsIsNeverTakenFromBesideTheBundle)
{
    home.writeFile("Apps/Tools/opsrunner/opsrunner", "planted beside the bundle");
    const QStringList helper{"Tools", "opsrunner", "opsrunner"};
    EXPECT_EQ(GetLocalSupportFileBRX(false, helper).path(), apps + "/Tools/opsrunner/opsrunner");
    const FolderItem inside = GetLocalSupportFileBRX(false, helper, SupportLookup::InsideBundleOnly);
    EXPECT_TRUE(inside.isNull() || !inside.exists());
    home.writeFile("Apps/Purgelane.app/Contents/Resources/Tools/opsrunner/opsrunner", "the real one");
    EXPECT_EQ(GetLocalSupportFileBRX(false, helper, SupportLookup::InsideBundleOnly).path(),
              resources() + "/Tools/opsrunner/opsrunner");
}

TEST_F(SupportFiles, UserSupportFolderAndFrameworks)
{
    EXPECT_EQ(GetLocalSupportFileBRX(true, {"x"}).path(), QString());  // its folder does not exist
    home.makeDir("Library/Application Support/com.brellix.Purgelane");
    EXPECT_EQ(GetLocalSupportFileBRX(true, {"x"}).path(),
              home.path() + "/Library/Application Support/com.brellix.Purgelane/x");

    home.makeDir("Apps/Internals/Frameworks/Updater.framework");
    EXPECT_EQ(GetFramework("Updater.framework").path(), apps + "/Internals/Frameworks/Updater.framework");
    home.makeDir("Apps/Purgelane.app/Contents/Frameworks/Updater.framework");
    EXPECT_EQ(GetFramework("Updater.framework").path(), bundle + "/Contents/Frameworks/Updater.framework");
    EXPECT_EQ(GetFramework("Other.framework").path(), apps + "/Other.framework");
}

TEST(ApplicationBundle, OverrideEnvironmentAndExecutable)
{
    SetApplicationBundleOverride({});
    qunsetenv("PURGELANE_APP_DIR");
    // A test program does not live in a bundle.
    EXPECT_TRUE(ApplicationBundle().isNull());
    qputenv("PURGELANE_APP_DIR", PURGELANE_APP_DIR);
    EXPECT_EQ(ApplicationBundle().path(), PURGELANE_APP_DIR);
    SetApplicationBundleOverride("/elsewhere/X.app");
    EXPECT_EQ(ApplicationBundle().path(), "/elsewhere/X.app");
    SetApplicationBundleOverride({});
    qunsetenv("PURGELANE_APP_DIR");
}

TEST(TempFiles, NamesAndThePrivateFolder)
{
    fixtures::TempHome home;
    const QRegularExpression form("^BRXTemp-[a-z0-9]{20}(\\.plist)?$");
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString name = MakeTempName();
        EXPECT_TRUE(form.match(name).hasMatch()) << name.toStdString();
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), 200);

    const FolderItem plist = GetTempFolderItemBRX(false, ".plist");
    ASSERT_FALSE(plist.isNull());
    EXPECT_TRUE(form.match(plist.name()).hasMatch());
    EXPECT_EQ(plist.name().size(), 28 + 6);
    EXPECT_FALSE(plist.exists());
    const FolderItem bare = GetTempFolderItemBRX(false, "");
    EXPECT_EQ(bare.name().size(), 28);

    const FolderItem folder = plist.parent();
    EXPECT_EQ(folder, TemporaryFolder());
    EXPECT_TRUE(folder.path().startsWith(home.tmp() + "/"));
    EXPECT_EQ(folder.permissions(), 0700);
    EXPECT_EQ(folder.ownerId(), ::geteuid());

    const FolderItem created = GetTempFolderItemBRX(true, ".plist");
    ASSERT_FALSE(created.isNull());
    EXPECT_TRUE(created.exists());
    EXPECT_EQ(created.length(), 0);
    EXPECT_EQ(created.permissions(), 0600);
    // Exclusive creation: an existing name is never opened again.
    EXPECT_EQ(CreateFileExclusively(created), -1);
}

TEST(TempFiles, ASquattedOrLooseFolderIsNeverUsed)
{
    fixtures::TempHome home;
    const QString wanted = home.tmp() + "/com.brellix.Purgelane-" + QString::number(::geteuid());
    // Loose bits on our own folder are closed up.
    ASSERT_TRUE(QDir().mkpath(wanted));
    ASSERT_EQ(::chmod(wanted.toLocal8Bit().constData(), 0777), 0);
    EXPECT_EQ(TemporaryFolder().path(), wanted);
    EXPECT_EQ(FolderItem(wanted).permissions(), 0700);

    // A link planted in its place is not followed: a fresh private folder is used.
    ASSERT_TRUE(QDir(wanted).removeRecursively());
    const QString elsewhere = home.makeDir("elsewhere");
    ASSERT_EQ(::symlink(elsewhere.toLocal8Bit().constData(), wanted.toLocal8Bit().constData()), 0);
    const FolderItem folder = TemporaryFolder();
    ASSERT_FALSE(folder.isNull());
    EXPECT_NE(folder.path(), wanted);
    EXPECT_TRUE(folder.isFolder());
    EXPECT_EQ(folder.permissions(), 0700);
    const FolderItem item = GetTempFolderItemBRX(true, "");
    EXPECT_EQ(item.parent(), folder);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

// A program running as root keeps its temporary files, the erase's command file among
// them, out of a folder that TMPDIR names unless that folder is root's own: the
// user who owns it could swap it for a link between our folder being made below it
// and a file going in.
TEST(TempFiles, ARootProcessUsesATemporaryFolderOfRootsOwnOnly)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    QTemporaryDir base(QStringLiteral("/tmp/purgelane-roottmp-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    const struct {
        const char* name;
        uid_t owner;
        const char* expectedBase;  // nullptr: the folder TMPDIR names
    } cases[] = {
        {"a folder of another user's", 65534, "/tmp"},
        {"a folder of root's own", 0, nullptr},
    };
    for (const auto& c : cases) {
        const QString tmpdir = base.path() + "/" + QString::number(c.owner);
        ASSERT_TRUE(QDir().mkpath(tmpdir));
        ASSERT_EQ(::chown(QFile::encodeName(tmpdir).constData(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(tmpdir).constData(), 0755), 0);
        const fixtures::ScopedEnv env("TMPDIR", QFile::encodeName(tmpdir));
        EnvironmentTrust::TrustForTesting(false);
        const FolderItem item = GetTempFolderItemBRX(true, ".plist");
        EnvironmentTrust::TrustForTesting(true);
        ASSERT_FALSE(item.isNull()) << c.name;
        EXPECT_EQ(item.parent().parent().path().toStdString(),
                  (c.expectedBase ? QString::fromLatin1(c.expectedBase) : tmpdir).toStdString())
            << c.name;
        EXPECT_EQ(item.parent().ownerId(), 0u) << c.name;
        if (c.expectedBase) {
            EXPECT_TRUE(QDir(tmpdir).isEmpty()) << c.name;
        }
        QFile::remove(item.path());
    }
}

TEST(TempFiles, NoUsableFolderGivesNil)
{
    fixtures::TempHome home;
    qputenv("TMPDIR", (home.path() + "/missing/deeper").toLocal8Bit());
    EXPECT_TRUE(TemporaryFolder().isNull());
    EXPECT_TRUE(GetTempFolderItemBRX(false, ".plist").isNull());
    EXPECT_TRUE(GetTempFolderItemBRX(true, "").isNull());
}

TEST(Bundles, IsBundleAndIdentifier)
{
    fixtures::TempHome home;
    const QString plain = home.makeDir("Plain");
    writeInfoPlist(plain, "com.example.plain");
    const QString app = home.makeDir("Some.app");
    writeInfoPlist(app, "com.example.some");
    const QString noId = home.makeDir("NoId.app");
    writeInfoPlist(noId, nullptr);
    const QString emptyApp = home.makeDir("Empty.app");
    const QString file = home.writeFile("file.app", "x");

    EXPECT_TRUE(IsBundleBRX(FolderItem(plain)));  // Contents/Info.plist is enough
    EXPECT_TRUE(IsBundleBRX(FolderItem(app)));
    EXPECT_TRUE(IsBundleBRX(FolderItem(emptyApp)));  // the extension is enough
    EXPECT_FALSE(IsBundleBRX(FolderItem(file)));
    EXPECT_FALSE(IsBundleBRX(FolderItem(home.path() + "/Documents")));
    EXPECT_FALSE(IsBundleBRX(FolderItem(home.path() + "/missing.app")));
    EXPECT_FALSE(IsBundleBRX(FolderItem()));

    EXPECT_EQ(BundleIDBRX(FolderItem(app)), "com.example.some");
    EXPECT_EQ(BundleIDBRX(FolderItem(plain)), "com.example.plain");
    EXPECT_EQ(BundleIDBRX(FolderItem(noId)), "");
    EXPECT_EQ(BundleIDBRX(FolderItem(emptyApp)), "");
    EXPECT_EQ(BundleIDBRX(FolderItem(file)), "");
    EXPECT_EQ(BundleIDBRX(FolderItem()), "");

    // A pipe where the Info.plist should be gives no identifier, at once.
    const QString piped = home.makeDir("Piped.app/Contents");
    ASSERT_EQ(::mkfifo(QFile::encodeName(piped + "/Info.plist").constData(), 0600), 0);
    EXPECT_EQ(BundleIDBRX(FolderItem(home.path() + "/Piped.app")), "");
}

TEST(Bundles, TheTestRelativeToTheParentFolderAgreesWithTheTestByItem)
{
    // The scans ask about a folder entry relative to its open parent; every kind of
    // folder must get the answer the test by item gives.
    fixtures::TempHome home;
    const QString parent = home.makeDir("Here");
    writeInfoPlist(home.makeDir("Here/Plain"), "com.example.plain");
    home.makeDir("Here/Empty.APP");
    home.makeDir("Here/NoContents");
    home.makeDir("Here/ContentsOnly/Contents");
    home.makeDir("Here/.app");  // an extension alone is no bundle's name
    // Contents through a link is followed; a dangling link as Info.plist still counts.
    writeInfoPlist(home.makeDir("Elsewhere"), "com.example.elsewhere");
    home.makeDir("Here/Linked");
    ASSERT_EQ(::symlink(QFile::encodeName(home.path() + "/Elsewhere/Contents").constData(),
                        QFile::encodeName(parent + "/Linked/Contents").constData()),
              0);
    home.makeDir("Here/Dangling/Contents");
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(parent + "/Dangling/Contents/Info.plist").constData()), 0);
    home.makeDir("Here/BrokenContents");
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(parent + "/BrokenContents/Contents").constData()), 0);

    const int fd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int bundles = 0;
    for (const QString& name : QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        SCOPED_TRACE(name.toStdString());
        const bool byItem = IsBundleBRX(FolderItem(parent + "/" + name));
        EXPECT_EQ(IsBundleBRX(fd, QFile::encodeName(name)), byItem);
        bundles += byItem ? 1 : 0;
    }
    EXPECT_EQ(bundles, 4);  // Plain, Empty.APP, Linked, Dangling
    EXPECT_FALSE(IsBundleBRX(fd, QByteArray()));
    EXPECT_FALSE(IsBundleBRX(fd, "Plain/Contents"));
    ::close(fd);
}
