/*
 * Runs the application query against real folder trees on disk and checks which bundles it
 * reports, in what order and when. The usual order of calls is to build a query, set its scope or
 * leave it out, execute it once, wait until gathering is complete and then read results by index.
 * The walk runs on a thread of its own, so tests that stop or drop a query midway hold that thread
 * in an entry hook, and wait for the number of running walks to reach zero before the locals used
 * by the hook go away. The last test compares the query with the profile tool by device and inode
 * instead of by path text.
 */
#include "platform/core/process/MetadataQuery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>

#include <plist/plist.h>

#include "platform/core/values/EnvironmentTrust.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/fixtures/ScopedEnv.h"
#include "tests/fixtures/StandInTools.h"
#include "tests/fixtures/SystemRoot.h"
#include "tests/fixtures/TempHome.h"

namespace {

using fixtures::ScopedEnv;

const QString kAppsQuery = "kMDItemContentTypeTree = com.apple.application";

// The assertion needs a function returning void, and a failure leaves only this helper: the
// calling test carries on. mkpath also makes the parents, so a single entry is enough for a nested
// bundle.
void MakeDirs(const QString& root, const QStringList& rels)
{
    for (const QString& r : rels) ASSERT_TRUE(QDir(root).mkpath(r)) << r.toStdString();
}

// Keeps the query's own order, so comparing with a list also checks the sorting. A result without
// a text form stays in as an empty string, which keeps positions equal to those of NativeResults.
QStringList Results(const MetadataQuery& q)
{
    QStringList out;
    for (int i = 0; i < q.ResultCount(); ++i) out << q.ResultPath(i);
    return out;
}

QList<QByteArray> NativeResults(const MetadataQuery& q)
{
    QList<QByteArray> out;
    for (int i = 0; i < q.ResultCount(); ++i) out << q.ResultNativePath(i);
    return out;
}

// qWaitFor processes events while it polls, and gives up with false after 60000 ms, so a walk that
// hangs fails the test instead of blocking it.
bool WaitComplete(const MetadataQuery& q)
{
    return QTest::qWaitFor([&] { return q.IsGatheringComplete(); }, 60000);
}

// A tree with bundles at several depths and the things a walk must not report.
class BundleTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        root = m_tmp.path();
        // A.app holds an inner bundle that must not show up, C.APP checks that the ending matches
        // in any case, and D.app has no Contents folder yet is expected, so the name of a folder
        // decides.
        MakeDirs(root, {"A.app/Contents/MacOS", "A.app/Contents/Resources/Inner.app/Contents", "Apps/B.app/Contents",
                        "Apps/Deep/C.APP/Contents", ".hidden/H.app/Contents", "Apps/.Hidden.app/Contents",
                        "Apps/Deep/Later/D.app"});
        // A plain file with the right ending: only folders count as bundles.
        QFile f(root + "/NotBundle.app");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        // Both targets are relative to the folder that holds the link. If links were followed,
        // A.app would be reported again as Link.app, and B.app, C.APP and D.app again below
        // LinkDir.
        ASSERT_EQ(::symlink("A.app", QFile::encodeName(root + "/Link.app").constData()), 0);
        ASSERT_EQ(::symlink("Apps", QFile::encodeName(root + "/LinkDir").constData()), 0);
    }
    void TearDown() override
    {
        // The hook goes first, then any walk still running must end, because the tree is deleted
        // with m_tmp after this and the next test should not start beside an old walk.
        MetadataQuery::SetEntryHookForTesting(nullptr);
        EXPECT_TRUE(QTest::qWaitFor([] { return MetadataQuery::RunningWalks() == 0; }, 60000));
    }

    QStringList Expected() const
    {
        // Depth first, with the names in a folder sorted: B.app comes before Deep, and inside Deep
        // C.APP comes before Later.
        return {root + "/A.app", root + "/Apps/B.app", root + "/Apps/Deep/C.APP", root + "/Apps/Deep/Later/D.app"};
    }

    QTemporaryDir m_tmp;
    QString root;
};

