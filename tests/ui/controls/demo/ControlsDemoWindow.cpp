/*
 * Builds a fixed 600 by 500 window with four pages of sample controls and a toolbar that switches
 * between them. The constructor lays out the pages, then reads the window record, creates the
 * toolbar from it and shows the page used last. Toolbar clicks and outside callers both go through
 * ShowPane, which keeps the page, the highlighted button and the busy circle in step. On closing,
 * the current page's number goes back into the record. The pages, the toolbar items and the stored
 * number all depend on the order of PaneIdentifiers.
 */
#include "tests/ui/controls/demo/ControlsDemoWindow.h"

#include "ui/controls/AnimatedProgressCircleQZ.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/controls/CheckboxBRX.h"
#include "ui/controls/FWToolbarBRX.h"
#include "ui/controls/GlassBevelBar.h"
#include "ui/controls/PopupMenuBRX.h"
#include "ui/controls/TexturedButtonBRX.h"
#include "ui/controls/UtilityButtonBar.h"
#include "ui/graphics/ProjectPictures.h"
#include "ui/window/CoreBasicUI.h"

#include <QLabel>

const QString ControlsDemoWindow::RecordKey = QStringLiteral("WindowControlsDemo");
// The position in this list is also the page's index in the stack, so pages must be added in this
// order. Reordering it changes what an already stored page number means.
const QStringList ControlsDemoWindow::PaneIdentifiers = {QStringLiteral("btnUninstall"), QStringLiteral("btnApps"),
                                                         QStringLiteral("btnLeftOvers"),
                                                         QStringLiteral("btnUnsupported")};

namespace {

// An image button on a glass bar, with the pane's pictures of that name.
ButtonCanvasBRX* barButton(QWidget* bar, const QString& name, int left, int width, bool isDefault)
{
    auto* b = new ButtonCanvasBRX(bar);
    // Erase, for example, becomes btnErase, with the pictures picToolbandEraseNormal and
    // picToolbandEraseSelected.
    b->setObjectName(QStringLiteral("btn") + name);
    b->setGeometry(left, 18, width, 32);
    // The pictures are fetched when the button asks for them, not while the page is built. The
    // handler is stored in the button it points to, so that pointer stays valid for as long as the
    // handler exists.
    b->buttonEvents.AskForIcons = [b, name, isDefault] {
        b->Icon = ProjectPictures::GetPair(QStringLiteral("picToolband%1Normal").arg(name));
        b->IconPressed = ProjectPictures::GetPair(QStringLiteral("picToolband%1Selected").arg(name));
        b->SetDefault(isDefault);
        b->SetDefaultLooksPressed(isDefault);
    };
    return b;
}

GlassBevelBar* glassBar(QWidget* page)
{
    auto* bar = new GlassBevelBar(page);
    bar->SetEraseBackground(false);
    // The bar fills the bottom of the page: 433 + 67 = 500.
    bar->setGeometry(0, 433, 600, 67);
    return bar;
}

// Shows one picture as the backdrop of a bare canvas. The canvas is returned so that a caller can
// name it.
CanvasBRX* pictureCanvas(QWidget* page, const QString& picture, QRect frame)
{
    auto* c = new CanvasBRX(page);
    c->setGeometry(frame);
    c->SetBackdropBRX(ProjectPictures::GetPair(picture));
    return c;
}

QLabel* label(QWidget* page, const QString& text, QRect frame)
{
    auto* l = new QLabel(text, page);
    // Plain text keeps Qt from guessing at markup in the caption.
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(frame);
    return l;
}

}  // namespace

