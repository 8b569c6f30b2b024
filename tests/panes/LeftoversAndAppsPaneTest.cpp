// The Leftovers and Apps panes end to end in a fixture home and system root, and the
// Unsupported pane's Send to Uninstaller.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>
#include <ostream>
#include <tuple>

#include "core/convert/NumberFormat.h"
#include "core/prefs/CorePreferences.h"
#include "core/process/ThreadBRX.h"
#include "core/refs/CorePreferencesLoad.h"
#include "panes/PaneKit.h"
#include "panes/ccApps.h"
#include "panes/ccLeftovers.h"
#include "panes/ccUninstall.h"
#include "panes/ccUniversalOperation.h"
#include "panes/ccUnsupported.h"
#include "platform/core/process/ToolPaths.h"
#include "platform/core/values/SystemLog.h"
#include "scan/InstalledApplicationBRX.h"
#include "scan/TRFoundItem.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/ByteNamed.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/fixtures/OpenCounter.h"
#include "tests/panes/PanesTestSupport.h"
#include "ui/controls/AnimatedProgressCircleQZ.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/lists/DarkListboxBRX.h"

namespace {

using fixtures::AppBundle;
using fixtures::Leftovers;

// The leftover scan's road to what is installed for the life of the object: the walk
// ("DebugScanForAppsManually") or the system profile; the profile's afterwards, also
// where an assertion ends the test early.
class ScopedScanRoad {
public:
    explicit ScopedScanRoad(bool walk) : m_wasInitialized(CorePreferences::HasInitialized())
    {
        CorePreferences::HasInitialized() = true;
        CorePreferences::SetPrefsValue("DebugScanForAppsManually", walk, !walk);
    }
    ~ScopedScanRoad()
    {
        CorePreferences::SetPrefsValue("DebugScanForAppsManually", false, true);
        CorePreferences::HasInitialized() = m_wasInitialized;
    }
    ScopedScanRoad(const ScopedScanRoad&) = delete;
    ScopedScanRoad& operator=(const ScopedScanRoad&) = delete;

private:
    bool m_wasInitialized;
};

class PanesRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppBundle(world.applications(), "Keeper.app").identifier("com.vendor.app").name("Keeper").create();
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, kWindowTimeoutMs));
    }
    PanesWorld world;
    TestHost host;
};

TEST_F(PanesRoad, LeftoversAreListedCheckedAndTheCheckedOnesErased)
{
    const QString prefs = Leftovers::file(world.inHome("Library/Preferences/com.vendor.gone.plist"), 700);
    const QString cache = Leftovers::file(world.inHome("Library/Caches/com.vendor.gone.helper.cache"), 1200000);
    const QString state = Leftovers::folder(world.inHome("Library/Saved Application State/com.vendor.gone.savedState"),
                                            {{"windows.plist", 300}});
    const QString kept = Leftovers::file(world.inHome("Library/Preferences/com.vendor.app.plist"), 10);
    ccLeftovers* pane = host.leftovers;
    DarkListboxBRX* list = pane->lstResults();

    host.ChangeTitle(2, true, false);
    EXPECT_EQ(pane->panMain()->currentIndex(), ccLeftovers::kPageScanning);
    // Shown again while it scans: a beep, the scan goes on.
    pane->StartScanning();
    EXPECT_EQ(world.beeps, 1);
    ASSERT_TRUE(WaitFor([pane] { return pane->HasScanned; }));
    EXPECT_EQ(pane->panMain()->currentIndex(), ccLeftovers::kPageResults);
    // A size with the user's decimal point and grouping.
    const QString digits = QRegularExpression::escape(NumberFormat::DecimalPoint() + NumberFormat::GroupingSeparator());
    EXPECT_TRUE(QRegularExpression("^[0-9" + digits + "]+ (bytes|KB|MB) in [0-9]+ items?$")
                    .match(pane->lblTotalFoundSize()->text())
                    .hasMatch())
        << pane->lblTotalFoundSize()->text().toStdString();
    const QStringList listed = PathsListed(list);
    ASSERT_EQ(list->ListCount(), 3) << listed.join(" | ").toStdString();
    for (const QString& path : {prefs, cache, state}) ASSERT_GE(RowOfPath(list, path), 0) << path.toStdString();
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(list->CellCheck(row, 0)) << row;
    EXPECT_EQ(list->RowCountBoxValue(RowOfPath(list, cache)).StringValue(), "1 MB");
    EXPECT_EQ(RowOfPath(list, kept), -1);

    list->SetCellCheck(RowOfPath(list, state), 0, false);
    Click(pane->btnBeginDelete());
    EXPECT_EQ(pane->panMain()->currentIndex(), ccLeftovers::kPageErase);
    // The rows stay while the erase runs; only what it took leaves the list after it.
    EXPECT_EQ(list->ListCount(), 3);
    ccUniversalOperation* erase = pane->ctnUniversalOperation();
    ASSERT_TRUE(WaitFor([erase] { return erase->panUniversal()->currentIndex() == 1; }));
    EXPECT_FALSE(Exists(prefs));
    EXPECT_FALSE(Exists(cache));
    EXPECT_TRUE(Exists(state + "/windows.plist"));
    EXPECT_TRUE(Exists(kept));
    Click(erase->btnBackToOverview());
    EXPECT_EQ(pane->panMain()->currentIndex(), ccLeftovers::kPageResults);
    ASSERT_EQ(list->ListCount(), 1);
    EXPECT_EQ(RowOfPath(list, state), 0);
    // A scan that ended well said nothing.
    EXPECT_TRUE(world.messages.isEmpty()) << world.messages.join(" | ").toStdString();
}

