// The erase pane's result: the operation log's exact bytes, the log window, and
// the erase request's rights (cancel, refusal, a folder the user cannot change),
// run as the unprivileged user where rights matter.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTest>
#include <QToolTip>

#include "panes/PaneKit.h"
#include "panes/ccLeftovers.h"
#include "panes/ccUninstall.h"
#include "panes/ccUniversalOperation.h"
#include "panes/wndProgressLog.h"
#include "platform/gui/MenuBarBRX.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/panes/PanesTestSupport.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/lists/MenuItemBRX.h"

namespace {

using fixtures::AppBundle;

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

struct LogCase {
    const char* name;
    std::vector<ErrorMessageBRX> records;
    QString text;
};

TEST(OperationLog, BlocksAreJoinedByTwentySixHyphensWithoutATrailingLineEnd)
{
    const QString sep = "\n--------------------------\n";
    const std::vector<LogCase> cases{
        {"none", {}, ""},
        {"one",
         {{1, "rm: cannot remove", "Foo", -1}},
         "Error Code: -1\nError Level: Minor Error\nMessage: rm: cannot "
         "remove\nDetails: Foo"},
        {"three",
         {{1, "failed\n", "A", -1}, {0, "", "B", 3}, {-1, "", "", -1}},
         "Error Code: -1\nError Level: Minor Error\nMessage: failed\n\nDetails: A" + sep +
             "Error Code: 3\nError Level: Informational\nDetails: B" + sep + "Error Code: -1\nError Level: Success"},
    };
    for (const LogCase& c : cases) EXPECT_EQ(ccUniversalOperation::LogFileText(c.records), c.text) << c.name;
}

TEST(OperationLogWindow, ListsAllButSuccessRecordsAndReloadsInPlace)
{
    auto* window = new wndProgressLog();
    window->LoadLog({{1, "a", "", -1}, {-1, "ok", "", -1}, {0, "b", "x", -1}, {7, "odd", "", -1}});
    EXPECT_EQ(window->lstScanLog()->ListCount(), 3);
    window->LoadLog({{-1, "ok", "", -1}});
    EXPECT_EQ(window->lstScanLog()->ListCount(), 0);
    EXPECT_EQ(window->windowTitle(), "Log");
    window->close();
}

// A row shows each line cut to its width; the whole text is its tooltip (as plain
// text), and Copy from the keys or the context menu puts the selected rows' whole
// texts on the clipboard.
TEST(OperationLogWindow, TheWholeTextOfARowIsReachableAndCopied)
{
    MenuBarBRX bar;  // the application's menu bar gives every window the Edit keys
    QMenu* edit = bar.AddMenu("EditMenu", "&Edit");
    bar.AddItem(edit, "EditCopy", "&Copy", "Cmd+C", true);
    bar.AddItem(edit, "EditSelectAll", "Select &All", "Cmd+A", true);
    const QString path = "/Users/Shared/" + QString("deeply/nested/folder/").repeated(12) + "cache.db";
    const QString first = "rm: cannot remove '" + path + "': Permission denied";
    const QString third = "<b>not bold</b> & more";
    QPointer<wndProgressLog> window = new wndProgressLog();
    window->LoadLog({{1, first, "com.example.sketchpad\n", -1},
                     {-1, "ok", "", -1},
                     {0, "Removed 3 items", "", -1},
                     {1, third, "Sketchpad", -1}});
    window->resize(320, 300);
    window->Show(false);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    SidebarListbox* list = window->lstScanLog();
    ASSERT_EQ(list->ListCount(), 3);
    ASSERT_GT(QFontMetrics(list->font()).horizontalAdvance(first), list->viewport()->width());

    // The tooltip of each row, and none below the rows.
    const int rowHeight = list->RowHeight();
    auto tooltipAt = [&](int y) {
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); })) return QStringLiteral("<stays>");
        const QPoint at(20, y);
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
        QTest::qWait(50);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QString tip = tooltipAt(rowHeight / 2);
    EXPECT_TRUE(tip.contains(path)) << tip.toStdString();
    EXPECT_TRUE(tip.contains("com.example.sketchpad")) << tip.toStdString();
    EXPECT_TRUE(tooltipAt(2 * rowHeight + rowHeight / 2).contains("&lt;b&gt;not bold&lt;/b&gt; &amp; more"));
    EXPECT_EQ(tooltipAt(3 * rowHeight + 5), QString());

    // Ctrl+C copies the selected row; Ctrl+A then Ctrl+C every row.
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    list->SetListIndex(0);
    QTest::keyClick(window->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), first + "\ncom.example.sketchpad");
    QTest::keyClick(window->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list->SelCount(), 3);
    QTest::keyClick(window->windowHandle(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), first + "\ncom.example.sketchpad\n\nRemoved 3 items\n\n" + third + "\nSketchpad");

    // The context menu's Copy takes the row clicked, which becomes the selection
    // unless it is in it.
    list->SetListIndex(0);
    QString offered;
    SidebarListbox::SetMenuRunner([&](QWidget*, MenuItemBRX& base, const QPoint&) -> MenuItemBRX* {
        offered = base.Outline();
        return base.Item(0);
    });
    const QPoint thirdRow(20, 2 * rowHeight + 4);
    QContextMenuEvent click(QContextMenuEvent::Mouse, thirdRow, list->viewport()->mapToGlobal(thirdRow));
    QCoreApplication::sendEvent(list->viewport(), &click);
    SidebarListbox::SetMenuRunner(nullptr);
    EXPECT_EQ(offered, "Copy,Select All");
    EXPECT_EQ(list->SelCount(), 1);
    EXPECT_EQ(clipboard->text(), third + "\nSketchpad");
    window->close();
}

