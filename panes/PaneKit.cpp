/*
 * Builds the controls that the panes share, lays them out, answers keys and list rows, and hands
 * checked applications to the Uninstall pane. A control made here carries its design frame and
 * anchor letters as Qt properties, and ApplyAnchors works from those, not from the last geometry,
 * so resizing back and forth does not drift. Buttons carry their key role in the same way, and
 * PressButtonForKey looks it up. Building has an order: a bar needs its recorded frame before a
 * button is made on it, and a control needs its geometry before SetAnchors records it.
 */
#include "panes/PaneKit.h"

#include <sys/stat.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPalette>
#include <QStackedWidget>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cerrno>

#include "core/files/FolderItemExtension.h"
#include "core/system/GlobalMethods.h"
#include "panes/PaneHost.h"
#include "panes/ccUninstall.h"
#include "platform/core/fs/FileURL.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/Utf8Name.h"
#include "scan/InstalledApplicationBRX.h"
#include "ui/controls/AnimatedProgressCircleQZ.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/controls/GlassBevelBar.h"
#include "ui/graphics/Graphics.h"
#include "ui/graphics/ProjectPictures.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/msgbox/MsgBoxBRX.h"

namespace PaneKit {
namespace {

constexpr const char* kAnchors = "paneAnchors";
constexpr const char* kKeyRole = "paneKeyRole";
constexpr const char* kDefaultRole = "default";
constexpr const char* kCancelRole = "cancel";
constexpr const char* kDesign = "paneDesign";
const QSize kPaneDesign(600, 500);

std::function<bool()>& optionProbe()
{
    // Created on first use and empty until a probe is set; OptionKeyDown then asks the real
    // keyboard.
    static std::function<bool()> probe;
    return probe;
}

class PaneKeys : public QObject {
public:
    // The pane is also the parent, so the filter is deleted with it and m_pane does not dangle.
    explicit PaneKeys(QWidget* pane) : QObject(pane), m_pane(pane) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only keys that reach the pane itself count. A child that accepts a key keeps it, so
        // typing in a list is not taken over here.
        if (watched != m_pane || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // True stops the event here; a key that pressed no button goes on to the pane's own
        // handling.
        return PressButtonForKey(m_pane, key->key(), key->modifiers());
    }

private:
    QWidget* m_pane;
};

void place(QWidget* control, const QRect& frame, const char* anchors)
{
    // Geometry and property get the same frame, in the parent's coordinates. ApplyAnchors takes
    // the property as the position at design size.
    control->setGeometry(frame);
    control->setProperty(kDesign, frame);
    control->setProperty(kAnchors, QString::fromLatin1(anchors));
}

}  // namespace

void SetAnchors(QWidget* control, const char* anchors)
{
    // Whatever geometry the control has now becomes its design frame, so set the geometry first
    // and do not call this on a page that is already resized.
    place(control, control->geometry(), anchors);
}

QLabel* MakeLabel(QWidget* parent, const QRect& frame, const QString& text, double size, const QColor& color)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    label->setWordWrap(false);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    QFont font = label->font();
    // Without a size the label keeps the font it was created with.
    if (size > 0) font.setPixelSize(static_cast<int>(size));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    place(label, frame, "ltr");
    return label;
}

GlassBevelBar* MakeBar(QWidget* parent, const QRect& frame)
{
    auto* bar = new GlassBevelBar(parent);
    place(bar, frame, "lrb");
    return bar;
}

ButtonCanvasBRX* MakeButton(GlassBevelBar* bar, const QRect& frame, const QString& pictureName, bool isDefault,
                            std::function<void()> action)
{
    auto* button = new ButtonCanvasBRX(bar);
    // The frame is the page's; the button lives on the bar.
    const QRect onBar = frame.translated(-bar->property(kDesign).toRect().topLeft());
    // The design page is 600 wide, so 300 is its middle. A button at 373 follows the right edge
    // when the page widens, and one at 20 stays at the left. The test uses the page's coordinates,
    // before the shift onto the bar.
    const bool right = frame.left() > 300;
    place(button, onBar, right ? "rb" : "lb");
    button->setObjectName(QStringLiteral("btn") + pictureName);
    // The pictures and the default look are applied when the button asks, not here. The lambda
    // holds the name by value because the caller's string may be gone by then.
    button->buttonEvents.AskForIcons = [button, pictureName, isDefault] {
        button->Icon = ProjectPictures::GetPair(QStringLiteral("picToolband%1Normal").arg(pictureName));
        button->IconPressed = ProjectPictures::GetPair(QStringLiteral("picToolband%1Selected").arg(pictureName));
        if (isDefault) {
            button->SetDefault(true);
            button->SetDefaultLooksPressed(true);
        }
    };
    button->buttonEvents.Action = [action = std::move(action)](int, int) {
        if (action) action();
    };
    // This role is what Return and Enter look for; the default look set above plays no part in
    // finding the button.
    if (isDefault) button->setProperty(kKeyRole, QString::fromLatin1(kDefaultRole));
    return button;
}

