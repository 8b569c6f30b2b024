// The base window's event layer, floating windows, style flags, containers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include "tests/ui/window/WindowTestSupport.h"

#include "ui/controls/CanvasBRX.h"
#include "ui/window/ContainerBRX.h"
#include "ui/window/CoreBasicUI.h"
#include "ui/window/UndoCapableControlBRX.h"
#include "ui/window/WindowBRX.h"

namespace {

// Closes whatever a test left open, so windows never leak into the next test.
class WindowTest : public ::testing::Test {
protected:
    // The modal runner is static and the sheet tests install lambdas that capture their locals by
    // reference. It is cleared first so that nothing closed below, and no later test, can call
    // into a test body that has ended. An ASSERT that fails leaves the body early, and this still
    // runs.
    void TearDown() override
    {
        WindowBRX::SetModalRunner(nullptr);
        CloseAllWindowsForTest();
    }
};

// Showing, hiding and showing again must raise Open once. The event loop runs before the count is
// read, so an Open that was merely queued would be counted too. The visibility flag starts at
// true, so a handler that never runs fails the last check as well.
TEST_F(WindowTest, OpenRunsOnceBeforeTheFirstShow)
{
    auto* w = new WindowBRX();
    int opens = 0;
    bool visibleDuringOpen = true;
    w->events.Open = [&] {
        ++opens;
        visibleDuringOpen = w->isVisible();
    };
    w->Show(false);
    w->hide();
    w->Show(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(opens, 1);
    EXPECT_FALSE(visibleDuringOpen);
}

// Open is put off to the event loop, which gives the owner time to attach its handler after the
// constructor. The count is still 0 right after attaching and 1 after one pass of the loop, with
// no Show involved.
TEST_F(WindowTest, OpenRunsAfterConstructionWithoutAShow)
{
    QPointer<WindowBRX> w = new WindowBRX();
    int opens = 0;
    w->events.Open = [&] { ++opens; };  // the owner attaches after construction
    EXPECT_EQ(opens, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(opens, 1);
    EXPECT_FALSE(w->isVisible());
    delete w.data();
}

// A true result from CancelClose refuses the close: close() returns false, the window stays
// visible and Close is not raised. The second attempt is allowed, so the log holds two CancelClose
// entries and one Close at the end.
TEST_F(WindowTest, CancelCloseDecidesAndCloseRunsLast)
{
    QPointer<WindowBRX> w = new WindowBRX();
    w->Show(false);
    QStringList seen;
    bool refuse = true;
    bool quittingSeen = true;
    w->events.CancelClose = [&](bool quitting) {
        seen << QStringLiteral("CancelClose");
        quittingSeen = quitting;
        return refuse;
    };
    w->events.Close = [&] {
        seen << QStringLiteral("Close");
        // The flag must already be set when Close is raised, so a handler can tell a final close
        // from an attempt.
        EXPECT_TRUE(w->ClosedForSureBRX);
    };
    EXPECT_FALSE(w->close());
    EXPECT_FALSE(w->ClosedForSureBRX);
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(quittingSeen);
    refuse = false;
    // The quitting state is static and reaches the handler as its argument. It is set back right
    // after the close, or later closes in this process would be told that the application is
    // quitting.
    WindowBRX::SetApplicationQuitting(true);
    EXPECT_TRUE(w->close());
    WindowBRX::SetApplicationQuitting(false);
    EXPECT_TRUE(quittingSeen);
    EXPECT_EQ(seen, (QStringList{"CancelClose", "CancelClose", "Close"}));
    // The window leaves the list during close() itself, while the object still exists and waits
    // for its deferred deletion.
    EXPECT_FALSE(WindowBRX::WindowsFrontToBack().contains(w.data()));
    // Qt destroys a delete-on-close window through a posted DeferredDelete event. Sending that
    // event type explicitly delivers it here, without returning to an outer event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());  // closed windows go away
}

// The handler refuses every time. The plain close therefore fails and raises no Close, while
// ForceCloseBRX succeeds against the same handler and raises it once.
TEST_F(WindowTest, ForcedCloseSkipsTheRefusal)
{
    QPointer<WindowBRX> w = new WindowBRX();
    w->Show(false);
    int closes = 0;
    w->events.CancelClose = [](bool) { return true; };
    w->events.Close = [&] { ++closes; };
    EXPECT_FALSE(w->close());
    w->ContentsChanged = false;
    EXPECT_TRUE(w->ForceCloseBRX());
    EXPECT_EQ(closes, 1);
    // The object may be gone already or still be waiting for deletion, and both are accepted. The
    // null test has to come first, because the flag can only be read from a living window.
    EXPECT_TRUE(w.isNull() || w->ClosedForSureBRX);
}

TEST_F(WindowTest, CloseWithoutHandlerIsAllowed)
{
    QPointer<WindowBRX> w = new WindowBRX();
    w->Show(false);
    EXPECT_TRUE(w->close());
}

TEST_F(WindowTest, ZoomMaximisesAndRestores)
{
    auto* w = new WindowBRX();
    w->Show(false);
    QStringList seen;
    w->events.Maximize = [&] { seen << QStringLiteral("Maximize"); };
    w->events.Restore = [&] { seen << QStringLiteral("Restore"); };
    // WindowZoom is a toggle: the first call maximises and raises Maximize, the second restores
    // and raises Restore. The flag follows each step.
    EXPECT_TRUE(w->WindowZoom());
    EXPECT_TRUE(w->IsMaximizedBRX);
    EXPECT_TRUE(w->WindowZoom());
    EXPECT_FALSE(w->IsMaximizedBRX);
    EXPECT_EQ(seen, (QStringList{"Maximize", "Restore"}));
    // Maximised by the window system: Zoom restores it.
    w->showMaximized();
    // showMaximized() does not go through WindowZoom, so the flag has to follow the window's state
    // as well. If it stayed false, the next WindowZoom would try to maximise again instead of
    // restoring.
    EXPECT_TRUE(w->IsMaximizedBRX);
    w->WindowZoom();
    EXPECT_FALSE(w->IsMaximizedBRX);
}

TEST_F(WindowTest, MinimiseLeavesTheMaximisedFlag)
{
    auto* w = new WindowBRX();
    w->Show(false);
    EXPECT_TRUE(w->WindowMinimize());
    EXPECT_TRUE(w->IsMinimizedBRX());
    EXPECT_FALSE(w->IsMaximizedBRX);
}

// Resized has to reach the owner before the window starts its refresh timer. The handler samples
// the timer from inside the event; the sample starts at true, so a handler that is never called
// also fails.
TEST_F(WindowTest, ResizedRaisedBeforeTheRefreshTimerIsArmed)
{
    auto* w = new WindowBRX();
    w->Show(false);
    bool timerActiveDuringEvent = true;
    int resized = 0;
    // The timer has no name to look for, so any active single-shot timer that is a direct child of
    // the window counts. Timers deeper in the tree are ignored. The wait below is needed because a
    // timer still running from the first layout would look like one armed by the new resize.
    const auto refreshArmed = [w] {
        for (QTimer* t : w->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly))
            if (t->isSingleShot() && t->isActive()) return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The refresh timer of the first layout has fired.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refreshArmed(); }, 30000));
    w->events.Resized = [&] {
        ++resized;
        timerActiveDuringEvent = refreshArmed();
    };
    w->resize(500, 400);
    QCoreApplication::processEvents();
    // More than one resize event may arrive, so the count is a lower bound and the sampled flag
    // belongs to the last of them.
    EXPECT_GE(resized, 1);
    EXPECT_FALSE(timerActiveDuringEvent);
}

