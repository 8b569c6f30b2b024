// Hostile and unusual input for the three scans: places the user cannot read, names
// that are not UTF-8, a crowded folder and Info.plist files built to hurt a parser.
// Whatever happens, no scan crashes and no leftover lies outside the ten locations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "scan/SharedEngine.h"
#include "scan/ThreadFindOrphans.h"
#include "scan/ThreadFindUninstaller.h"
#include "scan/ThreadFindUnsupported.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/scan/discovery/DiscoveryFixtures.h"

namespace {

using discovery::RunUnderOwner;
using discovery::ScanWorld;
using fixtures::AppBundle;
using fixtures::Leftovers;

std::vector<TRFoundItemPtr> LeftoversOf(const ScanWorld& w, bool* finished = nullptr)
{
    auto worker = std::make_shared<ThreadFindOrphans>();
    const auto run = RunUnderOwner(worker, QString());
    if (finished) *finished = run.finished;
    EXPECT_TRUE(run.finished);
    for (const TRFoundItemPtr& item : worker->xFoundItems) {
        const QString path = item->SourceFile->UnixPath();
        EXPECT_TRUE(w.locations().contains(QFileInfo(path).path())) << "outside the locations: " << path.toStdString();
    }
    return worker->xFoundItems;
}

QSet<QString> PathsOf(const std::vector<TRFoundItemPtr>& items)
{
    QSet<QString> paths;
    for (const auto& item : items) paths.insert(item->SourceFile->UnixPath());
    return paths;
}

QSet<QString> PathsOf(const std::vector<InstalledApplicationBRXPtr>& records)
{
    QSet<QString> paths;
    for (const auto& r : records) paths.insert(r->File.path());
    return paths;
}

void WriteNative(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

// The leftover scan on the road the preference "DebugScanForAppsManually" chooses.
struct Road {
    const char* what;
    bool walk;
};
const Road kRoads[] = {{"the system profile", false}, {"the walk", true}};

struct EndedScan {
    std::shared_ptr<ThreadFindOrphans> worker;
    bool ended = false;
    bool finished = false;
};

EndedScan RunLeftoverScanOn(const Road& road)
{
    const discovery::ScopedScanRoad scanRoad(road.walk);
    EndedScan scan;
    scan.worker = std::make_shared<ThreadFindOrphans>();
    const auto run = RunUnderOwner(scan.worker, QString());
    scan.ended = run.ended;
    scan.finished = run.finished;
    return scan;
}

TEST(BadInput, UnreadablePlacesAsAnotherUser)
{
    if (!discovery::InProbe()) {
        discovery::RunProbe("BadInput.UnreadablePlacesAsAnotherUser");
        return;
    }
    // In the probe: an unprivileged user, so that modes really keep us out.
    ScanWorld w;
    AppBundle(w.applications(), "Keeper.app").identifier("com.vendor.app").create();
    const QString visible = AppBundle(w.applications(), "Visible.app").create();
    AppBundle(w.applications() + "/Locked", "Inside.app").create();
    const QString lockedApps = w.applications() + "/Locked";
    const QString caches = w.inHome("Library/Caches");
    Leftovers::file(caches + "/com.vendor.gone.cache.db", 5);
    const QString prefs = Leftovers::file(w.preferences() + "/com.vendor.gone.plist", 5);
    const QString lockedState =
        Leftovers::folder(w.inHome("Library/Saved Application State/com.vendor.gone.savedState"), {{"w.data", 100}});
    ASSERT_EQ(::chmod(caches.toLocal8Bit().constData(), 0), 0);
    ASSERT_EQ(::chmod(lockedApps.toLocal8Bit().constData(), 0), 0);
    ASSERT_EQ(::chmod(lockedState.toLocal8Bit().constData(), 0), 0);
    ASSERT_NE(::access(caches.toLocal8Bit().constData(), R_OK), 0) << "the probe can still read a mode-0 folder";

    // What the locked application folder holds is unknown, not absent: on either road
    // the leftover scan lists nothing and names it.
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.what);
        const EndedScan scan = RunLeftoverScanOn(road);
        ASSERT_TRUE(scan.ended);
        EXPECT_TRUE(scan.worker->xFoundItems.empty());
        EXPECT_EQ(scan.worker->LastMajorStatus, "Failed!");
        EXPECT_EQ(scan.worker->LastMinorStatus,
                  "Could not list the installed applications: the folder \"" + lockedApps + "\" could not be read.");
    }