TEST_F(BundleTree, ReportsBundlesWithoutEnteringThemOrHiddenFoldersOrLinks)
{
    MetadataQuery q(kAppsQuery);
    ASSERT_TRUE(q.HasHandle());
    q.SetSearchScope(root);
    ASSERT_TRUE(q.Execute(MetadataQuery::kWantsUpdates));
    ASSERT_TRUE(WaitComplete(q));
    EXPECT_EQ(Results(q), Expected());
    // Indexes outside the range give an empty string. With four results the valid ones are 0 to 3,
    // so -1 and 4 are the nearest bad ones on either side.
    EXPECT_EQ(q.ResultPath(-1), QString());
    EXPECT_EQ(q.ResultPath(q.ResultCount()), QString());
}

TEST_F(BundleTree, ExecutesOnlyOnce)
{
    MetadataQuery q(kAppsQuery);
    q.SetSearchScope(root);
    EXPECT_TRUE(q.Execute(MetadataQuery::kWantsUpdates));
    // The refused second call must also leave the first walk alone: the full list still arrives,
    // without duplicates.
    EXPECT_FALSE(q.Execute(MetadataQuery::kWantsUpdates));
    ASSERT_TRUE(WaitComplete(q));
    EXPECT_EQ(Results(q), Expected());
}

TEST_F(BundleTree, StopKeepsWhatWasGatheredAndFreezesIt)
{
    std::mutex m;
    std::condition_variable cv;
    bool held = false, released = false;
    std::atomic<int> visitedAfterStop{0};
    std::atomic<bool> stopped{false};
    // Called on the walk's thread, with the test's locals captured by reference. The counter and
    // the stopped flag are atomic because they are used without the mutex; held and released are
    // guarded by m. Counting comes before the path check so that any entry visited after the stop
    // is seen.
    MetadataQuery::SetEntryHookForTesting([&](const QString& path) {
        if (stopped) ++visitedAfterStop;
        // Sorted order brings the walk here after A.app and Apps/B.app and before anything inside
        // Deep, so exactly two results exist while it is held.
        if (!path.endsWith("/Apps/Deep")) return;
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
    });

    MetadataQuery q(kAppsQuery);
    q.SetSearchScope(root);
    ASSERT_TRUE(q.Execute(MetadataQuery::kWantsUpdates));
    {
        // The predicate covers a walk that reached the hook before this wait began. The block
        // gives m back at its end; the same thread locks it again below to release the walk.
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return held; }));
    }
    EXPECT_FALSE(q.IsGatheringComplete());
    // Has to return while the walk is still held in the hook, since the release comes later. The
    // flag is set only after that, so the counter leaves out whatever was visited before the stop.
    q.Stop();
    stopped = true;
    const QStringList partial = {root + "/A.app", root + "/Apps/B.app"};
    EXPECT_EQ(Results(q), partial);
    {
        std::lock_guard lock(m);
        released = true;
        cv.notify_all();
    }
    // The walk has to be over before the second comparison, or a late result could be missed. It
    // also keeps the hook from using locals that are gone.
    ASSERT_TRUE(QTest::qWaitFor([] { return MetadataQuery::RunningWalks() == 0; }, 60000));
    EXPECT_EQ(Results(q), partial);
    // A stopped query never turns complete, even once its walk has ended, so waiting for
    // completion after Stop would run into the time limit.
    EXPECT_FALSE(q.IsGatheringComplete());
    // The walk left right after the held folder instead of going on to Deep's children.
    EXPECT_LE(visitedAfterStop.load(), 1);
}

TEST_F(BundleTree, DroppingAQueryMidWalkDoesNotWaitForTheWalk)
{
    std::mutex m;
    std::condition_variable cv;
    bool held = false, released = false;
    MetadataQuery::SetEntryHookForTesting([&](const QString& path) {
        if (!path.endsWith("/Apps/Deep")) return;
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
    });
    {
        MetadataQuery q(kAppsQuery);
        q.SetSearchScope(root);
        ASSERT_TRUE(q.Execute(MetadataQuery::kWantsUpdates));
        // Declared after q and so destroyed before it: m is already unlocked when the query's
        // destructor runs. A destructor that waited for the walk would never return, because
        // released is set only after this block.
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return held; }));
    }  // destroyed while its walk is held: must return here, not deadlock
    {
        std::lock_guard lock(m);
        released = true;
        cv.notify_all();
    }
    // The walk still runs the hook, which uses this test's locals: let it end first.
    EXPECT_TRUE(QTest::qWaitFor([] { return MetadataQuery::RunningWalks() == 0; }, 60000));
}