TEST_F(WindowTest, StyleFlagsRoundTrip)
{
    auto* w = new WindowBRX();
    const int32_t mask = w->StyleMaskBRX();
    // 14 is 2 + 4 + 8, so a new window has all three bits set. Turning resizing off takes away the
    // 8 alone, and turning it on again gives back the very same mask.
    EXPECT_EQ(mask & 14, 14);
    w->SetResizeableBRX(false);
    EXPECT_EQ(w->StyleMaskBRX(), mask & ~8);
    w->SetResizeableBRX(true);
    EXPECT_EQ(w->StyleMaskBRX(), mask);
    // Setting a box that is already there must leave the mask as it was.
    w->SetHasCloseBoxBRX(true);
    EXPECT_EQ(w->StyleMaskBRX(), mask);
    w->SetHasMinimizeBoxBRX(false);
    EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    w->SetHasMaximizeBoxBRX(false);
    EXPECT_FALSE(w->HasMaximizeBoxBRX());

    EXPECT_EQ(w->AnimationStyle(), 0);
    // The setter translates some values: 1 is read back as 4 and 2 as 5, while 4 is kept. The step
    // back to 0 makes sure that the second 4 comes from the setter and is not left over from the
    // first call.
    w->SetAnimationStyle(1);
    EXPECT_EQ(w->AnimationStyle(), 4);
    w->SetAnimationStyle(0);
    w->SetAnimationStyle(4);
    EXPECT_EQ(w->AnimationStyle(), 4);
    w->SetAnimationStyle(2);
    EXPECT_EQ(w->AnimationStyle(), 5);

    // Width and height are passed by reference. When the answer is false they must come back
    // untouched, here still 10 and 20.
    int32_t width = 10, height = 20;
    EXPECT_FALSE(WindowBRX::GetBestControlRectBRX(w, width, height));
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 20);
    EXPECT_TRUE(w->GetWindowFileBRX().isNull());
    w->SetWindowFileBRX(FolderItem(QStringLiteral("/tmp/x.txt")));
    EXPECT_EQ(w->GetWindowFileBRX().path(), QStringLiteral("/tmp/x.txt"));
    delete w;
}