void SetCancelButton(ButtonCanvasBRX* button)
{
    // A button has one role, so this replaces the default role if it had that.
    if (button) button->setProperty(kKeyRole, QString::fromLatin1(kCancelRole));
}

void HandleKeysOf(QWidget* pane)
{
    if (pane) pane->installEventFilter(new PaneKeys(pane));
}

bool PressButtonForKey(QWidget* pane, int key, Qt::KeyboardModifiers modifiers)
{
    // The Enter key of the number pad carries KeypadModifier, so that one is let through. With
    // another modifier, such as Shift or Command, the key is left alone.
    if (!pane || (modifiers & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    const char* role = nullptr;
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        role = kDefaultRole;
    else if (key == Qt::Key_Escape)
        role = kCancelRole;
    if (!role) return false;
    // Only the page that shows has visible buttons; a pane behind another shows none.
    for (ButtonCanvasBRX* button : pane->findChildren<ButtonCanvasBRX*>()) {
        if (button->property(kKeyRole).toString() != QLatin1String(role)) continue;
        // A hidden or disabled button is passed over and the search goes on, since several pages
        // of a pane may each have a button with this role.
        if (!button->isVisible() || !button->isEnabled()) continue;
        button->Push();
        return true;
    }
    return false;
}

void OrderTabsByPlace(QWidget* page)
{
    if (!page) return;
    QList<QWidget*> stops;
    // The image buttons take the focus only once they open; they count already.
    for (QWidget* w : page->findChildren<QWidget*>())
        if ((w->focusPolicy() & Qt::TabFocus) || qobject_cast<ButtonCanvasBRX*>(w)) stops << w;
    // Buttons sit on a bar and not on the page, so their own positions cannot be compared with a
    // list's. Mapping both to the page makes them comparable.
    auto placeOf = [page](const QWidget* w) { return w->mapTo(page, QPoint(0, 0)); };
    std::stable_sort(stops.begin(), stops.end(), [&](const QWidget* a, const QWidget* b) {
        const QPoint pa = placeOf(a), pb = placeOf(b);
        // Top edge first, then left edge. A list at y 20 comes before two buttons at y 451, of
        // which the one at x 20 comes before the one at x 373. Tops that differ by a single point
        // count as different rows.
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    // Each call links one pair, so going through the sorted stops in turn makes one chain. With
    // fewer than two stops nothing is set.
    for (qsizetype i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

DarkListboxBRX* MakeList(QWidget* parent, const QRect& frame, bool hierarchical)
{
    auto* list = new DarkListboxBRX(parent);
    list->SetColumnCount(1);
    list->SetColumnWidths(QStringLiteral("*"));
    list->HasHeading = false;
    list->SetHierarchical(hierarchical);
    list->SetRowHeight(40);
    list->SetBackgroundStyle(8);
    list->SetHasRightBorder(false);
    list->ColumnsResizable = true;
    list->SearchOnKeydown = true;
    list->DefaultSearchColumn = 0;
    list->CustomRowPictureColumn = -1;
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Set before the Open call at the end, so that the handler is in place when the list opens.
    list->events.Open = [list] { list->SetShowGridLines(true); };
    place(list, frame, "ltrb");
    // The list opens with its pane, before any row: opening later would drop the
    // records of rows added while its page was hidden.
    list->Open();
    return list;
}

QStackedWidget* MakePages(QWidget* pane, int count, std::vector<QWidget*>& pages)
{
    auto* panel = new QStackedWidget(pane);
    // The panel and its pages get the design size whatever size the pane has now, because
    // SetAnchors records the geometry it finds.
    panel->setGeometry(QRect(QPoint(0, 0), kPaneDesign));
    SetAnchors(panel, "ltrb");
    pages.clear();
    for (int i = 0; i < count; ++i) {
        auto* page = new QWidget;
        // The page is made without a parent; the stacked widget takes ownership of it here.
        panel->addWidget(page);
        page->setGeometry(QRect(QPoint(0, 0), kPaneDesign));
        SetAnchors(page, "ltrb");
        pages.push_back(page);
    }
    return panel;
}

WorkPage MakeWorkPage(QWidget* page, const QString& status, const QString& middle, const QString& minor,
                      std::function<void()> stop)
{
    WorkPage work;
    work.circle = new AnimatedProgressCircleQZ(page);
    // 172 + 256 / 2 = 300, the middle of the design width. Anchored left and top, the spinner
    // returns to x 172 at each ApplyAnchors, so a pane has to centre it again afterwards.
    work.circle->setGeometry(172, 40, 256, 256);
    SetAnchors(work.circle, "lt");
    work.status = MakeLabel(page, {20, 308, 560, 32}, status, 24, 0x333333);
    work.middle = MakeLabel(page, {20, 352, 560, 29}, middle, 16, Qt::black);
    work.minor = MakeLabel(page, {20, 385, 560, 29}, minor, 0, Qt::black);
    work.bar = MakeBar(page, {0, 433, 600, 67});
    work.stop = MakeButton(work.bar, {20, 451, 32, 32}, QStringLiteral("Stop"), false, std::move(stop));
    return work;
}

void CentreInWidth(QWidget* control, int width)
{
    // Width 701 and a control of 256 give 222.5, so x becomes 222. The vertical position is left
    // as it is.
    control->move(static_cast<int>((width - control->width()) / 2.0), control->y());
}

void ServeFoundItems(DarkListboxBRX* list, const QString& emptyText, const bool* assigningValues)
{
    list->events.GetCustomRowIcon = [list](int32_t row) -> PictureBRXPtr {
        if (!list->RowInBounds(row)) return nullptr;
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(list->RowTag(row));
        return item && item->SourceFile ? item->SourceFile->Get32pxIcon() : nullptr;
    };
    // The flag is read through its pointer at each change, so it must live as long as the list.
    // Whichever column is reported, the check is read from column 0, where AddFoundItemRow puts
    // the box.
    list->events.CellAction = [list, assigningValues](int32_t row, int32_t) {
        if ((assigningValues && *assigningValues) || !list->RowInBounds(row)) return;
        if (const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(list->RowTag(row)))
            item->UserEnabled = list->CellCheck(row, 0);
    };
    SetEmptyListText(list, emptyText);
}

void SetEmptyListText(DarkListboxBRX* list, const QString& emptyText)
{
    // Replaces the earlier handler along with its text. It paints only for row 0, column 0 of a
    // list without rows, and returns false otherwise.
    list->events.CellBackgroundPaint = [list, emptyText](Graphics& g, int32_t row, int32_t column) {
        if (list->ListCount() != 0 || row != 0 || column != 0) return false;
        PaintEmptyListText(list, g, emptyText);
        return true;
    };
    // Changing the handler repaints nothing by itself, so an empty list on screen would go on
    // showing the old text.
    list->viewport()->update();
}

int32_t AddFoundItemRow(DarkListboxBRX* list, const TRFoundItemPtr& item, bool checked, const QString& countText)
{
    // The item must have a SourceFile, as it is read without a test. The row's tag holds the item,
    // and the icon, check and removal code all get back to it from there.
    list->AddRowSmartBRX(item->SourceFile->DisplayName, false, Variant::FromObject(item), nullptr, 0);
    // Read straight after the row is added. The index returned is good only until the list is
    // sorted or loses a row.
    const int32_t row = list->LastIndex();
    list->SetCellHasCheckBoxBRX(row, 0, true);
    list->SetCellCheck(row, 0, checked);
    if (!countText.isEmpty()) {
        list->SetRowCountBoxValue(row, Variant(countText));
        list->SetRowShowCount(row, true);
    }
    return row;
}

QString FoundSizeText(double totalBytes, int32_t count, const QString& singular, const QString& plural)
{
    return FolderItemExtension::FormatFileSize(totalBytes, 0, true) + QStringLiteral(" in ") + QString::number(count) +
           u' ' + GlobalMethods::PluralizeBRX(count, singular, plural);
}

void ApplyAnchors(QWidget* page)
{
    const QVariant designOfPage = page->property(kDesign);
    // A widget that was given no design frame, such as the pane itself, is measured against 600 x
    // 500.
    const QSize design = designOfPage.isValid() ? designOfPage.toRect().size() : kPaneDesign;
    const int dw = page->width() - design.width();
    const int dh = page->height() - design.height();
    for (QObject* object : page->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child) continue;
        const QVariant frameValue = child->property(kDesign);
        // A child without a design frame keeps its geometry, but its own children are still
        // visited below.
        if (frameValue.isValid()) {
            const QRect frame = frameValue.toRect();
            const QString anchors = child->property(kAnchors).toString();
            const bool l = anchors.contains(u'l'), r = anchors.contains(u'r');
            const bool t = anchors.contains(u't'), b = anchors.contains(u'b');
            // Take a page grown to 700 x 560, so dw is 100 and dh 60. A list at 20, 20 of 559 x
            // 401 with all four anchors becomes 659 x 461. A bar with "lrb" at y 433 moves to 493
            // and widens from 600 to 700.
            QRect now = frame;
            if (l && r)
                now.setWidth(frame.width() + dw);
            else if (r)
                now.moveLeft(frame.left() + dw);
            if (t && b)
                now.setHeight(frame.height() + dh);
            else if (b)
                now.moveTop(frame.top() + dh);
            child->setGeometry(now);
        }
        // The child has its new size by now, and its children are measured against that. In a bar
        // widened from 600 to 700 at an unchanged height, a right-anchored button moves 100 to the
        // right and stays at its height.
        ApplyAnchors(child);
    }
}

void PaintEmptyListText(DarkListboxBRX* list, Graphics& g, const QString& text)
{
    g.SetForeColor(QGuiApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    // DrawString is given the baseline, hence the ascent. Row height 40, text height 16 and ascent
    // 12 give 12 + 12 = 24.
    const int y = static_cast<int>((list->RowHeight() - g.TextHeight()) / 2.0 + g.TextAscent());
    g.DrawString(text, 4, y);
}

bool OptionKeyDown()
{
    if (optionProbe()) return optionProbe()();
    // Asks for the keys as they are now; the modifiers of the last event could be out of date.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

void SetOptionKeyProbe(std::function<bool()> probe)
{
    optionProbe() = std::move(probe);
}

bool IsGone(const FolderItem& file)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link whose target is missing still counts as
    // there.
    if (::lstat(file.nativePath().constData(), &st) == 0) return false;
    // ENOTDIR means that a parent in the path is no longer a folder. Other errors, such as a
    // refused permission, leave the item counted as present.
    return errno == ENOENT || errno == ENOTDIR;
}

void RemoveRowsOfVanishedItems(DarkListboxBRX* list)
{
    // Goes from the last row to the first, because removing a row shifts those below it and a
    // forward loop would skip one.
    for (int32_t row = list->ListCount() - 1; row >= 0; --row) {
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(list->RowTag(row));
        // A row with no item or file has nothing to look up and stays.
        if (!item || !item->SourceFile || item->SourceFile->Source.isNull()) continue;
        if (IsGone(item->SourceFile->Source)) list->RemoveRow(row);
    }
}

void SendCheckedApplicationsToUninstall(QWidget* pane, DarkListboxBRX* list)
{
    PaneHost* host = PaneHost::Of(pane);
    ccUninstall* uninstall = host ? host->ctnUninstall() : nullptr;
    if (!uninstall) {
        PlatformHooks::DoBeep();
        return;
    }
    // Tested before the rows are read, so a refusal leaves checks and window as they were.
    if (uninstall->HasActiveThread()) {
        CoreBasicUI::MsgBoxBRX(QStringLiteral("The uninstaller is already busy scanning for related items for another "
                                              "app.\n\nPlease wait and try again after it has finished."),
                               false, true, false, nullptr);
        return;
    }
    std::vector<InstalledApplicationBRXPtr> apps;
    // The rows are noted now and unchecked only after the whole list has been read, when at least
    // one application was found.
    std::vector<int32_t> sentRows;
    for (int32_t row = 0; row < list->ListCount(); ++row) {
        if (!list->CellCheck(row, 0)) continue;
        const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(list->RowTag(row));
        InstalledApplicationBRXPtr app = item ? item->Tag.ObjectAs<InstalledApplicationBRX>() : nullptr;
        // A checked row whose tag carries no application is passed over and keeps its check.
        if (!app) continue;
        apps.push_back(std::move(app));
        sentRows.push_back(row);
    }
    if (apps.empty()) {
        PlatformHooks::DoBeep();
        return;
    }
    // What went over is no longer checked: a second Send must not hand it over again.
    for (const int32_t row : sentRows) {
        list->SetCellCheck(row, 0, false);
        // The item's own flag is cleared too, so that row and item agree without relying on the
        // list to report the change.
        if (const TRFoundItemPtr item = DarkListboxBRX::GetSourceFile(list->RowTag(row))) item->UserEnabled = false;
    }
    host->ChangeTitle(0, true, false);
    uninstall->BeginRelatedScanForItems(apps);
}

std::vector<FolderItem> DroppedItems(const QMimeData* data)
{
    return FileURL::LocalItems(data);
}

std::vector<FolderItem> LeaveOutItemsWithoutText(QWidget* pane, const std::vector<FolderItem>& items)
{
    std::vector<FolderItem> kept;
    QStringList leftOut;
    for (const FolderItem& item : items) {
        // The whole path is tested, so an item with a readable name is also left out when a folder
        // above it has an unreadable one.
        if (IsUtf8Name(item.nativePath()))
            kept.push_back(item);
        else
            leftOut << item.name();
    }
    if (!leftOut.isEmpty()) {
        // A box that waited for the user inside the drop would hold the file
        // manager's drag until it closed.
        const QString text = ItemsWithoutTextMessage(leftOut);
        // The pane is the timer's context: if it is destroyed before the event loop comes round,
        // the box is not shown. The text is copied, since this call has returned by then.
        QTimer::singleShot(0, pane, [text] { CoreBasicUI::MsgBoxBRX(text, false, true, false, nullptr); });
    }
    return kept;
}

void TellIfScanFailed(QWidget* pane, DarkListboxBRX* list, const QString& majorStatus, const QString& minorStatus)
{
    // The worker's status text is the only sign of failure here, so the comparison must match that
    // wording exactly.
    if (majorStatus != QLatin1String("Failed!")) return;
    const QString failed = QStringLiteral("The scan could not be completed.");
    SetEmptyListText(list, failed);
    const QString text = failed + QStringLiteral("\n\n") + minorStatus;
    QTimer::singleShot(0, pane, [text] { CoreBasicUI::MsgBoxBRX(text, false, true, false, nullptr); });
}

QString ItemsWithoutTextMessage(const QStringList& names)
{
    QStringList quoted;
    qsizetype characters = 0;
    for (const QString& name : names) {
        // The total is tested before a name is added. Names of 300, 250 and 100 characters stop
        // after the second, as 650 is over 600, but a first name of 700 is still shown. Quotes and
        // commas are not counted.
        if (quoted.size() == kNamesShown || (!quoted.isEmpty() && characters + name.size() > kNameCharactersShown))
            break;
        characters += name.size();
        quoted << u'"' + name + u'"';
    }
    const QString each = QStringLiteral(
        "The name of each, or of a folder it is in, is not valid UTF-8 text, so it could be mistaken for another item "
        "whose name reads the same. Please rename them and try again.");
    // Comes before the test for a single name: with two names of which one fits, the text must say
    // "and 1 more" and not speak of one item. The arg call works on its own literal only, so a
    // percent sign in a file name is not touched.
    if (quoted.size() < names.size())
        return QStringLiteral("These items cannot be uninstalled: ") + quoted.join(QStringLiteral(", ")) +
               QStringLiteral(",\nand %1 more.\n\n").arg(names.size() - quoted.size()) + each;
    if (quoted.size() == 1)
        return quoted.first() +
               QStringLiteral(
                   " cannot be uninstalled.\n\nIts name, or the name of a folder it is in, is not valid "
                   "UTF-8 text, so it could be mistaken for another item whose name reads the same. "
                   "Please rename it and try again.");
    return QStringLiteral("These items cannot be uninstalled: ") + quoted.join(QStringLiteral(", ")) +
           QStringLiteral(".\n\n") + each;
}

}  // namespace PaneKit