TEST(MetadataQuery, OnlyTheSystemsQueryTextIsUnderstood)
{
    // The last text is the accepted one with an "s" added, so matching only its beginning would
    // not pass.
    for (const char* text : {"", "kMDItemContentType == 'com.apple.application-bundle'", "kMDItemFSName = *",
                             "kMDItemContentTypeTree = com.apple.applications"}) {
        MetadataQuery q(text);
        EXPECT_FALSE(q.HasHandle()) << text;
        EXPECT_FALSE(q.Execute(MetadataQuery::kWantsUpdates)) << text;
        EXPECT_EQ(q.ResultCount(), 0);
    }
    EXPECT_TRUE(MetadataQuery(kAppsQuery).HasHandle());
}

TEST(MetadataQuery, MissingScopeGathersNothing)
{
    MetadataQuery q(kAppsQuery);
    q.SetSearchScope("/nonexistent/purgelane/scope");
    // A scope that does not exist is no error: Execute succeeds and gathering still completes,
    // with zero results, so a waiting caller is not left hanging.
    ASSERT_TRUE(q.Execute(MetadataQuery::kWantsUpdates));
    ASSERT_TRUE(WaitComplete(q));
    EXPECT_EQ(q.ResultCount(), 0);
}

TEST(MetadataQuery, WithoutScopeSearchesTheApplicationFoldersBelowTheSystemRoot)
{
    QTemporaryDir sys;
    ASSERT_TRUE(sys.isValid());
    // The bundle in Library lies below the same root but outside the searched folders, so it must
    // be absent from the results.
    MakeDirs(sys.path(), {"Applications/X.app/Contents", "Applications/Utilities/U.app/Contents",
                          "Developer/Applications/Xcode.app/Contents", "Library/NotSearched.app/Contents"});
    // The exact comparison below holds only while the home's Applications folder has no other
    // bundles in it.
    const QString home = QDir::homePath();
    MakeDirs(home, {"Applications/Mine.app/Contents"});
    // Set before the query is built and kept to the end of the test, so the whole walk sees this
    // root.
    ScopedEnv root("PURGELANE_SYSTEM_ROOT", sys.path().toLocal8Bit());

    MetadataQuery q(kAppsQuery);
    ASSERT_TRUE(q.Execute(MetadataQuery::kWantsUpdates));
    ASSERT_TRUE(WaitComplete(q));
    // The folders are searched one after another, not merged into one sorted list: the root's
    // Applications, its Developer/Applications, then the home's.
    EXPECT_EQ(Results(q),
              QStringList({sys.path() + "/Applications/Utilities/U.app", sys.path() + "/Applications/X.app",
                           sys.path() + "/Developer/Applications/Xcode.app", home + "/Applications/Mine.app"}));
    QDir(home + "/Applications").removeRecursively();
}

TEST(MetadataQuery, ANameThatBeginsWithAByteOrderMarkIsReportedAsItIs)
{
    // Read alone, "\ufeffFoo.app" read as "Foo.app": that bundle was reported twice,
    // this one never, nor anything in a folder named so. A folder or bundle whose name
    // is not UTF-8 is walked and reported by its bytes, and has no path as text.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    const QString mark(QChar(0xFEFF));
    MakeDirs(root, {"Foo.app/Contents", mark + "Foo.app/Contents", mark + "Sub/Bar.app/Contents", "Sub/Baz.app"});
    // These folders are made with mkdir because QDir takes text, which cannot carry the lone byte
    // 0xFF.
    const QByteArray odd = QFile::encodeName(root) + "/odd\xff";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((odd + "/Odd.app").constData(), 0755), 0);
    ASSERT_EQ(::mkdir((QFile::encodeName(root) + "/odd\xff.app").constData(), 0755), 0);
    // A shared_ptr runs its deleter even for a null pointer, so this cleans up on every way out,
    // failed assertions included. It is declared after tmp and so runs before the temporary folder
    // is removed. rmdir takes only empty folders, hence the inner one first.
    const std::shared_ptr<void> removeOdd(nullptr, [&](void*) {
        ::rmdir((odd + "/Odd.app").constData());
        ::rmdir(odd.constData());
        ::rmdir((QFile::encodeName(root) + "/odd\xff.app").constData());
    });

    MetadataQuery q(kAppsQuery);
    q.SetSearchScope(root);
    ASSERT_TRUE(q.Execute(MetadataQuery::kWantsUpdates));
    ASSERT_TRUE(WaitComplete(q));
    // In the order of the names' bytes, the mark's after every ASCII one.
    EXPECT_EQ(Results(q), QStringList({root + "/Foo.app", root + "/Sub/Baz.app", "", "", root + "/" + mark + "Foo.app",
                                       root + "/" + mark + "Sub/Bar.app"}));
    // The two empty strings above are these results, at positions 2 and 3. The folder's name is
    // the beginning of the bundle's name and therefore sorts before it.
    EXPECT_EQ(NativeResults(q).mid(2, 2), QList<QByteArray>({odd + "/Odd.app", odd + ".app"}));
}

