// Where FindRelated looks: the home folder and its folders, Library three levels
// deep, Documents; and where it never looks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "scan/InstalledApplicationBRX.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/scan/ScanFixtures.h"

using fixtures::AppBundle;
using fixtures::Leftovers;
using scantest::ScanHome;

namespace {

QStringList pathsOf(const std::vector<TRFoundItemPtr>& items, const QString& home)
{
    QStringList paths;
    for (const TRFoundItemPtr& i : items) paths << i->SourceFile->UnixPath().mid(home.size() + 1);
    return paths;
}

class FindRelated : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_app = AppBundle(m_outside.path() + "/Applications", "Foo.app").identifier("com.example.foo").create();
    }
    InstalledApplicationBRX application() { return InstalledApplicationBRX(FolderItem(m_app), true, true); }

    QTemporaryDir m_outside{QStringLiteral("/tmp/scan-apps-XXXXXX")};
    ScanHome m_home;
    QString m_app;
};

TEST_F(FindRelated, DepthsOfTheSearch)
{
    const ScanHome& h = m_home;
    h.file("com.example.foo.txt");                                    // directly in home
    h.file("Projects/Foo notes.txt");                                 // in a folder of home
    h.file("Projects/Old/Foo archive.zip");                           // two folders down: not searched
    h.file("Library/Preferences/com.example.foo.plist");              // Library/A/item
    h.file("Library/Application Support/Foo/Settings/Foo.db");        // inside a match: only the match
    h.file("Library/Containers/Data/Library/com.example.foo.cache");  // Library/A/B/C/item: too deep
    h.file("Library/Caches/Data/com.example.foo.log");                // Library/A/B/item
    h.file("Library/Caches/Data/Deep/com.example.foo.deep");          // Library/A/B/C/item: too deep
    h.file("Library/com.example.foo.plist");                          // directly in Library: offered twice
    h.file("Documents/Foo Report.pdf");                               // directly in Documents: twice
    h.file("Documents/Work/Foo draft.txt");                           // not searched
    h.file("Library/Preferences/org.other.plist");
    InstalledApplicationBRX app = application();
    app.FindRelated();
    EXPECT_EQ(pathsOf(app.RelatedFiles, h.path()),
              QStringList({"com.example.foo.txt", "Documents/Foo Report.pdf", "Library/com.example.foo.plist",
                           "Projects/Foo notes.txt", "Library/com.example.foo.plist", "Documents/Foo Report.pdf",
                           "Library/Application Support/Foo", "Library/Caches/Data/com.example.foo.log",
                           "Library/Preferences/com.example.foo.plist"}));
    const size_t first = app.RelatedFiles.size();
    for (const TRFoundItemPtr& i : app.RelatedFiles) EXPECT_FALSE(i->UserEnabled);
    // Sizes are computed for the matches.
    EXPECT_EQ(app.RelatedFiles[6]->SourceFile->Size, 1u);
    app.FindRelated();
    EXPECT_EQ(app.RelatedFiles.size(), first);
}

TEST_F(FindRelated, LinksAreNeverFollowedOutOfTheHome)
{
    const QString outside = m_outside.path() + "/Elsewhere";
    Leftovers::file(outside + "/com.example.foo.secret", 5);
    Leftovers::file(outside + "/Sub/com.example.foo.deep", 5);
    // Documents and a Library folder replaced by links that lead out of the home.
    QDir(m_home.at("Documents")).removeRecursively();
    Leftovers::symlink(m_home.at("Documents"), outside);
    Leftovers::symlink(m_home.at("Library/Linked"), outside);
    Leftovers::symlink(m_home.at("Projects"), outside);
    Leftovers::symlink(m_home.at("Library/Caches/Sub"), outside + "/Sub");
    InstalledApplicationBRX app = application();
    app.FindRelated();
    for (const TRFoundItemPtr& i : app.RelatedFiles)
        EXPECT_TRUE(i->SourceFile->UnixPath().startsWith(m_home.path() + "/"))
            << i->SourceFile->UnixPath().toStdString();
    EXPECT_TRUE(app.RelatedFiles.empty());
    // A link whose own name matches is offered as the link, which erasing removes alone.
    Leftovers::symlink(m_home.at("Library/com.example.foo.link"), outside);
    app.FindRelated();
    ASSERT_EQ(app.RelatedFiles.size(), 2u);
    EXPECT_EQ(app.RelatedFiles[0]->SourceFile->DisplayKind, "Alias");
}

