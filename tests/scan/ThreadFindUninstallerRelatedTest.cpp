// The related-items scan as the Uninstall pane runs it: a real worker thread served
// by an owner's 10 ms timer on the main thread.
#include "scan/ThreadFindUninstallerRelated.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include "core/process/ThreadOwner.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/scan/ScanFixtures.h"

using fixtures::AppBundle;
using fixtures::Leftovers;
using scantest::ScanHome;

namespace {

// Plays the Uninstall pane: its owner serves each refresh, recorded here, and
// notices the end.
class Pane {
public:
    explicit Pane(std::shared_ptr<ThreadFindUninstallerRelated> thread) : m_thread(thread), m_owner(thread)
    {
        m_owner.Serve = [this](ThreadBRX&, int32_t reason) {
            reasons.push_back(reason);
            minorStatuses << m_thread->LastMinorStatus;
            totals.push_back(m_thread->TotalFound);
        };
        m_owner.Ended = [this] { ended = true; };
    }
    void Start() { m_owner.Start(); }
    bool WaitEnded()
    {
        return QTest::qWaitFor([this] { return ended; }, 60000);
    }

    std::vector<int32_t> reasons;
    QStringList minorStatuses;
    std::vector<int32_t> totals;
    bool ended = false;

private:
    std::shared_ptr<ThreadFindUninstallerRelated> m_thread;
    ThreadOwner m_owner;
};

InstalledApplicationBRXPtr load(const QString& path)
{
    return std::make_shared<InstalledApplicationBRX>(FolderItem(path), true, true);
}

QStringList namesOf(const InstalledApplicationBRX& app)
{
    QStringList names;
    for (const TRFoundItemPtr& i : app.RelatedFiles) names << i->SourceFile->Name;
    return names;
}

class RelatedScan : public ::testing::Test {
protected:
    std::shared_ptr<ThreadFindUninstallerRelated> Scan(const std::vector<InstalledApplicationBRXPtr>& apps)
    {
        auto thread = std::make_shared<ThreadFindUninstallerRelated>();
        thread->xSearchApps = apps;
        Pane pane(thread);
        pane.Start();
        EXPECT_TRUE(pane.WaitEnded());
        EXPECT_TRUE(thread->Finished);
        m_reasons = pane.reasons;
        m_minor = pane.minorStatuses;
        return thread;
    }
    QString App(const QString& name, const QString& id)
    {
        return AppBundle(m_apps.path() + "/Applications", name + ".app").identifier(id).create();
    }

