// The erase pane's result: what its page says of the erase, the operation log's
// exact bytes, the log window, the rows the hosts keep afterwards, the held rights
// released however the erase ends, and the erase request's rights (cancel, refusal,
// a folder the user cannot change), run as the unprivileged user where rights matter.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include "core/files/FolderItemExtension.h"
#include "erase/ThreadUniversalOperation.h"
#include "erase/gui/GlobalAuthorization.h"
#include "panes/EraseRequest.h"
#include "panes/PaneKit.h"
#include "panes/ccLeftovers.h"
#include "panes/ccUninstall.h"
#include "panes/ccUniversalOperation.h"
#include "panes/wndProgressLog.h"
#include "platform/core/auth/Authorization.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/SystemPaths.h"
#include "platform/gui/MenuBarBRX.h"
#include "scan/TRFoundItem.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/ByteNamed.h"
#include "tests/fixtures/Leftovers.h"
#include "tests/panes/PanesTestSupport.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/lists/MenuItemBRX.h"

namespace {

using fixtures::AppBundle;
using fixtures::ScopedEnv;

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

// The log lies in the one home of the program, whatever HOME holds (or lacks).
TEST(OperationLog, LiesInTheProgramsHomeFolder)
{
    for (const QByteArray& home : {QByteArray(), QByteArray("relative/home")}) {
        ScopedEnv env("HOME", home);
        const QString path = ccUniversalOperation::LogFilePath();
        EXPECT_EQ(path, SystemPaths::HomePath() + "/Library/Logs/com.brellix.Purgelane.log") << home.constData();
        EXPECT_TRUE(path.startsWith('/')) << path.toStdString();
        EXPECT_FALSE(path.startsWith("/Library/")) << path.toStdString();
    }
}

// As root the log is written only through folders of root's own: a home of root's
// whose Library belongs to another user had root write the log where that user's
// Logs link pointed.
TEST(OperationLog, AsRootIsWrittenOnlyThroughFoldersOfRootsOwn)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a folder to another user";
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0700), 0);
    ScopedEnv env("HOME", home.path().toUtf8());
    EnvironmentTrust::TrustForTesting(false);  // as the program runs as root
    const std::vector<ErrorMessageBRX> records{{1, "rm: cannot remove", "Foo", -1}};

    ASSERT_TRUE(QDir(home.path()).mkpath("Library"));
    EXPECT_TRUE(ccUniversalOperation::WriteLogFile(records));  // root's own: written
    EXPECT_EQ(ReadAll(home.path() + "/Library/Logs/com.brellix.Purgelane.log"),
              ccUniversalOperation::LogFileText(records).toUtf8());

    // Another user's Library, its Logs a link to a folder of root's.
    QTemporaryDir target;
    ASSERT_TRUE(QDir(home.path() + "/Library").removeRecursively());
    ASSERT_TRUE(QDir(home.path()).mkpath("Library"));
    const QByteArray library = QFile::encodeName(home.path() + "/Library");
    ASSERT_EQ(::symlink(QFile::encodeName(target.path()).constData(), (library + "/Logs").constData()), 0);
    ASSERT_EQ(::chown(library.constData(), 65534, 65534), 0);
    EXPECT_FALSE(ccUniversalOperation::WriteLogFile(records));
    EXPECT_TRUE(QDir(target.path()).isEmpty());
    EnvironmentTrust::TrustForTesting(true);
}

// A command is named as the item is shown: a ":" in a file's name reads as "/",
// while the path it erases keeps the name as it is on the disk.
TEST(EraseRequest, CommandsAreNamedByTheItemsDisplayNames)
{
    PanesWorld world;
    const QString odd = world.File(world.inHome("Documents/Notes: draft.txt"));
    const QString plain = world.File(world.inHome("Documents/plain.txt"));
    const std::vector<TRFoundItemPtr> items{TRFoundItem::MakeFile(FolderItem(odd), false, false, false),
                                            TRFoundItem::MakeFile(FolderItem(plain), false, false, false)};
    const EraseRequest::Plan plan = EraseRequest::Build(items);
    ASSERT_EQ(plan.worker->ConsoleCommands.size(), 2u);
    EXPECT_EQ(plan.worker->ConsoleCommands[0].Name, "Notes/ draft.txt");
    EXPECT_EQ(plan.worker->ConsoleCommands[0].Arguments.last(), odd);
    EXPECT_EQ(plan.worker->ConsoleCommands[1].Name, "plain.txt");
}

