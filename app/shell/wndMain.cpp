/*
 * Builds the main window: a toolbar, a stack of four panes and the keys that switch between them.
 * A pane's number ties everything together, being its index in the identifier and title lists, its
 * page in the stack and its shortcut digit. Toolbar clicks and shortcuts both arrive at
 * ToolbarHandleClickBRX, which turns an identifier into a number for ChangeTitle, where the actual
 * switch happens. Only the first pane is built with the window; PaneOf makes the others on demand.
 * After construction ConfigureControls must run, because it fills the toolbar, sets the least size
 * and restores the stored frame.
 */
#include "app/shell/wndMain.h"

#include <QAction>
#include <QKeyEvent>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <utility>

#include "app/shell/App.h"
#include "panes/PaneKit.h"
#include "panes/ccApps.h"
#include "panes/ccLeftovers.h"
#include "panes/ccUninstall.h"
#include "panes/ccUnsupported.h"
#include "platform/gui/MenuBarBRX.h"
#include "ui/controls/FWToolbarBRX.h"
#include "ui/controls/NSToolbarItemBRX.h"
#include "ui/graphics/ProjectPictures.h"
#include "ui/window/CoreBasicUI.h"

// The order is the pane number used by the stack, the shortcuts and the switch in PaneOf, so a
// pane that is added or moved must change in all of them. Both lists must stay equally long, as
// loops over the identifiers also index the titles.
const QStringList wndMain::kPaneIdentifiers = {QStringLiteral("btnUninstall"), QStringLiteral("btnApps"),
                                               QStringLiteral("btnLeftOvers"), QStringLiteral("btnUnsupported")};
const QStringList wndMain::kPaneTitles = {QStringLiteral("Uninstall"), QStringLiteral("Apps"),
                                          QStringLiteral("Leftovers"), QStringLiteral("Unsupported")};

namespace {

// The preferences key under which Event_Close stores the window and from which ToolbarInitialize
// and ConfigureControls read it back.
const QString kRecord = QStringLiteral("WindowMain");

// A page of the pane panel whose pane is made the first time the page shows or the
// pane is asked for, so that a window opening on one pane does not build all four
// before it first shows.
class LazyPanePage : public QWidget {
public:
    // Takes a maker that is expected to put the pane into this page through Hold; the page itself
    // ignores the pointer it returns.
    explicit LazyPanePage(std::function<QWidget*()> make) : m_make(std::move(make))
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    // Adding the pane to the layout makes this page its parent, and so its owner. The explicit
    // show is needed because a child that joins an already visible parent does not appear by
    // itself, and this may run inside the page's own show event.
    void Hold(QWidget* pane)
    {
        layout()->addWidget(pane);
        pane->show();
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        // The member is emptied before the maker runs, so it runs at most once even if the page is
        // shown again meanwhile. If the pane was already made through PaneOf, the maker merely
        // gets the existing one back and Hold is not called twice.
        if (m_make) std::exchange(m_make, nullptr)();
        QWidget::showEvent(event);
    }

private:
    std::function<QWidget*()> m_make;
};

}  // namespace

// Qt's digit keys are consecutive, so pane 0 gives Alt+1 and pane 3 gives Alt+4. This holds for
// panes 0 to 8 only.
QKeySequence wndMain::PaneShortcut(int pane)
{
    return QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(Qt::Key_1 + pane)));
}

// Gives two names for each toolbar button, such as picToolbarAppsNormal and
// picToolbarAppsSelected, followed by those of the uninstall pane. The patterns must match the
// ones ToolbarInitialize uses to fetch the pictures.
QStringList wndMain::PicturesOfFirstView()
{
    QStringList names;
    for (const QString& caption : kPaneTitles)
        names << QStringLiteral("picToolbar%1Normal").arg(caption)
              << QStringLiteral("picToolbar%1Selected").arg(caption);
    return names + ccUninstall::PicturesOfFirstPage();
}

