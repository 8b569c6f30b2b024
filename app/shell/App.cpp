/*
 * Runs the application from its first event to its exit. The constructor wires the menus, the
 * window makers and the quit hooks; Event_Open goes through the start-up stages and then makes the
 * main window. Quit and a quit asked of Qt directly share m_quitting, so between them the closing
 * sequence runs once: save the preferences, close the windows, save again. An unhandled exception
 * takes none of these steps: it is reported and the process exits with 1. The current App, the
 * window factory and the exit function are static, shared by whatever App exists.
 */
#include "app/shell/App.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include <cstdlib>

#include "app/shell/FirstFrameHeap.h"
#include "app/shell/PreferencesOpener.h"
#include "app/shell/ShellServices.h"
#include "app/shell/Startup.h"
#include "app/shell/wndAbout.h"
#include "core/files/FolderItemExtension.h"
#include "core/refs/CorePreferencesLoad.h"
#include "core/system/GlobalMethods.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/SystemLog.h"
#include "platform/gui/MenuBarBRX.h"
#include "scan/SharedEngine.h"
#include "services/SparkleBRX.h"
#include "ui/msgbox/MsgBoxBRX.h"
#include "ui/window/CoreBasicUI.h"
#include "ui/window/WindowBRX.h"

namespace {

App*& instance()
{
    static App* app = nullptr;
    return app;
}

// Made at its first use, so a factory can be set before an App exists, as main does through
// ServicesWiring::Install.
App::MainWindowFactory& mainWindowFactory()
{
    static App::MainWindowFactory factory;
    return factory;
}

App::ProcessExit& processExit()
{
    // _Exit runs no static destructors and no atexit handlers, which could stumble over the state
    // a failure left behind.
    static App::ProcessExit exitFunction = [](int code) { std::_Exit(code); };
    return exitFunction;
}

}  // namespace

App::App(MenuBarBRX* menuBar, QObject* parent) : QObject(parent), m_menuBar(menuBar)
{
    instance() = this;
    CoreBasicUI::SetAboutWindowFactory([] {
        auto* about = new wndAbout();
        about->SetWindowCenterBRX();
        return static_cast<WindowBRX*>(about);
    });
    PreferencesOpener::InstallMaker();
    // Before the update framework relaunches the application, every window closes
    // and the preferences are saved, as at the end of quitting.
    SparkleBRX::SetAlmostQuitHook([this] { PerformAlmostQuit(); });
    AddApplicationMenuHandlers();
    if (m_menuBar) {
        m_menuBar->SetApplicationTarget(this);
        m_menuBar->SetApplicationEnabler([this] { EnableMenuItemsBRX(); });
    }
    // Without a QGuiApplication the cast gives nullptr: IsForemost is then left as it was and no
    // quit handler is connected.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        IsForemost = gui->applicationState() == Qt::ApplicationActive;
        connect(gui, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { IsForemost = state == Qt::ApplicationActive; });
        // The application ends through its quit sequence, not when a window closes.
        gui->setQuitOnLastWindowClosed(false);
        // A quit asked of the framework directly (the forced quit of a failed start)
        // still runs the sequence before the loop ends.
        connect(gui, &QCoreApplication::aboutToQuit, this, [this] {
            // Quit() sets the flag and runs the sequence itself, and its call of
            // QCoreApplication::quit leads here as well.
            if (m_quitting) return;
            m_quitting = true;
            WindowBRX::SetApplicationQuitting(true);
            Event_CancelClose();
            Event_Close();
        });
    }
}

App::~App()
{
    // The menu bar can outlive this object, as in main, where it is made first and so destroyed
    // later. Its target and enabler refer to this App and have to go now.
    if (m_menuBar) {
        m_menuBar->SetApplicationTarget(nullptr);
        m_menuBar->SetApplicationEnabler({});
    }
    // An App made after this one has taken over both the pointer and the hook, so only the current
    // one clears them.
    if (instance() == this) {
        instance() = nullptr;
        SparkleBRX::SetAlmostQuitHook(nullptr);
    }
}

App* App::Instance()
{
    return instance();
}

App::MainWindowFactory App::SetMainWindowFactory(MainWindowFactory factory)
{
    // The factory replaced is handed back, so that the caller can restore it later.
    MainWindowFactory previous = std::move(mainWindowFactory());
    mainWindowFactory() = std::move(factory);
    return previous;
}

App::ProcessExit App::SetProcessExit(ProcessExit exitFunction)
{
    ProcessExit previous = std::move(processExit());
    processExit() = std::move(exitFunction);
    return previous;
}

void App::AddApplicationMenuHandlers()
{
    AddMenuHandler(QStringLiteral("FileQuit"), std::function<bool()>([this] {
                       Quit();
                       return true;
                   }));
    AddMenuHandler(QStringLiteral("EditPreferences"), std::function<bool()>([] {
                       // A service that nobody has set is an empty function: the test skips the
                       // call, and the handler still returns true.
                       if (auto& show = ShellServices::Current().ShowPreferencesWindow) show();
                       return true;
                   }));
    AddMenuHandler(QStringLiteral("HelpAbout"), std::function<bool()>([] {
                       CoreBasicUI::ShowAboutWindow();
                       return true;
                   }));
    AddMenuHandler(QStringLiteral("HelpCheckForUpdates"), std::function<bool()>([] {
                       if (auto& check = ShellServices::Current().ShowCheckForUpdates) check(true);
                       return true;
                   }));
    AddMenuHandler(QStringLiteral("HelpHelp"), std::function<bool()>([] {
                       if (auto& manual = ShellServices::Current().LaunchManual) manual();
                       return true;
                   }));
    AddMenuHandler(QStringLiteral("WindowArray"), &CoreBasicUI::ShowWindowOfMenuItem);
    AddMenuHandler(QStringLiteral("WindowBringAlltoFront"), std::function<bool()>([] {
                       CoreBasicUI::ActivateApplication();
                       return true;
                   }));
    AddMenuHandler(QStringLiteral("HelpReleaseNotes"), std::function<bool()>([] {
                       if (auto& notes = ShellServices::Current().ShowReleaseNotes) notes();
                       return true;
                   }));
    AddMenuHandler(QStringLiteral("HelpReportaBug"), std::function<bool()>([] {
                       if (auto& report = ShellServices::Current().ShowInteractiveBugReporter) report();
                       return true;
                   }));
}

