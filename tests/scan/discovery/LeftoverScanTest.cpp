// The leftover scan: what removed applications left in the ten common places, and
// what an installed application (or the system, or we ourselves) keeps out of it.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

#include "core/prefs/CorePreferences.h"
#include "scan/ThreadFindOrphans.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/ByteNamed.h"
#include "tests/fixtures/ExecutableImage.h"
#include "tests/fixtures/InfoPlistShapes.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/fixtures/OpenCounter.h"
#include "tests/scan/discovery/DiscoveryFixtures.h"

namespace {

using discovery::RunUnderOwner;
using discovery::ScanWorld;
using fixtures::AppBundle;
using fixtures::Leftovers;

struct Scan {
    std::shared_ptr<ThreadFindOrphans> worker;
    discovery::OwnerRun run;
    QMap<QString, TRFoundItemPtr> byPath;

    QSet<QString> paths() const
    {
        QSet<QString> s;
        for (auto it = byPath.begin(); it != byPath.end(); ++it) s.insert(it.key());
        return s;
    }
};

Scan RunLeftoverScan(const std::function<void(ThreadBRX&)>& onRefresh = {})
{
    Scan scan;
    scan.worker = std::make_shared<discovery::Unthrottled<ThreadFindOrphans>>();
    scan.run = RunUnderOwner(scan.worker, QString(), onRefresh);
    for (const TRFoundItemPtr& item : scan.worker->xFoundItems) scan.byPath.insert(item->SourceFile->UnixPath(), item);
    return scan;
}

// An installed "com.vendor.app" (Keeper), a preference pane, and the traces of a
// removed "com.vendor.gone" in several locations.
struct LeftoverWorld : ScanWorld {
    QString gonePrefs, goneState, goneSupport, goneHelper, goneShared, goneFolderNoExt;