TEST(MetadataQuery, ANameThatIsNotUtf8IsNeverTakenForItsNeighbour)
{
    // Read as text, "Caf\xE9.app" became "Caf\uFFFD.app": the neighbour of that name
    // was reported twice and this bundle never, and the walk went into "Dir\uFFFD" in
    // place of "Dir\xFF".
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    const QString replacement(QChar::ReplacementCharacter);
    MakeDirs(root, {"Caf" + replacement + ".app/Contents", "Dir" + replacement + "/Other.app/Contents"});
    const QByteArray root8 = QFile::encodeName(root);
    // Parents stand before their children, so mkdir can go through the list forwards and the
    // cleanup has to go through it backwards.
    const QList<QByteArray> raw = {root8 + "/Caf\xE9.app", root8 + "/Dir\xFF", root8 + "/Dir\xFF/In.app"};
    for (const QByteArray& folder : raw) ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const std::shared_ptr<void> removeRaw(nullptr, [&](void*) {
        for (auto it = raw.rbegin(); it != raw.rend(); ++it) ::rmdir(it->constData());
    });

    MetadataQuery q(kAppsQuery);
    q.SetSearchScope(root);
    ASSERT_TRUE(q.Execute(MetadataQuery::kWantsUpdates));
    ASSERT_TRUE(WaitComplete(q));
    // Byte order again: the replacement character is EF BF BD in UTF-8, so E9 sorts before it and
    // FF after it.
    EXPECT_EQ(NativeResults(q), QList<QByteArray>({root8 + "/Caf\xE9.app", root8 + "/Caf\xEF\xBF\xBD.app",
                                                   root8 + "/Dir\xEF\xBF\xBD/Other.app", root8 + "/Dir\xFF/In.app"}));
    EXPECT_EQ(Results(q),
              QStringList({"", root + "/Caf" + replacement + ".app", root + "/Dir" + replacement + "/Other.app", ""}));
}

// A program running as root searches the Applications folder of root's own home,
// never that of a home the user who started it controls (sudo -E keeps HOME).
TEST(MetadataQuery, AsRootTheApplicationsOfAUsersHomeAreNotSearched)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    QTemporaryDir base(QStringLiteral("/tmp/purgelane-users-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    const QString home = base.path() + "/user";
    MakeDirs(home, {"Applications/Theirs.app/Contents"});
    // Gives the home an owner other than root, which makes it a user's home in the eyes of a
    // program running as root.
    ASSERT_EQ(::chown(QFile::encodeName(home).constData(), 65534, 65534), 0);
    ScopedEnv homeVariable("HOME", QFile::encodeName(home));

    MetadataQuery q(kAppsQuery);
    // Switched off only around Execute and back on before the assertion, because a failed ASSERT
    // returns at once and would leave the setting changed for later tests.
    EnvironmentTrust::TrustForTesting(false);
    const bool executed = q.Execute(MetadataQuery::kWantsUpdates);
    EnvironmentTrust::TrustForTesting(true);
    ASSERT_TRUE(executed);
    ASSERT_TRUE(WaitComplete(q));
    EXPECT_FALSE(Results(q).contains(home + "/Applications/Theirs.app")) << Results(q).join(' ').toStdString();
}

}  // namespace