    bool complete = true;
    const auto walked =
        SharedEngine::WalkForBundles(FolderItem(), false, InstalledApplicationBRX::Size::Measured, &complete);
    EXPECT_EQ(discovery::Sorted(PathsOf(walked)),
              discovery::Sorted((QSet<QString>{w.applications() + "/Keeper.app", visible})));
    // What the locked folder holds is unknown, not absent: the list says it is not whole.
    EXPECT_FALSE(complete);
    // So does the list of what is installed on the walk's road; a locked folder of a
    // Library (the Caches, a saved state) hides no installed bundle it needs.
    bool installedComplete = true;
    SharedEngine::FindBundles(FolderItem(), true, true, true, InstalledApplicationBRX::Size::NamesOnly,
                              &installedComplete);
    EXPECT_FALSE(installedComplete);
    // So does one that can be listed but not entered: nothing it holds can be looked at.
    ::chmod(lockedApps.toLocal8Bit().constData(), 0444);
    SharedEngine::WalkForBundles(FolderItem(), false, InstalledApplicationBRX::Size::NotNeeded, &complete);
    EXPECT_FALSE(complete);
    ::chmod(lockedApps.toLocal8Bit().constData(), 0755);
    SharedEngine::WalkForBundles(FolderItem(), false, InstalledApplicationBRX::Size::NotNeeded, &complete);
    EXPECT_TRUE(complete);
    SharedEngine::FindBundles(FolderItem(), true, true, true, InstalledApplicationBRX::Size::NamesOnly,
                              &installedComplete);
    EXPECT_TRUE(installedComplete);
    // With every application folder read, the locked Caches and saved state stop
    // neither road: they are listed as they can be, the Caches' entries not at all.
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.what);
        const EndedScan scan = RunLeftoverScanOn(road);
        ASSERT_TRUE(scan.finished);
        EXPECT_EQ(discovery::Sorted(PathsOf(scan.worker->xFoundItems)),
                  discovery::Sorted((QSet<QString>{prefs, lockedState})));
        for (const auto& item : scan.worker->xFoundItems) {
            if (item->SourceFile->UnixPath() == lockedState) {
                EXPECT_EQ(item->SourceFile->Size, 0u);
            }
        }
    }
    // A locked hidden folder is never entered by the walk of the lists, so it hides
    // nothing from them.
    const QString hidden = w.applications() + "/.locked";
    QDir().mkpath(hidden);
    ASSERT_EQ(::chmod(hidden.toLocal8Bit().constData(), 0), 0);
    SharedEngine::WalkForBundles(FolderItem(), false, InstalledApplicationBRX::Size::NotNeeded, &complete);
    EXPECT_TRUE(complete);
    ::chmod(hidden.toLocal8Bit().constData(), 0755);

    for (const QString& path : {caches, lockedApps, lockedState}) ::chmod(path.toLocal8Bit().constData(), 0755);
}

