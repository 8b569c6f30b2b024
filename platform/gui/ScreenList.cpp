/*
 * Answers questions about screens from a replaceable provider, falling back to Qt for each
 * function the provider leaves empty. One provider serves the whole process, and Override swaps it
 * for a scope. Nested overrides must end in reverse order, since each puts back what it found.
 */
#include "platform/gui/ScreenList.h"

#include <QGuiApplication>
#include <QScreen>

namespace ScreenList {

namespace {

Provider& current()
{
    static Provider provider;
    return provider;
}

QList<Screen> realScreens()
{
    QList<Screen> result;
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    // The main screen comes first, the others in the desktop's order.
    QList<QScreen*> ordered;
    // With screens A, B, C and B primary, the result is B, A, C; without a primary, the desktop's
    // order stays.
    if (primary) ordered.append(primary);
    for (QScreen* s : screens)
        if (s != primary) ordered.append(s);
    for (QScreen* s : ordered) {
        const QRect g = s->geometry();
        const QRect a = s->availableGeometry();
        result.append(Screen{g.left(), g.top(), g.width(), g.height(), a.left(), a.top(), a.width(), a.height()});
    }
    return result;
}

bool realCanPlaceWindows()
{
    const QString platform = QGuiApplication::platformName().toLower();
    // The prefix test also covers variants such as "wayland-egl".
    return !(platform.startsWith(QLatin1String("wayland")) || platform == QLatin1String("offscreen") ||
             platform == QLatin1String("minimal"));
}

}  // namespace

QList<Screen> Screens()
{
    const Provider& p = current();
    return p.screens ? p.screens() : realScreens();
}

int MenuBarHeight()
{
    const Provider& p = current();
    return p.menuBarHeight ? p.menuBarHeight() : 0;
}

bool CanPlaceWindows()
{
    const Provider& p = current();
    return p.canPlaceWindows ? p.canPlaceWindows() : realCanPlaceWindows();
}

Provider SetProvider(Provider provider)
{
    Provider previous = std::move(current());
    // Assigned at once, because the move above leaves the functions in an unspecified state.
    current() = std::move(provider);
    return previous;
}

Override::Override(Provider provider) : m_previous(SetProvider(std::move(provider))) {}

Override::~Override()
{
    SetProvider(std::move(m_previous));
}

}  // namespace ScreenList