// An item that cannot be removed as the user (a folder inside it that the user may
// not change): the result page tells of errors, the log file holds exactly the
// records, and Show Log opens one window, however often it is pressed.
TEST(ErasePaneAsUser, AFailedItemGivesTheLogAndTheLogWindow)
{
    RunAsUnprivileged([] {
        PanesWorld world;
        TestHost host;
        host.show();
        const QString app = AppBundle(world.applications(), "Foo.app").identifier("com.example.foo").create();
        const QString prefs = world.File(world.inHome("Library/Preferences/com.example.foo.plist"));
        const QString support = world.inHome("Library/Application Support/Foo");
        const QString locked = world.File(support + "/locked/inner.dat", "inner");
        ASSERT_EQ(::chmod(QFile::encodeName(support + "/locked").constData(), 0555), 0);
        ccUninstall* pane = host.uninstall;

        DropFiles(pane->cvsDropHere(), {app});
        ASSERT_TRUE(WaitFor([pane] { return pane->panMain()->currentIndex() == ccUninstall::kPageResults; }));
        Click(pane->btnBeginDelete());
        ccUniversalOperation* erase = pane->ctnUniversalOperation();
        ASSERT_TRUE(WaitFor([erase] { return erase->panUniversal()->currentIndex() == 1; }));
        ::chmod(QFile::encodeName(support + "/locked").constData(), 0755);

        EXPECT_FALSE(Exists(app));
        EXPECT_FALSE(Exists(prefs));
        EXPECT_TRUE(Exists(locked));
        const std::vector<ErrorMessageBRX>& records = erase->xFinalErrors();
        ASSERT_FALSE(records.empty());
        bool namesLocked = false;
        for (const ErrorMessageBRX& r : records) namesLocked |= (r.ErrorMessage + r.ErrorDetails).contains("inner.dat");
        EXPECT_TRUE(namesLocked);
        EXPECT_FALSE(erase->btnShowLog()->isHidden());
        EXPECT_FALSE(erase->lblHadErrors()->isHidden());
        EXPECT_EQ(ReadAll(ccUniversalOperation::LogFilePath()), ccUniversalOperation::LogFileText(records).toUtf8());

        Click(erase->btnShowLog());
        Click(erase->btnShowLog());
        QList<wndProgressLog*> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* log = qobject_cast<wndProgressLog*>(w); log && log->isVisible()) windows << log;
        ASSERT_EQ(windows.size(), 1);
        int listed = 0;
        for (const ErrorMessageBRX& r : records) listed += r.ErrorLevel != -1;
        EXPECT_EQ(windows[0]->lstScanLog()->ListCount(), listed);
        windows[0]->close();
    });
}

