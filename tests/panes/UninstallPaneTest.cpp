// The Uninstall pane end to end: a dropped application is searched for its related
// items, listed, partly unchecked and erased by the real helper in a fixture home.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTest>

#include "core/process/ThreadBRX.h"
#include "erase/ThreadUniversalOperation.h"
#include "panes/PaneKit.h"
#include "panes/ccUninstall.h"
#include "panes/ccUniversalOperation.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/LabelTextWatch.h"
#include "tests/fixtures/OpenCounter.h"
#include "tests/panes/PanesTestSupport.h"
#include "ui/controls/AnimatedProgressCircleQZ.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/lists/MenuItemBRX.h"

namespace {

using fixtures::AppBundle;

// Foo.app with four related items in the home, and an unrelated one.
struct FooWorld : PanesWorld {
    QString app, prefs, support, caches, unrelated;
    FooWorld()
    {
        app = AppBundle(applications(), "Foo.app").identifier("com.example.foo").create();
        prefs = File(inHome("Library/Preferences/com.example.foo.plist"), "prefs");
        support = inHome("Library/Application Support/Foo");
        File(support + "/db/store.sqlite", QByteArray(5000, 's'));
        File(support + "/notes.txt", "notes");
        caches = inHome("Library/Caches/com.example.foo");
        File(caches + "/cache.db", QByteArray(3000, 'c'));
        unrelated = File(inHome("Library/Preferences/com.example.other.plist"), "other");
    }
};

class UninstallPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host, kWindowTimeoutMs));
    }
    ccUninstall* pane() { return host.uninstall; }
    DarkListboxBRX* list() { return pane()->lstRelatedFiles(); }
    int page() { return pane()->panMain()->currentIndex(); }

    // Drops the paths and waits for the results page; every status shown on the
    // scanning page on the way is collected, however quickly the scan replaced it.
    void DropAndScan(const QStringList& paths)
    {
        fixtures::LabelTextWatch status(pane()->lblThreadStatusMajorRelated());
        DropFiles(pane()->cvsDropHere(), paths);
        ASSERT_EQ(page(), ccUninstall::kPageScanning);
        EXPECT_TRUE(pane()->circScanningRelated()->IsSpinning());
        const bool listed = WaitFor([this] { return page() == ccUninstall::kPageResults; });
        statuses = status.Texts();
        ASSERT_TRUE(listed);
        EXPECT_FALSE(pane()->circScanningRelated()->IsSpinning());
        EXPECT_FALSE(pane()->HasActiveThread());
    }

    FooWorld world;
    TestHost host;
    QStringList statuses;
};

TEST_F(UninstallPane, DropUncheckEraseRemovesExactlyTheCheckedItems)
{
    const QString log = world.File(ccUniversalOperation::LogFilePath(), "earlier log");
    DropAndScan({world.app});
    EXPECT_TRUE(statuses.contains("Finding Related Items...")) << statuses.join('|').toStdString();
    EXPECT_TRUE(QRegularExpression("^[0-9.]+ (bytes|KB|MB) in [0-9]+ items?$")
                    .match(pane()->lblTotalFoundSizeRelated()->text())
                    .hasMatch())
        << pane()->lblTotalFoundSizeRelated()->text().toStdString();

    // One folder row for the application, its related items behind it.
    ASSERT_EQ(list()->ListCount(), 1);
    EXPECT_EQ(list()->RowTypeForIndex(0), 1);
    EXPECT_EQ(list()->Cell(0, 0), "Foo.app");
    EXPECT_EQ(list()->RowCountBoxValue(0).StringValue(), "4 items");
    list()->SetExpanded(0, true);
    ASSERT_EQ(list()->ListCount(), 5);
    for (const QString& path : {world.app, world.prefs, world.support, world.caches}) {
        const int row = RowOfPath(list(), path, 1);
        ASSERT_GE(row, 1) << path.toStdString();
        EXPECT_TRUE(list()->CellCheck(row, 0)) << path.toStdString();
    }
    list()->SetCellCheck(RowOfPath(list(), world.caches, 1), 0, false);

    Click(pane()->btnBeginDelete());
    EXPECT_EQ(page(), ccUninstall::kPageErase);
    ccUniversalOperation* erase = pane()->ctnUniversalOperation();
    ASSERT_TRUE(WaitFor([erase] { return erase->panUniversal()->currentIndex() == 1; }));

    EXPECT_FALSE(Exists(world.app));
    EXPECT_FALSE(Exists(world.prefs));
    EXPECT_FALSE(Exists(world.support));
    EXPECT_TRUE(Exists(world.caches + "/cache.db"));
    EXPECT_TRUE(Exists(world.unrelated));
    EXPECT_EQ(erase->lblFinalMessage()->text(), "Erasure Complete!");
    EXPECT_TRUE(erase->btnShowLog()->isHidden());
    EXPECT_TRUE(erase->lblHadErrors()->isHidden());
    EXPECT_FALSE(pane()->HasActiveThread());
    // An erase without records leaves the log as it was.
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "earlier log");

    EXPECT_EQ(erase->ResultPicture(), "picErasureComplete");
    // All that was checked is gone: back on the drop page, the application's row gone
    // with it (its unchecked cache stays on the disk, not in the list).
    Click(erase->btnBackToOverview());
    EXPECT_EQ(page(), ccUninstall::kPageDrop);
    EXPECT_EQ(list()->ListCount(), 0);
    EXPECT_EQ(world.beeps, 0);
}