void App::EnableMenuItemsBRX()
{
    if (!m_menuBar) return;
    if (QAction* prefs = m_menuBar->Item(QStringLiteral("EditPreferences"))) prefs->setEnabled(true);
    CoreBasicUI::CreateWindowMenuEnable();
    if (auto& enable = ShellServices::Current().EnableHelpMenus) enable();
}

void App::Event_Open()
{
    // The stages run in this order, and a failed one returns before a window is made. Both
    // failures pass an empty message, so AppInitFailed writes no log line and shows no box for
    // them.
    if (!Startup::LoadEssentials(Options)) {
        AppInitFailed(QString());
        return;
    }
    if (!Startup::StandardInitialize()) {
        AppInitFailed(QString());
        return;
    }
    SharedEngine::HomeDirectory() = FolderItemExtension::HomeFolder();
    Startup::Finalize();
    CreateMainWindow(true);
}

WindowBRX* App::CreateMainWindow(bool show)
{
    // Without a factory the result is nullptr and m_mainWindow stays as it was. Otherwise the new
    // window takes its place, and the one before is not closed here.
    if (!mainWindowFactory()) return nullptr;
    WindowBRX* w = mainWindowFactory()();
    m_mainWindow = w;
    if (w && show) {
        w->Show(true);
        FirstFrameHeap::ReleaseAfterFirstPaint(w);
    }
    return w;
}

WindowBRX* App::MainWindow() const
{
    return m_mainWindow.data();
}

void App::ShowMainWindow()
{
    if (m_mainWindow && !m_mainWindow->ClosedForSureBRX) {
        m_mainWindow->Show(true);
        return;
    }
    CreateMainWindow(false);
}

void App::AppInitFailed(const QString& message)
{
    if (!message.isEmpty()) {
        SystemLog::WriteSystemLog(message);
        CoreBasicUI::MsgBoxBRX(message, false, true, false, nullptr);
    }
    // Set before the forced quit, because the quit sequence reads it: the half-done start then
    // writes nothing over the stored preferences.
    m_quitWithoutSaving = true;
    GlobalMethods::ForceQuit();
}

bool App::Event_CancelClose()
{
    if (!m_quitWithoutSaving) CorePreferences::Save();
    return false;
}

void App::Event_Close()
{
    PerformAlmostQuit();
}

void App::PerformAlmostQuit()
{
    const QList<WindowBRX*> windows = WindowBRX::WindowsFrontToBack();
    // Closing one window may delete another of the list; its guarded pointer then turns null and
    // the loop skips it.
    QList<QPointer<WindowBRX>> guarded;
    for (WindowBRX* w : windows) guarded << w;
    // The list runs from front to back, so counting down closes the rearmost window first: of
    // three, index 2, then 1, then 0.
    for (qsizetype i = guarded.size() - 1; i >= 0; --i) {
        WindowBRX* w = guarded[i];
        if (!w || w->ClosedForSureBRX) continue;
        w->close();
        // The window refused to close. Its changed mark is cleared and it is forced, so that a
        // refusal does not hold up the quit.
        if (guarded[i] && !guarded[i]->ClosedForSureBRX) {
            guarded[i]->ContentsChanged = false;
            guarded[i]->ForceCloseBRX();
        }
    }
    // Windows that are not ours (a dialog of the platform) close once.
    if (auto* widgets = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        Q_UNUSED(widgets);
        const QWidgetList tops = QApplication::topLevelWidgets();
        for (qsizetype i = tops.size() - 1; i >= 0; --i) {
            QWidget* w = tops[i];
            if (w->isVisible() && !qobject_cast<WindowBRX*>(w) && w->isWindow()) w->close();
        }
    }
    // Event_CancelClose has saved before the windows closed; this save also keeps what they
    // changed while closing. Through the updater's hook it is the only one.
    if (!m_quitWithoutSaving) CorePreferences::Save();
}

void App::Quit()
{
    if (m_quitting) return;
    // Set before any window closes, so that a Quit() called from a closing window returns at once.
    m_quitting = true;
    WindowBRX::SetApplicationQuitting(true);
    Event_CancelClose();
    Event_Close();
    QCoreApplication::quit();
}

void App::Event_UnhandledException(std::exception_ptr error)
{
    // A second exception while the first is being handled ends the process without another report.
    if (m_crashing) {
        processExit()(1);
        // Reached only with an exit function from SetProcessExit that returns; the default one
        // does not.
        return;
    }
    m_crashing = true;
    if (auto& crash = ShellServices::Current().HandleCrash)
        crash(error);
    else {
        QString what = QStringLiteral("unknown exception");
        // An exception_ptr shows its content only by being rethrown. A null one, or a type not
        // derived from std::exception, keeps the text "unknown exception".
        try {
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
        SystemLog::WriteSystemLog(QStringLiteral("Unhandled exception: ") + what);
    }
    // Reached also when the crash handler returns, so the program does not go on after an
    // unhandled exception.
    processExit()(1);
}
