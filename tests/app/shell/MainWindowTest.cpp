// The main window with its four panes, and the Unsupported pane end to end on a
// fixture system root.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include "app/shell/App.h"
#include "app/shell/MainMenubar.h"
#include "app/shell/wndMain.h"
#include "core/refs/SmartFolderItemBRX.h"
#include "panes/ccApps.h"
#include "panes/ccLeftovers.h"
#include "panes/ccUninstall.h"
#include "panes/ccUnsupported.h"
#include "platform/core/values/PlatformHooks.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/fixtures/AppBundle.h"
#include "ui/controls/CheckboxBRX.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/lists/PopupFolderMenuBRX.h"
#include "ui/msgbox/MessageBoxCapture.h"
#include "ui/window/CoreBasicUI.h"

namespace {

using fixtures::AppBundle;

// Each test starts on a fresh run with its own system root, four fixture applications and a main
// window already shown. The tests drive the window through the handlers behind its toolbar and
// buttons, wait in the event loop until a scan has ended, and then compare panes, lists, stored
// preferences and the beep count. What one step leaves behind, such as the current pane or the
// checked rows, is the starting point of the next, so the order inside a test matters.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.useBuiltBundle();
        CorePreferences::Load();
        // The hook captures this fixture, so it must not outlive it; TearDown takes it out again.
        PlatformHooks::SetBeep([this] { ++beeps; });
        const QString apps = run.root.applications();
        // Plain.app carries nothing that makes it unsupported, so the Unsupported scan must leave
        // it out while it lists the other three.
        AppBundle(apps, "Plain.app").identifier("com.example.plain").create();
        AppBundle(apps, "Newer.app").identifier("com.example.newer").minimumSystemVersion("10.14").create();
        AppBundle(apps, "Powered.app").identifier("com.example.powered").machO(AppBundle::Cpu::PPC).create();
        AppBundle(apps, "Classic.app").identifier("com.example.classic").pef().create();
        window = new wndMain();
        window->ConfigureControls();
        window->Show(false);
    }
    void TearDown() override { PlatformHooks::SetBeep(nullptr); }

    // Keeps handling events until the condition holds and returns false when the time runs out.
    // Callers assert the result, since the checks after it would otherwise read a half-finished
    // scan.
    template <class Done>
    bool waitFor(Done done, int ms = 60000)
    {
        return QTest::qWaitFor(done, ms);
    }
    // Gives the identifier of the first highlighted item as the toolbar itself spells it, or an
    // empty string when none is highlighted.
    QString highlighted() const
    {
        for (const CrossToolbarItemBRXPtr& item : window->xToolbar()->xItems())
            if (item->Highlighted) return item->Identifier;
        return {};
    }

    shelltest::FreshRun run;
    int beeps = 0;
    QPointer<wndMain> window;
};

// Puts title and check mark into one string per row, such as "Newer.app [x]", so a single
// comparison covers order, titles and checks.
QStringList rowTitles(DarkListboxBRX* list)
{
    QStringList titles;
    for (int32_t row = 0; row < list->ListCount(); ++row) {
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(list->RowTag(row));
        Q_UNUSED(item);
        titles << list->Cell(row, 0) + (list->CellCheck(row, 0) ? QStringLiteral(" [x]") : QStringLiteral(" [ ]"));
    }
    return titles;
}

}  // namespace

TEST_F(MainWindowTest, ToolbarSwitchesPanesAndScansOnFirstVisitOnly)
{
    EXPECT_EQ(window->windowTitle(), QString("Uninstall"));
    EXPECT_EQ(highlighted(), QString("btnUninstall"));
    EXPECT_EQ(window->panMain()->currentIndex(), 0);
    const QSize size = window->size();

    // The cases build on each other. The unknown identifier comes last and expects pane 0 only
    // because the case before it went there. The upper-case one proves that identifiers match
    // regardless of case.
    const struct {
        const char* identifier;
        int pane;
        const char* title;
    } cases[] = {{"btnApps", 1, "Apps"},
                 {"BTNLEFTOVERS", 2, "Leftovers"},
                 {"btnUnsupported", 3, "Unsupported"},
                 {"btnUninstall", 0, "Uninstall"},
                 {"btnNothing", 0, "Uninstall"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        window->ToolbarHandleClickBRX(QLatin1String(c.identifier));
        EXPECT_EQ(window->panMain()->currentIndex(), c.pane);
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title));
        // Both sides are booleans: a known identifier must now be highlighted, while for
        // "btnNothing" the highlight stays on btnUninstall, so both sides are false.
        EXPECT_EQ(highlighted().compare(QString::fromUtf8(c.identifier), Qt::CaseInsensitive) == 0,
                  QString(c.identifier) != "btnNothing");
        EXPECT_EQ(window->size(), size);
    }
    // The first visits started the two scans; the others never scan by themselves.
    EXPECT_FALSE(window->ctnUnsupported()->HasActiveThread());
    ASSERT_TRUE(waitFor([&] { return window->ctnApps()->HasApps && window->ctnLeftovers()->HasScanned; }));
    // Once filled, a visit only switches.
    window->ToolbarHandleClickBRX("btnApps");
    window->ToolbarHandleClickBRX("btnLeftOvers");
    // Checked straight after the clicks, with no wait between, so a scan started by the second
    // visit would still show as an active thread.
    EXPECT_FALSE(window->ctnApps()->HasActiveThread());
    EXPECT_FALSE(window->ctnLeftovers()->HasActiveThread());
}

