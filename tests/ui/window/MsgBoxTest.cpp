/*
 * Checks message boxes from text to closing: how a message is split into header and description
 * and laid out, how the three window kinds are set up, and how each is dismissed. The layout tests
 * fill a modal window through MsgBoxBRX_Setup without running its loop and measure the labels. The
 * modal tests call the blocking service itself, so whatever answers the box must be queued or
 * installed before the call. That is either a zero timer that fires inside the modal loop, or a
 * runner or capture that takes the loop's place until its scope ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include "tests/fixtures/ScopedModalRunner.h"
#include "tests/ui/window/WindowTestSupport.h"

#include <memory>

#include "ui/controls/ApplicationIconCanvas.h"
#include "ui/msgbox/MessageBoxCapture.h"
#include "ui/msgbox/MessageBoxWindowBRX.h"
#include "ui/msgbox/MsgBoxBRX.h"
#include "ui/msgbox/ccMsgBox.h"
#include "ui/msgbox/wndMsgBox.h"
#include "ui/msgbox/wndMsgBoxModal.h"
#include "ui/msgbox/wndMsgBoxSheet.h"
#include "ui/window/CoreBasicUI.h"

namespace {

// A message window filled by the service, never shown.
struct FilledBox {
    QPointer<wndMsgBoxModal> window;
    explicit FilledBox(const QString& message, bool quoteFlag = false) : window(new wndMsgBoxModal())
    {
        CoreBasicUI::MsgBoxBRX_Setup(window->ctnMsgBox(), message, quoteFlag);
    }
    // Deletes the window if it still exists; a window that is already gone leaves the pointer
    // null, and deleting null does nothing.
    ~FilledBox() { delete window.data(); }
    ccMsgBox* box() const { return window->ctnMsgBox(); }
    QLabel* header() const { return box()->lblHeader(); }
    QLabel* description() const { return box()->lblDescription(); }
    QPushButton* ok() const { return box()->btnDismiss(); }
    // First pixel row below the widget, so gaps add up directly. QRect::bottom() would give one
    // less.
    int bottom(const QWidget* w) const { return w->y() + w->height(); }
};

// Follows the vertical chain from header to window edge. For a short message the icon's bottom at
// 79 decides: OK starts at 79 + 12 = 91, is 20 high and ends at 111, and 20 more gives the
// smallest height, 131.
void expectLayoutRelations(const FilledBox& b)
{
    const int descTop = b.description()->y();
    // The window is usually not on screen here, where isVisible() is false for every child.
    // isVisibleTo asks whether the header would show along with the box.
    if (b.header()->isVisibleTo(b.box()))
        EXPECT_EQ(descTop, b.bottom(b.header()) + 8);
    else
        EXPECT_EQ(descTop, 15);
    const int iconBottom = b.box()->cvsAppIcon()->y() + b.box()->cvsAppIcon()->height();
    EXPECT_EQ(iconBottom, 79);
    // OK goes below whichever ends lower, description or icon, so a short text cannot pull it up
    // beside the icon.
    EXPECT_EQ(b.ok()->y(), std::max(b.bottom(b.description()), 79) + 12);
    EXPECT_EQ(b.window->Height(), b.bottom(b.ok()) + 20);
    EXPECT_GE(b.window->Height(), 131);
    EXPECT_EQ(b.window->Width(), 475);
}

TEST(MsgBoxSetup, HeaderOnlyTextIsAllHeader)
{
    FilledBox b(QStringLiteral("Failed to authorize this action!"));
    EXPECT_TRUE(b.header()->isVisibleTo(b.box()));
    EXPECT_EQ(b.header()->text(), QStringLiteral("Failed to authorize this action!"));
    EXPECT_TRUE(b.header()->font().bold());
    EXPECT_TRUE(b.description()->text().isEmpty());
    EXPECT_EQ(b.ok()->y(), 91);
    EXPECT_EQ(b.window->Height(), 131);
    expectLayoutRelations(b);
}

TEST(MsgBoxSetup, HeaderAndDescriptionSplitAtFirstBlankLine)
{
    FilledBox b(QStringLiteral("Headline\n\nFirst paragraph.\n\nSecond paragraph."));
    EXPECT_EQ(b.header()->text(), QStringLiteral("Headline"));
    // Only the first blank line separates; later ones stay in the description.
    EXPECT_EQ(b.description()->text(), QStringLiteral("First paragraph.\n\nSecond paragraph."));
    EXPECT_FALSE(b.description()->font().bold());
    // QFont::pixelSize() is -1 for a font sized in points, so this comparison needs both labels
    // sized in pixels.
    EXPECT_LT(b.description()->font().pixelSize(), b.header()->font().pixelSize());
    expectLayoutRelations(b);
}

TEST(MsgBoxSetup, LineEndsOfEveryKindSplitTheSame)
{
    // The same message with LF, CR and CRLF line ends. A single line end stays inside its part as
    // "\n"; two in a row split header from description.
    const QStringList messages = {QStringLiteral("Head\nline two\n\nBody\nmore"),
                                  QStringLiteral("Head\rline two\r\rBody\rmore"),
                                  QStringLiteral("Head\r\nline two\r\n\r\nBody\r\nmore")};
    for (const QString& m : messages) {
        SCOPED_TRACE(m.toStdString());
        FilledBox b(m);
        EXPECT_EQ(b.header()->text(), QStringLiteral("Head\nline two"));
        EXPECT_EQ(b.description()->text(), QStringLiteral("Body\nmore"));
        expectLayoutRelations(b);
    }
}

TEST(MsgBoxSetup, LeadingBlankLineHidesHeader)
{
    FilledBox b(QStringLiteral("\n\nOnly a description here."));
    EXPECT_FALSE(b.header()->isVisibleTo(b.box()));
    // With no header the description moves up to the top margin instead of leaving a gap.
    EXPECT_EQ(b.description()->y(), 15);
    EXPECT_EQ(b.description()->text(), QStringLiteral("Only a description here."));
    expectLayoutRelations(b);
}

TEST(MsgBoxSetup, EmptyMessageGivesSmallestBox)
{
    // Braces are needed: with round brackets this line would declare a function taking a function.
    FilledBox b{QString()};
    EXPECT_FALSE(b.header()->isVisibleTo(b.box()));
    EXPECT_TRUE(b.description()->text().isEmpty());
    EXPECT_EQ(b.window->Height(), 131);
    expectLayoutRelations(b);
}

TEST(MsgBoxSetup, LongDescriptionGrowsTheWindowNotItsWidth)
{
    QString body;
    for (int i = 0; i < 30; ++i)
        body += QStringLiteral("The item could not be erased because it is in use by another program. ");
    FilledBox b(QStringLiteral("Erase failed\n\n") + body);
    EXPECT_GT(b.bottom(b.description()), 79);
    EXPECT_EQ(b.ok()->y(), b.bottom(b.description()) + 12);
    EXPECT_GT(b.window->Height(), 131);
    // The label keeps its fixed width, so more text can only add lines and height.
    EXPECT_EQ(b.description()->width(), 347);
    expectLayoutRelations(b);
}

// Message boxes carry file paths, digests and server replies: a run of text with
// no place to break between words must still wrap inside the label, in the
// header and in the description, and the box stays 475 wide.
TEST(MsgBoxSetup, LongRunWithoutSpacesWrapsInsideTheLabel)
{
    // 16 characters 12 times plus "END" make a run of 195 with no space in it. The distinct ending
    // makes the last line differ from the repeated part.
    const QString token = QStringLiteral("0123456789abcdef").repeated(12) + QStringLiteral("END");
    const QString path = QStringLiteral("/home/someone/Library/Caches/") + QStringLiteral("x").repeated(150) + ".db";
    struct Case {
        const char* name;
        QString message;
        bool inHeader;
        QString wrapped;
    };
    const Case cases[] = {
        {"token in the header", token, true, token},
        {"token in the description", QStringLiteral("Erase failed\n\n") + token, false, token},
        {"path in the description", QStringLiteral("Could not erase\n\nThe item ") + path + " is in use.", false,
         QStringLiteral("The item ") + path + " is in use."},
        // Longer than any word or path: laid out in linear time (bench_msgbox), still
        // wrapped inside the label.
        {"a server's reply of one 5,000-character run", QStringLiteral("Report failed\n\n") + token.repeated(25), false,
         token.repeated(25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilledBox b(c.message);
        QLabel* label = c.inHeader ? b.header() : b.description();
        EXPECT_EQ(label->text(), c.wrapped);  // the text itself is not changed to wrap it
        EXPECT_EQ(label->width(), 347);
        // The text cannot fit in fewer lines than its width over the label's.
        const QFontMetrics fm(label->font());
        // Division rounded up: a text 1,000 pixels wide gives 1346 / 347 = 3 lines. Wrapping may
        // need more lines than this, never fewer.
        const int minLines = (fm.horizontalAdvance(c.wrapped) + 346) / 347;
        // A text of one or two lines would prove little about wrapping, so a case that became too
        // short under another font stops the test.
        ASSERT_GE(minLines, 3);
        EXPECT_GE(label->height(), minLines * fm.lineSpacing() - 1);
        expectLayoutRelations(b);

        // What is painted follows the measured layout: the last line has ink.
        b.window->show();
        // The grabbed image is in device pixels while the label is measured in logical ones, so
        // rows are divided by the ratio before they are compared.
        const QImage shot = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = shot.devicePixelRatio();
        int lowestInk = -1;
        // Rows run from top to bottom, so the last dark pixel found is the lowest. With no ink at
        // all the value stays -1 and the check fails.
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (qGray(shot.pixel(x, y)) < 128) lowestInk = y;
        // The ink must reach into the last line's band. Text painted with other line breaks than
        // those measured could end higher and leave that band empty.
        EXPECT_GT(lowestInk / ratio, label->height() - fm.lineSpacing() - 1)
            << "lowest ink at " << lowestInk / ratio << " of " << label->height();
        b.window->hide();
    }
}

TEST(MsgBoxSetup, QuoteFlagTurnsApostrophesIntoQuotes)
{
    FilledBox plain(QStringLiteral("Can't open 'x'"), false);
    EXPECT_EQ(plain.header()->text(), QStringLiteral("Can't open 'x'"));
    FilledBox quoted(QStringLiteral("Can't open 'x'"), true);
    // Every apostrophe is replaced, including the one inside "Can't".
    EXPECT_EQ(quoted.header()->text(), QStringLiteral("Can\"t open \"x\""));
}

TEST(MsgBoxSetup, TextLooksLikeHtmlButShowsPlain)
{
    FilledBox b(QStringLiteral("<b>bold?</b>\n\n<a href='x'>/Users/me/<i>folder</i></a>"));
    EXPECT_EQ(b.header()->textFormat(), Qt::PlainText);
    EXPECT_EQ(b.description()->textFormat(), Qt::PlainText);
    EXPECT_EQ(b.description()->text(), QStringLiteral("<a href='x'>/Users/me/<i>folder</i></a>"));
}

// Looks at the windows as built, before any message is set. Their height is 106 here, and the
// layout done by the setup raises it to at least 131.
TEST(MsgBoxWindows, DesignOfTheThreeWindows)
{
    std::unique_ptr<wndMsgBox> doc(new wndMsgBox());
    std::unique_ptr<wndMsgBoxModal> modal(new wndMsgBoxModal());
    std::unique_ptr<wndMsgBoxSheet> sheet(new wndMsgBoxSheet());
    for (WindowBRX* w : std::initializer_list<WindowBRX*>{doc.get(), modal.get(), sheet.get()}) {
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_EQ(w->Width(), 475);
        EXPECT_EQ(w->Height(), 106);
        EXPECT_FALSE(w->ResizeableBRX());
        EXPECT_FALSE(w->HasMinimizeBoxBRX());
        EXPECT_FALSE(w->HasMaximizeBoxBRX());
        EXPECT_TRUE(w->windowTitle().isEmpty());
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->MinWidth(), 64);
    }
    EXPECT_TRUE(doc->HasCloseBoxBRX());
    EXPECT_FALSE(modal->HasCloseBoxBRX());
    EXPECT_FALSE(sheet->HasCloseBoxBRX());
    EXPECT_EQ(doc->Frame(), WindowBRX::DocumentWindow);
    EXPECT_EQ(modal->Frame(), WindowBRX::MovableModal);
    EXPECT_EQ(sheet->Frame(), WindowBRX::SheetWindow);
    // The window has a single control of its own, the container; the labels, icon and button are
    // reached through it.
    const QList<QWidget*> controls = modal->ControlsBRX();
    ASSERT_EQ(controls.size(), 1);
    EXPECT_EQ(controls[0]->objectName(), QStringLiteral("ctnMsgBox"));
}

// Runs the real modal loop of the service with a script of key presses, with a
// safety net so a broken box cannot hang the test run.
class ModalMsgBoxTest : public ::testing::Test {
protected:
    void TearDown() override { CloseAllWindowsForTest(); }

    // Finds the visible box of the blocking kind, or gives null. It is used inside the modal loop
    // to reach the box and after the call to show that none is left.
    static WindowBRX* openMessageWindow()
    {
        for (WindowBRX* w : WindowBRX::WindowsFrontToBack())
            if (qobject_cast<wndMsgBoxModal*>(w) && w->isVisible()) return w;
        return nullptr;
    }
};

TEST_F(ModalMsgBoxTest, ReturnsAfterReturnKeyButNotAfterEscape)
{
    bool sawBox = false, openAfterEscape = false, listedInWindowMenu = true;
    // Queued before the blocking call, so it fires once the box's own loop is running. The service
    // returns only after this script has closed the box.
    QTimer::singleShot(0, [&] {
        WindowBRX* box = openMessageWindow();
        sawBox = box != nullptr;
        if (!box) return;
        listedInWindowMenu = box->IncludeInWindowMenu;
        QTest::keyClick(box, Qt::Key_Escape);
        // Lets a close that Escape might have queued take effect, so the next line would see it.
        QCoreApplication::processEvents();
        openAfterEscape = box->isVisible() && !box->ClosedForSureBRX;
        QTest::keyClick(box, Qt::Key_Return);
    });
    QTimer safety;
    safety.setSingleShot(true);
    safety.callOnTimeout([] {
        ADD_FAILURE() << "the message box did not close";
        for (WindowBRX* w : WindowBRX::WindowsFrontToBack()) w->close();
    });
    safety.start(60000);  // only a box that never closes reaches it

    CoreBasicUI::MsgBoxBRX(QStringLiteral("Scan failed\n\nA search folder must be specified before scanning!"));

    // A single-shot timer turns inactive once it fires, so still being active means the key press
    // closed the box.
    EXPECT_TRUE(safety.isActive()) << "returned only through the safety net";
    EXPECT_TRUE(sawBox);
    EXPECT_TRUE(openAfterEscape);
    EXPECT_FALSE(listedInWindowMenu);
    EXPECT_EQ(openMessageWindow(), nullptr);
}

TEST_F(ModalMsgBoxTest, ReturnsAfterOkIsClicked)
{
    bool clicked = false;
    QTimer::singleShot(0, [&] {
        if (WindowBRX* box = openMessageWindow()) {
            // Found by object name among all descendants, since the button sits inside the
            // container and not directly in the window.
            auto* ok = box->findChild<QPushButton*>(QStringLiteral("btnDismiss"));
            if (ok) {
                QTest::mouseClick(ok, Qt::LeftButton);
                clicked = true;
            }
        }
    });
    QTimer safety;
    safety.setSingleShot(true);
    safety.callOnTimeout([] {
        for (WindowBRX* w : WindowBRX::WindowsFrontToBack()) w->close();
    });
    safety.start(60000);  // only a box that never closes reaches it
    CoreBasicUI::MsgBoxBRX(QStringLiteral("Done"));
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(safety.isActive());
}

TEST_F(ModalMsgBoxTest, ModalRunnerHookKeepsTestsFromBlocking)
{
    QStringList headers;
    {
        // Called in place of the modal loop. The header is read before the close because closing
        // may delete the window, and the runner has to close it as nobody else will.
        const fixtures::ScopedModalRunner runner([&](WindowBRX& w) {
            if (auto* box = w.findChild<ccMsgBox*>()) headers << box->lblHeader()->text();
            w.close();
        });
        CoreBasicUI::MsgBoxBRX(QStringLiteral("First"));
        CoreBasicUI::MsgBoxBRX(QStringLiteral("Second\n\nwith a body"));
    }
    EXPECT_EQ(headers, (QStringList{QStringLiteral("First"), QStringLiteral("Second")}));
}

TEST_F(ModalMsgBoxTest, CaptureCollectsMessagesAndOtherModalWindows)
{
    {
        MessageBoxCapture capture;
        // The capture keeps the text as it was passed in, so the CRLF pairs are still there in the
        // comparison, unlike in the labels.
        CoreBasicUI::MsgBoxBRX(QStringLiteral("Failed to authorize this action!\r\n\r\nError Code: -60005"));
        auto* sheetParent = new WindowBRX();
        sheetParent->Show(false);
        CoreBasicUI::MsgBoxBRX(QStringLiteral("On a sheet"), false, true, true, sheetParent);
        auto* other = new WindowBRX();
        // A modal window that is not a message box is recorded by its class name and also returns
        // without blocking.
        other->ShowModal();
        EXPECT_EQ(capture.messages(),
                  (QStringList{QStringLiteral("Failed to authorize this action!\r\n\r\nError Code: -60005"),
                               QStringLiteral("On a sheet")}));
        EXPECT_TRUE(capture.contains(QStringLiteral("-60005")));
        EXPECT_EQ(capture.otherWindows(), QStringList{QStringLiteral("WindowBRX")});
        EXPECT_TRUE(sheetParent->isVisible());
    }
    // Gone with the capture: the real modal loop is back.
    bool reached = false;
    // The timer can fire only if events are processed during the call below, which is how it shows
    // that the real loop runs again. It closes the box so that the call can return.
    QTimer::singleShot(0, [&] {
        reached = true;
        if (WindowBRX* box = openMessageWindow()) box->close();
    });
    CoreBasicUI::MsgBoxBRX(QStringLiteral("real"));
    EXPECT_TRUE(reached);
}

// Return presses OK and Escape does nothing in each of the three message windows;
// the sheet is shown on a parent, as the service shows it.
TEST_F(ModalMsgBoxTest, ReturnClosesEveryKindOfMessageWindowAndEscapeNone)
{
    auto* parent = new WindowBRX();
    parent->Show(false);
    struct Case {
        const char* name;
        MessageBoxWindowBRX* window;
    };
    const Case cases[] = {
        {"document", new wndMsgBox()}, {"movable modal", new wndMsgBoxModal()}, {"sheet", new wndMsgBoxSheet()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<WindowBRX> w(c.window);
        // The text goes in before the window is shown, in the same order for all three kinds.
        CoreBasicUI::MsgBoxBRX_Setup(c.window->ctnMsgBox(), QStringLiteral("Head\n\nBody"), false);
        if (qobject_cast<wndMsgBoxSheet*>(c.window))
            c.window->ShowWithin(parent, -1);
        else
            c.window->Show(false);
        ASSERT_TRUE(QTest::qWaitForWindowActive(c.window));
        // The keys are sent to a label inside the box, not to the window, so they must also work
        // when they have to travel up from a child.
        QTest::keyClick(c.window->ctnMsgBox()->lblDescription(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        // Stops here if Escape closed the window, because the next line uses the raw pointer
        // again. The guard is tested before it is followed.
        ASSERT_TRUE(w && w->isVisible() && !w->ClosedForSureBRX);
        QTest::keyClick(c.window->ctnMsgBox()->lblDescription(), Qt::Key_Return);
        EXPECT_TRUE(w.isNull() || w->ClosedForSureBRX);
    }
    // Closing the sheet must leave the window it was shown on open.
    EXPECT_TRUE(parent->isVisible());
}

TEST_F(ModalMsgBoxTest, NonModalBoxReturnsAtOnceAndIsNeverListed)
{
    CoreBasicUI::MsgBoxBRX(QStringLiteral("Note\n\nbody"), false, false, false, nullptr);
    // value(0) gives null when no window is open, and the cast then gives null too, so the test
    // stops at the assertion instead of crashing.
    WindowBRX* front = WindowBRX::WindowsFrontToBack().value(0);
    ASSERT_TRUE(qobject_cast<wndMsgBox*>(front));
    EXPECT_TRUE(front->isVisible());
    // The box leaves the window list in its Open event, which has to run before the flag is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(front->IncludeInWindowMenu);
    QPointer<WindowBRX> guard(front);
    qobject_cast<wndMsgBox*>(front)->ctnMsgBox()->btnDismiss()->click();
    EXPECT_TRUE(guard.isNull() || guard->ClosedForSureBRX);
}

}  // namespace
