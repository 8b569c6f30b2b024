#pragma once
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>

#include "app/shell/StartupOptionsBRX.h"
#include "platform/gui/MenuCommandTarget.h"

class MenuBarBRX;
class WindowBRX;

// The application object: its Open event runs the start-up stages and opens the
// main window, its menu actions serve the application's items of the menu bar,
// and its quit sequence saves the preferences and closes the windows from the
// last to the first. It stands beside the framework's QApplication (which the
// program, or a test, makes first) and listens to it.
class App : public QObject, public MenuCommandTarget {
    Q_OBJECT
public:
    // Binds the application's menu actions and its enabling to the menu bar.
    explicit App(MenuBarBRX* menuBar, QObject* parent = nullptr);
    ~App() override;

    // The one application object, or null.
    static App* Instance();

    // True while Purgelane is the active application.
    bool IsForemost = false;
    // The feature switches handed to the first stage (all on in this product).
    StartupOptionsBRX Options;

    // --- events
    // Start-up: the three stages, the home folder for the scans, the main window.
    void Event_Open();
    // Saves the preferences unless quitting without saving; never refuses (false).
    bool Event_CancelClose();
    void Event_Close();
    // An exception nobody caught: the crash report, then the process ends with
    // exit code 1 without the quit sequence. A second one ends it at once.
    void Event_UnhandledException(std::exception_ptr error);

    // The quit sequence: CancelClose, then Close, then the event loop ends. Runs
    // once; later requests do nothing.
    void Quit();
    bool IsQuitting() const { return m_quitting; }
    // Closes every window from the rearmost to the frontmost (forcing those that
    // refuse) and saves the preferences unless quitting without saving.
    void PerformAlmostQuit();
    void EventLoadedPrefs() {}
    // Brings the main window forward, or makes one when none is open.
    void ShowMainWindow();
    bool QuitWithoutSaving() const { return m_quitWithoutSaving; }
    // The main window made by the Open event, while it is open.
    WindowBRX* MainWindow() const;

    // MenuCommandTarget: the application's part of the enabling pass.
    void EnableMenuItemsBRX() override;

    // How the main window is made (tests of the stages replace it), and how the
    // process ends after a crash report (tests record the code). Return the previous.
    using MainWindowFactory = std::function<WindowBRX*()>;
    static MainWindowFactory SetMainWindowFactory(MainWindowFactory factory);
    using ProcessExit = std::function<void(int code)>;
    static ProcessExit SetProcessExit(ProcessExit exitFunction);

private:
    void AppInitFailed(const QString& message);
    void AddApplicationMenuHandlers();
    WindowBRX* CreateMainWindow(bool show);

    QPointer<MenuBarBRX> m_menuBar;
    QPointer<WindowBRX> m_mainWindow;
    bool m_quitWithoutSaving = false;
    bool m_quitting = false;
    bool m_crashing = false;
};