TEST_F(PanesRoad, StopDuringTheLeftoversScanShowsAnEmptyListAndScansAgainLater)
{
    Leftovers::file(world.inHome("Library/Preferences/com.vendor.gone.plist"), 700);
    ccLeftovers* pane = host.leftovers;
    host.ChangeTitle(2, true, false);
    Click(pane->btnStopOperation());
    EXPECT_EQ(pane->panMain()->currentIndex(), ccLeftovers::kPageResults);
    EXPECT_FALSE(pane->HasActiveThread());
    EXPECT_FALSE(pane->HasScanned);
    // Nothing comes later, not even once the stopped worker has ended.
    ASSERT_TRUE(ThreadBRX::WaitForWorkersToEnd(120000));
    QTest::qWait(300);
    EXPECT_EQ(pane->lstResults()->ListCount(), 0);
    host.ChangeTitle(0, true, false);
    host.ChangeTitle(2, true, false);
    ASSERT_TRUE(WaitFor([pane] { return pane->HasScanned; }));
    EXPECT_EQ(pane->lstResults()->ListCount(), 1);
}

// A scan that fails lists nothing and says why, rather than showing an empty list
// as if it had found nothing: the Leftovers scan over an installed application whose
// Info.plist gives no identifier (its own files would look left over), and the
// Unsupported scan without the machine's architecture.
TEST_F(PanesRoad, AFailedScanSaysWhy)
{
    const QString broken = AppBundle(world.applications(), "Broken.app").create();
    PanesWorld::File(broken + "/Contents/Info.plist", "no property list <<<");
    const QString prefs = Leftovers::file(world.inHome("Library/Preferences/com.vendor.gone.plist"), 700);
    ccLeftovers* leftovers = host.leftovers;
    host.ChangeTitle(2, true, false);
    ASSERT_TRUE(WaitFor([leftovers] { return leftovers->HasScanned; }));
    ASSERT_TRUE(WaitFor([this] { return !world.messages.isEmpty(); }));
    // The bundle by its whole path: one anywhere stops the scan, and must be found.
    EXPECT_EQ(world.messages.join(" | "), "The scan could not be completed.\n\nCould not read the Info.plist of \"" +
                                              broken + "\", so its files cannot be told from leftovers.");
    EXPECT_EQ(leftovers->lstResults()->ListCount(), 0);
    EXPECT_TRUE(Exists(prefs));

    world.messages.clear();
    auto* unsupported = new ccUnsupported;
    host.ChangeTitle(host.stack->addWidget(unsupported), true, false);
    ToolPaths::SetOverrideForTesting(QStringLiteral("/usr/bin/uname"), QStringLiteral("/bin/false"));
    unsupported->StartScanning();
    const bool ended = WaitFor([unsupported] { return !unsupported->HasActiveThread(); });
    ToolPaths::SetOverrideForTesting(QStringLiteral("/usr/bin/uname"), QString());
    ASSERT_TRUE(ended);
    ASSERT_TRUE(WaitFor([this] { return !world.messages.isEmpty(); }));
    EXPECT_EQ(world.messages.join(" | "), "The scan could not be completed.\n\nCould not determine arch type.");
    EXPECT_EQ(unsupported->lstApplications()->ListCount(), 0);
}

// Thousands of leftovers go into the list a slice at a time: the window goes on
// between the slices, and the list is shown sorted once it is whole. A stop while the
// list fills lists nothing, as a stop during the scan does.
TEST_F(PanesRoad, ManyLeftoversFillTheListInSlices)
{
    constexpr int kCount = 2500;
    for (int i = 0; i < kCount; ++i)
        Leftovers::file(
            world.inHome(QString("Library/Preferences/com.gone%1.tool.plist").arg(kCount - i, 4, 10, QChar('0'))), 10);
    ccLeftovers* pane = host.leftovers;
    DarkListboxBRX* list = pane->lstResults();
    // Counts the passes of the event loop that see the list partly filled.
    int partlyFilled = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!pane->HasScanned && list->ListCount() > 0) ++partlyFilled;
    });
    watcher.start(0);
    host.ChangeTitle(2, true, false);
    ASSERT_TRUE(WaitFor([pane] { return pane->HasScanned; }));
    watcher.stop();
    EXPECT_GE(partlyFilled, 1);
    ASSERT_EQ(list->ListCount(), kCount);
    EXPECT_EQ(pane->panMain()->currentIndex(), ccLeftovers::kPageResults);
    EXPECT_FALSE(pane->HasActiveThread());
    for (int row = 1; row < kCount; ++row)
        ASSERT_LT(list->Cell(row - 1, 0).compare(list->Cell(row, 0), Qt::CaseInsensitive), 0) << row;

    // Again, stopped while the list fills.
    pane->StartScanning();
    ASSERT_TRUE(WaitFor([&] { return list->ListCount() > 0 || pane->HasScanned; }));
    ASSERT_FALSE(pane->HasScanned) << "filled in one go";
    EXPECT_TRUE(pane->HasActiveThread());
    Click(pane->btnStopOperation());
    EXPECT_FALSE(pane->HasActiveThread());
    EXPECT_EQ(list->ListCount(), 0);
    QTest::qWait(100);
    EXPECT_EQ(list->ListCount(), 0);
    EXPECT_FALSE(pane->HasScanned);
    EXPECT_EQ(pane->panMain()->currentIndex(), ccLeftovers::kPageResults);
}