// Every place where the system keeps applications or panes that cannot be read stops
// the leftover scan on either road, which names it: its applications' files would
// otherwise be offered. So does one that can be listed but not entered (read without
// search permission, as a "chmod -R 644" leaves it), where nothing listed can be
// looked at: the scan names the first such name. The same folders read, the scan
// keeps those files.
TEST(BadInput, AFolderWhereBundlesMayLieThatCannotBeReadStopsTheLeftoverScan)
{
    if (!discovery::InProbe()) {
        discovery::RunProbe("BadInput.AFolderWhereBundlesMayLieThatCannotBeReadStopsTheLeftoverScan");
        return;
    }
    struct Case {
        const char* what;
        QString locked;  // relative to the root ("root/...") or the home ("home/...")
        QString bundleFolder;
        QString bundle;
        QString named;  // the folder the message names, where it is not the locked one
        // The same where the locked folder can be listed: a starting folder's first name
        // that cannot be looked at; a folder in one, itself.
        QString namedListed;
    } cases[] = {
        {"a folder of the root's Applications", "root/Applications/Admin", "root/Applications/Admin", "Knob.app", "",
         "root/Applications/Admin"},
        {"the root's Applications itself", "root/Applications", "root/Applications", "Knob.app", "",
         "root/Applications/Knob.app"},
        {"the folder that holds an application folder", "root/Network", "root/Network/Applications", "Knob.app",
         "root/Network/Applications", "root/Network/Applications"},
        {"the system's applications", "root/System/Applications", "root/System/Applications", "Knob.app", "",
         "root/System/Applications/Knob.app"},
        {"a folder of the home's Applications", "home/Applications/Mine", "home/Applications/Mine", "Knob.app", "",
         "home/Applications/Mine"},
        {"the home's pane folder", "home/Library/PreferencePanes", "home/Library/PreferencePanes", "Knob.prefPane", "",
         "home/Library/PreferencePanes/Knob.prefPane"},
        {"a folder of the root's pane folder", "root/Library/PreferencePanes/Vendor",
         "root/Library/PreferencePanes/Vendor", "Knob.prefPane", "", "root/Library/PreferencePanes/Vendor"},
    };
    const struct {
        const char* what;
        mode_t mode;
    } modes[] = {{"that cannot be listed", 0}, {"that can be listed but not entered", 0444}};
    for (const Case& c : cases) {
        for (const auto& mode : modes) {
            for (const Road& road : kRoads) {
                SCOPED_TRACE(std::string(c.what) + ", " + mode.what + ", " + road.what);
                ScanWorld w;
                const auto place = [&w](const QString& relative) {
                    return relative.startsWith("root/") ? w.root() + relative.mid(4) : w.home() + relative.mid(4);
                };
                AppBundle(place(c.bundleFolder), c.bundle).identifier("com.knob.app").create();
                const QString kept = Leftovers::file(w.preferences() + "/com.knob.app.plist", 10);
                Leftovers::file(w.preferences() + "/com.vendor.gone.plist", 10);
                const QString locked = place(c.locked);
                ASSERT_EQ(::chmod(locked.toLocal8Bit().constData(), mode.mode), 0);
                const EndedScan scan = RunLeftoverScanOn(road);
                ::chmod(locked.toLocal8Bit().constData(), 0755);
                ASSERT_TRUE(scan.ended);
                EXPECT_TRUE(scan.worker->xFoundItems.empty());
                EXPECT_EQ(scan.worker->LastMajorStatus, "Failed!");
                const QString named = mode.mode != 0      ? place(c.namedListed)
                                      : c.named.isEmpty() ? locked
                                                          : place(c.named);
                EXPECT_EQ(scan.worker->LastMinorStatus.toStdString(),
                          ("Could not list the installed applications: the folder \"" + named + "\" could not be read.")
                              .toStdString());
                EXPECT_TRUE(QFileInfo::exists(kept));
                // Readable again, it holds an installed bundle whose files are kept.
                const EndedScan again = RunLeftoverScanOn(road);
                ASSERT_TRUE(again.finished);
                EXPECT_EQ(discovery::Sorted(PathsOf(again.worker->xFoundItems)),
                          discovery::Sorted((QSet<QString>{w.preferences() + "/com.vendor.gone.plist"})));
            }
        }
    }
}