    QTemporaryDir m_apps{QStringLiteral("/tmp/scan-apps-XXXXXX")};
    ScanHome m_home;
    std::vector<int32_t> m_reasons;
    QStringList m_minor;
};

TEST_F(RelatedScan, NothingToScan)
{
    const auto t = Scan({});
    EXPECT_EQ(t->LastMajorStatus, "Finding Related Items...");
    EXPECT_EQ(t->LastMinorStatus, "Please wait...");
    EXPECT_EQ(m_reasons, std::vector<int32_t>({-1}));
    EXPECT_TRUE(t->xFoundItems.empty());
    EXPECT_EQ(t->TotalFound, 0);
    EXPECT_EQ(t->ProgressMaximum, 0);
}

TEST_F(RelatedScan, ApplicationsLastToFirstEachWithItsOwnItemLast)
{
    m_home.file("Library/Preferences/com.example.b.plist");
    m_home.file("Library/Caches/com.example.b/cache.db", "12345");
    const auto a = load(App("Alpha", "com.example.a"));
    const auto b = load(App("Beta", "com.example.b"));
    const auto c = load(App("Gamma", "com.example.c"));
    const auto t = Scan({a, b, c});
    ASSERT_EQ(t->xFoundItems.size(), 3u);
    EXPECT_EQ(t->xFoundItems[0], c);
    EXPECT_EQ(t->xFoundItems[1], b);
    EXPECT_EQ(t->xFoundItems[2], a);
    EXPECT_EQ(t->ProgressMaximum, 100);
    EXPECT_EQ(t->ProgressValue, 100);
    EXPECT_EQ(namesOf(*a), QStringList({"Alpha.app"}));
    EXPECT_EQ(namesOf(*b), QStringList({"com.example.b", "com.example.b.plist", "Beta.app"}));
    EXPECT_EQ(namesOf(*c), QStringList({"Gamma.app"}));
    EXPECT_EQ(t->TotalFound, 5);
    for (const auto& app : {a, b, c}) {
        for (const TRFoundItemPtr& i : app->RelatedFiles) EXPECT_TRUE(i->UserEnabled);
        const TRFoundItemPtr own = app->RelatedFiles.back();
        EXPECT_EQ(own->SourceFile->Source, app->File);
        EXPECT_GT(own->SourceFile->Size, 0u);
        EXPECT_TRUE(own->Tag.IsNil());
    }
    EXPECT_EQ(b->RelatedFiles[0]->SourceFile->Size, 5u);
    // The status ends over the application handled last, the first one chosen.
    EXPECT_EQ(t->LastMinorStatus, "Alpha");
    EXPECT_EQ(m_reasons.front(), -1);
}

TEST_F(RelatedScan, RepeatedPathsKeepTheLastAndTheOwnItemSurvives)
{
    // Directly in Library: offered twice by the search.
    m_home.file("Library/com.example.d.plist");
    // The same path in another letter case counts as the same path.
    m_home.file("Library/Preferences/com.example.d.plist");
    m_home.file("Library/Preferences/COM.EXAMPLE.D.PLIST");
    // An application inside a searched folder finds itself.
    const auto d = load(AppBundle(m_home.at("Applications"), "Delta.app").identifier("com.example.d").create());
    const auto t = Scan({d});
    EXPECT_EQ(namesOf(*d), QStringList({"com.example.d.plist", "com.example.d.plist", "Delta.app"}));
    EXPECT_EQ(d->RelatedFiles[1]->SourceFile->UnixPath(), m_home.at("Library/Preferences/com.example.d.plist"));
    // Counted before repeated paths were dropped: two for the Library item, two
    // preference files, the application found by the search and its own item.
    EXPECT_EQ(t->TotalFound, 6);
    EXPECT_EQ(d->RelatedFiles.back()->SourceFile->Source, d->File);
}

TEST_F(RelatedScan, AnItemFoundForTwoApplicationsStaysUnderBoth)
{
    m_home.file("Library/Preferences/com.example.shared.plist");
    const auto one = load(App("One", "com.example.shared"));
    const auto two = load(App("Two", "com.example.shared.two"));
    Scan({one, two});
    EXPECT_EQ(namesOf(*one), QStringList({"com.example.shared.plist", "One.app"}));
    EXPECT_EQ(namesOf(*two), QStringList({"Two.app"}));
    const auto three = load(App("Three", "com.example.shared"));
    Scan({one, three});
    EXPECT_EQ(namesOf(*one), QStringList({"com.example.shared.plist", "One.app"}));
    EXPECT_EQ(namesOf(*three), QStringList({"com.example.shared.plist", "Three.app"}));
}

TEST_F(RelatedScan, AStandardFolderDroppedAsAnApplicationIsNeverOffered)
{
    m_home.file("Documents/Documents index.txt");
    const auto docs = load(m_home.at("Documents"));
    ASSERT_TRUE(docs->Valid());
    const auto t = Scan({docs});
    // Found twice (as an item of a home folder and of the Documents location), kept once.
    EXPECT_EQ(namesOf(*docs), QStringList({"Documents index.txt"}));
    EXPECT_EQ(t->TotalFound, 2);
}

TEST_F(RelatedScan, AFolderHoldingTheHomeOrASystemFolderDroppedAsAnApplicationIsNeverOffered)
{
    // The home lies two levels inside the dropped folder.
    QTemporaryDir outer(QStringLiteral("/tmp/scan-holder-XXXXXX"));
    const QString homePath = outer.path() + "/users/alice";
    QDir().mkpath(homePath + "/Library/Preferences");
    qputenv("HOME", homePath.toLocal8Bit());
    scantest::ScanSystemRoot root;
    const auto holder = load(outer.path());
    const auto users = load(outer.path() + "/users");
    const auto systemApplications = load(root.path() + "/Applications");
    const auto tool =
        load(AppBundle(root.path() + "/Applications", "Tool.app").identifier("com.example.tool").create());
    for (const auto& app : {holder, users, systemApplications, tool}) ASSERT_TRUE(app->Valid());
    Scan({holder, users, systemApplications, tool});
    EXPECT_EQ(namesOf(*holder), QStringList());
    EXPECT_EQ(namesOf(*users), QStringList());
    EXPECT_EQ(namesOf(*systemApplications), QStringList());
    EXPECT_EQ(namesOf(*tool), QStringList({"Tool.app"}));
    qputenv("HOME", m_home.path().toLocal8Bit());
    // Nor "/" itself, whatever produced it.
    EXPECT_FALSE(TRFoundItem::IsOfferable(FolderItem(QStringLiteral("/"))));
}

TEST_F(RelatedScan, AnApplicationWhosePathIsNotTextIsLoadedButNeverOffered)
{
    scantest::UseBuiltBundle();
    m_home.file("Library/Preferences/com.example.raw.plist");
    m_home.file("Library/Logs/Raw.log");
    AppBundle(m_apps.path() + "/plain", "Raw.app").identifier("com.example.raw").create();
    const QByteArray odd = QFile::encodeName(m_apps.path()) + "/odd\xff\xfe";
    ASSERT_EQ(::rename(QFile::encodeName(m_apps.path() + "/plain").constData(), odd.constData()), 0);
    // The temporary folder's own clean-up cannot name such a folder: give it its name back.
    const QByteArray plain = QFile::encodeName(m_apps.path() + "/plain");
    const std::shared_ptr<void> renameBack(nullptr, [&](void*) { ::rename(odd.constData(), plain.constData()); });
    const auto app =
        std::make_shared<InstalledApplicationBRX>(FolderItem::FromNativePath(odd + "/Raw.app"), true, true);
    EXPECT_TRUE(app->Valid());
    EXPECT_TRUE(app->IsBundle);
    EXPECT_EQ(app->File.nativePath(), odd + "/Raw.app");
    // The record's facts come from the bundle's own Info.plist, read by its bytes.
    EXPECT_EQ(app->BundleID, "com.example.raw");
    EXPECT_EQ(app->Name, "Raw");
    // The tool cannot be handed such a path: no architectures, no failure.
    EXPECT_TRUE(app->GetArchitectures(false).isEmpty());
    // The related search reads the identifier by the Info.plist's bytes too: the
    // files named by it are the application's, as its name's are.
    const auto t = Scan({app});
    EXPECT_EQ(namesOf(*app), QStringList({"Raw.log", "com.example.raw.plist"}));
    for (const TRFoundItemPtr& i : app->RelatedFiles)
        EXPECT_TRUE(i->SourceFile->UnixPath().startsWith(m_home.path() + "/"));
}

TEST_F(RelatedScan, ReadingTheFoldersOnceFindsWhatEachApplicationsOwnSearchFinds)
{
    // Matches at every depth the search reaches, in mixed letter case and with a name
    // that is not ASCII, a file directly in the home, items two applications share
    // and one below the search's reach.
    m_home.file("Library/Preferences/com.example.one.plist");
    m_home.file("Library/Preferences/COM.EXAMPLE.ONE.extra.plist");
    m_home.file("Library/Preferences/com.example.two.plist");
    m_home.file("Library/Application Support/One/data");
    m_home.file("Library/Application Support/one helper/data");
    m_home.file("Library/Application Support/Twö Files/data");
    m_home.file("Library/Caches/com.example.two/blob/c0", "123");
    m_home.file("Library/Caches/Vendor/com.example.one.cache");
    m_home.file("Library/Caches/Vendor/Deep/com.example.two.too-deep");
    m_home.file("Desktop/Twö report.txt");
    m_home.file("Desktop/One notes.txt");
    m_home.file("One settings");
    const auto one = load(App("One", "com.example.one"));
    const auto two = load(App("Twö", "com.example.two"));
    const auto other = load(App("Other", "com.example.other"));
    std::vector<QStringList> expected;
    for (const auto& app : {one, two, other}) {
        app->FindRelated();
        QStringList paths;
        for (const TRFoundItemPtr& i : app->RelatedFiles) paths << i->SourceFile->UnixPath();
        paths << app->File.path();
        expected.push_back(paths);
    }
    EXPECT_EQ(expected[0].size(), 8);
    EXPECT_EQ(expected[1].size(), 5);
    const auto t = Scan({one, two, other});
    size_t index = 0;
    for (const auto& app : {one, two, other}) {
        QStringList paths;
        for (const TRFoundItemPtr& i : app->RelatedFiles) paths << i->SourceFile->UnixPath();
        EXPECT_EQ(paths, expected[index++]) << qPrintable(app->Name);
    }
    for (const TRFoundItemPtr& i : two->RelatedFiles) {
        if (i->SourceFile->Name == "com.example.two") {
            EXPECT_EQ(i->SourceFile->Size, 3u);
        }
    }
    EXPECT_EQ(t->TotalFound, 8 + 5 + 1);
}

TEST_F(RelatedScan, AByteOrderMarkAtTheStartOfANameOrIdentifierIsPartOfIt)
{
    // Read alone, "\ufeffFoo.app" lost its mark, and so did its identifier
    // "\ufeffcom.vendor.foo": the plain Foo's support folder, caches and preferences
    // were offered, ticked, with it, and its own with the plain one.
    const QString mark(QChar(0xFEFF));
    for (const QString& prefix : {QString(), mark}) {
        m_home.file("Library/Application Support/" + prefix + "com.vendor.foo/data");
        m_home.file("Library/Caches/" + prefix + "Foo Helper/blob");
        m_home.file("Library/Preferences/" + prefix + "com.vendor.foo.plist");
    }
    const auto marked =
        load(AppBundle(m_apps.path() + "/Applications", mark + "Foo.app").identifier(mark + "com.vendor.foo").create());
    const auto plain = load(AppBundle(m_apps.path() + "/Other", "Foo.app").identifier("com.vendor.foo").create());
    EXPECT_EQ(marked->BundleID, mark + "com.vendor.foo");
    EXPECT_EQ(marked->File.name(), mark + "Foo.app");
    Scan({marked, plain});
    // The items below the home, one path a line.
    const auto lines = [](const QStringList& paths) { return paths.join('\n').toStdString(); };
    const auto found = [&](const InstalledApplicationBRX& app) {
        QStringList paths;
        for (const TRFoundItemPtr& i : app.RelatedFiles) {
            EXPECT_TRUE(i->SourceFile->Source.exists()) << i->SourceFile->UnixPath().toStdString();
            if (i->SourceFile->Source == app.File) continue;
            paths << i->SourceFile->Source.path().mid(m_home.path().size() + 1);
        }
        return lines(paths);
    };
    EXPECT_EQ(found(*marked),
              lines({"Library/Application Support/" + mark + "com.vendor.foo", "Library/Caches/" + mark + "Foo Helper",
                     "Library/Preferences/" + mark + "com.vendor.foo.plist"}));
    EXPECT_EQ(found(*plain), lines({"Library/Application Support/com.vendor.foo", "Library/Caches/Foo Helper",
                                    "Library/Preferences/com.vendor.foo.plist"}));
    for (const auto& app : {marked, plain}) {
        ASSERT_FALSE(app->RelatedFiles.empty());
        EXPECT_EQ(app->RelatedFiles.back()->SourceFile->Source, app->File);
    }
}

TEST_F(RelatedScan, KilledScanKeepsWhatItWrote)
{
    for (int i = 0; i < 300; ++i) m_home.file(QString("Library/Caches/Big/f%1").arg(i));
    const auto app = load(App("Big", "com.example.big"));
    auto thread = std::make_shared<ThreadFindUninstallerRelated>();
    thread->xSearchApps = {app};
    thread->Run();
    // Hold the first refresh, then kill the worker instead of serving it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->State() == ThreadBRX::Suspended; }, 20000));
    thread->KillBRX();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread->State() == ThreadBRX::NotRunning; }, 20000));
    EXPECT_FALSE(thread->Finished);
    EXPECT_TRUE(thread->xFoundItems.empty());
    EXPECT_EQ(thread->LastMajorStatus, "Finding Related Items...");
}

}  // namespace