    LeftoverWorld()
    {
        AppBundle(applications(), "Keeper.app").identifier("com.vendor.app").name("Keeper").create();
        AppBundle(inHome("Library/PreferencePanes"), "Knob.prefPane").identifier("org.knobs.Knob").create();

        gonePrefs = Leftovers::file(preferences() + "/com.vendor.gone.plist", 700);
        goneState = Leftovers::folder(inHome("Library/Saved Application State/com.vendor.gone.savedState"),
                                      {{"windows.plist", 300}, {"data.data", 1200}});
        goneSupport = Leftovers::folder(inHome("Library/Application Support/gone"), {{"db/store.sqlite", 4096}});
        goneHelper = Leftovers::file(inHome("Library/Caches/com.vendor.gone.helper.cache"), 10);
        goneShared = Leftovers::file(usersShared() + "/com.vendor.gone.shared.log", 5);
        // Three parts, no extension: neither parses nor equals the match word.
        goneFolderNoExt = Leftovers::folder(inHome("Library/Caches/com.vendor.gone"), {{"x", 1}});

        // Kept by the installed application, by the prefix test and its name.
        Leftovers::file(preferences() + "/com.vendor.app.plist", 10);
        Leftovers::file(preferences() + "/com.vendor.app.agent.plist", 10);
        Leftovers::folder(inHome("Library/Application Support/Keeper"), {{"a", 1}});
        Leftovers::file(preferences() + "/org.knobs.Knob.plist", 10);
        // Kept by the system and by us.
        Leftovers::file(preferences() + "/com.apple.finder.plist", 10);
        Leftovers::file(preferences() + "/com.apple.gone.thing.plist", 10);
        Leftovers::file(preferences() + "/.DS_Store", 10);
        Leftovers::file(preferences() + "/com.brellix.Purgelane.plist", 10);
        Leftovers::folder(inHome("Library/Application Support/com.brellix.Purgelane"), {{"x", 1}});
    }
};

TEST(LeftoverScan, RemovedApplicationsTracesAreListedCheckedWithTheirSizes)
{
    LeftoverWorld w;
    const Scan scan = RunLeftoverScan();
    ASSERT_TRUE(scan.run.finished);
    EXPECT_EQ(discovery::Sorted(scan.paths()),
              discovery::Sorted((QSet<QString>{w.gonePrefs, w.goneState, w.goneSupport, w.goneHelper, w.goneShared})));
    for (const TRFoundItemPtr& item : scan.worker->xFoundItems) {
        const QString path = item->SourceFile->UnixPath();
        EXPECT_TRUE(item->UserEnabled) << path.toStdString();
        EXPECT_EQ(qint64(item->SourceFile->Size), Leftovers::sizeOf(path)) << path.toStdString();
        EXPECT_TRUE(w.locations().contains(QFileInfo(path).path())) << path.toStdString();
    }
    // Items come in the order of the locations, then of the entries.
    ASSERT_EQ(scan.worker->xFoundItems.size(), 5u);
    EXPECT_EQ(scan.worker->xFoundItems.front()->SourceFile->UnixPath(), w.goneShared);
    EXPECT_EQ(scan.worker->xFoundItems.back()->SourceFile->UnixPath(), w.goneState);
}

// The profile tool reads every installed application's Info.plist; the scan takes
// what it reports and reads none of them again, for its records or for the Launch
// Services index it asks about the candidates nothing else accounts for. The
// results stay those of reading them.
TEST(LeftoverScan, EachInstalledApplicationsInfoPlistIsReadOnce)
{
    LeftoverWorld w;
    const QString unnamed = AppBundle(w.applications(), "Plain Name.app").removeInfo("CFBundleName").create();
    Leftovers::file(w.preferences() + "/org.other.Plain Name.plist", 1);  // kept by the file name
    std::vector<std::unique_ptr<fixtures::OpenCounter>> contents;
    QStringList bundles{w.applications() + "/Keeper.app", unnamed, w.inHome("Library/PreferencePanes/Knob.prefPane")};
    for (const QString& bundle : bundles)
        contents.push_back(std::make_unique<fixtures::OpenCounter>(bundle + "/Contents"));
    const Scan scan = RunLeftoverScan();
    ASSERT_TRUE(scan.run.finished);
    EXPECT_EQ(discovery::Sorted(scan.paths()),
              discovery::Sorted((QSet<QString>{w.gonePrefs, w.goneState, w.goneSupport, w.goneHelper, w.goneShared})));
    for (size_t i = 0; i < contents.size(); ++i)
        EXPECT_EQ(contents[i]->Opens("Info.plist"), 1) << bundles[qsizetype(i)].toStdString();
}

TEST(LeftoverScan, ALocationsItemsComeInTheOrderOfItsListing)
{
    // Names that differ only in letter case, share their first sixteen characters,
    // end within them, or are not plain ASCII ("\u212A" folds to "k"): the items keep
    // the order in which FolderItem::children lists the location.
    ScanWorld w;
    const QString p = w.preferences();
    QSet<QString> found;
    for (const char* name : {"com.vendor.gone.plist",
                             "com.vendor.gone.a.plist",
                             "COM.VENDOR.GONE.A.plist",
                             "com.vendor.gone.A.plist",
                             "com.vendor.gone.aa.plist",
                             "com.vendor.gone.a-b.plist",
                             "com.vendor.gone.a_b.plist",
                             "com.vendor.gone.Z.plist",
                             "com.vendor.gone.z.plist",
                             "com.vendor.gone.0.plist",
                             "com.vendor.gone.~.plist",
                             "com.vendor.gone.k.plist",
                             "com.vendor.gone.K.plist",
                             "com.vendor.gone.\u212A.plist",
                             "com.vendor.gone.\u00E9.plist",
                             "com.vendor.gone.\u00C9.plist",
                             "com.vendor.gonE.a.long.name.past.sixteen.plist",
                             "com.vendor.gonE.a.long.name.past.sixteeN.plist",
                             "com.vendor.gone.a.long.name.past.sixteen.plist",
                             "gone",
                             "Gone",
                             "GONE"})
        found << Leftovers::file(p + "/" + QString::fromUtf8(name), 1);
    found << Leftovers::file(p + "/com.vendor.other.plist", 1);
    const Scan scan = RunLeftoverScan();
    ASSERT_TRUE(scan.run.finished);
    QStringList listed;
    for (const FolderItem& child : FolderItem(p).children())
        if (found.contains(child.path())) listed << child.name();
    ASSERT_EQ(listed.size(), found.size());
    QStringList items;
    for (const TRFoundItemPtr& item : scan.worker->xFoundItems)
        if (QFileInfo(item->SourceFile->UnixPath()).path() == p) items << item->SourceFile->Name;
    EXPECT_EQ(items.join('\n').toStdString(), listed.join('\n').toStdString());
}

TEST(LeftoverScan, ANameThatBeginsWithAByteOrderMarkIsNoOtherNamesLeftover)
{
    // Read alone, "\ufeffcom.vendor.lost.plist" lost its mark: it gave the candidate
    // "com.vendor.lost" and was offered as that identifier's leftover. With its mark,
    // its first part is no domain, and it begins with no orphan's identifier.
    LeftoverWorld w;
    const QString mark(QChar(0xFEFF));
    Leftovers::file(w.preferences() + "/" + mark + "com.vendor.lost.plist", 10);
    Leftovers::file(w.inHome("Library/Caches/") + mark + "com.vendor.gone.helper.cache", 10);
    Leftovers::file(w.preferences() + "/" + mark + "gone", 10);
    const Scan scan = RunLeftoverScan();
    ASSERT_TRUE(scan.run.finished);
    EXPECT_EQ(discovery::Sorted(scan.paths()),
              discovery::Sorted((QSet<QString>{w.gonePrefs, w.goneState, w.goneSupport, w.goneHelper, w.goneShared})));
}

TEST(LeftoverScan, PassThreeSeesTheLocationAsItIsWhenItGetsThere)
{
    // Pass 3 reads each location again when its turn comes: an entry that appeared
    // since pass 2 is parsed then and listed when it continues an orphan identifier,
    // and one that has gone is not listed. Entries pass 2 saw keep what it made of them.
    LeftoverWorld w;
    const QString late = w.preferences() + "/com.vendor.gone.late.plist";
    bool changed = false;
    const Scan scan = RunLeftoverScan([&](ThreadBRX& worker) {
        if (!changed && worker.LastMinorStatus == "~/Library/Preferences") {
            changed = true;
            Leftovers::file(late, 40);
            QFile::remove(w.gonePrefs);
        }
    });
    ASSERT_TRUE(scan.run.finished);
    ASSERT_TRUE(changed);
    EXPECT_EQ(discovery::Sorted(scan.paths()),
              discovery::Sorted((QSet<QString>{late, w.goneState, w.goneSupport, w.goneHelper, w.goneShared})));
    EXPECT_EQ(qint64(scan.byPath.value(late)->SourceFile->Size), 40);
}

TEST(LeftoverScan, StatusLinesAndTheRunningCount)
{
    LeftoverWorld w;
    bool sawUncheckedWhileRunning = false;
    const Scan scan = RunLeftoverScan([&](ThreadBRX& t) {
        for (const TRFoundItemPtr& item : static_cast<ThreadFindOrphans&>(t).xFoundItems)
            if (!item->UserEnabled) sawUncheckedWhileRunning = true;
    });
    ASSERT_TRUE(scan.run.finished);
    EXPECT_TRUE(sawUncheckedWhileRunning);
    const auto& r = scan.run.refreshes;
    ASSERT_GE(r.size(), 6u);
    EXPECT_EQ(r[0].major, "Configuring...");
    EXPECT_EQ(r[0].minor, "Please wait.");
    EXPECT_EQ(r[1].major, "Finding Applications...");
    EXPECT_EQ(r[1].minor, "Creating a system profile. Please wait.");
    EXPECT_EQ(r[2].major, "Analyzing Applications...");
    EXPECT_EQ(r[2].minor, "Please wait.");
    EXPECT_EQ(r.back().major, "Finishing...");
    EXPECT_EQ(r.back().minor, "Please wait.");

    QSet<QString> analyzed;
    int scanningPleaseWait = 0;
    int lastCount = 0;
    QStringList minorsOfPass3;
    for (const auto& refresh : r) {
        if (refresh.major == "Analyzing Applications..." && refresh.minor != "Please wait.")
            analyzed.insert(refresh.minor);
        if (refresh.major == "Scanning Common Locations..." && refresh.minor == "Please wait.") ++scanningPleaseWait;
        if (refresh.major == "Scanning Common Locations..." && refresh.minor != "Please wait.") {
            // Each location of pass 3 sets both lines: the stage and the location.
            EXPECT_FALSE(minorsOfPass3.contains(refresh.minor)) << refresh.minor.toStdString();
            minorsOfPass3 << refresh.minor;
        }
        if (refresh.major.startsWith("Scanning Common Locations... ")) {
            // Each entry adds one, under its location's line.
            const int count = refresh.major.mid(29).toInt();
            EXPECT_EQ(count, lastCount + 1);
            lastCount = count;
            ASSERT_FALSE(minorsOfPass3.isEmpty());
            EXPECT_EQ(refresh.minor, minorsOfPass3.last());
        }
        EXPECT_EQ(refresh.progressMaximum, 0);
    }
    EXPECT_EQ(analyzed, (QSet<QString>{"Keeper", "Knob"}));
    EXPECT_EQ(scanningPleaseWait, 1);
    // Every entry of every location counts, skipped ones included.
    int entries = 0;
    for (const QString& location : w.locations())
        entries +=
            int(QDir(location).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size());
    EXPECT_EQ(lastCount, entries);
    EXPECT_EQ(minorsOfPass3.size(), w.locations().size());
    EXPECT_EQ(minorsOfPass3.first(), w.usersShared());
    EXPECT_TRUE(minorsOfPass3.contains("~/Library/Preferences"));
    EXPECT_TRUE(minorsOfPass3.contains("~/Documents"));
}

TEST(LeftoverScan, InstalledNamesAndPrefixesHideCandidatesOfAnyVendor)
{
    ScanWorld w;
    AppBundle(w.applications(), "Tool.app").identifier("net.maker.Tool").create();
    AppBundle(w.applications(), "Office.app").identifier("com.microsoft.office.setupassistant").create();
    AppBundle(w.applications(), "Console.app").identifier("com.parallels.desktop.console").create();
    const QString p = w.preferences();
    Leftovers::file(p + "/org.other.Tool.plist", 1);                  // product part is an installed name
    Leftovers::file(p + "/com.microsoft.office.plist", 1);            // extra installed identifier
    Leftovers::file(p + "/com.microsoft.office.licensing.plist", 1);  // ... and its continuations
    Leftovers::file(p + "/com.parallels.Parallels.plist", 1);         // companion identifier
    Leftovers::file(p + "/com.parallels.Parallels.Helper.plist", 1);
    Leftovers::file(p + "/com.parallels.Parallels Desktop Statistics.plist", 1);
    const QString orphan = Leftovers::file(p + "/com.parallels.other.plist", 1);
    const Scan scan = RunLeftoverScan();
    ASSERT_TRUE(scan.run.finished);
    EXPECT_EQ(discovery::Sorted(scan.paths()), discovery::Sorted((QSet<QString>{orphan})));
}

// One value that no list can hold (an integer past 2^64, a number that is no
// number) costs that value alone: the application keeps its identifier, and what it
// keeps is no leftover.
TEST(LeftoverScan, AnInfoPlistHoldingAValueNoListCanHoldStillNamesItsApplication)
{
    for (const char* odd : {"<integer>18446744073709551616</integer>", "<integer>+-5</integer>", "<real>1,5</real>",
                            "<date>2001-13-01T00:00:00Z</date>"}) {
        SCOPED_TRACE(odd);
        ScanWorld w;
        AppBundle(w.applications(), "Tally Sheets.app")
            .rawInfoPlist(QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                     "<key>CFBundleIdentifier</key><string>com.northwind.tallysheets</string>"
                                     "<key>CFBundleName</key><string>Tally Sheets</string>"
                                     "<key>NWSheetLimit</key>") +
                          odd + "<key>CFBundleExecutable</key><string>Tally Sheets</string></dict></plist>\n")
            .create();
        Leftovers::file(w.preferences() + "/com.northwind.tallysheets.plist", 10);
        Leftovers::folder(w.inHome("Library/Saved Application State/com.northwind.tallysheets.savedState"),
                          {{"windows.plist", 30}});
        const QString orphan = Leftovers::file(w.preferences() + "/com.northwind.gone.plist", 1);
        const Scan scan = RunLeftoverScan();
        ASSERT_TRUE(scan.run.finished);
        EXPECT_EQ(discovery::Sorted(scan.paths()), discovery::Sorted((QSet<QString>{orphan})));
    }
}