// A found item whose name holds a byte that is not UTF-8, beside one whose name reads
// the same with U+FFFD in its place. The helper takes paths as text, where the first
// is the second: it becomes no command, and whether it is gone is asked of itself.
TEST(EraseRequest, AnItemWhosePathIsNotTextBecomesNoCommand)
{
    PanesWorld world;
    const fixtures::ByteNamed bytes(world.File(world.inHome("Documents/plain.txt")), "Caf\xE9.txt");
    const FolderItem item = FolderItem::FromNativePath(bytes.nativePath());
    EXPECT_FALSE(PaneKit::IsGone(item)) << "asked of the path its text names, where nothing stands yet";
    const QString neighbour = world.File(world.inHome("Documents/" + bytes.shownName()));
    const QString other = world.File(world.inHome("Documents/other.txt"));
    const EraseRequest::Plan plan =
        EraseRequest::Build({TRFoundItem::MakeFile(item, false, false, false),
                             TRFoundItem::MakeFile(FolderItem(other), false, false, false)});
    ASSERT_EQ(plan.worker->ConsoleCommands.size(), 1u);
    EXPECT_EQ(plan.worker->ConsoleCommands[0].Arguments.last(), other);
    EXPECT_TRUE(Exists(neighbour));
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, kWindowTimeoutMs));
    SidebarListbox* list = window->lstScanLog();
    ASSERT_EQ(list->ListCount(), 3);
    ASSERT_GT(QFontMetrics(list->font()).horizontalAdvance(first), list->viewport()->width());

    // The tooltip of each row, and none below the rows.
    const int rowHeight = list->RowHeight();
    auto tooltipAt = [&](int y) {
        // The tip fades on a timer of its own; only a tip that never goes is a fault.
        QToolTip::hideText();
        if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 60000)) return QStringLiteral("<stays>");
        const QPoint at(20, y);
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(list->viewport(), &help);
        // The window shows or hides its tip while it handles the request; what is
        // shown once the event loop has had its turn is what stays.
        QCoreApplication::processEvents();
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
        // Not a success: the headline and the picture say that items were left.
        EXPECT_EQ(erase->lblFinalMessage()->text(), "Some Items Could Not Be Erased");
        EXPECT_EQ(erase->ResultPicture(), "picErasureIncomplete");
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

        // Back shows what is left of the application: the folder the helper could not
        // empty, nothing that went.
        Click(erase->btnBackToOverview());
        EXPECT_EQ(pane->panMain()->currentIndex(), ccUninstall::kPageResults);
        DarkListboxBRX* list = pane->lstRelatedFiles();
        ASSERT_EQ(list->ListCount(), 1);
        EXPECT_EQ(list->RowCountBoxValue(0).StringValue(), "1 item");
        list->SetExpanded(0, true);
        ASSERT_EQ(list->ListCount(), 2);
        EXPECT_EQ(RowOfPath(list, support), 1);
        EXPECT_TRUE(list->CellCheck(1, 0));
    });
}

// The headline and the picture follow what became of the items, not whether the
// helper ran: an item fails inside the helper when it holds a folder the user may
// not change, and when every item failed nothing was erased.
struct OutcomeCase {
    const char* name;
    bool appFails;
    bool supportFails;
    const char* headline;
    const char* picture;
};

void PrintTo(const OutcomeCase& c, std::ostream* os)
{
    *os << c.name;
}

class EraseOutcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(EraseOutcome, TheResultPageSaysWhatWasErased)
{
    const OutcomeCase c = GetParam();
    RunAsUnprivileged([&c] {
        PanesWorld world;
        TestHost host;
        host.show();
        const QString app = AppBundle(world.applications(), "Foo.app").identifier("com.example.foo").create();
        const QString support = world.inHome("Library/Application Support/Foo");
        world.File(support + "/data.bin");
        QStringList locked;
        if (c.appFails) locked << app + "/Contents/Locked";
        if (c.supportFails) locked << support + "/Locked";
        for (const QString& folder : locked) {
            world.File(folder + "/inner.dat", "inner");
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        }
        ccUninstall* pane = host.uninstall;
        DropFiles(pane->cvsDropHere(), {app});
        ASSERT_TRUE(WaitFor([pane] { return pane->panMain()->currentIndex() == ccUninstall::kPageResults; }));
        DarkListboxBRX* list = pane->lstRelatedFiles();
        list->SetExpanded(0, true);
        ASSERT_EQ(list->ListCount(), 3);  // the application's row, the bundle and the support folder
        Click(pane->btnBeginDelete());
        ccUniversalOperation* erase = pane->ctnUniversalOperation();
        ASSERT_TRUE(WaitFor([erase] { return erase->panUniversal()->currentIndex() == 1; }));
        for (const QString& folder : locked) ::chmod(QFile::encodeName(folder).constData(), 0755);

        ASSERT_EQ(Exists(app), c.appFails);
        ASSERT_EQ(Exists(support), c.supportFails);
        EXPECT_EQ(erase->lblFinalMessage()->text().toStdString(), c.headline);
        EXPECT_EQ(erase->ResultPicture().toStdString(), c.picture);
        EXPECT_FALSE(erase->lblHadErrors()->isHidden());
        EXPECT_FALSE(erase->btnShowLog()->isHidden());
    });
}