TEST_F(PanesRoad, TwoCheckedApplicationsGoToTheUninstallPaneInListOrder)
{
    AppBundle(world.applications(), "Bar.app").identifier("com.example.bar").create();
    AppBundle(world.applications(), "Foo.app").identifier("com.example.foo").create();
    world.File(world.inHome("Library/Preferences/com.example.foo.plist"));
    ccApps* apps = host.apps;
    DarkListboxBRX* list = apps->lstApplications();

    host.ChangeTitle(1, true, false);
    ASSERT_TRUE(WaitFor([apps] { return apps->HasApps; }));
    EXPECT_EQ(apps->panMain()->currentIndex(), ccApps::kPageList);
    ASSERT_EQ(list->ListCount(), 3);
    QStringList names;
    for (int row = 0; row < 3; ++row) {
        names << list->Cell(row, 0);
        EXPECT_FALSE(list->CellCheck(row, 0));
        EXPECT_TRUE(list->RowShowCount(row));
    }
    EXPECT_EQ(names, (QStringList{"Bar.app", "Foo.app", "Keeper.app"}));
    // Shown again once listed: no new scan.
    host.ChangeTitle(1, true, false);
    EXPECT_FALSE(apps->HasActiveThread());

    // Nothing checked: a beep, nothing sent.
    Click(apps->btnSendToUninstaller());
    EXPECT_EQ(world.beeps, 1);
    list->SetCellCheck(0, 0, true);
    list->SetCellCheck(1, 0, true);
    Click(apps->btnSendToUninstaller());
    EXPECT_EQ(host.titles.last(), 0);
    // Sent applications stay listed, unchecked, until they are gone from the disk.
    ASSERT_EQ(list->ListCount(), 3);
    EXPECT_FALSE(list->CellCheck(0, 0));
    EXPECT_FALSE(list->CellCheck(1, 0));
    EXPECT_FALSE(list->CellCheck(2, 0));
    ccUninstall* uninstall = host.uninstall;
    EXPECT_EQ(uninstall->panMain()->currentIndex(), ccUninstall::kPageScanning);
    ASSERT_TRUE(WaitFor([uninstall] { return uninstall->panMain()->currentIndex() == ccUninstall::kPageResults; }));
    DarkListboxBRX* related = uninstall->lstRelatedFiles();
    ASSERT_EQ(related->ListCount(), 2);
    EXPECT_EQ(related->Cell(0, 0), "Bar.app");
    EXPECT_EQ(related->Cell(1, 0), "Foo.app");
    EXPECT_EQ(related->RowCountBoxValue(1).StringValue(), "2 items");

    // While the Uninstall pane is busy a send is refused with its message.
    Click(uninstall->btnCancelAtScanResultsFinal());
    DropFiles(uninstall->cvsDropHere(), {world.applications() + "/Keeper.app"});
    host.ChangeTitle(1, true, false);
    list->SetCellCheck(0, 0, true);
    Click(apps->btnSendToUninstaller());
    EXPECT_TRUE(world.messages.last().startsWith("The uninstaller is already busy")) << world.messages.size();
    EXPECT_EQ(list->ListCount(), 3);
    EXPECT_TRUE(list->CellCheck(0, 0));
}

// Send hands the checked applications over once: their rows stay listed, unchecked,
// so a second Send finds nothing checked and sends nothing again. The Apps pane and
// the Unsupported pane send alike.
class SendToUninstaller : public ::testing::TestWithParam<bool> {
protected:
    PanesWorld world;
    TestHost host;
};