TEST(LeftoverScan, PropertyListThatIsNoIdentifierGivesItsNameAsMatchWord)
{
    ScanWorld w;
    Leftovers::file(w.preferences() + "/Tool Settings.plist", 1);
    const QString folder = Leftovers::folder(w.inHome("Library/Application Support/Tool Settings"), {{"f", 3}});
    const Scan scan = RunLeftoverScan();
    ASSERT_TRUE(scan.run.finished);
    EXPECT_EQ(discovery::Sorted(scan.paths()), discovery::Sorted((QSet<QString>{folder})));
}

TEST(LeftoverScan, ABundlesNameLosesItsExtensionAndItsRowSaysItIsABundle)
{
    // Whether a folder is a bundle decides where its name ends (a bundle's last part is
    // its extension) and the kind its row shows.
    ScanWorld w;
    const QString caches = w.inHome("Library/Caches");
    const QString support = w.inHome("Library/Application Support");
    // A bundle by its contents: "com.lost.Thing", whose match word is "Thing".
    const QString bundle = Leftovers::folder(caches + "/com.lost.Thing.bits", {{"Contents/Info.plist", 20}});
    const QString thing = Leftovers::folder(support + "/Thing", {{"t", 2}});
    // A bundle by its extension, continuing that identifier (in Documents: one in a
    // Library is an application the system knows, and installed).
    const QString updater =
        Leftovers::folder(w.inHome("Documents/com.lost.Thing.Updater.app"), {{"Contents/MacOS/u", 4}});
    // A plain folder keeps every part: "com.lost2.Other.bits", match word "Other.bits".
    Leftovers::folder(caches + "/com.lost2.Other.bits", {{"o", 1}});
    Leftovers::folder(support + "/Other", {{"o", 1}});
    const Scan scan = RunLeftoverScan();
    ASSERT_TRUE(scan.run.finished);
    EXPECT_EQ(discovery::Sorted(scan.paths()), discovery::Sorted((QSet<QString>{bundle, thing, updater})));
    const auto kind = [&](const QString& path) {
        const TRFoundItemPtr item = scan.byPath.value(path);
        return item ? item->SourceFile->DisplayKind : QString();
    };
    EXPECT_EQ(kind(bundle), "Bundle");
    EXPECT_EQ(kind(thing), "Folder");
    EXPECT_EQ(kind(updater), "Application");
}