// Qt holds a widget within its minimum and maximum size, so limits fixed at the old height of 300
// would swallow a request for 350. SetHeight has to move both limits along: afterwards the
// minimum, the maximum and the height are all 350, and the user still cannot resize.
TEST_F(WindowTest, NonResizableWindowStillTakesSizesFromCode)
{
    auto* w = new WindowBRX();
    w->resize(400, 300);
    w->SetResizeableBRX(false);
    w->SetHeight(350);
    EXPECT_EQ(w->Height(), 350);
    EXPECT_EQ(w->minimumHeight(), 350);
    EXPECT_EQ(w->maximumHeight(), 350);
    delete w;
}

// --- floating windows

WindowBRX* floating(const QString& name, bool show = true)
{
    // Callers keep the result in a QPointer, because closing such a window deletes it unless
    // WA_DeleteOnClose is turned off. With show false the window exists but has never been
    // visible.
    auto* w = new WindowBRX(WindowBRX::FloatingWindow);
    w->setObjectName(name);
    if (show) w->Show(false);
    return w;
}

// Three fates of a floating window under a modal sheet: one stays open, one is closed while the
// sheet is up, and one was hidden from the start. By the time ShowModalWithin returns, the windows
// have been brought back.
TEST_F(WindowTest, FloatingWindowsHiddenByASheetComeBackUnlessClosedMeanwhile)
{
    auto* doc = new WindowBRX();
    doc->Show(false);
    QPointer<WindowBRX> a = floating(QStringLiteral("a"));
    QPointer<WindowBRX> b = floating(QStringLiteral("b"));
    QPointer<WindowBRX> hiddenBefore = floating(QStringLiteral("c"), false);

    bool hiddenWhileSheet = false;
    // The runner stands in for the modal loop and gets the sheet. It has to close the sheet
    // itself, as a user would, and must sample the visibility before that, since closing brings
    // the floating windows back.
    WindowBRX::SetModalRunner([&](WindowBRX& sheet) {
        sheet.Show(false);
        hiddenWhileSheet = !a->isVisible() && !b->isVisible() && doc->isVisible();
        b->close();  // the user closes one floating window meanwhile
        // Delivering the deletion here destroys the second window while the sheet is still open.
        // Bringing the windows back must therefore cope with one that no longer exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        sheet.close();
    });
    auto* sheet = new WindowBRX(WindowBRX::SheetWindow);
    sheet->ShowModalWithin(doc);

    EXPECT_TRUE(hiddenWhileSheet);
    ASSERT_FALSE(a.isNull());
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(b.isNull());
    // A floating window hidden before the sheet is recorded too and shown at the end.
    ASSERT_FALSE(hiddenBefore.isNull());
    EXPECT_TRUE(hiddenBefore->isVisible());
}