// The scanning, results and erase pages are made on first need, after the pane has
// opened and been resized: they still show on their page and sit where the pane's
// anchors put them at its present size.
TEST_F(UninstallPane, PagesMadeAfterOpeningShowAndFollowThePaneSize)
{
    host.resize(800, 620);
    host.stack->setGeometry(0, 0, 800, 620);
    QCoreApplication::processEvents();
    ASSERT_EQ(pane()->width(), 800);
    EXPECT_TRUE(pane()->findChildren<AnimatedProgressCircleQZ*>().isEmpty()) << "made before it was needed";

    DropFiles(pane()->cvsDropHere(), {world.app});
    ASSERT_EQ(page(), ccUninstall::kPageScanning);
    AnimatedProgressCircleQZ* circle = pane()->circScanningRelated();
    EXPECT_TRUE(circle->isVisible());
    EXPECT_EQ(circle->x(), (800 - circle->width()) / 2);
    QLabel* status = pane()->lblThreadStatusMajorRelated();
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->geometry(), QRect(20, 308, 760, 32));  // anchored left, top and right

    ASSERT_TRUE(WaitFor([this] { return page() == ccUninstall::kPageResults; }));
    EXPECT_TRUE(list()->isVisible());
    EXPECT_EQ(list()->geometry(), QRect(20, 20, 760, 521));
    EXPECT_TRUE(pane()->btnBeginDelete()->isVisible());
    EXPECT_GT(list()->ListCount(), 0);
}

// A dropped application is measured once, by the scan for its row, never on the main
// thread while the drop is taken.
TEST_F(UninstallPane, ADroppedApplicationIsMeasuredOnlyByTheScan)
{
    const QString inside = world.app + "/Contents/SharedSupport/deep";
    world.File(inside + "/data.bin", QByteArray(4096, 'd'));
    fixtures::OpenCounter opens(inside);
    DropAndScan({world.app});
    const int row = RowOfPath(list(), world.app);
    ASSERT_GE(row, 0);
    // The application's own item among its related ones carries the size.
    uint64_t measured = 0;
    for (const TRFoundItemPtr& item : DarkListboxBRX::GetSourceFile(list()->RowTag(row))->RelatedFiles)
        if (item->SourceFile->UnixPath() == world.app) measured = item->SourceFile->Size;
    EXPECT_GT(measured, 4096u);
    EXPECT_EQ(opens.Opens(), 1);
}