TEST_P(SendToUninstaller, SentRowsStayListedUnchecked)
{
    const bool unsupported = GetParam();
    const QString bar = AppBundle(world.applications(), "Bar.app").identifier("com.example.bar").pef().create();
    const QString foo = AppBundle(world.applications(), "Foo.app").identifier("com.example.foo").pef().create();
    const QString keeper = AppBundle(world.applications(), "Keeper.app").identifier("com.vendor.app").create();
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, kWindowTimeoutMs));
    DarkListboxBRX* list = nullptr;
    ButtonCanvasBRX* send = nullptr;
    int paneIndex = 0;
    if (unsupported) {
        // The pane's list as its scan fills it; the scan itself is the main window's test.
        auto* pane = new ccUnsupported;
        paneIndex = host.stack->addWidget(pane);
        list = pane->lstApplications();
        for (const QString& path : {bar, foo, keeper}) {
            auto app = std::make_shared<InstalledApplicationBRX>(FolderItem(path), true, true,
                                                                 InstalledApplicationBRX::Size::NotNeeded);
            TRFoundItemPtr item = TRFoundItem::MakeFile(app->File, false, false, false);
            item->Tag = Variant::FromObject(app);
            PaneKit::AddFoundItemRow(list, item, false, QString());
        }
        pane->panMain()->setCurrentIndex(ccUnsupported::kPageResults);
        send = pane->btnFindRelated();
    } else {
        ccApps* pane = host.apps;
        paneIndex = 1;
        host.ChangeTitle(paneIndex, true, false);
        ASSERT_TRUE(WaitFor([pane] { return pane->HasApps; }));
        list = pane->lstApplications();
        send = pane->btnSendToUninstaller();
    }
    host.ChangeTitle(paneIndex, true, false);
    ASSERT_EQ(list->ListCount(), 3);
    const int barRow = RowOfPath(list, bar), fooRow = RowOfPath(list, foo), keeperRow = RowOfPath(list, keeper);
    list->SetCellCheck(barRow, 0, true);
    list->SetCellCheck(fooRow, 0, true);

    Click(send);
    EXPECT_EQ(host.titles.last(), 0);
    ccUninstall* uninstall = host.uninstall;
    ASSERT_TRUE(WaitFor([uninstall] { return uninstall->panMain()->currentIndex() == ccUninstall::kPageResults; }));
    ASSERT_EQ(uninstall->lstRelatedFiles()->ListCount(), 2);
    ASSERT_EQ(list->ListCount(), 3);
    for (const int row : {barRow, fooRow, keeperRow}) {
        EXPECT_FALSE(list->CellCheck(row, 0)) << row;
        EXPECT_FALSE(DarkListboxBRX::GetSourceFile(list->RowTag(row))->UserEnabled) << row;
    }

    // Nothing checked now: a beep, and the Uninstall pane keeps what it has.
    host.ChangeTitle(paneIndex, true, false);
    const int beeps = world.beeps;
    Click(send);
    EXPECT_EQ(world.beeps, beeps + 1);
    EXPECT_EQ(host.titles.last(), paneIndex);
    EXPECT_FALSE(uninstall->HasActiveThread());
    EXPECT_EQ(uninstall->panMain()->currentIndex(), ccUninstall::kPageResults);
    EXPECT_EQ(uninstall->lstRelatedFiles()->ListCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(Panes, SendToUninstaller, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Unsupported" : "Apps"); });

// A dropped application's row shows no size, and nothing walks its bundle for one.
TEST_F(PanesRoad, AnApplicationDroppedOnTheAppsPaneIsNotMeasured)
{
    const QString app = world.applications() + "/Keeper.app";
    const QString inside = app + "/Contents/SharedSupport/deep";
    world.File(inside + "/data.bin", QByteArray(4096, 'd'));
    fixtures::OpenCounter opens(inside);
    ccApps* apps = host.apps;
    apps->DropFiles({app});
    ASSERT_EQ(apps->lstApplications()->ListCount(), 1);
    EXPECT_EQ(apps->lstApplications()->Cell(0, 0), "Keeper.app");
    EXPECT_EQ(opens.Opens(), 0);
}

// Dropping applications on the list: new ones come checked without a size, one that
// is listed already (or dropped twice at once) is checked where it stands.
TEST_F(PanesRoad, AnApplicationIsListedOnceHoweverOftenItIsDropped)
{
    const QString foo = AppBundle(world.applications(), "Foo.app").identifier("com.example.foo").create();
    QTemporaryDir elsewhere(QStringLiteral("/tmp/apps-drop-XXXXXX"));
    const QString other = AppBundle(elsewhere.path(), "Other.app").identifier("com.example.other").create();
    ccApps* apps = host.apps;
    DarkListboxBRX* list = apps->lstApplications();
    host.ChangeTitle(1, true, false);
    ASSERT_TRUE(WaitFor([apps] { return apps->HasApps; }));
    ASSERT_EQ(list->ListCount(), 2);
    const QString fooSize = list->RowCountBoxValue(RowOfPath(list, foo)).StringValue();

    DropFiles(list->viewport(), {foo, other, other});
    DropFiles(list->viewport(), {foo});
    ASSERT_EQ(list->ListCount(), 3);
    const int fooRow = RowOfPath(list, foo), otherRow = RowOfPath(list, other);
    ASSERT_GE(fooRow, 0);
    ASSERT_GE(otherRow, 0);
    EXPECT_TRUE(list->CellCheck(fooRow, 0));
    EXPECT_TRUE(DarkListboxBRX::GetSourceFile(list->RowTag(fooRow))->UserEnabled);
    EXPECT_EQ(list->RowCountBoxValue(fooRow).StringValue(), fooSize);
    EXPECT_TRUE(list->CellCheck(otherRow, 0));
}

// A sent application leaves the Apps list once the erase has taken it, and only then.
TEST_F(PanesRoad, AnErasedApplicationLeavesTheAppsListWhenItShowsAgain)
{
    const QString foo = AppBundle(world.applications(), "Foo.app").identifier("com.example.foo").create();
    ccApps* apps = host.apps;
    DarkListboxBRX* list = apps->lstApplications();
    host.ChangeTitle(1, true, false);
    ASSERT_TRUE(WaitFor([apps] { return apps->HasApps; }));
    list->SetCellCheck(RowOfPath(list, foo), 0, true);
    Click(apps->btnSendToUninstaller());
    ccUninstall* uninstall = host.uninstall;
    ASSERT_TRUE(WaitFor([uninstall] { return uninstall->panMain()->currentIndex() == ccUninstall::kPageResults; }));
    host.ChangeTitle(1, true, false);
    EXPECT_GE(RowOfPath(list, foo), 0) << "sent, not erased: still listed";
    host.ChangeTitle(0, true, false);
    Click(uninstall->btnBeginDelete());
    ccUniversalOperation* erase = uninstall->ctnUniversalOperation();
    ASSERT_TRUE(WaitFor([erase] { return erase->panUniversal()->currentIndex() == 1; }));
    ASSERT_FALSE(Exists(foo));
    host.ChangeTitle(1, true, false);
    EXPECT_EQ(RowOfPath(list, foo), -1);
    EXPECT_EQ(list->ListCount(), 1);
    EXPECT_EQ(list->Cell(0, 0), "Keeper.app");
}

// An application whose path is not UTF-8 cannot be handed to the erase, which takes
// its items as text: the Apps pane leaves it out and says so in the system log. Its
// neighbour spelt with U+FFFD in place of the byte is listed once, as itself.
TEST_F(PanesRoad, AnApplicationWhosePathIsNotUtf8IsLeftOutOfTheAppsListNeverTakenForItsNeighbour)
{
    const QString replacement(QChar::ReplacementCharacter);
    const QString neighbour =
        AppBundle(world.applications(), "Caf" + replacement + ".app").identifier("com.example.neighbour").create();
    const fixtures::ByteNamed cafe(AppBundle(world.applications(), "Made.app").identifier("com.example.cafe").create(),
                                   "Caf\xE9.app");
    SystemLog::Capture log;
    ccApps* apps = host.apps;
    DarkListboxBRX* list = apps->lstApplications();
    host.ChangeTitle(1, true, false);
    ASSERT_TRUE(WaitFor([apps] { return apps->HasApps; }));
    const QStringList listed = PathsListed(list);
    EXPECT_EQ(listed.join('\n').toStdString(),
              QStringList({neighbour, world.applications() + "/Keeper.app"}).join('\n').toStdString());
    EXPECT_EQ(RowOfPath(list, neighbour), 0);
    EXPECT_TRUE(log.contains("Not listed: an application whose path is not UTF-8 text: " + world.applications() +
                             "/Caf\\351.app"))
        << log.lines().join('\n').toStdString();
}

// An installed application's files are never offered as leftovers, whatever bytes its
// bundle's path holds, and the erase of what is offered touches neither its files nor
// those of its neighbour spelt with U+FFFD. As the user, and as whoever runs the tests
// (root in CI).
class InstalledWhateverItsPath : public ::testing::TestWithParam<bool> {};

TEST_P(InstalledWhateverItsPath, NoneOfItsFilesIsOfferedOrErased)
{
    const auto body = [] {
        PanesWorld world;
        TestHost host;
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, kWindowTimeoutMs));
        const QString replacement(QChar::ReplacementCharacter);
        const fixtures::ByteNamed cafe(AppBundle(world.applications(), "Made.app")
                                           .identifier("com.example.cafe")
                                           .name(QString::fromUtf8("Caf\xC3\xA9"))
                                           .create(),
                                       "Caf\xE9.app");
        AppBundle(world.applications(), "Caf" + replacement + ".app").identifier("com.example.neighbour").create();
        const QStringList kept = {
            world.File(world.inHome("Library/Preferences/com.example.cafe.plist")),
            world.File(world.inHome("Library/Preferences/com.example.cafe.helper.plist")),
            world.File(world.inHome("Library/Caches/com.example.cafe/Cache.db")),
            world.File(world.inHome("Library/Application Support/cafe/store.sqlite")),
            world.File(world.inHome("Library/Preferences/com.example.neighbour.plist")),
            world.File(world.inHome("Library/Caches/com.example.neighbour/Cache.db")),
        };
        const QString gone = world.File(world.inHome("Library/Preferences/com.vendor.gone.plist"));
        ccLeftovers* pane = host.leftovers;
        DarkListboxBRX* list = pane->lstResults();
        host.ChangeTitle(2, true, false);
        ASSERT_TRUE(WaitFor([pane] { return pane->HasScanned; }));
        const QStringList listed = PathsListed(list);
        ASSERT_EQ(listed.join('\n').toStdString(), gone.toStdString());
        Click(pane->btnBeginDelete());
        ccUniversalOperation* erase = pane->ctnUniversalOperation();
        ASSERT_TRUE(WaitFor([erase] { return erase->panUniversal()->currentIndex() == 1; }));
        EXPECT_FALSE(Exists(gone));
        for (const QString& path : kept) EXPECT_TRUE(Exists(path)) << path.toStdString();
        EXPECT_EQ(::access((cafe.nativePath() + "/Contents/Info.plist").constData(), F_OK), 0);
    };
    if (GetParam())
        RunAsUnprivileged(body);
    else
        body();
}