// A folder of the Applications moved aside and back over and over while leftover scans
// run (an updater at work): on either road each scan keeps the files of the
// application in it, listing what is left over, or stops and names a place it found
// moving. Once it has settled, the scan reads normally.
TEST(BadInput, AFolderOfApplicationsThatMovesWhileItIsScannedIsNeverTakenForAbsent)
{
    ScanWorld w;
    const QString folder = w.applications() + "/Flicker";
    const QString aside = w.applications() + "/Flicker.x";
    AppBundle(folder, "Fl.app").identifier("com.knobworks.flicker").create();
    const QString kept = Leftovers::file(w.preferences() + "/com.knobworks.flicker.plist", 10);
    const QString gone = Leftovers::file(w.preferences() + "/com.vendor.gone.plist", 10);
    const QByteArray from = QFile::encodeName(folder);
    const QByteArray to = QFile::encodeName(aside);
    std::atomic<bool> moving{true};
    std::atomic<int> moves{0};
    std::thread mover([&] {
        while (moving.load()) {
            if (::rename(from.constData(), to.constData()) == 0) ++moves;
            ::rename(to.constData(), from.constData());
        }
    });
    int stopped = 0;
    for (const Road& road : kRoads) {
        for (int run = 0; run < 25; ++run) {
            SCOPED_TRACE(std::string(road.what) + ", scan " + std::to_string(run));
            const EndedScan scan = RunLeftoverScanOn(road);
            ASSERT_TRUE(scan.ended);
            if (scan.worker->LastMajorStatus != "Failed!") {
                EXPECT_EQ(discovery::Sorted(PathsOf(scan.worker->xFoundItems)),
                          discovery::Sorted((QSet<QString>{gone})));
                continue;
            }
            ++stopped;
            EXPECT_TRUE(scan.worker->xFoundItems.empty());
            const QString minor = scan.worker->LastMinorStatus;
            EXPECT_TRUE(minor.startsWith("Could not list the installed applications: the folder \"" + folder) ||
                        minor.startsWith("Could not list the installed applications: the folder \"" + aside))
                << minor.toStdString();
        }
    }
    moving = false;
    mover.join();
    EXPECT_GT(moves.load(), 0);
    (void)stopped;  // how many scans met it moving depends on the machine
    if (!QFileInfo::exists(folder)) QDir().rename(aside, folder);
    EXPECT_TRUE(QFileInfo::exists(kept));
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.what);
        const EndedScan scan = RunLeftoverScanOn(road);
        ASSERT_TRUE(scan.finished);
        EXPECT_EQ(discovery::Sorted(PathsOf(scan.worker->xFoundItems)), discovery::Sorted((QSet<QString>{gone})));
    }
}

TEST(BadInput, NamesThatAreNotUtf8AreNeverOffered)
{
    ScanWorld w;
    const QByteArray prefs = w.preferences().toLocal8Bit();
    WriteNative(prefs + "/com.vendor.gone\xff.plist", "x");
    WriteNative(prefs + "/com.vendor.gone.x\xfe\xfd.plist", "x");
    WriteNative(prefs + "/\xc3\x28.plist", "x");
    const QString good = Leftovers::file(w.preferences() + "/com.vendor.gone.plist", 3);
    const QString accented =
        Leftovers::file(w.preferences() + QString::fromUtf8("/com.vendor.gone.Caf\xc3\xa9.plist"), 3);
    ASSERT_EQ(::mkdir((w.applications().toLocal8Bit() + "/Bad\xff.app").constData(), 0755), 0);
    AppBundle(w.applications(), "Fine.app").create();

    EXPECT_EQ(discovery::Sorted(PathsOf(LeftoversOf(w))), discovery::Sorted((QSet<QString>{good, accented})));
    auto worker = std::make_shared<ThreadFindUninstaller>();
    const auto run = RunUnderOwner(worker, w.applications());
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(PathsOf(worker->xFoundItems).contains(w.applications() + "/Fine.app"));
    // QTemporaryDir cannot remove what it cannot name.
    for (const QByteArray& name :
         {prefs + "/com.vendor.gone\xff.plist", prefs + "/com.vendor.gone.x\xfe\xfd.plist", prefs + "/\xc3\x28.plist"})
        ::unlink(name.constData());
    ::rmdir((w.applications().toLocal8Bit() + "/Bad\xff.app").constData());
}

