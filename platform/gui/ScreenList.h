#pragma once
#include <QList>
#include <QString>

#include <functional>

// The screens as the window framework sees them. Window placement asks these
// questions and nothing else, so tests can put a window on screens that do not
// exist. All values are device-independent pixels; screen 0 is the main screen.
namespace ScreenList {

struct Screen {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    // The part of the screen the desktop leaves to windows (panels excluded).
    int AvailableLeft = 0;
    int AvailableTop = 0;
    int AvailableWidth = 0;
    int AvailableHeight = 0;
};

// What a desktop provides. Every member may be left empty; the real desktop's
// answer is used for an empty one.
struct Provider {
    std::function<QList<Screen>()> screens;
    // Height of a global menu bar above every window; 0 where the menu bar sits
    // inside the main window, as it does here.
    std::function<int()> menuBarHeight;
    // Whether the window system lets an application place its windows and read
    // their positions back. Wayland and the offscreen platform do not.
    std::function<bool()> canPlaceWindows;
};

QList<Screen> Screens();
int MenuBarHeight();
bool CanPlaceWindows();

// Replaces the provider; returns the previous one. An empty provider restores
// the real desktop.
Provider SetProvider(Provider provider);

// While alive, the given provider answers; the previous one comes back after.
class Override {
public:
    explicit Override(Provider provider);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    Provider m_previous;
};

}  // namespace ScreenList
