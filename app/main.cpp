#include <QFontDatabase>
#include <QStyle>
#include <QTimer>

#include <exception>
#include <future>
#include <thread>

#include "animation/AKCore.h"
#include "app/ServicesWiring.h"
#include "app/shell/App.h"
#include "app/shell/FirstFrameHeap.h"
#include "app/shell/MainMenubar.h"
#include "app/shell/PurgelaneApplication.h"
#include "app/shell/StartRefusal.h"
#include "app/shell/wndMain.h"
#include "platform/core/values/CLocale.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/SystemPaths.h"
#include "platform/gui/GuiPlatformHooks.h"
#include "rules/gui/RemovalRulesGui.h"
#include "ui/controls/DeferredIconsStyle.h"
#include "ui/graphics/ProjectPictures.h"

int main(int argc, char** argv)
{
    // Before anything reads the environment: Qt and the libraries below it read it
    // once they start, and the font list's thread below must not see it change.
    EnvironmentTrust::ScrubEnvironment();
    // Qt reads its own options before we see ours: as root, the command line keeps
    // only the start-up probe, which prints to the output the invoker gave us and
    // quits; Qt's options and the screenshot driver's, which writes where it is
    // told, are left out.
    EnvironmentTrust::ScrubArguments(argc, argv, {QByteArrayLiteral("--startup-probe")});
    // Without its home or its system root the program would work in another folder:
    // "" in their place is the machine's own "/". Told before any thread is made: the
    // box is shown by a copy of this process.
    if (const QString why = SystemPaths::WhyNoPlaceToWork(); !why.isEmpty()) {
        StartRefusal::Tell(why);
        return 1;
    }
    // The root and the home as the folders reached now, for everything that reads
    // them later, Qt and the tools included: a relative root stays the working
    // folder's at the start, and a link on the way changed later moves nothing.
    SystemPaths::SetPlacesInEnvironment();
    FirstFrameHeap::Prepare();
    // The system's font list is read on another thread: it is the longest thing the
    // first window waits for (it measures its first text with it). The thread is made
    // before the application object the list needs, so that making it does not delay
    // the reading. Only the list is read there: the fonts the window uses are loaded
    // by the thread that draws, and Qt would hold the list's lock while loading them
    // elsewhere.
    std::promise<void> applicationMade;
    std::thread fontListReader([made = applicationMade.get_future()] {
        made.wait();
        QFontDatabase::families();
    });
    PurgelaneApplication application(argc, argv);
    // The application object has taken the user's locale for the C library too, whose
    // conversions of numbers the libraries below us use; before the font thread goes.
    CLocale::KeepNumbersInCLocale();
    applicationMade.set_value();
    PurgelaneApplication::setApplicationName(QStringLiteral("Purgelane"));
    PurgelaneApplication::setOrganizationDomain(QStringLiteral("brellix.com"));
    PurgelaneApplication::setDesktopFileName(QStringLiteral("com.brellix.Purgelane"));
    // Before the first widget, so that every tool bar is made with it; over the style
    // the application chose (the desktop's, or one asked for with -style).
    PurgelaneApplication::setStyle(new DeferredIconsStyle(PurgelaneApplication::style()->name()));
    // The main window's first pictures are read while the start-up stages run.
    ProjectPictures::PrefetchPairs(wndMain::PicturesOfFirstView());

    GuiPlatformHooks::Install();
    RemovalRulesGui::InstallHooks();
    ServicesWiring::Install();

    MainMenubar menuBar;
    App app(&menuBar);
    // Exceptions that leave the animation engine's frame loop reach the crash handling
    // as those of the event handlers do (the workers' go there through the handlers
    // the crash handling installs at start-up).
    AKCore::SetUnhandledExceptionHandler([&app](std::exception_ptr error) { app.Event_UnhandledException(error); });
    ServicesWiring::StartProgramExtras(argc, argv);

    QTimer::singleShot(0, &app, [&app] { app.Event_Open(); });
    const int result = PurgelaneApplication::exec();
    fontListReader.join();  // before the application object goes
    return result;
}
