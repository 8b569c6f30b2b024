// Which candidates belong to an application: names beginning with its bundle
// identifier or its file's name without extension, in any letter case.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "scan/ProtectedFolders.h"
#include "scan/TRFoundItem.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/ExecutableImage.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/scan/ScanFixtures.h"

using fixtures::AppBundle;
using fixtures::Leftovers;
using scantest::ScanHome;

namespace {

// Keeps the order of the items, so comparing the result with a list checks the order as well as
// the names. Each item must have its SourceFile, which is read unchecked.
QStringList namesOf(const std::vector<TRFoundItemPtr>& items)
{
    QStringList names;
    for (const TRFoundItemPtr& i : items) names << i->SourceFile->Name;
    return names;
}

// Gives the entries of one folder as candidates; a test that needs several levels calls it once
// for each.
std::vector<FolderItem> itemsIn(const QString& folder)
{
    return FolderItem(folder).children();
}

// The bundle yields two prefixes, "com.example.foo" and "Foo". "com.example.foobar.plist" and
// "com.example.foo2" fail because a letter or digit follows the identifier, "com.example.fo"
// because it is too short, and "my Foo" because the name is not at its beginning.
TEST(RelatedMatching, IdentifierAndBaseNamePrefixesInAnyCase)
{
    ScanHome home;
    const QString app = AppBundle(home.at("Applications"), "Foo.app").identifier("com.example.foo").create();
    const QString c = home.folder("Cands");
    Leftovers::file(c + "/com.example.foo.plist", 10);
    Leftovers::file(c + "/COM.EXAMPLE.FOO", 10);
    home.folder("Cands/foo");
    Leftovers::file(c + "/Foo Helper Log.txt", 10);
    Leftovers::file(c + "/com.example.foobar.plist", 10);  // another application's longer identifier
    Leftovers::file(c + "/com.example.foo2", 10);          // ... and another's with a digit
    Leftovers::file(c + "/com.example.fo", 10);
    Leftovers::file(c + "/Bar", 10);
    Leftovers::file(c + "/my Foo", 10);
    TRFoundItem application(FolderItem(app), false, false, false);
    application.ResolveRelated(false, itemsIn(c));
    // The expected order ignores letter case: "COM.EXAMPLE.FOO" stands before
    // "com.example.foo.plist", and "foo" before "Foo Helper Log.txt".
    EXPECT_EQ(namesOf(application.RelatedFiles),
              QStringList({"COM.EXAMPLE.FOO", "com.example.foo.plist", "foo", "Foo Helper Log.txt"}));
    for (const TRFoundItemPtr& i : application.RelatedFiles) {
        EXPECT_EQ(i->Type, 0);
        // "foo" is the one folder among the matches and reports size 0; the files were written
        // with 10 bytes each.
        EXPECT_EQ(i->SourceFile->Size, i->SourceFile->Name == "foo" ? 0u : 10u);
        EXPECT_FALSE(i->UserEnabled);
    }
    // Calling it again replaces, never adds.
    application.ResolveRelated(false, itemsIn(c));
    // Four again; adding to the earlier result would give eight.
    EXPECT_EQ(application.RelatedFiles.size(), 4u);
}

// Without an identifier "com.example.foo.plist" belongs to nobody here, and only "Foo.log" is
// left. The script "foo.command" has the base name "foo", which finds "Foo.log" in spite of the
// capital letter.
TEST(RelatedMatching, WithoutIdentifierOrBundleOnlyTheBaseNameCounts)
{
    ScanHome home;
    const QString noId = AppBundle(home.at("Applications"), "Foo.app").removeInfo("CFBundleIdentifier").create();
    const QString plain = Leftovers::file(home.at("Tools/foo.command"), fixtures::ExecutableImage::shellScript());
    const QString c = home.folder("Cands");
    Leftovers::file(c + "/com.example.foo.plist", 1);
    Leftovers::file(c + "/Foo.log", 1);
    TRFoundItem bundle(FolderItem(noId), false, false, false);
    bundle.ResolveRelated(false, itemsIn(c));
    EXPECT_EQ(namesOf(bundle.RelatedFiles), QStringList({"Foo.log"}));

    TRFoundItem file(FolderItem(plain), false, false, false);
    file.ResolveRelated(false, itemsIn(c));
    EXPECT_EQ(namesOf(file.RelatedFiles), QStringList({"Foo.log"}));
    // The same object held one match from the call before, so passing true has to empty the list,
    // not merely leave it as it was.
    file.ResolveRelated(true, itemsIn(c));
    EXPECT_TRUE(file.RelatedFiles.empty());
}

// An empty FolderItem and a path that was never created are dropped without an error. A file given
// twice is listed twice: ResolveRelated does not merge repeated candidates, so a caller that wants
// each file once must see to it.
TEST(RelatedMatching, MissingNilAndRepeatedCandidates)
{
    ScanHome home;
    const QString app = AppBundle(home.at("Applications"), "Foo.app").create();
    const QString there = Leftovers::file(home.at("Cands/Foo.cfg"), 1);
    std::vector<FolderItem> candidates{FolderItem(), FolderItem(home.at("Cands/Foo.gone")), FolderItem(there),
                                       FolderItem(there)};
    TRFoundItem application(FolderItem(app), false, false, false);
    application.ResolveRelated(false, candidates);
    EXPECT_EQ(namesOf(application.RelatedFiles), QStringList({"Foo.cfg", "Foo.cfg"}));
}

// The names are picked to collide with standard folders. "App" begins both "Applications" and
// "Application Support", and the identifier "Application" matches the latter too, since a space
// follows it. Only the guard can keep these out, which leaves "App Data".
TEST(RelatedMatching, StandardFoldersAreNeverOffered)
{
    ScanHome home;
    for (const QString& name : ProtectedFolders::HomeStandardFolderNames()) home.folder(name);
    for (const QString& name : ProtectedFolders::LibraryStandardFolderNames()) home.folder("Library/" + name);
    home.folder("Library/Application Support/App Data");
    home.folder("Applications/App.app");
    const QString app = AppBundle(home.at("Applications"), "App.app").identifier("Application").create();
    std::vector<FolderItem> candidates = itemsIn(home.path());
    // The entries of the home, its Library and its Application Support are gathered level by
    // level, so that standard folders of both lists stand among the candidates beside the one real
    // match.
    for (const FolderItem& i : itemsIn(home.at("Library"))) candidates.push_back(i);
    for (const FolderItem& i : itemsIn(home.at("Library/Application Support"))) candidates.push_back(i);
    candidates.push_back(FolderItem(home.path()));
    // Letter case does not make a standard folder any less standard.
    candidates.push_back(FolderItem(home.at("library/application support")));
    TRFoundItem application(FolderItem(app), false, false, false);
    application.ResolveRelated(false, candidates);
    EXPECT_EQ(namesOf(application.RelatedFiles), QStringList({"App Data"}));

    for (const QString& p : ProtectedFolders::ProtectedPaths(home.path())) {
        EXPECT_TRUE(ProtectedFolders::IsProtectedPath(p));
        // Path and home are both put in upper case and the path gets a trailing "/", and the
        // answer must stay the same.
        EXPECT_TRUE(ProtectedFolders::IsProtectedPath(p.toUpper() + "/", home.path().toUpper()));
    }
    // Each name in the two lists accounts for exactly one path, with one path more on top, so a
    // name added to either list must show up here.
    EXPECT_EQ(
        ProtectedFolders::ProtectedPaths(home.path()).size(),
        1 + ProtectedFolders::HomeStandardFolderNames().size() + ProtectedFolders::LibraryStandardFolderNames().size());
    // Near misses: something inside a standard folder, a "Library" that is not directly in the
    // home, and a standard name with a suffix. "/Library" is not protected by this check either;
    // refusing it is the part of IsNeverOffered.
    EXPECT_FALSE(ProtectedFolders::IsProtectedPath(home.at("Library/Application Support/x")));
    EXPECT_FALSE(ProtectedFolders::IsProtectedPath(home.at("Documents/Library")));
    EXPECT_FALSE(ProtectedFolders::IsProtectedPath(home.at("Library/Preferences.bak")));
    EXPECT_FALSE(ProtectedFolders::IsProtectedPath("/Library"));
}

// With the identifier "com.a", the name "com.apple.finder.plist" fails on the "p" and
// "com.a1.plist" on the "1", while ".", "-", "_" and the end of the name all count as a boundary.
// For "com.apple.Safari" the name "com.apple.SafariTechnologyPreview.plist" fails on the "T".
TEST(RelatedMatching, AnIdentifierMatchesOnlyUpToABoundary)
{
    // The identifier matches when the character after it is no letter or digit; the
    // system's own identifier space belongs to the system's applications alone. The
    // name rule is unchanged.
    struct Case {
        const char* identifier;
        const char* appName;
        QStringList names;
        // Listed in the order the search must return, not in the order the files are created.
        QStringList related;
    } cases[] = {
        {"com.a",
         "Tool",
         {"com.apple.finder.plist", "com.ab.tool.plist", "com.ab.tool", "com.a", "com.a.plist", "COM.A-beta", "com.a_x",
          "com.a1.plist"},
         {"com.a", "COM.A-beta", "com.a.plist", "com.a_x"}},
        {"com.vendor.app",
         "Tool",
         {"com.vendor.app.helper.plist", "com.vendor.app-beta", "com.vendor.apple", "com.vendor.app2",
          "com.vendor.App.savedState", "com.vendor.ap"},
         {"com.vendor.app-beta", "com.vendor.app.helper.plist", "com.vendor.App.savedState"}},
        // A name that begins with the application's name still matches, letters next
        // or not ("Toolbox"), but never inside the system's identifier space.
        {"org.maker.x",
         "com",
         {"com.apple.dock.plist", "com.apple", "Com Tools", "combined.log"},
         {"Com Tools", "combined.log"}},
        {"com.apple.Safari",
         "Safari",
         {"com.apple.Safari.plist", "com.apple.SafariTechnologyPreview.plist", "com.apple.finder.plist",
          "Safari Extensions"},
         {"com.apple.Safari.plist", "Safari Extensions"}},
    };
    for (const Case& c : cases) {
        // A new home for each row keeps the files of one row from turning up as candidates in the
        // next.
        ScanHome home;
        const QString app =
            AppBundle(home.at("Applications"), QString(c.appName) + ".app").identifier(c.identifier).create();
        const QString folder = home.folder("Cands");
        for (const QString& name : c.names) Leftovers::file(folder + "/" + name, 1);
        TRFoundItem application(FolderItem(app), false, false, false);
        application.ResolveRelated(false, itemsIn(folder));
        EXPECT_EQ(namesOf(application.RelatedFiles), c.related) << c.identifier;
        // The listing search gives the same.
        application.ResolveRelatedInLocations(false, {FolderItem(folder)});
        // Takes the folder and finds the candidates itself, where ResolveRelated was handed them.
        // It runs on the same object, so its result must also replace the earlier one.
        EXPECT_EQ(namesOf(application.RelatedFiles), c.related) << c.identifier;
    }
}

// The name rule alone would give "Keychains" to an application called "Key", just as it gives it
// "Key Helper". In the "Speech" and "Accounts" rows the application's name is the whole folder
// name, and the shared folder must still stay out.
TEST(RelatedMatching, FoldersTheSystemKeepsInTheLibraryAreNeverAnApplicationsOwn)
{
    // An application named like the start of a shared folder of the Library.
    struct Case {
        const char* appName;
        const char* sharedFolder;
        const char* ownItem;
    } cases[] = {
        {"Key", "Keychains", "Key Helper"},       {"Mobile", "Mobile Documents", "Mobile Sync"},
        {"Font", "Fonts", "Font Cache"},          {"Group", "Group Containers", "Group.plist"},
        {"Input", "Input Methods", "Input Tool"}, {"Web", "WebKit", "Web Data"},
        {"Speech", "Speech", "Speech Helper"},    {"Accounts", "Accounts", "Accounts Cache"},
    };
    for (const Case& c : cases) {
        ScanHome home;
        home.folder(QString("Library/") + c.sharedFolder);
        home.folder(QString("Library/") + c.ownItem);
        const QString app = AppBundle(home.at("Applications"), QString(c.appName) + ".app").create();
        TRFoundItem application(FolderItem(app), false, false, false);
        // Everything in the Library is a candidate, so the comparison below also fails if any
        // other folder there is taken.
        application.ResolveRelated(false, itemsIn(home.at("Library")));
        EXPECT_EQ(namesOf(application.RelatedFiles), QStringList({c.ownItem})) << c.appName;
    }
}

// Both names begin with "Foo" and would match, but the bytes ff and fe never occur in UTF-8, so
// the first name has no faithful text form and is skipped. A newline is valid text, and that file
// must be found under its exact name.
TEST(RelatedMatching, NamesThatAreNotTextAreSkippedNewlinesAreKept)
{
    ScanHome home;
    const QString app = AppBundle(home.at("Applications"), "Foo.app").create();
    const QByteArray folder = QFile::encodeName(home.folder("Cands"));
    const QByteArray broken = folder + "/Foo\xff\xfe.cache";
    const QByteArray newline = folder + "/Foo\nfake line";
    for (const QByteArray& p : {broken, newline}) {
        // Opened by its bytes, since a QString could not carry the broken name unchanged.
        FILE* raw = ::fopen(p.constData(), "w");
        ASSERT_TRUE(raw);
        ::fclose(raw);
    }
    // The temporary folder's own clean-up cannot name such a file.
    const std::unique_ptr<const char, void (*)(const char*)> removeBroken(broken.constData(),
                                                                          [](const char* p) { ::unlink(p); });
    TRFoundItem application(FolderItem(app), false, false, false);
    application.ResolveRelated(false, FolderItem::FromNativePath(folder).children());
    // Must stop the test on failure, as the next lines read the first element.
    ASSERT_EQ(application.RelatedFiles.size(), 1u);
    // Compared as bytes first and as text next, so a newline that was dropped or replaced in
    // either form would be noticed.
    EXPECT_EQ(application.RelatedFiles[0]->SourceFile->Source.nativePath(), newline);
    EXPECT_EQ(application.RelatedFiles[0]->SourceFile->UnixPath(), QString::fromUtf8(newline));
}

}  // namespace