// Where rights are asked for and not obtained, both panes stay exactly as they were.
struct RightsCase {
    const char* name;
    const char* simulate;  // PURGELANE_AUTH_SIMULATE
    bool optionKey;        // rights asked although everything is writable
    bool lockedParent;     // rights asked because a folder cannot be changed
    const char* message;   // the pane's failure message, or "" for none
};

class ErasePaneRights : public ::testing::TestWithParam<std::tuple<RightsCase, bool>> {};

TEST_P(ErasePaneRights, ANotObtainedAuthorizationKeepsEveryFileAndRow)
{
    const RightsCase c = std::get<0>(GetParam());
    const bool leftovers = std::get<1>(GetParam());
    QStringList env{"PURGELANE_AUTH_BACKEND=unprivileged"};
    if (*c.simulate) env << QStringLiteral("PURGELANE_AUTH_SIMULATE=") + c.simulate;
    RunAsUnprivileged(
        [&c, leftovers] {
            PanesWorld world;
            TestHost host;
            host.show();
            PaneKit::SetOptionKeyProbe([&c] { return c.optionKey; });
            AppBundle(world.applications(), "Keeper.app").identifier("com.vendor.app").create();
            const QString app = AppBundle(world.applications(), "Foo.app").identifier("com.example.foo").create();
            const QString folder = world.inHome("Library/Preferences/Locked");
            const QString prefs = world.File(folder + "/com.example.foo.plist");
            const QString gone = world.File(world.inHome("Library/Preferences/com.vendor.gone.plist"));
            const QString gone2 = world.File(world.inHome("Library/Caches/com.vendor.gone.helper.cache"));
            // The related scan looks three levels into Library: the prefs lie in a
            // sub-folder of Preferences; the leftovers directly in their places.
            if (c.lockedParent) {
                ASSERT_EQ(
                    ::chmod(QFile::encodeName(leftovers ? world.inHome("Library/Caches") : folder).constData(), 0555),
                    0);
            }

            DarkListboxBRX* list = nullptr;
            QStackedWidget* pages = nullptr;
            ButtonCanvasBRX* erase = nullptr;
            if (leftovers) {
                host.leftovers->StartScanning();
                ccLeftovers* pane = host.leftovers;
                ASSERT_TRUE(WaitFor([pane] { return pane->HasScanned; }));
                list = pane->lstResults();
                pages = pane->panMain();
                erase = pane->btnBeginDelete();
                host.stack->setCurrentWidget(pane);
            } else {
                DropFiles(host.uninstall->cvsDropHere(), {app});
                ccUninstall* pane = host.uninstall;
                ASSERT_TRUE(WaitFor([pane] { return pane->panMain()->currentIndex() == ccUninstall::kPageResults; }));
                list = pane->lstRelatedFiles();
                pages = pane->panMain();
                erase = pane->btnBeginDelete();
                list->SetExpanded(0, true);
            }
            const int rows = list->ListCount();
            ASSERT_GT(rows, 1);
            const int pageBefore = pages->currentIndex();

            Click(erase);
            ::chmod(QFile::encodeName(world.inHome("Library/Caches")).constData(), 0755);
            ::chmod(QFile::encodeName(folder).constData(), 0755);
            EXPECT_EQ(pages->currentIndex(), pageBefore);
            EXPECT_EQ(list->ListCount(), rows);
            for (int row = 0; row < list->ListCount(); ++row)
                if (list->CellHasCheckboxBRX(row, 0)) {
                    EXPECT_TRUE(list->CellCheck(row, 0)) << row;
                }
            for (const QString& path : {app, prefs, gone, gone2}) EXPECT_TRUE(Exists(path)) << path.toStdString();
            const bool told = std::any_of(world.messages.begin(), world.messages.end(), [&c](const QString& m) {
                return m.startsWith("Failed to authorize this action!") && m.contains(c.message);
            });
            EXPECT_EQ(told, *c.message != 0) << world.messages.join(" | ").toStdString();
            PaneKit::SetOptionKeyProbe(nullptr);
        },
        env);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErasePaneRights,
    ::testing::Combine(::testing::Values(RightsCase{"Cancelled", "cancel", true, false, ""},
                                         RightsCase{"Refused", "refuse", true, false, "Error Code: -60005"},
                                         RightsCase{"LockedFolderNotProven", "", false, true, "Error Code: -60005"}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Leftovers" : "Uninstall");
    });

}  // namespace