wndMain::wndMain() : WindowBRX(DocumentWindow)
{
    setObjectName(QStringLiteral("wndMain"));
    setWindowTitle(QString());
    SetMinimumSizeBRX(600, 500);
    SetMaximumSizeBRX(32000, 32000);

    m_toolbar = new CrossToolbarBRX(this);
    m_toolbar->setObjectName(QStringLiteral("xToolbar"));
    // Connected before the toolbar has any items; those come later, in ToolbarInitialize. An
    // action that carries no item is ignored.
    m_toolbar->events.Action = [this](const CrossToolbarItemBRXPtr& item) {
        if (item) ToolbarHandleClickBRX(item->Identifier);
    };
    m_winToolbar = new FWToolbarBRX(this);
    m_winToolbar->setObjectName(QStringLiteral("xWinToolbar"));
    m_winToolbar->setGeometry(-44, -58, 32, 32);
    m_winToolbar->hide();

    m_panMain = new QStackedWidget(this);
    m_panMain->setObjectName(QStringLiteral("panMain"));
    m_panMain->setMinimumSize(600, 500);

    setCentralWidget(m_panMain);
    m_uninstall = new ccUninstall;
    m_uninstall->setObjectName(QStringLiteral("ctnUninstall"));
    m_uninstall->setFocusPolicy(Qt::NoFocus);
    m_panMain->addWidget(m_uninstall);
    // Starts at 1 because the uninstall pane already holds page 0. The pages are added in pane
    // order, so a page's index in the stack equals its pane number, which PaneOf and ChangeTitle
    // count on.
    for (int pane = 1; pane < kPaneIdentifiers.size(); ++pane)
        m_panMain->addWidget(new LazyPanePage([this, pane] { return PaneOf(pane); }));
    m_panMain->setCurrentIndex(0);
    // The pane keys work with the toolbar hidden too, so they belong to the window.
    for (int pane = 0; pane < kPaneIdentifiers.size(); ++pane) {
        auto* showPane = new QAction(kPaneTitles[pane], this);
        showPane->setObjectName(QStringLiteral("showPane%1").arg(pane));
        showPane->setShortcut(PaneShortcut(pane));
        showPane->setShortcutContext(Qt::WindowShortcut);
        // Goes through the same handler as a toolbar click, so that a shortcut also moves the
        // button highlight and starts a scan where one is due.
        connect(showPane, &QAction::triggered, this, [this, pane] { ToolbarHandleClickBRX(kPaneIdentifiers[pane]); });
        addAction(showPane);
    }
    // On this desktop the menu bar sits in the main window.
    if (MenuBarBRX* bar = MenuBarBRX::Instance()) setMenuBar(bar->CreateMenuBarWidget(this));
    resize(600, 500);
}

// Returns the pane of that number and makes it on the first request. Number 0, and any number
// without a case, gives the uninstall pane. The member is set before the pane is placed, so a
// second request, such as the one from the page's first show, returns early and does not build
// another.
QWidget* wndMain::PaneOf(int pane)
{
    QWidget* made = nullptr;
    switch (pane) {
        case 1:
            if (m_apps) return m_apps;
            made = m_apps = new ccApps;
            made->setObjectName(QStringLiteral("ctnApps"));
            break;
        case 2:
            if (m_leftovers) return m_leftovers;
            made = m_leftovers = new ccLeftovers;
            made->setObjectName(QStringLiteral("ctnLeftovers"));
            break;
        case 3:
            if (m_unsupported) return m_unsupported;
            made = m_unsupported = new ccUnsupported;
            made->setObjectName(QStringLiteral("ctnUnsupported"));
            // Done before the pane is put into its page, so it is configured by the time it can be
            // seen.
            m_unsupported->ConfigureControls();
            break;
        default:
            return m_uninstall;
    }
    made->setFocusPolicy(Qt::NoFocus);
    // The cast is unchecked: it holds because the constructor filled pages 1 to 3 with
    // LazyPanePage objects, and only those numbers get this far.
    static_cast<LazyPanePage*>(m_panMain->widget(pane))->Hold(made);
    return made;
}

ccApps* wndMain::ctnApps()
{
    return static_cast<ccApps*>(PaneOf(1));
}

ccLeftovers* wndMain::ctnLeftovers()
{
    return static_cast<ccLeftovers*>(PaneOf(2));
}

ccUnsupported* wndMain::ctnUnsupported()
{
    return static_cast<ccUnsupported*>(PaneOf(3));
}

// The toolbar comes first, since the fitting must count its height and ChangeTitle highlights one
// of its buttons. The window always starts on pane 0, whichever pane was showing when it was last
// closed.
void wndMain::ConfigureControls()
{
    // The former value is kept and put back at the end, so a caller that had already set the flag
    // does not find it cleared.
    const bool old = assigning_values;
    assigning_values = true;
    ToolbarInitialize();
    FitContentToDesign();
    ChangeTitle(0, false, true);
    ResetUndo();
    const WindowPrefs record = CoreBasicUI::GetPrefsWindowValue(kRecord);
    SetWindowCenterBRX();  // the design's placement, unless a stored frame says otherwise
    PositionWindowStrBRX(record.Top, record.Left, record.Width, record.Height);
    assigning_values = old;
}

// Works out the least size from the layout as it now stands, with 600 x 500 as the floor in each
// direction. If the bars bring the total height to 580, the minimum becomes 580 and a window 500
// high grows to it, while one 700 high keeps its height.
void wndMain::FitContentToDesign()
{
    // The design's 600 x 500 are the content's; the menu bar and the toolbar come on top.
    if (layout()) layout()->invalidate();
    // totalMinimumSize, unlike minimumSize, counts the menu bar this desktop puts in the window.
    const QSize least = layout() ? layout()->totalMinimumSize().expandedTo(QSize(600, 500)) : QSize(600, 500);
    SetMinimumSizeBRX(least.width(), least.height());
    if (Height() < least.height()) SetHeight(least.height());
    if (Width() < least.width()) SetWidth(least.width());
}