// Without delete-on-close the closed window remains a valid object, so a pointer that went null
// cannot tell the sheet to leave it out. Having been closed must be enough. ShowWithin returns
// while the sheet is still up, so no runner is needed, and the test deletes the window by hand.
TEST_F(WindowTest, FloatingWindowClosedButKeptAliveDoesNotComeBack)
{
    auto* doc = new WindowBRX();
    doc->Show(false);
    QPointer<WindowBRX> a = floating(QStringLiteral("a"));
    a->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* sheet = new WindowBRX(WindowBRX::SheetWindow);
    sheet->ShowWithin(doc, -1);
    EXPECT_FALSE(a->isVisible());
    a->close();
    sheet->close();
    ASSERT_FALSE(a.isNull());
    EXPECT_FALSE(a->isVisible());
    delete a.data();
}

TEST_F(WindowTest, ShowWithinCanLeaveFloatersButShowModalWithinNever)
{
    auto* doc = new WindowBRX();
    doc->Show(false);
    QPointer<WindowBRX> a = floating(QStringLiteral("a"));

    auto* sheet = new WindowBRX(WindowBRX::SheetWindow);
    // ShowWithin honours this switch and leaves the floating window visible, yet the sheet is
    // still window modal. ShowModalWithin below ignores the same setting.
    sheet->HideFloatersWhenShowWithin = false;
    sheet->ShowWithin(doc, -1);
    EXPECT_TRUE(a->isVisible());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    sheet->close();

    bool hidden = false;
    WindowBRX::SetModalRunner([&](WindowBRX& s) {
        // This runner does not show the sheet before looking, so the floating window must have
        // been hidden by ShowModalWithin before the runner was called.
        hidden = !a->isVisible();
        s.close();
    });
    auto* modalSheet = new WindowBRX(WindowBRX::SheetWindow);
    modalSheet->HideFloatersWhenShowWithin = false;
    modalSheet->ShowModalWithin(doc);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(a->isVisible());
}

// A second ShowWithin on the same sheet must not make the floating window come back twice. The
// filter counts Show events and is installed after the window's own first show, so the one event
// counted is the return when the sheet closes.
TEST_F(WindowTest, ShowingWithinTwiceShowsEachHiddenWindowOnce)
{
    auto* doc = new WindowBRX();
    doc->Show(false);
    QPointer<WindowBRX> a = floating(QStringLiteral("a"));
    int shows = 0;
    struct Counter : QObject {
        int* n;
        explicit Counter(int* count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show) ++*n;
            return false;
        }
    };
    auto* counter = new Counter(&shows);
    counter->setParent(a);
    a->installEventFilter(counter);
    auto* sheet = new WindowBRX(WindowBRX::SheetWindow);
    sheet->ShowWithin(doc, -1);
    sheet->ShowWithin(doc, -1);
    sheet->close();
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(shows, 1);
}

// --- window list