INSTANTIATE_TEST_SUITE_P(Panes, InstalledWhateverItsPath, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "AsTheUser" : "AsThisProcess"); });

// Scans on the Leftovers pane, which must offer gone alone, erases it through the real
// helper, and checks that gone went and every one of kept stayed.
void EraseWhatTheLeftoversPaneOffers(TestHost& host, const QString& gone, const QStringList& kept)
{
    ccLeftovers* pane = host.leftovers;
    host.ChangeTitle(2, true, false);
    ASSERT_TRUE(WaitFor([pane] { return pane->HasScanned; }));
    ASSERT_EQ(PathsListed(pane->lstResults()).join('\n').toStdString(), gone.toStdString());
    Click(pane->btnBeginDelete());
    ccUniversalOperation* erase = pane->ctnUniversalOperation();
    ASSERT_TRUE(WaitFor([erase] { return erase->panUniversal()->currentIndex() == 1; }));
    EXPECT_FALSE(Exists(gone));
    for (const QString& path : kept) EXPECT_TRUE(Exists(path)) << path.toStdString();
}

// An installed bundle's files are never offered or erased wherever the bundle lies,
// whatever its name and however it is reached: a pane installed for every user, a
// login item inside an application, an updater in the system's Library, an
// application that the Applications folder holds by a link, bundles of hidden names,
// bundles in a starting folder that is itself a link (moved to another disk and
// linked back), a pane the user's pane folder holds by a link, an application whose
// folder is not named as one, the system's applications behind a link, an application
// that is a file, and (on the walk's road) another bundle. The real leftover
// beside them goes. As the user and as whoever runs the tests (root in CI), on the
// system profile's road and on the walk's ("DebugScanForAppsManually"), which know
// the same bundles.
class InstalledWhereverItLies : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