TEST_F(FindRelated, MatchesItsOwnBaseNameInASearchedFolder)
{
    const QString inHome = AppBundle(m_home.at("Applications"), "Bar.app").identifier("com.example.bar").create();
    InstalledApplicationBRX app(FolderItem(inHome), true, true);
    app.FindRelated();
    EXPECT_EQ(pathsOf(app.RelatedFiles, m_home.path()), QStringList({"Applications/Bar.app"}));
}

// Run as an unprivileged user: an unreadable folder of Library is not searched,
// and neither are the folders inside it.
TEST(UnprivilegedProbe, UnreadableLibraryFolder)
{
    if (!scantest::InProbe()) GTEST_SKIP() << "runs only inside its probe";
    // The test program gives every run a home of its own; the probe uses the one prepared for it.
    qputenv("HOME", qgetenv("PROBE_HOME"));
    InstalledApplicationBRX app(FolderItem(qEnvironmentVariable("PROBE_APP")), true, true);
    app.FindRelated();
    for (const TRFoundItemPtr& i : app.RelatedFiles) printf("PROBE found=%s\n", qPrintable(i->SourceFile->Name));
    printf("PROBE count=%d\n", int(app.RelatedFiles.size()));
}

TEST_F(FindRelated, UnreadableLibraryFolderIsNotSearched)
{
    ::chmod(QFile::encodeName(m_home.path()).constData(), 0755);
    ::chmod(QFile::encodeName(m_outside.path()).constData(), 0755);
    m_home.file("Library/Preferences/com.example.foo.plist");
    m_home.file("Library/Locked/com.example.foo.hidden");
    m_home.file("Library/Locked/Inner/com.example.foo.inner");
    ::chmod(QFile::encodeName(m_home.at("Library/Locked")).constData(), 0300);
    QProcessEnvironment env;
    env.insert("PROBE_HOME", m_home.path());
    env.insert("PROBE_APP", m_app);
    const QByteArray out = scantest::RunProbe("UnprivilegedProbe.UnreadableLibraryFolder", env);
    EXPECT_TRUE(out.contains("PROBE found=com.example.foo.plist")) << out.toStdString();
    EXPECT_TRUE(out.contains("PROBE count=1")) << out.toStdString();
    ::chmod(QFile::encodeName(m_home.at("Library/Locked")).constData(), 0755);
}

}  // namespace

namespace {

// FindRelated reads names straight from the listings; it must give exactly what
// matching every candidate one by one gives.
TEST(FindRelatedEquivalence, ListingMatchEqualsMatchingEveryCandidate)
{
    ScanHome home;
    QTemporaryDir apps(QStringLiteral("/tmp/scan-apps-XXXXXX"));
    const QStringList names = {"Library/Preferences/com.example.kit.plist",
                               "Library/Preferences/COM.EXAMPLE.KIT.PLIST",
                               "Library/Preferences/com.example.ki",
                               "Library/Caches/Kit Cache/db",
                               "Library/Caches/kIT",
                               "Library/Caches/\u212Aitchen",  // KELVIN SIGN folds to "k"
                               "Library/Caches/Kït",
                               "Library/Application Support/Éditeur/data",
                               "Library/Application Support/éditeur helper",
                               "Library/com.example.kit.cfg",
                               "Documents/Kit notes.txt",
                               "Documents/Other/Kit deep.txt",
                               "Kit.txt",
                               "Projects/kit",
                               "Library/A/B/Kit inner",
                               "Library/A/B/C/Kit too deep"};
    for (const QString& n : names) home.file(n);
    Leftovers::symlink(home.at("Library/Caches/Kit link"), "/");
    for (const QString& appName : {QString("Kit.app"), QString("Éditeur.app"), QString("kit")}) {
        SCOPED_TRACE(appName.toStdString());
        const QString path = appName.endsWith(".app")
                                 ? AppBundle(apps.path(), appName).identifier("com.example.kit").create()
                                 : Leftovers::file(apps.path() + "/" + appName, 10);
        TRFoundItem reference(FolderItem(path), false, false, false);
        reference.ResolveRelated(false, InstalledApplicationBRX::RelatedCandidates());
        InstalledApplicationBRX app(FolderItem(path), true, true);
        app.FindRelated();
        EXPECT_EQ(pathsOf(app.RelatedFiles, home.path()), pathsOf(reference.RelatedFiles, home.path()));
        EXPECT_FALSE(app.RelatedFiles.empty());
    }
}

}  // namespace