// An installed application's files are never left over, whatever bytes its
// bundle's path holds. Read as text, such a path named the neighbour spelt with
// U+FFFD in place of the byte: the profile left the bundle out, Launch Services took
// it for that neighbour, and the application's own files were offered.
TEST(LeftoverScan, AnInstalledApplicationIsNeverLeftOverWhateverBytesItsPathHolds)
{
    const struct {
        const char* what;
        const char* made;     // the bundle as made, in the Applications folder
        const char* renamed;  // what takes the raw name: the bundle or its folder
        QByteArray raw;
    } cases[] = {
        {"a Latin-1 name", "Made.app", "Made.app", "Caf\xE9.app"},
        {"a byte 0xFF", "Made.app", "Made.app", "Caf\xFF.app"},
        {"in a folder of such a name", "Folder/Cafe.app", "Folder", "Spi\xE9le"},
    };
    const QString replacement(QChar::ReplacementCharacter);
    const bool wasInitialized = CorePreferences::HasInitialized();
    CorePreferences::HasInitialized() = true;
    for (const bool walk : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (walk ? ", the walk of the application folders" : ", the system profile"));
            ScanWorld w;
            CorePreferences::SetPrefsValue("DebugScanForAppsManually", walk, !walk);
            const QString made = w.applications() + "/" + c.made;
            AppBundle(made.left(made.lastIndexOf('/')), made.mid(made.lastIndexOf('/') + 1))
                .identifier("com.example.cafe")
                .name(QString::fromUtf8("Caf\xC3\xA9"))
                .create();
            const fixtures::ByteNamed raw(w.applications() + "/" + c.renamed, c.raw);
            AppBundle(w.applications(), "Caf" + replacement + ".app")
                .identifier("com.example.neighbour")
                .name("Neighbour")
                .create();
            // The application's own files: by its identifier, continuing it, and by the
            // product part that would be a match word of an orphan.
            Leftovers::file(w.preferences() + "/com.example.cafe.plist", 10);
            Leftovers::file(w.preferences() + "/com.example.cafe.helper.plist", 10);
            Leftovers::folder(w.inHome("Library/Caches/com.example.cafe"), {{"Cache.db", 100}});
            Leftovers::folder(w.inHome("Library/Saved Application State/com.example.cafe.savedState"),
                              {{"w.data", 10}});
            Leftovers::folder(w.inHome("Library/Application Support/cafe"), {{"store.sqlite", 40}});
            // The neighbour's.
            Leftovers::file(w.preferences() + "/com.example.neighbour.plist", 10);
            Leftovers::folder(w.inHome("Library/Caches/com.example.neighbour"), {{"Cache.db", 100}});
            const QString gone = Leftovers::file(w.preferences() + "/com.vendor.gone.plist", 10);

            const Scan scan = RunLeftoverScan();
            CorePreferences::SetPrefsValue("DebugScanForAppsManually", false, true);
            EXPECT_TRUE(scan.run.finished);
            EXPECT_EQ(discovery::Sorted(scan.paths()), discovery::Sorted((QSet<QString>{gone})));
        }
    CorePreferences::HasInitialized() = wasInitialized;
}