TEST_P(InstalledWhereverItLies, NoneOfItsFilesIsOfferedOrErased)
{
    const bool walk = std::get<1>(GetParam());
    const auto body = [walk] {
        PanesWorld world;
        TestHost host;
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, kWindowTimeoutMs));
        const ScopedScanRoad road(walk);
        const QString root = world.root.path();
        const QString hostApp =
            AppBundle(world.applications(), "Host.app").identifier("com.host.app").name("Host").create();
        const QString elsewhere = root + "/opt/Cellar";
        const QString moved = root + "/Volumes/Other/Applications";
        const QString movedPanes = root + "/Volumes/Other/PreferencePanes";
        const struct {
            QString folder;
            QString name;
            QString identifier;
        } installed[] = {
            {root + "/Library/PreferencePanes", QString::fromUtf8("R\xC3\xA9glages.prefPane"), "fr.reglages.pane"},
            {hostApp + "/Contents/Library/LoginItems", "Starter.app", "com.host.starter"},
            {root + "/Library/Application Support/Vendor", "Updater.app", "com.vendor.updater"},
            {elsewhere, "Knob.app", "com.knob.app"},
            {world.applications(), ".Quiet.app", "com.quiet.app"},
            {world.inHome("Library/Application Support/.Wisp"), "WispAgent.app", "com.wisp.agent"},
            {hostApp + "/Contents/.Helpers", "Worker.app", "com.host.worker"},
            {moved, "Moved.app", "com.moved.app"},
            {movedPanes, "Dial.prefPane", "com.dial.pane"},
            {elsewhere, "Knob.prefPane", "com.knob.pane"},
        };
        QStringList kept;
        for (const auto& bundle : installed) {
            AppBundle(bundle.folder, bundle.name).identifier(bundle.identifier).create();
            kept << world.File(world.inHome("Library/Preferences/" + bundle.identifier + ".plist"))
                 << world.File(world.inHome("Library/Caches/" + bundle.identifier + "/Cache.db"));
        }
        Leftovers::symlink(world.applications() + "/Knob.app", elsewhere + "/Knob.app");
        // The home's Applications and pane folder are links to folders elsewhere.
        ASSERT_FALSE(QFileInfo::exists(world.inHome("Applications")));
        Leftovers::symlink(world.inHome("Applications"), moved);
        QDir(world.inHome("Library/PreferencePanes")).removeRecursively();
        Leftovers::symlink(world.inHome("Library/PreferencePanes"), movedPanes);
        Leftovers::symlink(movedPanes + "/Knob.prefPane", elsewhere + "/Knob.prefPane");
        // An application whose folder is not named as one, the system's applications
        // behind a link, and an application that is a file (its name keeps its files).
        const struct {
            QString folder;
            QString name;
            QString identifier;
            const char* packageType;
        } typed[] = {
            {world.applications(), "Legacy", "com.legacy.app", "APPL"},
            {root + "/Volumes/System/Applications", "Clock.app", "com.system.clock", "APPL"},
            // The walk's road takes the application folders' other bundles too.
            {world.applications(), "Tool.bundle", "com.tool.bundle", "BNDL"},
        };
        for (const auto& bundle : typed) {
            if (!walk && QByteArray(bundle.packageType) != "APPL") continue;
            AppBundle(bundle.folder, bundle.name)
                .identifier(bundle.identifier)
                .info("CFBundlePackageType", bundle.packageType)
                .create();
            kept << world.File(world.inHome("Library/Preferences/" + bundle.identifier + ".plist"))
                 << world.File(world.inHome("Library/Caches/" + bundle.identifier + "/Cache.db"));
        }
        ASSERT_TRUE(QDir().mkpath(root + "/System"));
        Leftovers::symlink(root + "/System/Applications", root + "/Volumes/System/Applications");
        const QString pinwheel =
            Leftovers::file(world.applications() + "/Pinwheel",
                            fixtures::ExecutableImage::machO(fixtures::ExecutableImage::Cpu::X86_64));
        ASSERT_TRUE(QFile::setPermissions(pinwheel, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        kept << world.File(world.inHome("Library/Preferences/Pinwheel.plist"))
             << world.File(world.inHome("Library/Application Support/Pinwheel/data"));
        const QString gone = world.File(world.inHome("Library/Preferences/com.vendor.gone.plist"));
        EraseWhatTheLeftoversPaneOffers(host, gone, kept);
    };
    if (std::get<0>(GetParam()))
        RunAsUnprivileged(body);
    else
        body();
}

