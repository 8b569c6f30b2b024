/*
 * Checks how a CanvasBRX turns Qt's mouse, drag, window and paint events into callbacks to its
 * owner, and how it draws its backdrop. The mouse tests send hand-made events straight to the
 * widget while a Recorder logs each callback with the canvas's flags at that moment, then compare
 * the whole log, so order matters as much as content. The backdrop tests grab the canvas into an
 * image and search it for the picture's colour. Callbacks must be attached before the event is
 * sent or the window is shown, or the log misses them.
 */
#include "tests/fixtures/ActivationRepaint.h"
#include "tests/ui/pictures/PictureTestHelpers.h"
#include "ui/controls/CanvasBRX.h"
#include "ui/graphics/Graphics.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace picturetest;

namespace {

// Records the events a canvas raises to its owner, in order.
struct Recorder {
    // The handlers capture this recorder's address and a reference to the canvas, so the recorder
    // must not be copied or moved once it is built. mouseDownAnswer is what the owner returns from
    // MouseDown.
    explicit Recorder(CanvasBRX& c, bool mouseDownAnswer = false)
    {
        c.events.Paint = [this](Graphics&) { log << "Paint"; };
        c.events.MouseDown = [this, &c, mouseDownAnswer](int x, int y) {
            // The flags are read inside the callback, not afterwards, so the text shows whether
            // the canvas had updated them before calling its owner. They print as 1 or 0.
            log << QStringLiteral("MouseDown %1,%2 within=%3 down=%4")
                       .arg(x)
                       .arg(y)
                       .arg(c.MouseIsWithin)
                       .arg(c.MouseIsDown);
            return mouseDownAnswer;
        };
        c.events.MouseUp = [this, &c](int x, int y) {
            log << QStringLiteral("MouseUp %1,%2 within=%3 down=%4")
                       .arg(x)
                       .arg(y)
                       .arg(c.MouseIsWithin)
                       .arg(c.MouseIsDown);
        };
        c.events.MouseDrag = [this, &c](int x, int y) {
            log << QStringLiteral("MouseDrag %1,%2 within=%3").arg(x).arg(y).arg(c.MouseIsWithin);
        };
        c.events.MouseMove = [this, &c](int x, int y) {
            log << QStringLiteral("MouseMove %1,%2 within=%3").arg(x).arg(y).arg(c.MouseIsWithin);
        };
        c.events.MouseEnter = [this, &c] { log << QStringLiteral("MouseEnter within=%1").arg(c.MouseIsWithin); };
        c.events.MouseExit = [this, &c] { log << QStringLiteral("MouseExit within=%1").arg(c.MouseIsWithin); };
        c.events.DoubleClick = [this](int x, int y) { log << QStringLiteral("DoubleClick %1,%2").arg(x).arg(y); };
        c.events.Activate = [this] { log << "Activate"; };
        c.events.Deactivate = [this] { log << "Deactivate"; };
        c.events.Open = [this] { log << "Open"; };
    }
    QStringList log;
};

// Delivery is synchronous, so the log is complete on return. No hit testing takes place, which
// lets a test send points outside the widget. As in Qt, button is the one that changed and buttons
// are those still held after the event.
void send(QWidget& w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), w.mapToGlobal(QPointF(pos)), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

void press(QWidget& w, QPoint p)
{
    send(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
}
void doubleClick(QWidget& w, QPoint p)
{
    send(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
}
void release(QWidget& w, QPoint p)
{
    // The held set is already empty here, because Qt reports the state after the release.
    send(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}
void drag(QWidget& w, QPoint p)
{
    // A move changes no button, so the first value is NoButton; the held left button is all that
    // tells a drag from the plain move below.
    send(w, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton);
}
void move(QWidget& w, QPoint p)
{
    send(w, QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
}

}  // namespace

// On a 20 by 10 canvas the last point inside is 19,9, so x = 20 and x = -1 both count as outside.
// Dragging back to 5,5 sets the flag again, and a release at 30,3 still reaches the canvas that
// took the press.
TEST(CanvasMouse, PressDragAndReleaseUpdateFlagsBeforeRaising)
{
    CanvasBRX canvas;
    canvas.resize(20, 10);
    Recorder r(canvas);
    press(canvas, {19, 9});
    drag(canvas, {20, 0});
    drag(canvas, {-1, 0});
    drag(canvas, {5, 5});
    release(canvas, {30, 3});
    EXPECT_EQ(r.log,
              QStringList({"MouseDown 19,9 within=1 down=1", "MouseDrag 20,0 within=0", "MouseDrag -1,0 within=0",
                           "MouseDrag 5,5 within=1", "MouseUp 30,3 within=0 down=0"}));
    EXPECT_FALSE(canvas.MouseIsDown);
    EXPECT_FALSE(canvas.MouseIsWithin);
}

TEST(CanvasMouse, PressIsClaimedWhateverTheOwnerAnswers)
{
    for (bool answer : {false, true}) {
        CanvasBRX canvas;
        canvas.resize(20, 10);
        Recorder r(canvas, answer);
        press(canvas, {2, 2});
        drag(canvas, {3, 3});
        release(canvas, {3, 3});
        // Three entries are the press, the drag and the release: answering false from MouseDown
        // must not cost the owner the two that follow.
        EXPECT_EQ(r.log.size(), 3) << r.log.join(" | ").toStdString();
    }
    // Without any owner handler at all the flags still follow the press.
    CanvasBRX bare;
    bare.resize(20, 10);
    press(bare, {2, 2});
    EXPECT_TRUE(bare.MouseIsDown);
    EXPECT_TRUE(bare.MouseIsWithin);
    release(bare, {2, 2});
    EXPECT_FALSE(bare.MouseIsDown);
}

TEST(CanvasMouse, SecondPressReportedAsDoubleClickRunsThePressPath)
{
    CanvasBRX canvas;
    canvas.resize(20, 10);
    Recorder r(canvas);
    press(canvas, {4, 4});
    release(canvas, {4, 4});
    doubleClick(canvas, {4, 4});
    // The double-click event has to set the flag as a press does, since Qt sends it in place of
    // the second press and a release will follow it.
    EXPECT_TRUE(canvas.MouseIsDown);
    release(canvas, {4, 4});
    EXPECT_EQ(r.log, QStringList({"MouseDown 4,4 within=1 down=1", "MouseUp 4,4 within=1 down=0",
                                  "MouseDown 4,4 within=1 down=1", "DoubleClick 4,4", "MouseUp 4,4 within=1 down=0"}));
}

TEST(CanvasMouse, EnterExitAndMoveWithoutButton)
{
    CanvasBRX canvas;
    canvas.resize(20, 10);
    Recorder r(canvas);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(&canvas, &enter);
    // x = 25 lies beyond the width of 20, so MouseMove is raised with the flag off; the next move
    // turns it on again without a second MouseEnter.
    move(canvas, {25, 1});
    move(canvas, {0, 0});
    // The last move was inside at 0,0, so the leave event itself has to clear the flag before
    // MouseExit is raised.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&canvas, &leave);
    EXPECT_EQ(r.log, QStringList({"MouseEnter within=1", "MouseMove 25,1 within=0", "MouseMove 0,0 within=1",
                                  "MouseExit within=0"}));
    EXPECT_FALSE(canvas.MouseIsDown);
}

// The right, middle and back buttons must follow the same press, drag and release path as the left
// one. The drag carries the button only in the held set, so a canvas that tested for the left
// button would log a MouseMove or nothing.
TEST(CanvasMouse, EveryButtonsPressIsClaimed)
{
    for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton, Qt::BackButton}) {
        CanvasBRX canvas;
        canvas.resize(20, 10);
        Recorder r(canvas);
        send(canvas, QEvent::MouseButtonPress, {2, 2}, button, button);
        EXPECT_TRUE(canvas.MouseIsDown);
        send(canvas, QEvent::MouseMove, {25, 2}, Qt::NoButton, button);
        send(canvas, QEvent::MouseButtonRelease, {3, 3}, button, Qt::NoButton);
        EXPECT_FALSE(canvas.MouseIsDown);
        EXPECT_EQ(r.log, QStringList({"MouseDown 2,2 within=1 down=1", "MouseDrag 25,2 within=0",
                                      "MouseUp 3,3 within=1 down=0"}))
            << int(button);
    }
}

TEST(CanvasLifecycle, OpenRunsOnceAndActivationIsRaised)
{
    QWidget window;
    window.resize(100, 100);
    auto* canvas = new CanvasBRX(&window);
    // Attached before show, because showing the window is what opens the canvas and a later
    // recorder would miss it.
    Recorder r(*canvas);
    window.show();
    canvas->Open();  // a second call does nothing
    EXPECT_EQ(r.log.count("Open"), 1);
    window.activateWindow();
    // Activation comes from the window system after the call returns, so the log may be read only
    // once the wait has processed it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(r.log.contains("Activate")) << r.log.join(" | ").toStdString();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(r.log.contains("Deactivate")) << r.log.join(" | ").toStdString();
}

// Backdrop drawing: the pictures are 1x red and 2x blue, so the colour shows which
// resolution was drawn; the device-pixel ratio of the run decides the expectation.
namespace {

// The image is measured in device pixels, so positions given in points must be multiplied by scale
// before they are looked up.
struct Shot {
    QImage image;
    int scale;
};

Shot grabCanvas(CanvasBRX& canvas)
{
    const QPixmap pm = canvas.grab();
    // RGB32 makes every pixel opaque, so it can be compared exactly with a qRgb value. Adding 0.5
    // before the cast rounds the ratio to the nearest whole number.
    return {pm.toImage().convertToFormat(QImage::Format_RGB32), int(pm.devicePixelRatio() + 0.5)};
}

// The device-pixel extent of the colour along row y of the shot.
std::pair<int, int> extentOnRow(const QImage& img, int y, QRgb colour)
{
    // Both ends stay -1 when the colour is absent from the row. Only the outermost matches are
    // kept, so a gap between them goes unnoticed.
    int first = -1, last = -1;
    for (int x = 0; x < img.width(); ++x)
        if (img.pixel(x, y) == colour) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

}  // namespace

TEST(CanvasBackdrop, CentredOnThe1xSizeAtTheWindowScale)
{
    struct Case {
        int backdropWidth;
        int wantX;  // in points
    };
    // The left edge is (100 - width) / 2, rounded down: 40 gives 30, 41 gives 29.5 and so 29, and
    // 140 gives -20, a picture wider than the canvas.
    for (const Case c : {Case{40, 30}, Case{41, 29}, Case{140, -20}}) {
        SCOPED_TRACE(c.backdropWidth);
        QWidget window;
        window.resize(200, 100);
        auto* canvas = new CanvasBRX(&window);
        canvas->resize(100, 20);
        canvas->SetBackdropBRX(
            PictureBRX::Make(solid(c.backdropWidth, 10, Qt::red), solid(2 * c.backdropWidth, 20, Qt::blue)));
        const Shot shot = grabCanvas(*canvas);
        const QRgb colour = shot.scale == 2 ? qRgb(0, 0, 255) : qRgb(255, 0, 0);
        const int row = 10 * shot.scale;  // y = (20 − 10) / 2 = 5 points; take the middle
        const auto [first, last] = extentOnRow(shot.image, row, colour);
        // The picture is clipped to the canvas, so the expected extent is too. Width 140 runs from
        // -20 to 120 points and shows as pixels 0 to 99 at scale 1 or 0 to 199 at scale 2; width
        // 41 shows as 29 to 69 or 58 to 139.
        const int wantFirst = std::max(c.wantX, 0) * shot.scale;
        const int wantLast = std::min(c.wantX + c.backdropWidth, 100) * shot.scale - 1;
        EXPECT_EQ(first, wantFirst);
        EXPECT_EQ(last, wantLast);
        EXPECT_NE(shot.image.pixel(shot.image.width() / 2, 4 * shot.scale), colour);  // above the picture
        // Row 5 is the picture's first, as (20 - 10) / 2 = 5; together with the row above it this
        // pins the top edge.
        EXPECT_EQ(shot.image.pixel(shot.image.width() / 2, 5 * shot.scale), colour);
    }
}

TEST(CanvasBackdrop, OutsideAWindowItDrawsAtScale1AndPaintComesAfter)
{
    CanvasBRX canvas;  // no parent: not placed in a window
    canvas.resize(40, 40);
    canvas.SetBackdropBRX(PictureBRX::Make(solid(10, 10, Qt::red), solid(20, 20, Qt::blue)));
    QStringList order;
    canvas.events.Paint = [&](Graphics& g) {
        order << "Paint";
        g.SetForeColor(Qt::green);
        g.FillRect(15, 15, 2, 2);  // on top of the backdrop
    };
    const Shot shot = grabCanvas(canvas);
    // The 10-point picture covers 15 to 24 both ways, and this point lies in it but below the
    // green square. It must be red even when the grab has scale 2, as without a window the 1x
    // picture is used.
    EXPECT_EQ(shot.image.pixel(16 * shot.scale, 18 * shot.scale), qRgb(255, 0, 0));
    // The square and the backdrop overlap here, so green proves that the owner painted last.
    EXPECT_EQ(shot.image.pixel(15 * shot.scale, 15 * shot.scale), qRgb(0, 255, 0));
    EXPECT_EQ(order, QStringList({"Paint"}));
}

TEST(CanvasBackdrop, NoBackdropStillRaisesPaintAndSetterStoresTheSameObject)
{
    QWidget window;
    auto* canvas = new CanvasBRX(&window);
    canvas->resize(30, 30);
    int paints = 0;
    canvas->events.Paint = [&](Graphics&) { ++paints; };
    grabCanvas(*canvas);
    EXPECT_EQ(paints, 1);

    // A pair without a 2x picture is enough, since this part checks that the getter returns the
    // very same object and that setting null removes the backdrop.
    auto pair = PictureBRX::Make(solid(10, 10, Qt::red), nullptr);
    canvas->SetBackdropBRX(pair);
    EXPECT_EQ(canvas->BackdropBRX(), pair);
    canvas->SetBackdropBRX(nullptr);
    const Shot shot = grabCanvas(*canvas);
    EXPECT_NE(shot.image.pixel(15 * shot.scale, 15 * shot.scale), qRgb(255, 0, 0));
}

namespace {
// Qt delivers a drag's leave only from a real drag; the test calls the handler.
struct DropProbe : CanvasBRX {
    using CanvasBRX::dragLeaveEvent;
};
}  // namespace

TEST(CanvasDrops, DragEventsReachTheOwner)
{
    DropProbe canvas;
    canvas.resize(50, 50);
    canvas.setAcceptDrops(true);
    QStringList log;
    bool refuse = false;
    // The comma operator logs first and then returns refuse. True turns the drag down, and the
    // variable is captured by reference, so changing it later changes the answer.
    canvas.events.DragEnter = [&](QDragEnterEvent&) { return log << "DragEnter", refuse; };
    canvas.events.DragOver = [&](QDragMoveEvent&) { return log << "DragOver", refuse; };
    canvas.events.DragExit = [&] { log << "DragExit"; };
    // value(0) gives an empty URL when the list is empty, where indexing would be out of range.
    canvas.events.DropObject = [&](QDropEvent& e) { log << "Drop " + e.mimeData()->urls().value(0).toLocalFile(); };

    // The drag events keep only a pointer to this data, so it has to outlive all of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/Applications/Some.app")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent over(QPoint(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &over);
    QDropEvent drop(QPointF(6, 6), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &drop);
    EXPECT_EQ(log, QStringList({"DragEnter", "DragOver", "Drop /Applications/Some.app"}));

    // From here the owner answers true, and the same kind of enter event must come back not
    // accepted.
    refuse = true;
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas, &refused);
    EXPECT_FALSE(refused.isAccepted());
    QDragLeaveEvent leave;
    canvas.dragLeaveEvent(&leave);
    EXPECT_EQ(log.last(), "DragExit");
}

// A window activated after its first paint must not keep the dimmed look its
// canvases drew while it was inactive.
TEST(CanvasBRXActivation, ActivationChangeRepaints)
{
    QWidget window;
    window.resize(100, 60);
    // Declared after the window, so it is destroyed first and leaves its parent's child list; the
    // window would otherwise try to delete an object on the stack.
    CanvasBRX canvas(&window);
    canvas.setGeometry(0, 0, 80, 40);
    int paints = 0;
    canvas.events.Paint = [&paints](Graphics&) { ++paints; };
    // The counter is updated by the Paint handler, which must therefore be in place before the
    // helper starts changing the window's activation.
    fixtures::ExpectRepaintOnEachActivationChange(window, paints);
}