namespace {

using Identity = std::pair<dev_t, ino_t>;

// stat follows links, so different paths to one folder give the same pair. An inode number is
// unique only within its device, so both parts are needed. A path that cannot be reached gives
// nullopt.
std::optional<Identity> IdentityOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

// The folders of the applications the profile tool lists, by identity; nullopt where
// it failed.
std::optional<std::set<Identity>> ProfiledApplications()
{
    const auto run = fixtures::StandInTools::run("system_profiler", {"-xml", "SPApplicationsDataType"});
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the early return follows by hand.
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    if (run.exitCode != 0) return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(run.out.constData(), uint32_t(run.out.size()), &root);
    if (!root) return std::nullopt;
    std::set<Identity> listed;
    // The nodes fetched here belong to root and must not be freed one by one. Without "_items" the
    // loop does not run and the set comes back empty, which is not the same as nullopt.
    const plist_t items = plist_dict_get_item(plist_array_get_item(root, 0), "_items");
    for (uint32_t i = 0; items && i < plist_array_get_size(items); ++i) {
        const plist_t path = plist_dict_get_item(plist_array_get_item(items, i), "path");
        char* text = nullptr;
        // The string is a copy the caller has to free, unlike the node it comes from.
        if (path && plist_get_node_type(path) == PLIST_STRING) plist_get_string_val(path, &text);
        if (text) {
            if (const auto identity = IdentityOf(QString::fromUtf8(text))) listed.insert(*identity);
            std::free(text);
        }
    }
    plist_free(root);
    return listed;
}

}  // namespace

// The Apps pane lists what this query finds in the root's Applications; the profile
// tool, which tells the leftover scan what is installed, knows every one of them,
// wherever the root's Applications leads: to a folder of its own, or (too high to be
// walked as a folder of applications) to the root itself or the home.
TEST(MetadataQuery, EveryApplicationTheAppsPaneListsIsOneTheProfileToolKnows)
{
    const struct {
        const char* what;
        const char* target;  // where the root's Applications leads ("" for a folder of its own)
    } layouts[] = {{"a folder of its own", ""}, {"the root", "<root>"}, {"\".\"", "."}, {"the home", "<home>"}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.what);
        fixtures::SystemRoot root;
        fixtures::TempHome home;
        const QString apps = root.applications();
        // An empty target keeps the fixture's own folder; otherwise that folder has to go before a
        // link can take its name.
        if (*layout.target) {
            ASSERT_TRUE(QDir(apps).removeRecursively());
            const QString target = QString(layout.target) == "<root>"   ? root.path()
                                   : QString(layout.target) == "<home>" ? home.path()
                                                                        : QString(layout.target);
            fixtures::Leftovers::symlink(apps, target);
        }
        // The real folder behind the link. Both "<root>" and "." end at the root, since a relative
        // target starts from the folder holding the link; used directly as a path, "." would mean
        // the working folder.
        const QString at = *layout.target ? QString(layout.target) == "<home>" ? home.path() : root.path() : apps;
        int made = 0;
        for (const QString& folder : {at, at + "/Tools", at + "/Kit.bundle/Contents/PlugIns", at + "/Library/Vendor",
                                      at + "/Users/Shared", at + "/Documents/Old"})
            fixtures::AppBundle(folder, "App" + QString::number(++made) + ".app").create();
        MetadataQuery query(kAppsQuery);
        // The scope is the link itself, so a link given as the scope is followed, unlike the links
        // met during a walk.
        query.SetSearchScope(apps);
        ASSERT_TRUE(query.Execute(MetadataQuery::kWantsUpdates));
        ASSERT_TRUE(WaitComplete(query));
        // Six bundles were made. The lower bound keeps the loop below from passing on an empty or
        // nearly empty list.
        ASSERT_GE(query.ResultCount(), 5);
        const std::optional<std::set<Identity>> known = ProfiledApplications();
        ASSERT_TRUE(known);
        // Checked in one direction only: the tool may know applications the query does not show.
        // Identities are compared because the two may spell the same folder differently.
        for (const QString& shown : Results(query)) {
            const auto identity = IdentityOf(shown);
            ASSERT_TRUE(identity) << shown.toStdString();
            EXPECT_TRUE(known->count(*identity)) << "not known to the profile tool: " << shown.toStdString();
        }
    }
}
