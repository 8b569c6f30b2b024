#pragma once
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <Qt>

#include <cstdint>
#include <functional>
#include <vector>

#include "scan/TRFoundItem.h"

class AnimatedProgressCircleQZ;
class ButtonCanvasBRX;
class FolderItem;
class DarkListboxBRX;
class Graphics;
class GlassBevelBar;
class QLabel;
class QMimeData;
class QStackedWidget;
class QWidget;

// The pieces every pane builds its pages from, so the panes share one look: the
// status labels, the glass bar at the foot of a page, the image buttons on it, and
// the found-items list as the panes set it up.
namespace PaneKit {

// A single-line, centred, plain-text label at frame (points); size 0 is the system
// size. Anchored left, top and right by the caller's resize handling.
QLabel* MakeLabel(QWidget* parent, const QRect& frame, const QString& text, double size, const QColor& color);
GlassBevelBar* MakeBar(QWidget* parent, const QRect& frame);
// An image button on the bar; frame in the page's coordinates. Its pictures are the
// named pair's Normal and Selected forms, given when the button asks for them.
ButtonCanvasBRX* MakeButton(GlassBevelBar* bar, const QRect& frame, const QString& pictureName, bool isDefault,
                            std::function<void()> action);
// The keys of a pane: Return and Enter press the default button that shows (one
// made with isDefault), Escape the cancel button that shows. The pane gets every
// key that its focused control leaves; a window that has the keyboard itself hands
// them on with PressButtonForKey.
void HandleKeysOf(QWidget* pane);
void SetCancelButton(ButtonCanvasBRX* button);
// Presses the button of pane that answers the key, when one shows and is enabled;
// true when it did.
bool PressButtonForKey(QWidget* pane, int key, Qt::KeyboardModifiers modifiers);
// Gives the controls of page that Tab reaches the order in which they stand: rows
// from the top, each from the left.
void OrderTabsByPlace(QWidget* page);

// The found-items list as the panes use it: one column, row height 40, multiple
// selection, background style 8, grid lines on when it opens, type-to-select.
DarkListboxBRX* MakeList(QWidget* parent, const QRect& frame, bool hierarchical);

// The pane's page panel, filling the pane, with `count` empty pages (returned in
// order) of the design size, all anchored to the four sides.
QStackedWidget* MakePages(QWidget* pane, int count, std::vector<QWidget*>& pages);

// The page a pane shows while its worker runs: the spinner, the status line, the
// line below it, the minor status line and, on the glass bar, the Stop button.
struct WorkPage {
    AnimatedProgressCircleQZ* circle = nullptr;
    QLabel* status = nullptr;
    QLabel* middle = nullptr;
    QLabel* minor = nullptr;
    GlassBevelBar* bar = nullptr;
    ButtonCanvasBRX* stop = nullptr;
};
WorkPage MakeWorkPage(QWidget* page, const QString& status, const QString& middle, const QString& minor,
                      std::function<void()> stop);
// Moves the control (the spinner, a picture) to the middle of the given width, the
// fraction of an odd difference dropped.
void CentreInWidth(QWidget* control, int width);

// How the panes' found-items lists answer their rows: the icon of the item's file,
// a check box that writes into its item (not while *assigningValues is set, when
// given), and emptyText in the first row's band of an empty list.
void ServeFoundItems(DarkListboxBRX* list, const QString& emptyText, const bool* assigningValues);
// The text an empty list of those shows from now on.
void SetEmptyListText(DarkListboxBRX* list, const QString& emptyText);
// A row for the item: its display name, the item as tag, a check box set to
// `checked` and, unless countText is empty, countText in its count box. Its index.
int32_t AddFoundItemRow(DarkListboxBRX* list, const TRFoundItemPtr& item, bool checked, const QString& countText);
// "1.2 MB in 3 items": the size found so far and the number of things, counted in
// the singular or plural given.
QString FoundSizeText(double totalBytes, int32_t count, const QString& singular, const QString& plural);

// Lays out a page's children by their anchors after the page was resized from the
// design size (600 x 500). Controls whose property "anchors" holds "l t r b" letters.
void SetAnchors(QWidget* control, const char* anchors);
void ApplyAnchors(QWidget* page);

// The "No … found." text in the band of an empty list's first row.
void PaintEmptyListText(DarkListboxBRX* list, Graphics& g, const QString& text);

// The file or folder is no longer on the disk: its name is not there (a folder
// that cannot be read is no proof that it went).
bool IsGone(const FolderItem& file);

// Removes the rows whose item's file or folder is no longer on the disk (an erase
// took it, or something else did): a row leaves a list only once its item is gone.
void RemoveRowsOfVanishedItems(DarkListboxBRX* list);

// Hands the applications checked in a pane's list to the Uninstall pane of the
// pane's window and switches the window to it: the Apps and Unsupported panes'
// Send to Uninstaller. Beeps when there is no Uninstall pane or nothing is checked,
// and says so when the Uninstall pane is still busy (then nothing changes). The
// rows handed over stay, unchecked: an application leaves the list once it is gone
// from the disk.
void SendCheckedApplicationsToUninstall(QWidget* pane, DarkListboxBRX* list);

// The items of a drop that are files of this machine, each by the bytes of its path
// (FileURL::LocalItems); none for data that names none.
std::vector<FolderItem> DroppedItems(const QMimeData* data);
// Of the items dropped on a pane, those whose path is text. Any other could be taken
// for the item whose name reads the same with U+FFFD in place of its bytes, and the
// erase helper takes no path that is not text: it is left out, and once the drop
// has ended one message tells the user which, by their names as people read them.
std::vector<FolderItem> LeaveOutItemsWithoutText(QWidget* pane, const std::vector<FolderItem>& items);
// The message that names the items left out so: at most kNamesShown of them, within
// kNameCharactersShown characters (the first always), and a line that says how many
// more, so that a drop of thousands still gives a box that fits on the screen.
constexpr qsizetype kNamesShown = 12;
constexpr qsizetype kNameCharactersShown = 600;
QString ItemsWithoutTextMessage(const QStringList& names);

// Once a scan's worker has ended: when it ended on its failure status ("Failed!"),
// its reason (the minor status) is said in a message box once the pane's tick is
// over, and the list, empty, says that the scan could not be completed, so that it
// is not taken for a scan that found nothing (the pane sets its own text again when
// it scans again).
void TellIfScanFailed(QWidget* pane, DarkListboxBRX* list, const QString& majorStatus, const QString& minorStatus);

// The Option key at this moment (tests replace it).
bool OptionKeyDown();
void SetOptionKeyProbe(std::function<bool()> probe);

}  // namespace PaneKit
