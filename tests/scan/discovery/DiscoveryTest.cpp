// Installed-application discovery: the system profile, the walk of the application
// folders and the Spotlight search of the Apps pane's worker.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <atomic>

#include "core/prefs/CorePreferences.h"
#include "platform/core/process/MetadataQuery.h"
#include "scan/SharedEngine.h"
#include "scan/ThreadFindUninstaller.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/ByteNamed.h"
#include "tests/fixtures/ExecutableImage.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/scan/discovery/DiscoveryFixtures.h"

namespace {

using discovery::RunUnderOwner;
using discovery::ScanWorld;
using discovery::Script;
using discovery::ToolOverride;
using fixtures::AppBundle;
using fixtures::Leftovers;
using Cpu = fixtures::ExecutableImage::Cpu;

// A set drops order and duplicates, so tests that care about either check the size of the list or
// its single entries as well.
QSet<QString> PathsOf(const std::vector<InstalledApplicationBRXPtr>& records)
{
    QSet<QString> paths;
    for (const auto& r : records) paths.insert(r->File.path());
    return paths;
}

// A small installed world: applications at several depths, some that must never be
// found (hidden, nested in a bundle), a bundle that is no application, a plain-file
// application and preference panes in the three pane folders.
struct AppsWorld : ScanWorld {
    // The paths as the fixtures returned them, kept so that the tests can name what they expect to
    // find or to miss.
    QString editor, tool, suite, nested, hidden, plugin, plainApp, homeApp, userPane, systemPane, libraryPane;

