#pragma once
#include <QColor>
#include <QRect>
#include <QString>

#include <functional>

class ButtonCanvasBRX;
class FolderItem;
class DarkListboxBRX;
class Graphics;
class GlassBevelBar;
class QLabel;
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
// The found-items list as the panes use it: one column, row height 40, multiple
// selection, background style 8, grid lines on when it opens, type-to-select.
DarkListboxBRX* MakeList(QWidget* parent, const QRect& frame, bool hierarchical);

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
// rows stay: an application leaves the list once it is gone from the disk.
void SendCheckedApplicationsToUninstall(QWidget* pane, DarkListboxBRX* list);

// The Option key at this moment (tests replace it).
bool OptionKeyDown();
void SetOptionKeyProbe(std::function<bool()> probe);

}  // namespace PaneKit