// Builds the items in pane order between two flexible spaces and hands them to the toolbar
// together with the stored view mode and size.
void wndMain::ToolbarInitialize()
{
    const WindowPrefs record = CoreBasicUI::GetPrefsWindowValue(kRecord);
    std::vector<CrossToolbarItemBRXPtr> items;
    auto space = [] {
        return CrossToolbarItemBRX::Make(QString(), QString(), Variant(), PictureBRXPtr(), PictureBRXPtr(),
                                         int32_t(CrossToolbarItemBRX::FlexibleSpace), true, false);
    };
    items.push_back(space());
    for (qsizetype i = 0; i < kPaneIdentifiers.size(); ++i) {
        const QString& caption = kPaneTitles[i];
        items.push_back(
            CrossToolbarItemBRX::Make(kPaneIdentifiers[i], caption, Variant(),
                                      ProjectPictures::GetPair(QStringLiteral("picToolbar%1Normal").arg(caption)),
                                      ProjectPictures::GetPair(QStringLiteral("picToolbar%1Selected").arg(caption)),
                                      int32_t(CrossToolbarItemBRX::PushButton), true, false));
    }
    items.push_back(space());
    m_toolbar->CreateToolbar(m_winToolbar, QStringLiteral("wndMain"), false, false, record.ToolbarViewMode,
                             record.ToolbarViewSize, true, items);
    m_winToolbar = nullptr;  // closed by the facade
    // The tooltips wait until CreateToolbar has run, because the actions they belong to come from
    // the finished toolbar. Each joins title and shortcut, for example "Apps (Alt+2)"; a button
    // without an item or action is passed over.
    for (qsizetype i = 0; i < kPaneIdentifiers.size(); ++i)
        if (NSToolbarItemBRX* item = m_toolbar->GetToolbarItemMac(kPaneIdentifiers[i]))
            if (QAction* action = item->ToolAction())
                action->setToolTip(QStringLiteral("%1 (%2)").arg(
                    kPaneTitles[i], PaneShortcut(int(i)).toString(QKeySequence::NativeText)));
}

// Does the whole switch of panes, not just the title; a number out of range changes nothing. It
// needs the toolbar items to exist already.
void wndMain::ChangeTitle(int pane, bool animate, bool unused)
{
    Q_UNUSED(animate);
    Q_UNUSED(unused);
    if (pane < 0 || pane >= kPaneIdentifiers.size()) return;
    setWindowTitle(kPaneTitles[pane]);
    m_toolbar->SetButtonHighlighted(kPaneIdentifiers[pane], true);
    // Asking for the pane builds it here, before its page shows, so the scan has been started when
    // the user first sees it. A later visit starts another scan only while HasApps is still false;
    // the leftovers pane below goes by HasScanned in the same way.
    if (pane == 1 && !ctnApps()->HasApps) ctnApps()->StartScanningForApps();
    if (pane == 2 && !ctnLeftovers()->HasScanned) ctnLeftovers()->StartScanning();
    m_panMain->setCurrentIndex(pane);
}

// Compares without regard to case and ignores an identifier that belongs to no pane.
void wndMain::ToolbarHandleClickBRX(const QString& identifier)
{
    for (qsizetype i = 0; i < kPaneIdentifiers.size(); ++i) {
        if (identifier.compare(kPaneIdentifiers[i], Qt::CaseInsensitive) == 0) {
            ChangeTitle(int(i), true, false);
            return;
        }
    }
}

bool wndMain::ViewHideShowToolbar()
{
    m_toolbar->SetVisible(!m_toolbar->Visible());
    return true;
}

// The pane that shows gets the key first; the base class sees only what no button of that pane
// took.
void wndMain::keyPressEvent(QKeyEvent* event)
{
    // With the keyboard on the window itself (no control has it), Return and Escape
    // still reach the pane that shows.
    if (PaneKit::PressButtonForKey(m_panMain->currentWidget(), event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    WindowBRX::keyPressEvent(event);
}

// The base class finishes its part first, and only then is the window shown.
void wndMain::PositioningComplete()
{
    WindowBRX::PositioningComplete();
    Show(true);
}

void wndMain::Event_Close()
{
    // Stored before the base class handles the close, while the window still has its frame and its
    // current pane.
    CoreBasicUI::SetPrefsValue(this, kRecord, m_panMain->currentIndex());
    WindowBRX::Event_Close();
    // Closing the main window ends the application, through the quit sequence.
    if (App* app = App::Instance(); app && !app->IsQuitting())
        QTimer::singleShot(0, app, [] {
            if (App* a = App::Instance()) a->Quit();
        });
}