// An installed bundle is known by its Info.plist however that is stored, whatever
// bytes the bundle's name holds: the profile tool and the program read it by the same
// rule. A pane whose name was not UTF-8 and whose Info.plist was a link or larger than
// 4 MiB was listed by its shown name alone, and its own files were offered. A bundle
// whose identifier nobody can learn (its Info.plist stands there but gives no
// dictionary) offers nothing: its files cannot be told from leftovers. One without an
// Info.plist, or without an identifier in it, has none, and changes nothing.
TEST(LeftoverScan, AnInstalledBundleIsKnownHoweverItsInfoPlistIsStored)
{
    using Kind = fixtures::InfoPlistShape::Kind;
    using Reads = fixtures::InfoPlistShape::Reads;
    const QString replacement(QChar::ReplacementCharacter);
    const struct {
        const char* what;
        bool pane;
        bool walk;  // the walk of the application folders, not the system profile
    } places[] = {
        {"a preference pane in the home", true, false},
        {"an application, the system profile", false, false},
        {"an application, the walk of the application folders", false, true},
    };
    const bool wasInitialized = CorePreferences::HasInitialized();
    CorePreferences::HasInitialized() = true;
    for (const fixtures::InfoPlistShape& shape : fixtures::InfoPlistShapes(
             {Kind::LinkBeside, Kind::FiveMiB, Kind::LinkToFifo, Kind::LinkToDevZero, Kind::LinkToEndlessFile,
              Kind::DanglingLink, Kind::Past16MiB, Kind::NotAPropertyList, Kind::NoneAtAll, Kind::NoIdentifier}))
        for (const auto& place : places)
            for (const bool byteName : {true, false}) {
                SCOPED_TRACE(std::string(shape.what) + ", " + place.what +
                             (byteName ? ", a name that is not UTF-8" : ", a UTF-8 name"));
                ScanWorld w;
                CorePreferences::SetPrefsValue("DebugScanForAppsManually", place.walk, !place.walk);
                const QString folder = place.pane ? w.inHome("Library/PreferencePanes") : w.applications();
                const QString extension = place.pane ? ".prefPane" : ".app";
                const QString made = AppBundle(folder, "Knob" + extension).create();
                shape.Lay(made, "com.knob.pane", "Knob");
                std::optional<fixtures::ByteNamed> renamed;
                if (byteName)
                    renamed.emplace(made,
                                    "Kn\xF6"
                                    "b" +
                                        extension.toLatin1());
                // The neighbour its shown name would name, installed, and its files.
                AppBundle(folder, "Kn" + replacement + "b" + extension)
                    .identifier("com.knob.neighbour")
                    .name("Neighbour")
                    .create();
                const QString neighbourPrefs = Leftovers::file(w.preferences() + "/com.knob.neighbour.plist", 10);
                const QString neighbourCache =
                    Leftovers::folder(w.inHome("Library/Caches/com.knob.neighbour"), {{"Cache.db", 100}});
                // The bundle's own files, named by its identifier.
                const QString prefs = Leftovers::file(w.preferences() + "/com.knob.pane.plist", 10);
                const QString cache = Leftovers::folder(w.inHome("Library/Caches/com.knob.pane"), {{"Cache.db", 100}});
                const QString helperCache = Leftovers::file(w.inHome("Library/Caches/com.knob.pane.helper.db"), 10);
                const QString gone = Leftovers::file(w.preferences() + "/com.vendor.gone.plist", 10);

                const Scan scan = RunLeftoverScan();
                CorePreferences::SetPrefsValue("DebugScanForAppsManually", false, true);
                ASSERT_TRUE(scan.run.ended);
                // Named by its whole path, the byte that is no text escaped: one such
                // bundle anywhere stops the scan, and must be found.
                const QString shown = folder + (byteName ? "/Kn\\366b" : "/Knob") + extension;
                switch (shape.reads) {
                    case Reads::Dictionary:
                        EXPECT_EQ(scan.worker->LastMajorStatus, "Finishing...");
                        EXPECT_EQ(discovery::Sorted(scan.paths()), discovery::Sorted((QSet<QString>{gone})));
                        break;
                    case Reads::Unreadable:
                        EXPECT_TRUE(scan.worker->xFoundItems.empty());
                        EXPECT_EQ(scan.worker->LastMajorStatus, "Failed!");
                        EXPECT_EQ(scan.worker->LastMinorStatus, "Could not read the Info.plist of \"" + shown +
                                                                    "\", so its files cannot be told from leftovers.");
                        for (const auto& refresh : scan.run.refreshes)
                            EXPECT_FALSE(refresh.major.startsWith("Scanning Common Locations"));
                        break;
                    case Reads::Missing:
                    case Reads::NoIdentifier:
                        // Nothing installed names its files: they are what they look like.
                        EXPECT_EQ(scan.worker->LastMajorStatus, "Finishing...");
                        EXPECT_EQ(discovery::Sorted(scan.paths()),
                                  discovery::Sorted((QSet<QString>{gone, prefs, helperCache})));
                        break;
                }
                for (const QString& path : {neighbourPrefs, neighbourCache, prefs, cache, helperCache, gone})
                    EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
            }
    CorePreferences::HasInitialized() = wasInitialized;
}