    AppsWorld()
    {
        // The 50,000-byte resource gives the size tests a lower bound that the bundle's other
        // small files could not reach by themselves.
        editor = AppBundle(applications(), "Editor.app")
                     .identifier("com.example.editor")
                     .file("Contents/Resources/big.bin", QByteArray(50000, 'e'))
                     .create();
        tool = AppBundle(applications() + "/Utilities", "Tool.app").identifier("com.example.tool").create();
        suite = AppBundle(applications() + "/Suite", "Suite.app").identifier("com.example.suite").create();
        // Built below the path of suite, so suite has to be created first.
        nested = AppBundle(suite + "/Contents/Helpers", "Nested.app").identifier("com.example.nested").create();
        hidden = AppBundle(applications() + "/.Hidden", "Secret.app").identifier("com.example.secret").create();
        plugin = AppBundle(applications(), "Plugin.bundle").identifier("com.example.plugin").create();
        plainApp = Leftovers::file(applications() + "/PlainTool", fixtures::ExecutableImage::machO(Cpu::X86_64));
        // The execute permission is part of what makes this file an application: the walk refuses
        // a Mach-O file without it, as ApplicationTestOfTheWalk shows.
        QFile::setPermissions(plainApp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Has no field because no test expects it. If it turned up in a result, the comparison of
        // the path sets would fail.
        Leftovers::file(applications() + "/notes.txt", QByteArray("not an application"));
        homeApp = AppBundle(inHome("Applications"), "Mine.app").identifier("com.example.mine").create();
        userPane =
            AppBundle(inHome("Library/PreferencePanes"), "Knob.prefPane").identifier("com.example.knob").create();
        systemPane = AppBundle(root() + "/System/Library/PreferencePanes", "Core.prefPane")
                         .identifier("com.apple.core")
                         .create();
        libraryPane =
            AppBundle(root() + "/Library/PreferencePanes", "Shared.prefPane").identifier("com.example.shared").create();
    }
};

TEST(Discovery, SpotlightSearchListsTheApplicationsWithTheirSizes)
{
    AppsWorld w;
    auto worker = std::make_shared<ThreadFindUninstaller>();
    worker->StartFolder = FolderItem(w.applications());
    // The scope is the start folder itself, so the home's application, which lies outside it, is
    // not expected below.
    const auto run = RunUnderOwner(worker, worker->StartFolder.path());
    ASSERT_TRUE(run.finished);
    // Shows that the list really came through the Spotlight query. The deep scan further down
    // expects zero ticks for the same world.
    EXPECT_GT(run.spotlightTicks, 0);

    // The hidden and the nested application, the plug-in and the plain-file application are all
    // missing here. The last of them is found by the walk but not by this search.
    EXPECT_EQ(discovery::Sorted(PathsOf(worker->xFoundItems)),
              discovery::Sorted((QSet<QString>{w.editor, w.tool, w.suite})));
    for (const auto& r : worker->xFoundItems) {
        EXPECT_TRUE(r->Valid());
        // An exact comparison of doubles is sound here, since whole byte counts of this size are
        // represented without rounding.
        EXPECT_EQ(r->BundleSize, double(Leftovers::sizeOf(r->File.path()))) << r->File.path().toStdString();
    }
    // This worker keeps its throttle, so refreshes for single applications may be dropped and only
    // the first three are pinned. The assertion also guards the indexing below.
    ASSERT_GE(run.refreshes.size(), 3u);
    EXPECT_EQ(run.refreshes[0].major, "Finding Applications...");
    EXPECT_EQ(run.refreshes[1].major, "Querying Spotlight...");
    EXPECT_EQ(run.refreshes[1].minor, "Please wait...");
    EXPECT_EQ(run.refreshes[2].major, "Processing Found Items...");
    EXPECT_EQ(run.refreshes[2].minor, "Please wait...");
}

// With a single result the first item is also the last, the case in which a progress quotient can
// become zero divided by zero. The final refresh must then read 100 of 100.
TEST(Discovery, OneSpotlightResultShowsFullProgressRatherThanAnUndefinedQuotient)
{
    ScanWorld w;
    const QString only = AppBundle(w.applications(), "Only.app").create();
    // Without the throttle the refresh for the single application is certain to be recorded, and
    // the checks on the last refresh depend on that.
    auto worker = std::make_shared<discovery::Unthrottled<ThreadFindUninstaller>>();
    worker->StartFolder = FolderItem(w.applications());
    const auto run = RunUnderOwner(worker, w.applications());
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(worker->xFoundItems.size(), 1u);
    ASSERT_FALSE(run.refreshes.empty());
    EXPECT_EQ(run.refreshes.back().minor, "Only.app");
    EXPECT_EQ(run.refreshes.back().progressValue, 100);
    EXPECT_EQ(run.refreshes.back().progressMaximum, 100);
    EXPECT_EQ(SharedEngine::PercentOf(0, 0), 100);
    // Percentages are cut, not rounded: 1 of 3 is 33.3 and gives 33, and 2 of 3 is 66.7 and gives
    // 66.
    EXPECT_EQ(SharedEngine::PercentOf(1, 3), 33);
    EXPECT_EQ(SharedEngine::PercentOf(2, 3), 66);
}

// A stop request is cooperative. The worker still sets Finished and hands over what it has, in
// contrast to the kill in the next test.
TEST(Discovery, StopRequestDuringProcessingReturnsThePartialList)
{
    ScanWorld w;
    for (int i = 0; i < 12; ++i) AppBundle(w.applications(), QString("App%1.app").arg(i, 2, 10, QChar('0'))).create();
    auto worker = std::make_shared<discovery::Unthrottled<ThreadFindUninstaller>>();
    worker->StartFolder = FolderItem(w.applications());
    int processed = 0;
    const auto run = RunUnderOwner(worker, w.applications(), [&](ThreadBRX& t) {
        // The phase opens with a "Please wait..." refresh, which the test for ".app" keeps out of
        // the count. The counter rises only when both texts match, so the third application
        // triggers the stop and is itself still in the list.
        if (t.LastMajorStatus == "Processing Found Items..." && t.LastMinorStatus.endsWith(".app") && ++processed == 3)
            t.AskedToStop = true;
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(worker->xFoundItems.size(), 3u);
}

// The many bundles with some data in each leave work pending when the kill arrives in the middle
// of processing.
TEST(Discovery, KillWhileRecordsAreLoadedAheadEndsTheWorker)
{
    ScanWorld w;
    for (int i = 0; i < 40; ++i)
        AppBundle(w.applications(), QString("App%1.app").arg(i, 2, 10, QChar('0')))
            .file("Contents/Resources/data.bin", QByteArray(20000, 'x'))
            .create();
    auto worker = std::make_shared<discovery::Unthrottled<ThreadFindUninstaller>>();
    worker->StartFolder = FolderItem(w.applications());
    int processed = 0;
    const auto run = RunUnderOwner(worker, w.applications(), [&](ThreadBRX& t) {
        if (t.LastMajorStatus == "Processing Found Items..." && t.LastMinorStatus.endsWith(".app") && ++processed == 5)
            t.KillBRX();
    });
    // ended says that the thread let go and finished that the worker reached its regular end. A
    // kill must give the first without the second.
    EXPECT_TRUE(run.ended);
    EXPECT_FALSE(run.finished);
    // Five applications had been reported by then, yet the list is empty: a killed worker leaves
    // no partial result behind, while a stopped one does.
    EXPECT_TRUE(worker->xFoundItems.empty());
}

TEST(Discovery, StopRequestWhileSpotlightGathersEndsTheQuery)
{
    ScanWorld w;
    for (int i = 0; i < 4; ++i) AppBundle(w.applications() + QString("/F%1").arg(i), "A.app").create();
    // Hold the walk until the owner has asked the worker to stop, which it does once
    // the walk is held.
    // Shared with the walk's thread, which may still be in the hook when the test ends.
    auto release = std::make_shared<std::atomic<bool>>(false);
    // Set by the hook once the walk has entered it, and read by the timer on the test's thread,
    // hence atomic.
    auto held = std::make_shared<std::atomic<bool>>(false);
    // The hook captures the two shared pointers by value, so the flags outlive this function if
    // the walk's thread leaves the hook late. Capturing by reference would leave that thread
    // reading a dead stack frame.
    MetadataQuery::SetEntryHookForTesting([release, held](const QString&) {
        *held = true;
        while (!*release) QThread::msleep(2);
    });
    auto worker = std::make_shared<ThreadFindUninstaller>();
    worker->StartFolder = FolderItem(w.applications());
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        // Polls until the walk is held. Asking earlier could stop the worker before it had begun
        // to gather, which is a different case from the one tested here.
        if (!*held) return;
        stopper.stop();
        worker->AskedToStop = true;
    });
    // The timer first fires inside RunUnderOwner, whose event loop runs on this same thread.
    stopper.start(5);
    const auto run = RunUnderOwner(worker, w.applications());
    // Confirms that the walk did reach the hook, so that the result below belongs to a stop during
    // gathering.
    EXPECT_TRUE(*held);
    *release = true;
    // The walk is let go before the hook is removed. Removing it matters for the tests that
    // follow, because a hook left in place would be called for their entries too.
    MetadataQuery::SetEntryHookForTesting(nullptr);
    // The worker must finish while the walk is still held: the flag is released only after
    // RunUnderOwner has returned.
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(worker->xFoundItems.empty());
}

// The same held walk as in the test before, but ended by a kill. The worker's thread must let go
// although the walk is blocked, and Finished must stay unset.
TEST(Discovery, KillDuringTheSearchEndsTheWorkerUnfinished)
{
    ScanWorld w;
    AppBundle(w.applications(), "A.app").create();
    // Shared with the walk's thread, which may still be in the hook when the test ends.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<std::atomic<bool>>(false);
    MetadataQuery::SetEntryHookForTesting([release, held](const QString&) {
        *held = true;
        while (!*release) QThread::msleep(2);
    });
    auto worker = std::make_shared<ThreadFindUninstaller>();
    // Killed while the search is held in the walk.
    QTimer killer;
    QObject::connect(&killer, &QTimer::timeout, [&] {
        // Waits for the held walk, so that the kill lands during the search and not before it.
        if (!*held) return;
        killer.stop();
        worker->KillBRX();
    });
    killer.start(5);
    const auto run = RunUnderOwner(worker, w.applications());
    EXPECT_TRUE(*held);
    *release = true;
    MetadataQuery::SetEntryHookForTesting(nullptr);
    // RunUnderOwner also kills a worker that overruns its deadline, but it then records a failure,
    // so a pass here means that the kill from the timer was enough.
    EXPECT_TRUE(run.ended);
    EXPECT_FALSE(run.finished);
}

TEST(Discovery, DeepScanWalksTheFourApplicationFolders)
{
    AppsWorld w;
    auto worker = std::make_shared<ThreadFindUninstaller>();
    // No start folder is set, so the worker falls back to the application folders, the home's own
    // included. The Spotlight scope can stay empty because the query is not used.
    worker->ScanDeep = true;
    const auto run = RunUnderOwner(worker, QString());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.spotlightTicks, 0);
    // Not the hidden one, not the one nested in a bundle, not the plug-in bundle, not
    // the text file; the plain-file application and the home's own folder are walked.
    EXPECT_EQ(discovery::Sorted(PathsOf(worker->xFoundItems)),
              discovery::Sorted((QSet<QString>{w.editor, w.plainApp, w.suite, w.tool, w.homeApp})));
}

// Three bundles at chosen depths make the order visible: one directly in the first root, one
// directly in the second, and one two folders below the first.
TEST(Discovery, WalkOrderIsBreadthFirstAndMissingRootsAreSkipped)
{
    ScanWorld w;
    const QString deep = AppBundle(w.applications() + "/A/B", "Deep.app").create();
    const QString top = AppBundle(w.applications(), "Z.app").create();
    const QString dev = AppBundle(w.root() + "/Developer/Applications", "Dev.app").create();
    const auto found = SharedEngine::WalkForBundles(FolderItem(), false);
    // The first root gives Z.app and queues its sub-folder A, the second root gives Dev.app, and
    // only then come A and B with Deep.app. A depth-first walk would reach Deep.app before
    // Dev.app.
    ASSERT_EQ(found.size(), 3u);
    // The roots are queued first, so Developer/Applications' own entries come before
    // the sub-folders of Applications.
    EXPECT_EQ(found[0]->File.path(), top);
    EXPECT_EQ(found[1]->File.path(), dev);
    EXPECT_EQ(found[2]->File.path(), deep);
    // A root that does not exist gives nothing, quietly.
    EXPECT_TRUE(SharedEngine::WalkForBundles(FolderItem(w.root() + "/Nowhere"), true).empty());
}

// Checks the test the walk applies to each entry, one rule per item: extension, package type, kind
// of executable, execute permission and symbolic links.
TEST(Discovery, ApplicationTestOfTheWalk)
{
    ScanWorld w;
    const QString app = AppBundle(w.applications(), "A.app").create();
    // The package type APPL makes this an application in spite of its extension. The plug-in on
    // the next line has the same extension without that type and is refused.
    const QString typed = AppBundle(w.applications(), "Typed.bundle").info("CFBundlePackageType", "APPL").create();
    const QString plugin = AppBundle(w.applications(), "P.bundle").create();
    const QString classic = Leftovers::file(w.applications() + "/Classic", fixtures::ExecutableImage::pef());
    const QString machNoExec =
        Leftovers::file(w.applications() + "/NoExec", fixtures::ExecutableImage::machO(Cpu::I386));
    // Takes the execute permission away from a file that would otherwise pass as a Mach-O program.
    QFile::setPermissions(machNoExec, QFile::ReadOwner | QFile::WriteOwner);
    const QString script = Leftovers::file(w.applications() + "/script", fixtures::ExecutableImage::shellScript());
    // The opposite case: the file may be executed but is only a shell script, so the permission
    // alone must not be enough.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::ExeOwner);
    // The link has the right extension and leads to an accepted application, and still it is
    // refused, so a linked application is not listed a second time.
    const QString link = Leftovers::symlink(w.applications() + "/Link.app", app);
    struct Case {
        QString path;
        bool isApp;
    };
    // The empty path stands for a null item, which the test must answer with false.
    for (const Case& c : {Case{app, true}, Case{typed, true}, Case{plugin, false}, Case{classic, true},
                          Case{machNoExec, false}, Case{script, false}, Case{link, false}, Case{QString(), false}})
        EXPECT_EQ(SharedEngine::IsApplicationItem(c.path.isEmpty() ? FolderItem() : FolderItem(c.path)), c.isApp)
            << c.path.toStdString();
}

TEST(Discovery, SystemProfileOfTheStandInRoundTripsThroughTheParser)
{
    AppsWorld w;
    // The flags after the folder ask for the walk, for bundles that are no applications and for
    // preference panes. With all three off the list comes from the system profile and holds
    // applications only.
    const auto apps = SharedEngine::FindBundles(FolderItem(), false, false, false);
    // The profile reports the applications the system knows: the .app bundles of the
    // application folders (the home's too) and inside another bundle, and an
    // application folder's file that is an application, as the program's walk tells
    // one; no other bundle, no other file.
    EXPECT_EQ(discovery::Sorted(PathsOf(apps)),
              discovery::Sorted((QSet<QString>{w.editor, w.suite, w.nested, w.tool, w.homeApp, w.plainApp})));
    for (const auto& r : apps) {
        EXPECT_TRUE(r->Has64Bit) << r->File.path().toStdString();
        EXPECT_EQ(r->RuntimeEnvironment, "arch_x86");
    }
    // Preference panes come as their own report; those below the system's /Library and
    // /System are not valid records.
    const auto withPanes = SharedEngine::FindBundles(FolderItem(), false, true, true);
    EXPECT_EQ(
        discovery::Sorted(PathsOf(withPanes)),
        discovery::Sorted((QSet<QString>{w.editor, w.suite, w.nested, w.tool, w.homeApp, w.plainApp, w.userPane})));
}

TEST(Discovery, RecordsLoadedWithoutSizesDifferOnlyInTheSize)
{
    // The leftover scan reads identifiers and names only; its records skip the walk of
    // each bundle and must otherwise be the very records the measured load gives.
    AppsWorld w;
    using Size = InstalledApplicationBRX::Size;
    // Both roads to the records are compared, the system profile first and then the walk.
    for (const bool walk : {false, true}) {
        const auto measured = SharedEngine::FindBundles(FolderItem(), walk, true, true, Size::Measured);
        const auto quick = SharedEngine::FindBundles(FolderItem(), walk, true, true, Size::NotNeeded);
        ASSERT_EQ(quick.size(), measured.size()) << "walk " << walk;
        ASSERT_FALSE(quick.empty());
        // Records are paired by index, so the two loads must also give the same order, not only
        // the same set.
        for (size_t i = 0; i < quick.size(); ++i) {
            const InstalledApplicationBRX& m = *measured[i];
            const InstalledApplicationBRX& q = *quick[i];
            EXPECT_EQ(q.File, m.File);
            EXPECT_EQ(q.BundleID, m.BundleID);
            EXPECT_EQ(q.Name, m.Name);
            EXPECT_EQ(q.IsBundle, m.IsBundle);
            EXPECT_EQ(q.ExecutableFile, m.ExecutableFile);
            EXPECT_EQ(q.IsNativeCarbonOrCocoaApp, m.IsNativeCarbonOrCocoaApp);
            EXPECT_EQ(q.Has64Bit, m.Has64Bit);
            // A measured size above zero shows that the zero expected of the quick record comes
            // from skipping the measurement, not from an empty bundle.
            EXPECT_GT(m.BundleSize, 0) << m.File.path().toStdString();
            EXPECT_EQ(q.BundleSize, 0) << q.File.path().toStdString();
        }
    }
    // The editor's measured size holds its 50,000-byte resource.
    for (const auto& r : SharedEngine::FindBundles(FolderItem(), false, false, false)) {
        if (r->File.path() == w.editor) {
            // Strictly greater, since the bundle holds more than this one resource.
            EXPECT_GT(r->BundleSize, 50000);
        }
    }
}

// The profile states no path for a bundle whose path is no text: read as text it
// would name the neighbour spelt with U+FFFD in place of the byte. Records of names
// only count the bundle by its identifier and name; records that need the bundle
// itself leave it out, and the neighbour is itself once.
TEST(Discovery, TheProfileCountsABundleWhosePathIsNoTextByItsNamesAlone)
{
    ScanWorld w;
    const QString replacement(QChar::ReplacementCharacter);
    // The file name really contains U+FFFD, the character a lenient decoder puts in place of a bad
    // byte. A damaged reading of the other bundle's path would therefore lead straight to this
    // one.
    const QString neighbour = AppBundle(w.applications(), "Caf" + replacement + ".app")
                                  .identifier("com.example.neighbour")
                                  .name("Neighbour")
                                  .create();
    // The bundle is first made under a plain name and then gets one with the single byte E9, which
    // is not valid UTF-8. Its name inside the bundle is proper UTF-8, so it can still be read as
    // text.
    const fixtures::ByteNamed cafe(AppBundle(w.applications(), "Made.app")
                                       .identifier("com.example.cafe")
                                       .name(QString::fromUtf8("Caf\xC3\xA9"))
                                       .create(),
                                   "Caf\xE9.app");
    using Size = InstalledApplicationBRX::Size;

    // Keyed by identifier, because the record without a file has no path to tell it by. A QMap
    // sorts its keys, which gives the comparison below a fixed order.
    QMap<QString, InstalledApplicationBRXPtr> byIdentifier;
    for (const auto& r : SharedEngine::FindBundles(FolderItem(), false, true, true, Size::NamesOnly))
        byIdentifier.insert(r->BundleID, r);
    EXPECT_EQ(byIdentifier.keys(), QStringList({"com.example.cafe", "com.example.neighbour"}));
    // A missing key gives a null pointer, which the check on the keys has already reported. The
    // condition keeps the test from following it.
    if (const InstalledApplicationBRXPtr r = byIdentifier.value("com.example.cafe")) {
        EXPECT_TRUE(r->File.isNull()) << r->File.path().toStdString();
        EXPECT_EQ(r->Name, QString::fromUtf8("Caf\xC3\xA9"));
    }
    if (const InstalledApplicationBRXPtr r = byIdentifier.value("com.example.neighbour")) {
        EXPECT_EQ(r->File.path(), neighbour);
    }

    // Skipping the size does not make a record one of names only: NotNeeded still wants the bundle
    // itself, so it leaves out the unreadable path just as Measured does.
    for (const Size size : {Size::Measured, Size::NotNeeded}) {
        const auto records = SharedEngine::FindBundles(FolderItem(), false, true, true, size);
        // The size is asserted because a path set would hide the neighbour being listed twice,
        // once for itself and once for the misread path.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0]->File.path(), neighbour);
        EXPECT_EQ(records[0]->BundleID, "com.example.neighbour");
    }
    // A record without a file lies in no folder.
    const auto inFolder = SharedEngine::FindBundles(FolderItem(w.applications()), false, true, true, Size::NamesOnly);
    EXPECT_EQ(discovery::Sorted(PathsOf(inFolder)), discovery::Sorted((QSet<QString>{neighbour})));
}

// The folder is compared as the beginning of the path's text, not as a parent folder, so "Games
// Extra" passes the filter for "Games" along with the folder itself.
TEST(Discovery, ProfileWithAFolderKeepsRecordsWhosePathBeginsWithIt)
{
    ScanWorld w;
    const QString inside = AppBundle(w.applications() + "/Games", "In.app").create();
    const QString sibling = AppBundle(w.applications() + "/Games Extra", "Sib.app").create();
    const QString other = AppBundle(w.applications() + "/Office", "Other.app").create();
    const auto all = SharedEngine::FindBundles(FolderItem(), false, false, false);
    // The full count proves that the profile knows all three bundles, so the one absent below was
    // filtered out rather than overlooked.
    EXPECT_EQ(all.size(), 3u);
    // The folder is spelt "GAMES" while the one on disk is "Games", so the comparison has to
    // ignore letter case.
    const auto some = SharedEngine::FindBundles(FolderItem(w.applications() + "/GAMES"), false, false, false);
    EXPECT_EQ(discovery::Sorted(PathsOf(some)), discovery::Sorted((QSet<QString>{inside, sibling})));
    (void)other;
}

TEST(Discovery, ProfileToolFailingGivesAnEmptyList)
{
    AppsWorld w;
    // Prints a perfectly good profile, then fails: the status decides.
    Script failing("\"" + QByteArray(PURGELANE_APP_DIR) +
                   "/Contents/Resources/Tools/system_profiler\" -xml SPApplicationsDataType\nexit 3");
    {
        // The inner scope ends this override before the next one is set. Both use the same tool
        // path, and the destructor clears whatever program is set for it.
        ToolOverride profile("/usr/sbin/system_profiler", failing.path());
        EXPECT_TRUE(SharedEngine::FindBundles(FolderItem(), false, false, true).empty());
    }
    // The arguments are passed on unchanged and exec makes the tool's exit status that of the
    // script, so this wrapper behaves like the tool itself.
    Script succeeding("exec \"" + QByteArray(PURGELANE_APP_DIR) + "/Contents/Resources/Tools/system_profiler\" \"$@\"");
    ToolOverride profile("/usr/sbin/system_profiler", succeeding.path());
    // Seven are the six applications of the profile and the pane in the home. The count shows that
    // the empty list above was due to the exit status and not to running the tool through a
    // script.
    EXPECT_EQ(SharedEngine::FindBundles(FolderItem(), false, false, true).size(), 7u);
}

// Feeds the parser directly, without a tool. Input of the wrong shape must give an empty list, and
// odd entries must be passed over without losing the good ones beside them.
TEST(Discovery, ProfileOutputThatIsNoArrayOrHoldsStrangeEntries)
{
    AppsWorld w;
    struct Case {
        const char* what;
        QString xml;
        size_t want;
    };
    const QString head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    // Names a bundle that exists, which matters: the entry for "/nowhere/X.app" below has the same
    // form and adds nothing.
    const QString entry = "<dict><key>path</key><string>" + w.editor + "</string></dict>";
    // In the last case the strings, the number, the empty dictionary and the missing path give
    // nothing. The good entry stands in two reports and is counted in each, hence 2: the parser
    // does not merge duplicates.
    const Case cases[] = {
        {"empty", "", 0},
        {"not a property list", "garbage <<<", 0},
        {"root dictionary", head + "<dict><key>_items</key><array>" + entry + "</array></dict></plist>", 0},
        {"one report", head + "<array><dict><key>_items</key><array>" + entry + "</array></dict></array></plist>", 1},
        {"entries of every kind",
         head +
             "<array><string>x</string><dict><key>_items</key><string>no</string></dict>"
             "<dict><key>_items</key><array><string>x</string><integer>3</integer>" +
             entry +
             "<dict><key>path</key><string>/nowhere/X.app</string></dict><dict/></array></dict>"
             "<dict><key>_items</key><array>" +
             entry + "</array></dict></array></plist>",
         2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SharedEngine::ParseSystemProfile(c.xml, FolderItem()).size(), c.want) << c.what;
}

TEST(Discovery, DebugScanForAppsManuallyForcesTheWalkWithOtherBundles)
{
    AppsWorld w;
    // The profile tool always fails here, so whatever is found later can only come from the walk.
    ToolOverride profile("/usr/sbin/system_profiler", "/bin/false");
    const bool wasInitialized = CorePreferences::HasInitialized();
    // The preferences are marked as initialized before the first write, and the old state is kept
    // aside to be put back at the end.
    CorePreferences::HasInitialized() = true;
    CorePreferences::SetPrefsValue("DebugScanForAppsManually", false, true);
    // With the preference off the failing tool is really asked and the list is empty, the baseline
    // for the next call.
    EXPECT_TRUE(SharedEngine::FindBundles(FolderItem(), false, true, true).empty());

    CorePreferences::SetPrefsValue("DebugScanForAppsManually", true, false);
    // The arguments are the same as before and still ask for no walk, so the preference alone
    // changes the road taken.
    const auto found = SharedEngine::FindBundles(FolderItem(), false, true, true);
    // Preference and flag are put back before the result is judged, so that a failure in the
    // comparison cannot leave them changed for other tests.
    CorePreferences::SetPrefsValue("DebugScanForAppsManually", false, true);
    CorePreferences::HasInitialized() = wasInitialized;
    // The walk, with bundles that are no applications, and no preference panes.
    EXPECT_EQ(discovery::Sorted(PathsOf(found)),
              discovery::Sorted((QSet<QString>{w.editor, w.plugin, w.plainApp, w.suite, w.tool, w.homeApp})));
}

}  // namespace