TEST_F(MainWindowTest, ClosingStoresTheRecordAndTheNextWindowOpensOnUninstall)
{
    // Pane 3 is chosen so that the stored LastPanel differs from the pane 0 on which the next
    // window must open.
    window->ChangeTitle(3, true, false);
    window->close();
    QApplication::processEvents();
    const WindowPrefs record = CoreBasicUI::GetPrefsWindowValue("WindowMain");
    EXPECT_FALSE(record.Width.isEmpty());
    EXPECT_EQ(record.LastPanel, 3);
    auto* next = new wndMain();
    next->ConfigureControls();
    EXPECT_EQ(next->panMain()->currentIndex(), 0);
    EXPECT_EQ(next->windowTitle(), QString("Uninstall"));
    EXPECT_TRUE(next->xToolbar()->Visible());
    next->close();
}

TEST_F(MainWindowTest, UnsupportedPaneScansChecksAndSendsToUninstall)
{
    ccUnsupported* pane = window->ctnUnsupported();
    window->ChangeTitle(3, true, false);
    // The first run's folder is the Applications folder.
    ASSERT_TRUE(pane->popSourceFolder()->CurrentFile());
    EXPECT_EQ(pane->popSourceFolder()->CurrentFile()->GetFile().path(), run.root.applications());
    // Each change reaches the preferences at once. The box ends up off, and the scan below runs
    // that way.
    pane->chkInDepth()->SetValue(true);
    EXPECT_TRUE(CorePreferences::GetPrefsBoolValue("UnsupportedScanDeeply"));
    pane->chkInDepth()->SetValue(false);
    EXPECT_FALSE(CorePreferences::GetPrefsBoolValue("UnsupportedScanDeeply"));

    pane->btnScan_Action();
    EXPECT_TRUE(pane->HasActiveThread());
    EXPECT_EQ(pane->panMain()->currentIndex(), int(ccUnsupported::kPageScanning));
    ASSERT_TRUE(waitFor([&] { return !pane->HasActiveThread(); }));
    EXPECT_EQ(pane->panMain()->currentIndex(), int(ccUnsupported::kPageResults));
    DarkListboxBRX* list = pane->lstApplications();
    // Classic.app is listed but starts unchecked, unlike the other two, so a send without further
    // clicks would leave it out.
    EXPECT_EQ(rowTitles(list), (QStringList{"Classic.app [ ]", "Newer.app [x]", "Powered.app [x]"}));

    // Unchecking a row reaches its item; the checked one goes to the Uninstall pane.
    list->SetCellCheck(1, 0, false);
    // Row 1 is Newer.app. With it unchecked, Powered.app is the only application the next send
    // takes along.
    EXPECT_FALSE(DarkListboxBRX::GetSourceFile(list->RowTag(1))->UserEnabled);
    window->ChangeTitle(3, true, false);
    pane->btnFindRelated_Action();
    EXPECT_EQ(window->panMain()->currentIndex(), 0);
    EXPECT_EQ(window->windowTitle(), QString("Uninstall"));
    EXPECT_TRUE(window->ctnUninstall()->HasActiveThread());
    // The sent application stays listed, unchecked, until it is gone from the disk.
    EXPECT_EQ(rowTitles(list), (QStringList{"Classic.app [ ]", "Newer.app [ ]", "Powered.app [ ]"}));
    EXPECT_EQ(pane->panMain()->currentIndex(), int(ccUnsupported::kPageResults));

    // While the Uninstall pane is busy, sending is refused with a message.
    {
        MessageBoxCapture boxes;
        // A row has to be checked here, or the refusal could come from the empty selection. No
        // events are waited for since the send, so the Uninstall pane is still busy with the first
        // application.
        list->SetCellCheck(0, 0, true);
        pane->btnFindRelated_Action();
        EXPECT_TRUE(boxes.contains("The uninstaller is already busy scanning for related items for another app."));
        EXPECT_EQ(list->ListCount(), 3);
    }
    // The busy refusal must be out of the way before the empty selection can be tested by itself.
    ASSERT_TRUE(waitFor([&] { return !window->ctnUninstall()->HasActiveThread(); }));
    // Nothing checked: a beep, nothing sent.
    for (int row = 0; row < list->ListCount(); ++row) list->SetCellCheck(row, 0, false);
    // The earlier send moved to pane 0; starting from pane 3 again shows that the beep comes
    // without a switch.
    window->ChangeTitle(3, true, false);
    const int before = beeps;
    pane->btnFindRelated_Action();
    EXPECT_EQ(beeps, before + 1);
    EXPECT_EQ(window->panMain()->currentIndex(), 3);
}