TEST_F(WindowTest, WindowsAreListedFrontToBackWithUniqueHandles)
{
    auto* first = new WindowBRX();
    auto* second = new WindowBRX();
    first->Show(false);
    second->Show(false);
    // The window shown last is in front, hence second before first. The size check has to stop the
    // test before the two index reads.
    QList<WindowBRX*> order = WindowBRX::WindowsFrontToBack();
    ASSERT_GE(order.size(), 2);
    EXPECT_EQ(order[0], second);
    EXPECT_EQ(order[1], first);
    // Showing a window that is already visible still moves it to the front.
    first->Show(false);
    EXPECT_EQ(WindowBRX::WindowsFrontToBack().value(0), first);
    first->hide();  // hidden windows go to the back
    EXPECT_EQ(WindowBRX::WindowsFrontToBack().value(0), second);
    EXPECT_EQ(WindowBRX::WindowsFrontToBack().last(), first);
    EXPECT_NE(first->HandleBRX(), second->HandleBRX());
    EXPECT_EQ(WindowBRX::WindowWithHandle(second->HandleBRX()), second);
    // The handle is copied while the window is alive. No event is processed after close(), so the
    // lookup must give null at once and not wait for the object to be deleted.
    const int32_t gone = second->HandleBRX();
    second->close();
    EXPECT_EQ(WindowBRX::WindowWithHandle(gone), nullptr);
}

// --- controls, containers, undo

class UndoField : public QLineEdit, public UndoCapableControlBRX {
public:
    using QLineEdit::QLineEdit;
    // Both counters are expected to rise by one for a single ResetUndo on the owner: the history
    // is reset and the text check is forced.
    int resets = 0;
    int forced = 0;
    void ResetHistory() override { ++resets; }
    void ForceCheckTextChanged() override { ++forced; }
};

// Logs the call and then hands it on, so the container behaves as usual and the log shows where
// this step falls among the events. Until a log is attached, calls pass through unrecorded.
class RecordingContainer : public ContainerBRX {
public:
    using ContainerBRX::ContainerBRX;
    QStringList* log = nullptr;
    void ActivateDeactivate() override
    {
        if (log) *log << QStringLiteral("repaint");
        ContainerBRX::ActivateDeactivate();
    }
};

// The list holds a group and the controls in it, but stops at a container: the container is
// listed, its children are not. The central widget is left out. ResetUndo has the same reach, so
// the field in the pane stays at 0 until the pane's own ResetUndo is called.
TEST_F(WindowTest, ControlListGoesThroughGroupsButNotIntoContainers)
{
    auto* w = new WindowBRX();
    auto* content = new QWidget(w);
    w->setCentralWidget(content);
    auto* direct = new UndoField(content);
    auto* group = new QGroupBox(content);
    auto* inGroup = new UndoField(group);
    auto* pane = new ContainerBRX(content);
    auto* inPane = new UndoField(pane);

    const QList<QWidget*> controls = w->ControlsBRX();
    EXPECT_TRUE(controls.contains(direct));
    EXPECT_TRUE(controls.contains(group));
    EXPECT_TRUE(controls.contains(inGroup));
    EXPECT_TRUE(controls.contains(pane));
    EXPECT_FALSE(controls.contains(inPane));
    EXPECT_FALSE(controls.contains(content));

    w->ResetUndo();
    EXPECT_EQ(direct->resets, 1);
    EXPECT_EQ(direct->forced, 1);
    EXPECT_EQ(inGroup->resets, 1);
    EXPECT_EQ(inPane->resets, 0);
    pane->ResetUndo();
    EXPECT_EQ(inPane->resets, 1);
    delete w;
}