// An installed bundle is known wherever it lies, whatever its name and however it is
// reached: a pane installed for every user, an application inside another
// application, in the system's or the user's Library, or in System/Applications, a
// bundle of a hidden name, and a bundle that an application or pane folder holds by a
// link, as package tools install them. Each one's preference file and caches were
// offered as leftovers; the real leftover beside them still is. The walk's road
// ("DebugScanForAppsManually") knows what the profile's does, panes included.
TEST(LeftoverScan, AnInstalledBundleIsKnownWhereverItLiesAndHoweverItIsReached)
{
    for (const bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "the walk of the application folders" : "the system profile");
        ScanWorld w;
        const discovery::ScopedScanRoad road(walk);
        struct Installed {
            const char* what;
            QString folder;
            QString name;
            QString identifier;
        };
        const QString host = w.applications() + "/Host.app";
        const QString elsewhere = w.root() + "/opt/Cellar";
        const std::vector<Installed> installed = {
            {"the host application", w.applications(), "Host.app", "com.host.app"},
            {"a login item inside it", host + "/Contents/Library/LoginItems", "Starter.app", "com.host.starter"},
            {"a helper inside it", host + "/Contents/Helpers", "Worker.app", "com.host.worker"},
            {"an updater inside a framework inside it", host + "/Contents/Frameworks/Kit.framework/Resources",
             "Autoupdate.app", "org.kit.autoupdate"},
            {"an updater in the system's Library", w.root() + "/Library/Application Support/Vendor", "Updater.app",
             "com.vendor.updater"},
            {"an application in the user's Library", w.inHome("Library/Application Support/Tools"), "Tool.app",
             "com.tools.tool"},
            {"an application in System/Applications", w.root() + "/System/Applications", "Clock.app",
             "com.system.clock"},
            {"an application an application folder holds by a link", elsewhere, "Knob.app", "com.knob.app"},
            {"a pane for every user", w.root() + "/Library/PreferencePanes", "Shared.prefPane", "com.shared.pane"},
            {"a pane for every user, of a UTF-8 name", w.root() + "/Library/PreferencePanes",
             QString::fromUtf8("R\xC3\xA9glages.prefPane"), "fr.reglages.pane"},
            {"a pane of the system's", w.root() + "/System/Library/PreferencePanes", "Clock.prefPane",
             "com.system.clockpane"},
            {"a pane the user's pane folder holds by a link", elsewhere, "Dial.prefPane", "com.dial.pane"},
            {"a hidden application", w.applications(), ".Quiet.app", "com.quiet.app"},
            {"an agent in a hidden folder of the user's Library", w.inHome("Library/Application Support/.Wisp"),
             "WispAgent.app", "com.wisp.agent"},
            {"a helper in a hidden folder of its host", host + "/Contents/.Helpers", "Worker.app", "com.host.hidden"},
            {"a hidden pane", w.root() + "/Library/PreferencePanes", ".Knob.prefPane", "com.knob.hidden"},
        };
        QStringList kept;
        for (const Installed& bundle : installed) {
            AppBundle(bundle.folder, bundle.name).identifier(bundle.identifier).create();
            kept << Leftovers::file(w.preferences() + "/" + bundle.identifier + ".plist", 10)
                 << Leftovers::folder(w.inHome("Library/Caches/" + bundle.identifier), {{"Cache.db", 100}})
                 << Leftovers::file(w.inHome("Library/Caches/" + bundle.identifier + ".helper.db"), 10);
        }
        Leftovers::symlink(w.applications() + "/Knob.app", elsewhere + "/Knob.app");
        Leftovers::symlink(w.inHome("Library/PreferencePanes/Dial.prefPane"), elsewhere + "/Dial.prefPane");
        const QString gone = Leftovers::file(w.preferences() + "/com.vendor.gone.plist", 10);

        const Scan scan = RunLeftoverScan();
        ASSERT_TRUE(scan.run.finished);
        EXPECT_EQ(discovery::Sorted(scan.paths()), discovery::Sorted((QSet<QString>{gone})));
        for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

// Whatever its kind, an application the program's own lists show is installed on
// both roads: a bundle whose Info.plist says it is an application though its folder is
// not named so (also where a link leads to it), an application that is a file, and
// the system's own applications wherever a link at System/Applications leads. The
// walk's road also takes the application folders' other bundles for installed.
TEST(LeftoverScan, EveryKindOfInstalledApplicationIsKnownOnItsRoad)
{
    for (const bool walk : {false, true}) {
        SCOPED_TRACE(walk ? "the walk of the application folders" : "the system profile");
        ScanWorld w;
        const discovery::ScopedScanRoad road(walk);
        const QString elsewhere = w.root() + "/opt/Cellar";
        QStringList kept;
        const auto keptFor = [&](const QString& identifier) {
            kept << Leftovers::file(w.preferences() + "/" + identifier + ".plist", 10)
                 << Leftovers::folder(w.inHome("Library/Caches/" + identifier), {{"Cache.db", 100}});
        };
        AppBundle(w.applications() + "/Old", "Legacy")
            .identifier("com.legacy.app")
            .info("CFBundlePackageType", "appl")
            .create();
        keptFor("com.legacy.app");
        AppBundle(elsewhere, "Gadget").identifier("com.gadget.app").info("CFBundlePackageType", "APPL").create();
        Leftovers::symlink(w.applications() + "/Gadget", elsewhere + "/Gadget");
        keptFor("com.gadget.app");
        // The system's applications moved to another disk and linked back, one of them
        // held there by a link of its own.
        const QString systemApps = w.root() + "/Volumes/System/Applications";
        AppBundle(systemApps, "Clock.app").identifier("com.system.clock").create();
        ASSERT_TRUE(QDir().mkpath(w.root() + "/System"));
        Leftovers::symlink(w.root() + "/System/Applications", systemApps);
        keptFor("com.system.clock");
        AppBundle(elsewhere, "Chime.app").identifier("com.system.chime").create();
        Leftovers::symlink(systemApps + "/Chime.app", elsewhere + "/Chime.app");
        keptFor("com.system.chime");
        // An application that is a file has no identifier: its name keeps its files.
        const QString pinwheel = Leftovers::file(
            w.applications() + "/Pinwheel", fixtures::ExecutableImage::machO(fixtures::ExecutableImage::Cpu::X86_64));
        ASSERT_TRUE(QFile::setPermissions(pinwheel, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        kept << Leftovers::file(w.preferences() + "/Pinwheel.plist", 10)
             << Leftovers::folder(w.inHome("Library/Application Support/Pinwheel"), {{"data", 10}});
        // A bundle that is no application: installed for the walk alone.
        AppBundle(w.applications(), "Tool.bundle").identifier("com.tool.bundle").create();
        const QStringList toolFiles{Leftovers::file(w.preferences() + "/com.tool.bundle.plist", 10),
                                    Leftovers::file(w.inHome("Library/Caches/com.tool.bundle.helper.db"), 10)};
        if (walk) kept << toolFiles;
        const QString gone = Leftovers::file(w.preferences() + "/com.vendor.gone.plist", 10);

        const Scan scan = RunLeftoverScan();
        ASSERT_TRUE(scan.run.finished) << scan.worker->LastMinorStatus.toStdString();
        QSet<QString> offered{gone};
        if (!walk)
            for (const QString& path : toolFiles) offered << path;
        EXPECT_EQ(discovery::Sorted(scan.paths()), discovery::Sorted(offered));
        for (const QString& path : kept) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

TEST(LeftoverScan, EntriesAnInstalledApplicationAccountsForStayEvenUnderAShorterOrphan)
{
    ScanWorld w;
    AppBundle(w.applications(), "App.app").identifier("com.vendor.App").create();
    // "com.vendor.plist" makes "com.vendor" an orphan identifier, which begins the names
    // of the installed application's own files.
    Leftovers::file(w.preferences() + "/com.vendor.plist", 1);
    Leftovers::file(w.preferences() + "/com.vendor.App.plist", 1);
    Leftovers::folder(w.inHome("Library/Saved Application State/com.vendor.App.savedState"), {{"w", 1}});
    const QString other = Leftovers::file(w.preferences() + "/com.vendor.Removed.plist", 1);
    const Scan scan = RunLeftoverScan();
    ASSERT_TRUE(scan.run.finished);
    EXPECT_EQ(discovery::Sorted(scan.paths()), discovery::Sorted((QSet<QString>{other})));
}

TEST(LeftoverScan, NeverAStandardFolderOrALocation)
{
    ScanWorld w;
    // Stray property lists named after standard folders make their names match words.
    // Some of them are scan locations, some only standard folders of the Library.
    Leftovers::folder(w.inHome("Library/Cookies"), {{"c", 1}});
    Leftovers::folder(w.inHome("Library/WebKit"), {{"k", 1}});
    for (const char* name :
         {"Preferences.plist", "Caches.plist", "Library.plist", "Documents.plist", "Application Support.plist",
          "Shared.plist", "Desktop.plist", "Cookies.plist", "WebKit.plist"})
        Leftovers::file(w.preferences() + "/" + name, 1);
    const QString stray = Leftovers::folder(w.inHome("Library/Application Support/Desktop Helper"), {});
    Leftovers::file(w.preferences() + "/Desktop Helper.plist", 1);
    // Stray leftovers whose product part names a folder the system keeps in the
    // Library: the leftovers themselves are listed, the shared folders never.
    QSet<QString> expected{stray};
    for (const char* shared : {"Fonts", "Keychains", "Mobile Documents", "Group Containers", "Voices"}) {
        Leftovers::folder(w.inHome(QString("Library/") + shared), {{"inside", 1}});
        expected << Leftovers::file(w.preferences() + "/com.gone." + shared + ".plist", 1);
    }
    const Scan scan = RunLeftoverScan();
    ASSERT_TRUE(scan.run.finished);
    EXPECT_EQ(discovery::Sorted(scan.paths()), discovery::Sorted(expected));
}

TEST(LeftoverScan, MissingLocationsAreSkipped)
{
    ScanWorld w;
    QDir(w.inHome("Library/Containers")).removeRecursively();
    QDir(w.inHome("Library/Saved Application State")).removeRecursively();
    QDir(w.usersShared()).removeRecursively();
    const QString left = Leftovers::file(w.inHome("Library/Logs/com.vendor.gone.log.txt"), 1);
    const Scan scan = RunLeftoverScan();
    ASSERT_TRUE(scan.run.finished);
    EXPECT_EQ(discovery::Sorted(scan.paths()), discovery::Sorted((QSet<QString>{left})));
}

TEST(LeftoverScan, WithoutTheListOfInstalledApplicationsNothingIsListedAndTheScanSaysItFailed)
{
    // Every installed application's files would otherwise look left over.
    discovery::Script garbage("echo 'not a property list'");
    struct Case {
        const char* what;
        QString tool;
    } cases[] = {{"the profile tool fails", QStringLiteral("/bin/false")},
                 {"the profile tool gives no list", garbage.path()}};
    for (const Case& c : cases) {
        ScanWorld w;
        discovery::ToolOverride profile("/usr/sbin/system_profiler", c.tool);
        AppBundle(w.applications(), "Keeper.app").identifier("com.vendor.app").create();
        Leftovers::file(w.preferences() + "/com.vendor.app.agent.plist", 1);
        Leftovers::file(w.preferences() + "/com.vendor.gone.plist", 1);
        const Scan scan = RunLeftoverScan();
        ASSERT_TRUE(scan.run.ended) << c.what;
        EXPECT_TRUE(scan.worker->xFoundItems.empty()) << c.what;
        EXPECT_EQ(scan.worker->LastMajorStatus, "Failed!") << c.what;
        EXPECT_EQ(scan.worker->LastMinorStatus, "Could not list the installed applications.") << c.what;
        for (const auto& refresh : scan.run.refreshes)
            EXPECT_FALSE(refresh.major.startsWith("Scanning Common Locations")) << c.what;
    }
}

TEST(LeftoverScan, AnEmptyListOfInstalledApplicationsIsNoFailure)
{
    ScanWorld w;
    discovery::Script empty("echo '<plist version=\"1.0\"><array/></plist>'");
    discovery::ToolOverride profile("/usr/sbin/system_profiler", empty.path());
    const QString gone = Leftovers::file(w.preferences() + "/com.vendor.gone.plist", 1);
    Leftovers::file(w.preferences() + "/com.apple.dock.plist", 1);
    const Scan scan = RunLeftoverScan();
    ASSERT_TRUE(scan.run.finished);
    EXPECT_EQ(discovery::Sorted(scan.paths()), discovery::Sorted((QSet<QString>{gone})));
    EXPECT_EQ(scan.worker->LastMajorStatus, "Finishing...");
}

TEST(LeftoverScan, ALocationThatIsALinkLeadsNothingOutOfTheHome)
{
    ScanWorld w;
    QTemporaryDir elsewhere(QStringLiteral("/tmp/scan-elsewhere-XXXXXX"));
    const QString outside = Leftovers::file(elsewhere.path() + "/com.vendor.gone.log", 5);
    QDir(w.inHome("Library/Logs")).removeRecursively();
    Leftovers::symlink(w.inHome("Library/Logs"), elsewhere.path());
    const QString gone = Leftovers::file(w.preferences() + "/com.vendor.gone.plist", 1);
    const Scan scan = RunLeftoverScan();
    ASSERT_TRUE(scan.run.finished);
    EXPECT_EQ(discovery::Sorted(scan.paths()), discovery::Sorted((QSet<QString>{gone})));
    EXPECT_TRUE(QFile::exists(outside));
}

TEST(LeftoverScan, KillEndsTheScanUnfinished)
{
    LeftoverWorld w;
    auto worker = std::make_shared<ThreadFindOrphans>();
    const auto run = RunUnderOwner(worker, QString(), [](ThreadBRX& t) {
        if (t.LastMajorStatus == "Scanning Common Locations...") t.KillBRX();
    });
    EXPECT_TRUE(run.ended);
    EXPECT_FALSE(run.finished);
    EXPECT_TRUE(worker->xFoundItems.empty());
}

TEST(LeftoverScan, KillWhileItemsAreMadeAheadEndsTheScanUnfinished)
{
    ScanWorld w;
    for (int i = 0; i < 60; ++i)
        Leftovers::folder(w.inHome(QString("Library/Caches/com.vendor.gone%1.data.cache").arg(i)),
                          {{"a", 100}, {"b", 100}});
    for (int i = 0; i < 60; ++i) Leftovers::file(w.preferences() + QString("/com.vendor.gone%1.plist").arg(i), 10);
    auto worker = std::make_shared<discovery::Unthrottled<ThreadFindOrphans>>();
    size_t seenWhenKilled = 0;
    const auto run = RunUnderOwner(worker, QString(), [&](ThreadBRX& t) {
        auto& scan = static_cast<ThreadFindOrphans&>(t);
        if (scan.xFoundItems.size() >= 5 && seenWhenKilled == 0) {
            seenWhenKilled = scan.xFoundItems.size();
            t.KillBRX();
        }
    });
    EXPECT_TRUE(run.ended);
    EXPECT_FALSE(run.finished);
    EXPECT_GE(seenWhenKilled, 5u);
    // What was appended before the kill stays; nothing is appended after it.
    EXPECT_EQ(worker->xFoundItems.size(), seenWhenKilled);
    for (const TRFoundItemPtr& item : worker->xFoundItems) EXPECT_FALSE(item->UserEnabled);
}

}  // namespace