INSTANTIATE_TEST_SUITE_P(Items, EraseOutcome,
                         ::testing::Values(OutcomeCase{"EveryItemFails", true, true, "Nothing Was Erased",
                                                       "picErasureFailed"},
                                           OutcomeCase{"TheApplicationFails", true, false,
                                                       "Some Items Could Not Be Erased", "picErasureIncomplete"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The helper cannot be found: nothing is erased, the page says so, and both hosts
// keep every row, checked, to be tried again.
class NothingErased : public ::testing::TestWithParam<bool> {};

TEST_P(NothingErased, TheResultSaysSoAndEveryRowStays)
{
    const bool leftovers = GetParam();
    PanesWorld world;
    TestHost host;
    host.show();
    const QString app = AppBundle(world.applications(), "Foo.app").identifier("com.example.foo").create();
    const QString prefs = world.File(world.inHome("Library/Preferences/com.example.foo.plist"));
    const QString gone = world.File(world.inHome("Library/Preferences/com.vendor.gone.plist"));
    DarkListboxBRX* list = nullptr;
    QStackedWidget* pages = nullptr;
    ButtonCanvasBRX* eraseButton = nullptr;
    ccUniversalOperation* erase = nullptr;
    int resultsPage = 0;
    if (leftovers) {
        host.leftovers->StartScanning();
        ccLeftovers* pane = host.leftovers;
        ASSERT_TRUE(WaitFor([pane] { return pane->HasScanned; }));
        host.stack->setCurrentWidget(pane);
        list = pane->lstResults();
        pages = pane->panMain();
        eraseButton = pane->btnBeginDelete();
        erase = pane->ctnUniversalOperation();
        resultsPage = ccLeftovers::kPageResults;
    } else {
        ccUninstall* pane = host.uninstall;
        DropFiles(pane->cvsDropHere(), {app});
        ASSERT_TRUE(WaitFor([pane] { return pane->panMain()->currentIndex() == ccUninstall::kPageResults; }));
        list = pane->lstRelatedFiles();
        pages = pane->panMain();
        eraseButton = pane->btnBeginDelete();
        erase = pane->ctnUniversalOperation();
        resultsPage = ccUninstall::kPageResults;
    }
    const int rows = list->ListCount();
    ASSERT_GT(rows, 0);

    // A bundle without its helper.
    QTemporaryDir empty;
    QDir().mkpath(empty.path() + "/Bare.app/Contents/Resources/Tools");
    FolderItemExtension::SetApplicationBundleOverride(empty.path() + "/Bare.app");
    Click(eraseButton);
    ASSERT_TRUE(WaitFor([erase] { return erase->panUniversal()->currentIndex() == 1; }));
    FolderItemExtension::SetApplicationBundleOverride(QStringLiteral(PURGELANE_APP_DIR));

    EXPECT_EQ(erase->lblFinalMessage()->text(), "Nothing Was Erased");
    EXPECT_EQ(erase->ResultPicture(), "picErasureFailed");
    EXPECT_FALSE(erase->lblHadErrors()->isHidden());
    EXPECT_FALSE(erase->btnShowLog()->isHidden());
    ASSERT_FALSE(erase->xFinalErrors().empty());
    EXPECT_EQ(erase->xFinalErrors().front().ErrorMessage, "Missing opsrunner tool.");
    for (const QString& path : {app, prefs, gone}) EXPECT_TRUE(Exists(path)) << path.toStdString();

    Click(erase->btnBackToOverview());
    EXPECT_EQ(pages->currentIndex(), resultsPage);
    EXPECT_EQ(list->ListCount(), rows);
    for (int row = 0; row < list->ListCount(); ++row)
        if (list->CellHasCheckboxBRX(row, 0)) {
            EXPECT_TRUE(list->CellCheck(row, 0)) << row;
        }
}

INSTANTIATE_TEST_SUITE_P(Hosts, NothingErased, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Leftovers" : "Uninstall"); });

// Rights obtained for an erase end with it however it ends: stopped before the
// helper could start with them, or failed before it got that far.
struct HeldRightsCase {
    const char* name;
    bool stopAtOnce;
    bool noHelper;
    bool noRoomForCommandFile;
};

void PrintTo(const HeldRightsCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldRights : public ::testing::TestWithParam<HeldRightsCase> {};

TEST_P(HeldRights, AreReleasedWhenTheEraseEnds)
{
    const HeldRightsCase& c = GetParam();
    PanesWorld world;
    const ScopedEnv backend(Authorization::kBackendVariable, "unprivileged");
    const QString item = world.File(world.inHome("Documents/item.txt"));
    QTemporaryDir scratch;
    QDir().mkpath(scratch.path() + "/Bare.app/Contents/Resources/Tools");
    const QString notAFolder = PanesWorld::File(scratch.path() + "/plain file", "x");
    std::unique_ptr<ScopedEnv> tmp;
    if (c.noRoomForCommandFile) tmp = std::make_unique<ScopedEnv>("TMPDIR", QFile::encodeName(notAFolder));
    if (c.noHelper) FolderItemExtension::SetApplicationBundleOverride(scratch.path() + "/Bare.app");

    ASSERT_EQ(GlobalAuthorization::DoStandardAuth("Op", false, false, false, false, "/bin/true", std::nullopt), 0);
    ASSERT_TRUE(GlobalAuthorization::SavedAuth());
    ccUniversalOperation pane;
    pane.show();
    int returned = 0;
    pane.paneEvents.ReturnToHomePage = [&returned] { ++returned; };
    const EraseRequest::Plan plan = EraseRequest::Build({TRFoundItem::MakeFile(FolderItem(item), false, false, false)});
    pane.StartThread(plan.worker, true);
    if (c.stopAtOnce) {
        pane.StopThread(true);
        EXPECT_EQ(returned, 1);
    } else {
        ASSERT_TRUE(WaitFor([&pane] { return !pane.HasActiveThread(); }));
        EXPECT_EQ(pane.lblFinalMessage()->text(), "Nothing Was Erased");
    }
    FolderItemExtension::SetApplicationBundleOverride(QStringLiteral(PURGELANE_APP_DIR));
    EXPECT_FALSE(GlobalAuthorization::SavedAuth());
    EXPECT_TRUE(GlobalAuthorization::SavedAuthForm().isEmpty());
    EXPECT_TRUE(Exists(item));
    GlobalAuthorization::ReleaseSavedAuth();
}

INSTANTIATE_TEST_SUITE_P(Erase, HeldRights,
                         ::testing::Values(HeldRightsCase{"StoppedAtOnce", true, false, false},
                                           HeldRightsCase{"NoHelper", false, true, false},
                                           HeldRightsCase{"NoRoomForTheCommandFile", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where rights are asked for and not obtained, both panes stay exactly as they were,
// and the user reads one message: what needed the rights and why they were not had.
struct RightsCase {
    const char* name;
    const char* simulate;  // PURGELANE_AUTH_SIMULATE
    bool optionKey;        // rights asked although everything is writable
    bool lockedParent;     // rights asked because a folder cannot be changed
    const char* message;   // the pane's failure message, or "" for none
    const char* why;       // what the message says needed the rights, and why they failed
    const char* reason;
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
            if (*c.message) {
                ASSERT_EQ(world.messages.size(), 1) << world.messages.join(" | ").toStdString();
                const QString why = QString::fromUtf8(c.why).replace(
                    "%ITEM%", leftovers ? "com.vendor.gone.helper.cache" : "com.example.foo.plist");
                EXPECT_TRUE(world.messages[0].contains(why)) << world.messages[0].toStdString();
                EXPECT_TRUE(world.messages[0].contains(c.reason)) << world.messages[0].toStdString();
            } else {
                EXPECT_TRUE(world.messages.isEmpty()) << world.messages.join(" | ").toStdString();
            }
            PaneKit::SetOptionKeyProbe(nullptr);
        },
        env);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ErasePaneRights,
    ::testing::Combine(
        ::testing::Values(RightsCase{"Cancelled", "cancel", true, false, "", "", ""},
                          RightsCase{"Refused", "refuse", true, false, "Error Code: -60005",
                                     "as the Alt (Option) key was held down", "polkit refused the rights"},
                          RightsCase{"Unavailable", "unavailable", true, false, "Error Code: -3",
                                     "as the Alt (Option) key was held down", "pkcheck and pkexec are missing"},
                          RightsCase{"LockedFolderNotProven", "", false, true, "Error Code: -60005",
                                     "Erasing \"%ITEM%\" needs administrator rights", "polkit refused the rights"}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Leftovers" : "Uninstall");
    });

}  // namespace