TEST_F(WindowTest, ContainerOpensBeforeItsWindowAndCountsAsActive)
{
    auto* w = new WindowBRX();
    auto* content = new QWidget(w);
    w->setCentralWidget(content);
    auto* pane = new RecordingContainer(content);
    QStringList log;
    pane->log = &log;
    pane->events.Open = [&] { log << QStringLiteral("pane Open"); };
    pane->events.Activate = [&] { log << QStringLiteral("pane Activate"); };
    pane->events.Deactivate = [&] { log << QStringLiteral("pane Deactivate"); };
    w->events.Open = [&] { log << QStringLiteral("window Open"); };
    EXPECT_FALSE(pane->isActive);
    // Opens the window without a show or a turn of the event loop. The container is opened and
    // activated first, so the window's Open handler can count on containers that are ready.
    w->EnsureOpenBRX();
    EXPECT_EQ(log, (QStringList{"pane Open", "pane Activate", "repaint", "window Open"}));
    EXPECT_TRUE(pane->isActive);  // whatever the window's state

    w->Show(false);
    log.clear();
    // The event is sent directly, so it is handled before sendEvent returns and does not depend on
    // the window system moving the focus. The log was cleared because the show may have added
    // entries.
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(w, &deactivate);
    EXPECT_FALSE(pane->isActive);
    // On the way out the container's ActivateDeactivate comes before the Deactivate event, the
    // reverse of the order on activation.
    EXPECT_EQ(log, (QStringList{"repaint", "pane Deactivate"}));
    pane->PerformActivation();
    EXPECT_TRUE(pane->isActive);
}

TEST_F(WindowTest, ActivationRaisesActivateAndRepaintsCanvases)
{
    struct PaintCounter : QObject {
        QMap<QObject*, int> paints;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Paint) ++paints[o];
            return false;
        }
    };
    auto* w = new WindowBRX();
    auto* content = new QWidget(w);
    w->setCentralWidget(content);
    auto* canvas = new CanvasBRX(content);
    canvas->setGeometry(0, 0, 50, 50);
    auto* button = new QPushButton(QStringLiteral("OK"), content);
    button->setGeometry(60, 0, 80, 30);
    int activations = 0;
    w->events.Activate = [&] { ++activations; };
    w->Show(false);
    QTest::qWait(20);
    PaintCounter counter;
    canvas->installEventFilter(&counter);
    button->installEventFilter(&counter);
    // The show may already have activated the window, so the count starts again here. The sent
    // event is handled at once and gives exactly 1, while the canvas is repainted later and has to
    // be waited for.
    activations = 0;
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(w, &activate);
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints.value(canvas) >= 1; }, 30000));
    EXPECT_EQ(activations, 1);
}

TEST_F(WindowTest, PaintReachesTheOwnerWithTheGraphicsOnly)
{
    auto* w = new WindowBRX();
    int paints = 0;
    w->events.Paint = [&](QPainter& g) {
        EXPECT_TRUE(g.isActive());
        ++paints;
    };
    w->resize(200, 100);
    w->Show(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->repaint();
    // Being exposed may already have painted the window before the explicit repaint, so only a
    // lower bound holds.
    EXPECT_GE(paints, 1);
}

}  // namespace

namespace {

// Showing a window makes it active (bringing the application to the front) only
// when an agent application is asked to come forward: never for Show(false), and
// not for Show(true) in an application without "NSUIElement" (as this test program).
TEST_F(WindowTest, ShowActivatesOnlyAnAgentApplicationAskedToComeForward)
{
    int activations = 0;
    // Replaces the real activation with a counter. The activator is static and this one refers to
    // a local, so the guard below takes it out again however the test ends.
    WindowBRX::SetWindowActivator([&](QWidget&) { ++activations; });
    struct Restore {
        ~Restore() { WindowBRX::SetWindowActivator(nullptr); }
    } restore;

    struct Case {
        bool activateApp;
        bool shownBefore;
    };
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        auto* w = new WindowBRX();
        if (c.shownBefore) w->Show(false);
        // The optional earlier show must not count, so the counter is cleared between it and the
        // call under test.
        activations = 0;
        w->Show(c.activateApp);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(activations, 0) << "activateApp " << c.activateApp << ", shown before " << c.shownBefore;
        // Closing each window leaves the one created after the loop for ActivateApplication, which
        // must then activate exactly once.
        w->ForceCloseBRX();
    }

    // Bringing the application forward on purpose goes through the same activation.
    auto* front = new WindowBRX();
    front->Show(false);
    activations = 0;
    CoreBasicUI::ActivateApplication();
    EXPECT_EQ(activations, 1);
}

}  // namespace