TEST_F(UninstallPane, CheckAllAndUncheckAllRebuildExpandedRows)
{
    DropAndScan({world.app});
    ASSERT_EQ(list()->ListCount(), 1);
    const TRFoundItemPtr folder = DarkListboxBRX::GetSourceFile(list()->RowTag(0));
    ASSERT_TRUE(folder);
    folder->RelatedFiles.front()->UserShouldNotSelect = true;
    list()->SetExpanded(0, true);
    MenuItemBRX uncheck(QStringLiteral("Uncheck All"), QStringLiteral("kMasterMenuActionUncheckAll"));
    ASSERT_TRUE(list()->events.ContextualMenuAction(uncheck));
    for (int row = 1; row < list()->ListCount(); ++row) EXPECT_FALSE(list()->CellCheck(row, 0)) << row;
    MenuItemBRX check(QStringLiteral("Check All"), QStringLiteral("kMasterMenuActionCheckAll"));
    ASSERT_TRUE(list()->events.ContextualMenuAction(check));
    for (const TRFoundItemPtr& item : folder->RelatedFiles) {
        const int row = RowOfPath(list(), item->SourceFile->UnixPath(), 1);
        EXPECT_EQ(list()->CellCheck(row, 0), !item->UserShouldNotSelect) << row;
        EXPECT_EQ(item->UserEnabled, !item->UserShouldNotSelect);
    }
}

TEST_F(UninstallPane, RefusedRequestsBeepAndChangeNothing)
{
    // Nothing that exists: a beep, the drop page stays.
    DropFiles(pane()->cvsDropHere(), {world.applications() + "/Gone.app"});
    EXPECT_EQ(world.beeps, 1);
    EXPECT_EQ(page(), ccUninstall::kPageDrop);

    // Everything unchecked: Erase beeps and the results stay.
    DropAndScan({world.app});
    list()->SetExpanded(0, true);
    for (int row = 1; row < list()->ListCount(); ++row) list()->SetCellCheck(row, 0, false);
    Click(pane()->btnBeginDelete());
    EXPECT_EQ(world.beeps, 2);
    EXPECT_EQ(page(), ccUninstall::kPageResults);
    EXPECT_EQ(list()->ListCount(), 5);
    EXPECT_TRUE(Exists(world.prefs));
}

TEST_F(UninstallPane, StopDuringTheScanLeavesTheDropPageAndNoRowsLater)
{
    DropFiles(pane()->cvsDropHere(), {world.app});
    ASSERT_EQ(page(), ccUninstall::kPageScanning);
    Click(pane()->btnStopOperationRelated());
    EXPECT_EQ(page(), ccUninstall::kPageDrop);
    EXPECT_FALSE(pane()->HasActiveThread());
    EXPECT_FALSE(pane()->circScanningRelated()->IsSpinning());
    // Nothing comes later, not even once the stopped worker has ended.
    ASSERT_TRUE(ThreadBRX::WaitForWorkersToEnd(120000));
    QTest::qWait(300);
    EXPECT_EQ(list()->ListCount(), 0);
    EXPECT_EQ(page(), ccUninstall::kPageDrop);
    // Not busy any more: the next request runs.
    DropAndScan({world.app});
    EXPECT_EQ(list()->ListCount(), 1);
}

TEST_F(UninstallPane, StopDuringTheEraseReturnsHomeWithoutLogOrResult)
{
    DropAndScan({world.app});
    Click(pane()->btnBeginDelete());
    ccUniversalOperation* erase = pane()->ctnUniversalOperation();
    ASSERT_TRUE(erase->HasActiveThread());
    std::weak_ptr<ThreadUniversalOperation> worker = erase->xUniversalThread();
    Click(erase->btnStopOperation());
    EXPECT_FALSE(erase->HasActiveThread());
    EXPECT_FALSE(pane()->HasActiveThread());
    // Back to the results with what the stopped erase left, or to the drop page when
    // it had taken everything already.
    const bool left = Exists(world.app) || Exists(world.prefs) || Exists(world.support) || Exists(world.caches);
    EXPECT_EQ(page(), left ? ccUninstall::kPageResults : ccUninstall::kPageDrop);
    EXPECT_EQ(list()->ListCount() > 0, left);
    EXPECT_EQ(erase->panUniversal()->currentIndex(), 0);
    // The stopped worker ends on its own; nothing reaches the pane afterwards.
    ASSERT_TRUE(WaitFor([&worker] { return worker.expired(); }, 60000));
    QTest::qWait(100);
    EXPECT_EQ(erase->panUniversal()->currentIndex(), 0);
    EXPECT_TRUE(erase->xFinalErrors().empty());
    EXPECT_FALSE(Exists(ccUniversalOperation::LogFilePath()));
}

}  // namespace