ControlsDemoWindow::ControlsDemoWindow() : WindowBRX(DocumentWindow)
{
    setObjectName(QStringLiteral("wndControlsDemo"));
    setWindowTitle(QStringLiteral("Purgelane"));
    SetMinimumSizeBRX(600, 500);
    xToolbar = new CrossToolbarBRX(this);
    // This toolbar is never shown. It exists to be handed to CreateToolbar, which closes it when
    // the native one takes over.
    xWinToolbar = new FWToolbarBRX(this);
    xWinToolbar->hide();

    panes = new QStackedWidget(this);
    panes->setFixedSize(600, 500);
    // The stack keeps its fixed size inside this holder, so if the window grows, the holder
    // stretches and the pages keep their layout in the top left corner.
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("content"));
    panes->setParent(holder);
    holder->setMinimumSize(600, 500);
    setCentralWidget(holder);

    // Uninstall: the drop zone and the bar with Stop and Erase.
    auto* uninstall = new QWidget;
    // The picture is centred across the page: 172 + 256 + 172 = 600.
    pictureCanvas(uninstall, QStringLiteral("picDropHere"), {172, 60, 256, 256})->setObjectName("cvsDropHere");
    label(uninstall, QStringLiteral("Drop an application here to find what it leaves behind."), {120, 330, 360, 20})
        ->setAlignment(Qt::AlignCenter);
    QWidget* bar = glassBar(uninstall);
    barButton(bar, QStringLiteral("Stop"), 20, 32, false);
    barButton(bar, QStringLiteral("Cancel"), 353, 105, false);
    // The rightmost button ends 20 short of the edge, 486 + 94 = 580, matching the left margin of
    // Stop. The other pages' bars keep the same margins.
    barButton(bar, QStringLiteral("Erase"), 486, 94, true);
    panes->addWidget(uninstall);

    // Apps: the busy circle while the applications are listed.
    auto* apps = new QWidget;
    // The circle is only created here. ShowPane starts it when this page comes up and stops it on
    // the others.
    circle = new AnimatedProgressCircleQZ(apps);
    circle->setObjectName(QStringLiteral("circProgress"));
    circle->setGeometry(172, 40, 256, 256);
    label(apps, QStringLiteral("Looking for applications…"), {120, 310, 360, 20})->setAlignment(Qt::AlignCenter);
    bar = glassBar(apps);
    barButton(bar, QStringLiteral("Rescan"), 20, 112, false);
    barButton(bar, QStringLiteral("SendToUninstaller"), 373, 207, true);
    panes->addWidget(apps);

    // Leftovers: the forms' check boxes and pop-up, with the small signs.
    auto* leftovers = new QWidget;
    auto* updates = new CheckboxBRX(QStringLiteral("Check for updates automatically"), leftovers);
    updates->setGeometry(40, 40, 400, 22);
    updates->SetValue(true);
    auto* news = new CheckboxBRX(QStringLiteral("Show important announcements"), leftovers);
    news->setGeometry(40, 68, 400, 22);
    label(leftovers, QStringLiteral("Erasure mode:"), {40, 110, 120, 24});
    auto* mode = new PopupMenuBRX(leftovers);
    mode->setObjectName(QStringLiteral("popErasureMode"));
    mode->setGeometry(160, 108, 380, 26);
    // The tags run from 0 to 2 in row order, so tag 1 belongs to the secure erasure row.
    mode->AddRowWithTagBRX(QStringLiteral("Normal erasure (recovery difficult but not impossible)"), int32_t(0),
                           nullptr, false);
    mode->AddRowWithTagBRX(QStringLiteral("Secure erasure (recovery very unlikely)"), int32_t(1), nullptr, false);
    mode->AddRowWithTagBRX(QStringLiteral("Military grade erasure (recovery impossible)"), int32_t(2), nullptr, false);
    mode->SetPopupSelectionBRX(int32_t(1), true, int32_t(0), true);
    // The sign and its text share a centre line: 154 + 8 and 152 + 10 are both 162.
    pictureCanvas(leftovers, QStringLiteral("picModernInfo16px"), {40, 154, 16, 16});
    label(leftovers, QStringLiteral("Secure erasure overwrites each file once before it is removed."),
          {62, 152, 480, 20});
    pictureCanvas(leftovers, QStringLiteral("picModernAlert16px"), {40, 180, 16, 16});
    label(leftovers, QStringLiteral("Erased items cannot be brought back."), {62, 178, 480, 20});
    bar = glassBar(leftovers);
    barButton(bar, QStringLiteral("Back"), 20, 90, false);
    barButton(bar, QStringLiteral("ViewLog"), 336, 134, false);
    barButton(bar, QStringLiteral("Scan"), 476, 104, true);
    panes->addWidget(leftovers);

    // Unsupported: the erase's completion picture.
    auto* unsupported = new QWidget;
    pictureCanvas(unsupported, QStringLiteral("picErasureComplete"), {172, 40, 256, 256});
    label(unsupported, QStringLiteral("The selected items were erased."), {120, 310, 360, 20})
        ->setAlignment(Qt::AlignCenter);
    // A utility bar (two segment buttons, a pop-up, a handle) and textured buttons.
    const int barTop = 350;
    // Segments are placed edge to edge: 150 + 28 = 178, 178 + 28 = 206, 206 + 120 = 326, and the
    // last ends at 450. Changing one width means moving all those after it.
    auto segment = [&](int left, int width, const QString& caption) {
        auto* seg = new UtilityButtonBar(unsupported);
        seg->setGeometry(left, barTop, width, 22);
        seg->SetCaption(caption);
        // The right border is left off because the next segment's left border already draws the
        // dividing line; two would make it double.
        seg->HasTopBorder = seg->HasBottomBorder = seg->HasLeftBorder = true;
        seg->SetBorderColor(QColor(0xB3, 0xBC, 0xC8));
        return seg;
    };
    segment(150, 28, QStringLiteral("+"))->IsButton = true;
    segment(178, 28, QStringLiteral("-"))->IsButton = true;
    UtilityButtonBar* pop = segment(206, 120, QStringLiteral("Actions"));
    pop->IsPopupButton = true;
    UtilityButtonBar* grip = segment(326, 124, QString());
    grip->IsResizerHandle = true;
    // Nothing follows the last segment, so it has to draw the closing edge itself.
    grip->HasRightBorder = true;
    auto* light = new TexturedButtonBRX(unsupported);
    light->setGeometry(180, 392, 110, 23);
    light->SetCaption(QStringLiteral("Show Log"));
    auto* dark = new TexturedButtonBRX(unsupported);
    dark->setGeometry(310, 392, 110, 23);
    dark->SetDarkButton(true);
    dark->SetCaption(QStringLiteral("Done"));
    glassBar(unsupported);
    panes->addWidget(unsupported);

    // The flexible spaces at both ends share the spare width and so keep the four buttons in the
    // middle.
    std::vector<CrossToolbarItemBRXPtr> items;
    auto space = [] {
        return CrossToolbarItemBRX::Make(QString(), QString(), Variant(), PictureBRXPtr(), PictureBRXPtr(),
                                         int32_t(CrossToolbarItemBRX::FlexibleSpace), true, false);
    };
    items.push_back(space());
    // These must stay in the order of PaneIdentifiers, as both are read with the same index. They
    // also form the picture names, Apps giving picToolbarAppsNormal, and cannot be derived from
    // the identifiers: btnLeftOvers and Leftovers differ in case.
    const QStringList captions = {QStringLiteral("Uninstall"), QStringLiteral("Apps"), QStringLiteral("Leftovers"),
                                  QStringLiteral("Unsupported")};
    for (int i = 0; i < PaneIdentifiers.size(); ++i)
        items.push_back(
            CrossToolbarItemBRX::Make(PaneIdentifiers[i], captions[i], Variant(),
                                      ProjectPictures::GetPair(QStringLiteral("picToolbar%1Normal").arg(captions[i])),
                                      ProjectPictures::GetPair(QStringLiteral("picToolbar%1Selected").arg(captions[i])),
                                      int32_t(CrossToolbarItemBRX::PushButton), true, false));
    items.push_back(space());
    // The record is read before the toolbar is made, so the toolbar starts with its stored mode,
    // size and visibility instead of changing after it appears.
    const WindowPrefs record = CoreBasicUI::GetPrefsWindowValue(RecordKey);
    xToolbar->CreateToolbar(xWinToolbar, QStringLiteral("com.brellix.Purgelane.toolbar.main"), false, false,
                            record.ToolbarViewMode, record.ToolbarViewSize, record.ToolbarVisible, items);
    xWinToolbar = nullptr;  // closed by the facade
    xToolbar->events.Action = [this](const CrossToolbarItemBRXPtr& item) { ShowPane(item->Identifier); };
    // Stored numbers count from 1, and 0 or less leads to the first page. A number past the end
    // finds no identifier, so ShowPane returns early and the stack stays on its first page with no
    // button highlighted.
    const int last = record.LastPanel;
    // This comes last because ShowPane uses the stack, the circle and the created toolbar.
    ShowPane(PaneIdentifiers.value(last > 0 ? last - 1 : 0));
}

// An identifier that is not in the list changes nothing, neither the page nor the highlight.
void ControlsDemoWindow::ShowPane(const QString& identifier)
{
    const int index = PaneIdentifiers.indexOf(identifier);
    if (index < 0) return;
    panes->setCurrentIndex(index);
    // Highlighting one button also clears the one before, so there is no need to remember which
    // page was left.
    xToolbar->SetButtonHighlighted(identifier, true);
    if (circle) {
        // Index 1 is the Apps page. Every other page asks the circle to stop, even if it was not
        // spinning.
        if (index == 1)
            circle->StartAnimation();
        else
            circle->StopAnimation(true);
    }
}

QString ControlsDemoWindow::CurrentPane() const
{
    // value() gives an empty string instead of failing when the stack has no current page and its
    // index is -1.
    return PaneIdentifiers.value(panes->currentIndex());
}

void ControlsDemoWindow::Event_Close()
{
    // The page number is stored before the base class handles the close, while the stack still
    // shows the page being left. Adding 1 keeps 0 free to mean that no page was stored.
    CoreBasicUI::SetPrefsValue(this, RecordKey, panes->currentIndex() + 1);
    WindowBRX::Event_Close();
}