INSTANTIATE_TEST_SUITE_P(Panes, InstalledWhereverItLies, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "AsTheUser" : "AsThisProcess") +
                                    (std::get<1>(info.param) ? "ByTheWalk" : "ByTheProfile");
                         });

// What the Apps pane lists is installed, wherever the root's Applications leads: a link
// there to the system root itself (absolute or ".") is too high to be walked as a
// folder of applications, yet the application the Apps pane lists through it keeps
// its files on both roads; the real leftover beside them goes. As the user and as
// whoever runs the tests (root in CI).
class WhatTheAppsPaneLists : public ::testing::TestWithParam<std::tuple<bool, bool, bool>> {};

TEST_P(WhatTheAppsPaneLists, IsInstalledForTheLeftoversPane)
{
    const bool walk = std::get<1>(GetParam());
    const bool dot = std::get<2>(GetParam());
    const auto body = [walk, dot] {
        PanesWorld world;
        TestHost host;
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, kWindowTimeoutMs));
        const ScopedScanRoad road(walk);
        const QString root = world.root.path();
        ASSERT_TRUE(QDir(world.applications()).removeRecursively());
        Leftovers::symlink(world.applications(), dot ? QString(".") : root);
        // Named apart from their identifiers: only the walk can tell that they are
        // installed.
        AppBundle(root, "Control.app").identifier("com.knobworks.mixer").name("Control").create();
        AppBundle(root + "/Tools", "Dial.app").identifier("com.knobworks.tuner").name("Dial").create();
        QStringList kept;
        for (const QString identifier : {"com.knobworks.mixer", "com.knobworks.tuner"})
            kept << world.File(world.inHome("Library/Preferences/" + identifier + ".plist"))
                 << world.File(world.inHome("Library/Caches/" + identifier + "/Cache.db"));
        const QString gone = world.File(world.inHome("Library/Preferences/com.vendor.gone.plist"));

        ccApps* apps = host.apps;
        host.ChangeTitle(1, true, false);
        ASSERT_TRUE(WaitFor([apps] { return apps->HasApps; }));
        QStringList names;
        for (int row = 0; row < apps->lstApplications()->ListCount(); ++row)
            names << apps->lstApplications()->Cell(row, 0);
        EXPECT_TRUE(names.contains("Control.app")) << names.join(", ").toStdString();
        EXPECT_TRUE(names.contains("Dial.app")) << names.join(", ").toStdString();

        EraseWhatTheLeftoversPaneOffers(host, gone, kept);
    };
    if (std::get<0>(GetParam()))
        RunAsUnprivileged(body);
    else
        body();
}

INSTANTIATE_TEST_SUITE_P(Panes, WhatTheAppsPaneLists,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "AsTheUser" : "AsThisProcess") +
                                    (std::get<1>(info.param) ? "ByTheWalk" : "ByTheProfile") +
                                    (std::get<2>(info.param) ? "ThroughDot" : "ThroughTheRootsPath");
                         });

TEST_F(PanesRoad, StopDuringTheApplicationQueryShowsAnEmptyList)
{
    ccApps* apps = host.apps;
    host.ChangeTitle(1, true, false);
    ASSERT_TRUE(apps->HasActiveThread());
    Click(apps->btnStopOperationForApps());
    EXPECT_FALSE(apps->HasActiveThread());
    EXPECT_FALSE(apps->HasApps);
    EXPECT_EQ(apps->panMain()->currentIndex(), ccApps::kPageList);
    // Nothing comes later, not even once the stopped worker has ended.
    ASSERT_TRUE(ThreadBRX::WaitForWorkersToEnd(120000));
    QTest::qWait(300);
    EXPECT_EQ(apps->lstApplications()->ListCount(), 0);
}

}  // namespace