TEST_F(MainWindowTest, UnsupportedPaneNeedsAFolderAndStops)
{
    ccUnsupported* pane = window->ctnUnsupported();
    {
        // "None" chosen: the folder is gone from the preferences and Scan refuses.
        MessageBoxCapture boxes;
        pane->popSourceFolder()->SetCurrentFile(nullptr);
        EXPECT_TRUE(CorePreferences::GetPrefsFileValue("UnsupportedStartFolder").isNull());
        pane->btnScan_Action();
        EXPECT_EQ(boxes.messages().size(), 1);
        EXPECT_TRUE(boxes.contains("A search folder must be specified before scanning!"));
        EXPECT_FALSE(pane->HasActiveThread());
        EXPECT_EQ(pane->panMain()->currentIndex(), int(ccUnsupported::kPageSetup));
    }
    pane->popSourceFolder()->SetCurrentFile(SmartFolderItemBRX::Create(FolderItem(run.root.applications())));
    pane->StartScanning();
    // Counted after the first start, so only the refused second one can add to it.
    const int before = beeps;
    pane->StartScanning();  // one at a time
    EXPECT_EQ(beeps, before + 1);
    pane->btnStopOperation_Action();
    // Stopping takes effect before the call returns: the thread, the page and the list are checked
    // with no wait.
    EXPECT_FALSE(pane->HasActiveThread());
    EXPECT_EQ(pane->panMain()->currentIndex(), int(ccUnsupported::kPageSetup));
    EXPECT_EQ(pane->lstApplications()->ListCount(), 0);
}

TEST_F(MainWindowTest, ClosingTheMainWindowQuitsThroughTheQuitSequence)
{
    MainMenubar bar;
    App app(&bar);
    auto* other = new WindowBRX();
    other->Show(false);
    // Closing may delete the window, so it is watched through a guarded pointer, and either a
    // deleted window or one marked closed passes.
    QPointer<WindowBRX> otherGuard(other);
    window->close();
    ASSERT_TRUE(waitFor([&] { return app.IsQuitting(); }));
    EXPECT_TRUE(otherGuard.isNull() || otherGuard->ClosedForSureBRX);
    EXPECT_TRUE(run.storedOnDisk("LastVersion"));
}

TEST_F(MainWindowTest, EveryPaneGetsTheDesignedContentAreaBelowTheMenuAndToolbar)
{
    // The sizes below mean something only once the window is on screen and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (int pane = 0; pane < 4; ++pane) {
        SCOPED_TRACE(pane);
        window->panMain()->setCurrentIndex(pane);
        QWidget* page = window->panMain()->currentWidget();
        EXPECT_GE(page->height(), 500);
        EXPECT_GE(page->width(), 600);
        // Controls locked to the bottom edge must be seen whole.
        const QRect inWindow(page->mapTo(window, QPoint(0, 0)), page->size());
        // QRect::bottom() is the last row inside, so in a window 600 high a page may reach 599 and
        // still pass.
        EXPECT_LE(inWindow.bottom(), window->rect().bottom());
        for (QWidget* child : page->findChildren<QWidget*>()) {
            // Visibility is asked relative to the page, which leaves out controls on hidden inner
            // pages; widgets without a name are skipped too.
            if (!child->isVisibleTo(page) || child->objectName().isEmpty()) continue;
            // The search is recursive, so a position must be mapped to the page: a control 20 high
            // at y 10 in a container at y 480 ends at 509, not 29.
            const QRect r(child->mapTo(page, QPoint(0, 0)), child->size());
            EXPECT_LE(r.bottom(), page->rect().bottom()) << child->objectName().toStdString();
        }
    }
}