TEST(BadInput, AHundredThousandEntriesInOneLocation)
{
    ScanWorld w;
    const QByteArray caches = w.inHome("Library/Caches").toLocal8Bit();
    for (int i = 0; i < 100000; ++i) {
        const QByteArray name = caches + "/entry-" + QByteArray::number(i) + (i % 2 ? ".plist" : ".cache");
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QString left = Leftovers::file(w.inHome("Library/Caches/com.vendor.gone.data.db"), 9);
    const auto items = LeftoversOf(w);
    EXPECT_EQ(discovery::Sorted(PathsOf(items)), discovery::Sorted((QSet<QString>{left})));
}

// Info.plist files built to hurt: nesting deep enough to overflow a recursive parser,
// strings of many megabytes, a file too large to be an Info.plist, and garbage.
struct BombWorld : ScanWorld {
    QString keeper, deep, huge, oversized, garbage;

    BombWorld()
    {
        keeper = AppBundle(applications(), "Keeper.app").identifier("com.vendor.app").create();
        QByteArray nested =
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
            "<string>com.bomb.deep</string><key>Bomb</key>";
        nested += QByteArray("<array>").repeated(220000) + QByteArray("</array>").repeated(220000) + "</dict></plist>";
        deep = AppBundle(applications(), "Deep.app").rawInfoPlist(nested).create();
        const QByteArray longText(12 * 1024 * 1024, 'n');
        huge = AppBundle(applications(), "Huge.app")
                   .identifier("com.bomb.huge")
                   .name(QString::fromLatin1(longText))
                   .minimumSystemVersion("99.1")
                   .create();
        oversized = AppBundle(applications(), "Oversized.app")
                        .rawInfoPlist(QByteArray(20 * 1024 * 1024, ' ') + "<plist/>")
                        .create();
        garbage =
            AppBundle(applications(), "Garbage.app").rawInfoPlist(QByteArray("\0\1bplist00\xff\xff", 12)).create();
        // What they might leave: kept or listed, never a crash.
        Leftovers::file(preferences() + "/com.vendor.app.plist", 1);
        Leftovers::file(preferences() + "/com.vendor.gone.plist", 1);
    }
};

TEST(BadInput, InfoPlistBombsAreHandled)
{
    BombWorld w;
    bool finished = false;
    // No dictionary can be read from three of them, so nobody can learn those
    // applications' identifiers: the leftover scan lists nothing, and names the first.
    auto leftovers = std::make_shared<ThreadFindOrphans>();
    const auto scan = RunUnderOwner(leftovers, QString());
    ASSERT_TRUE(scan.finished);
    EXPECT_TRUE(leftovers->xFoundItems.empty());
    EXPECT_EQ(leftovers->LastMajorStatus, "Failed!");
    EXPECT_EQ(leftovers->LastMinorStatus,
              "Could not read the Info.plist of \"" + w.deep + "\", so its files cannot be told from leftovers.");
    // Without them, the one of many megabytes names its application like any other.
    for (const QString& unreadable : {w.deep, w.oversized, w.garbage}) {
        const QString info = unreadable + "/Contents/Info.plist";
        ASSERT_TRUE(QFile::rename(info, info + ".away"));
    }
    const auto items = LeftoversOf(w, &finished);
    ASSERT_TRUE(finished);
    EXPECT_EQ(discovery::Sorted(PathsOf(items)),
              discovery::Sorted((QSet<QString>{w.preferences() + "/com.vendor.gone.plist"})));
    for (const QString& unreadable : {w.deep, w.oversized, w.garbage}) {
        const QString info = unreadable + "/Contents/Info.plist";
        ASSERT_TRUE(QFile::rename(info + ".away", info));
    }

    auto finder = std::make_shared<ThreadFindUninstaller>();
    const auto run = RunUnderOwner(finder, w.applications());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(discovery::Sorted(PathsOf(finder->xFoundItems)),
              discovery::Sorted((QSet<QString>{w.keeper, w.deep, w.huge, w.oversized, w.garbage})));
    for (const auto& r : finder->xFoundItems) {
        if (r->File.path() == w.deep) {
            EXPECT_TRUE(r->BundleID.isEmpty());
        }
    }

    EXPECT_EQ(discovery::Sorted(PathsOf(SharedEngine::WalkForBundles(FolderItem(), false))),
              discovery::Sorted((QSet<QString>{w.keeper, w.deep, w.huge, w.oversized, w.garbage})));

    discovery::Script uname("echo x86_64");
    discovery::ToolOverride tool("/usr/bin/uname", uname.path());
    auto unsupported = std::make_shared<ThreadFindUnsupported>();
    unsupported->StartFolder = FolderItem(w.applications());
    unsupported->DeepScan = true;
    const auto run2 = RunUnderOwner(unsupported, w.applications());
    ASSERT_TRUE(run2.finished);
    // The application with the name of many megabytes asks for a far newer system.
    QSet<QString> listed;
    for (const auto& item : unsupported->xFoundItems) listed.insert(item->SourceFile->UnixPath());
    EXPECT_TRUE(listed.contains(w.huge));
    EXPECT_FALSE(listed.contains(w.keeper));
}

}  // namespace