namespace {

// Each pane's empty list says how its scan ended, found nothing or failed, and the
// next scan says again, from its start, what it finds. The text is read as the list
// draws it.
enum class PaneKind { Leftovers, Apps, Unsupported };

struct EmptyListCase {
    const char* name;
    PaneKind pane;
    bool firstScanFails;
    const char* afterFirst;  // once the first scan has ended
    const char* afterNext;   // once the next (which finds nothing) has started, and once it has ended
};

void PrintTo(const EmptyListCase& c, std::ostream* os)
{
    *os << c.name;
}

// While alive, the machine's architecture cannot be learnt.
class UnameFails {
public:
    UnameFails() { ToolPaths::SetOverrideForTesting(QStringLiteral("/usr/bin/uname"), QStringLiteral("/bin/false")); }
    ~UnameFails() { ToolPaths::SetOverrideForTesting(QStringLiteral("/usr/bin/uname"), QString()); }
    UnameFails(const UnameFails&) = delete;
    UnameFails& operator=(const UnameFails&) = delete;
};

class EmptyListText : public ::testing::TestWithParam<EmptyListCase> {
protected:
    PanesWorld world;
    TestHost host;
};

TEST_P(EmptyListText, SaysHowTheScanEndedAndIsSetAgainByTheNextScan)
{
    const EmptyListCase& c = GetParam();
    DarkListboxBRX* list = nullptr;
    std::function<void()> start, breakScan, mendScan;
    std::function<bool()> ended;
    std::optional<UnameFails> unameFails;
    switch (c.pane) {
        case PaneKind::Leftovers: {
            ccLeftovers* pane = host.leftovers;
            list = pane->lstResults();
            start = [pane] { pane->StartScanning(); };
            ended = [pane] { return pane->HasScanned; };
            // An installed application whose identifier cannot be learnt.
            const QString broken = world.applications() + "/Broken.app";
            breakScan = [broken] { PanesWorld::File(broken + "/Contents/Info.plist", "no property list <<<"); };
            mendScan = [broken] { QDir(broken).removeRecursively(); };
            break;
        }
        case PaneKind::Apps: {
            ccApps* pane = host.apps;
            list = pane->lstApplications();
            start = [pane] { pane->StartScanningForApps(); };
            ended = [pane] { return pane->HasApps; };
            break;
        }
        case PaneKind::Unsupported: {
            auto* pane = new ccUnsupported;
            host.stack->addWidget(pane);
            const QString chosen = world.applications() + "/Chosen";
            ASSERT_TRUE(QDir().mkpath(chosen));
            CorePreferences::SetPrefsValue(QStringLiteral("UnsupportedStartFolder"), FolderItem(chosen));
            list = pane->lstApplications();
            start = [pane] { pane->StartScanning(); };
            ended = [pane] { return !pane->HasActiveThread(); };
            breakScan = [&unameFails] { unameFails.emplace(); };
            mendScan = [&unameFails] { unameFails.reset(); };
            break;
        }
    }
    // Which of the panes' texts for an empty list the list draws.
    const auto said = [list] {
        QStringList texts;
        for (const QString& text : TextsPainted(list))
            if (text == "No leftovers found." || text == "No apps found." || text == "The scan could not be completed.")
                texts << text;
        return texts.join(" | ").toStdString();
    };

    if (c.firstScanFails) breakScan();
    start();
    ASSERT_TRUE(WaitFor(ended));
    ASSERT_EQ(list->ListCount(), 0);
    EXPECT_EQ(said(), c.afterFirst);

    if (c.firstScanFails) mendScan();
    start();
    EXPECT_EQ(said(), c.afterNext) << "as the next scan starts";
    ASSERT_TRUE(WaitFor(ended));
    ASSERT_EQ(list->ListCount(), 0);
    EXPECT_EQ(said(), c.afterNext) << "once the next scan has ended";
}

// The empty text is read as it shows, whole, whichever of the font's faces draw its
// parts: a face that lacks a script's glyphs leaves its words to another (here the
// Latin face leaves the Japanese and Thai words; in Japanese the system face leaves
// the spaces between Latin words).
TEST(EmptyListTextRead, WholeWhereTheFontsFacesTakeTurns)
{
    PanesWorld world;
    TestHost host;
    DarkListboxBRX* list = host.apps->lstApplications();
    ASSERT_EQ(list->ListCount(), 0);
    const QString mixed = QString::fromUtf8(
        "No apps \xE8\xA6\x8B\xE3\x81\xA4\xE3\x81\x8B\xE3\x82\x8A "
        "found \xE0\xB9\x84\xE0\xB8\xA1\xE0\xB9\x88\xE0\xB8\x9E\xE0\xB8\x9A here.");
    PaneKit::SetEmptyListText(list, mixed);
    const QStringList texts = TextsPainted(list);
    EXPECT_TRUE(texts.contains(mixed)) << texts.join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Panes, EmptyListText,
                         ::testing::Values(EmptyListCase{"LeftoversFoundNothing", PaneKind::Leftovers, false,
                                                         "No leftovers found.", "No leftovers found."},
                                           EmptyListCase{"LeftoversFailed", PaneKind::Leftovers, true,
                                                         "The scan could not be completed.", "No leftovers found."},
                                           EmptyListCase{"AppsFoundNothing", PaneKind::Apps, false, "No apps found.",
                                                         "No apps found."},
                                           EmptyListCase{"UnsupportedFoundNothing", PaneKind::Unsupported, false,
                                                         "No apps found.", "No apps found."},
                                           EmptyListCase{"UnsupportedFailed", PaneKind::Unsupported, true,
                                                         "The scan could not be completed.", "No apps found."}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
