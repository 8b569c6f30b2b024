// The start-up stages and the quit sequence of the application object.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include "app/shell/App.h"
#include "app/shell/MainMenubar.h"
#include "app/shell/ShellServices.h"
#include "app/shell/Startup.h"
#include "core/system/GlobalMethods.h"
#include "platform/core/values/SystemLog.h"
#include "services/SparkleBRX.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "ui/msgbox/MessageBoxCapture.h"
#include "ui/window/WindowBRX.h"

namespace {

// Records, in order, which service doors the stages opened.
struct ServiceRecorder {
    // Keeps the whole hook table and starts from a default-built one, so no hook left by earlier
    // code runs beside the recorded ones. The lambdas capture this, so the recorder must outlive
    // each call made through the table. Recorders can nest, as in the failing-stage test, because
    // each puts back the table it found, as long as the inner one goes first.
    ServiceRecorder()
    {
        ShellServices::Hooks& h = ShellServices::Current();
        saved = h;
        h = ShellServices::Hooks();
        h.BugReporterInitialize = [this] { calls << "BugReporterInitialize"; };
        h.CreateWebNoticeChecker = [this] { calls << "CreateWebNoticeChecker"; };
        // Both flags are formatted as numbers, so an allowed check with the framework present in
        // the second flag set reads ConfigureUpdater(1,1), and a disallowed one
        // ConfigureUpdater(0,1).
        h.ConfigureUpdater = [this](bool allowed, bool sparkle) {
            calls << QStringLiteral("ConfigureUpdater(%1,%2)").arg(allowed).arg(sparkle);
        };
        h.SetSparkleAutomaticChecks = [this](bool on) { calls << QStringLiteral("SparkleAutomatic(%1)").arg(on); };
        h.StartCheckTimer = [this] { calls << "StartCheckTimer"; };
        h.CrashLogCheck = [this] { calls << "CrashLogCheck"; };
        h.StartupExtras = [this] { calls << "StartupExtras"; };
        h.ShowFirstTimeSetup = [this] {
            calls << "ShowFirstTimeSetup";
            return true;
        };
        h.ShowCheckForUpdates = [this](bool userAsked) { calls << (userAsked ? "CheckAsked" : "CheckBackground"); };
        h.CheckForWebNotices = [this] { calls << "CheckForWebNotices"; };
    }
    ~ServiceRecorder() { ShellServices::Current() = saved; }
    QStringList calls;
    ShellServices::Hooks saved;
};

// Members are built top to bottom and destroyed bottom to top. So run resets the start-up state
// before anything else exists, and its destructor closes leftover windows last, when the menu bar
// is gone and the service hooks are already restored.
class StartupTest : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the factory set by open, which captures this, is
    // taken out while the fixture still exists.
    void TearDown() override { App::SetMainWindowFactory(std::move(previousFactory)); }
    // The Open event of a new application object; the main window is a plain one.
    void open(App& app)
    {
        // The setter returns the factory it replaces, which is kept for TearDown. Call open once
        // per test: a second call would overwrite the kept factory with this lambda. The counter
        // shows whether the start got as far as making a main window.
        previousFactory = App::SetMainWindowFactory([this] {
            ++mainWindows;
            auto* w = new WindowBRX();
            w->setWindowTitle(QStringLiteral("Uninstall"));
            return w;
        });
        // The event handler is called directly, with no event loop running, so the tests check the
        // stages' effects as soon as it returns.
        app.Event_Open();
    }

    shelltest::FreshRun run;
    ServiceRecorder services;
    MessageBoxCapture boxes;
    SystemLog::Capture log;
    MainMenubar menuBar;
    int mainWindows = 0;
    App::MainWindowFactory previousFactory;
};

}  // namespace

TEST_F(StartupTest, StagesRunInOrderAndOpenTheMainWindow)
{
    App app(&menuBar);
    open(app);
    // Joining the calls into one string checks order, arguments and number of calls together: a
    // repeated, extra or missing service call fails the comparison.
    EXPECT_EQ(services.calls.join(' ').toStdString(),
              "BugReporterInitialize CreateWebNoticeChecker ShowFirstTimeSetup ConfigureUpdater(1,1) CrashLogCheck "
              "StartupExtras CheckBackground SparkleAutomatic(1) CheckForWebNotices StartCheckTimer");
    EXPECT_TRUE(boxes.messages().isEmpty());
    EXPECT_EQ(mainWindows, 1);
    EXPECT_TRUE(Startup::ApplicationStartupHandled());
    EXPECT_NE(GlobalMethods::MasterRandom(), nullptr);
    // The first run put the Applications folder in place for the Unsupported pane.
    EXPECT_EQ(CorePreferences::GetPrefsFileValue("UnsupportedStartFolder").path(), run.root.applications());
}

TEST_F(StartupTest, SwitchedOffChecksDoNotRunAtStartup)
{
    // The preferences are loaded before the App opens so that both switches can be turned off
    // before the stages read them.
    CorePreferences::Load();
    CorePreferences::SetPrefsValue("CheckUpdatesAtStartup", false, false);
    CorePreferences::SetPrefsValue("WebNoticesCheckEnabled", false, false);
    App app(&menuBar);
    // Checking stays allowed by the program's options, so only the user's preferences hold the
    // checks back. That is why the menu item must still be there, unlike in the next test.
    app.Options.UpdateCheckingAllowed = true;
    open(app);
    EXPECT_FALSE(services.calls.contains("CheckBackground"));
    EXPECT_FALSE(services.calls.contains("CheckForWebNotices"));
    // The framework is still told about the setting, with false; leaving the call out would not
    // pass this test.
    EXPECT_TRUE(services.calls.contains("SparkleAutomatic(0)"));
    EXPECT_NE(menuBar.Item("HelpCheckForUpdates"), nullptr);
}

TEST_F(StartupTest, OptionsSwitchOffTheirParts)
{
    App app(&menuBar);
    app.Options.UpdateCheckingAllowed = false;
    app.Options.HasOnlineHelp = false;
    // With this option off, the missing inventory must not stop the start. The same removal with
    // the check on is the first failing case further down.
    app.Options.CheckInventory = false;
    QFile::remove(run.resources() + "/ResourceInventory.txt");  // not even looked for
    open(app);
    EXPECT_EQ(mainWindows, 1);
    // The two kinds of switched-off item differ: the update item is gone and its lookup gives
    // null, while the help item and its divider still exist and are only hidden.
    EXPECT_EQ(menuBar.Item("HelpCheckForUpdates"), nullptr);
    EXPECT_TRUE(services.calls.contains("ConfigureUpdater(0,1)"));
    EXPECT_FALSE(services.calls.contains("CheckBackground"));
    EXPECT_FALSE(menuBar.Item("HelpHelp")->isVisible());
    EXPECT_FALSE(menuBar.Item("OfficialHelpDivider")->isVisible());
}

TEST_F(StartupTest, InventoryLinesAreCheckedAsWritten)
{
    // A folder satisfies an inventory line as well as a file does, which the third case relies on.
    QDir().mkpath(run.resources() + "/Folder Resource");
    // Blank lines are skipped, but a line is not trimmed: "picAppIcon.png " with its trailing
    // space names a different, missing file. With two missing names only the first is reported.
    // The fixture creates no Info.plist above the resources, so the last line fails and is shown
    // exactly as written.
    const struct {
        const char* inventory;
        const char* failingLine;  // nullptr: passes
    } cases[] = {
        {"", nullptr},
        {"\n\n\n", nullptr},
        {"Folder Resource\npicAppIcon.png\n", nullptr},
        {"picAppIcon.png \n", "picAppIcon.png "},
        {"picAppIcon.png\nmissing-one.png\nmissing-two.png\n", "missing-one.png"},
        {"../Info.plist\n", "../Info.plist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inventory);
        // A capture for each case keeps the message of one failing inventory from being counted in
        // the next.
        MessageBoxCapture local;
        run.writeInventory(c.inventory);
        EXPECT_EQ(Startup::LoadEssentials(StartupOptionsBRX()), c.failingLine == nullptr);
        if (c.failingLine) {
            EXPECT_EQ(local.messages(),
                      QStringList{Startup::InventoryItemMissingMessage(QString::fromUtf8(c.failingLine))});
        } else {
            EXPECT_TRUE(local.messages().isEmpty());
        }
    }
}

TEST_F(StartupTest, FreeSpaceLimitIsOneHundredMegabytes)
{
    // The limit is decimal and inclusive: 100,000,000 bytes pass and one byte fewer fails. A
    // negative answer from the probe counts as too little space, not as unknown.
    const struct {
        int64_t freeBytes;
        bool passes;
    } cases[] = {{100'000'000, true}, {99'999'999, false}, {-1, false}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.freeBytes);
        // Each pass starts with the preferences marked as not loaded, as in a new process;
        // otherwise the state left by the previous pass would carry over.
        CorePreferences::HasInitialized() = false;
        MessageBoxCapture local;
        Startup::CurrentProbes().BootVolumeFreeBytes = [&] { return c.freeBytes; };
        EXPECT_EQ(Startup::StandardInitialize(), c.passes);
        EXPECT_EQ(local.messages().size(), c.passes ? 0 : 1);
    }
}

// Each failing stage shows its own message once, opens no main window and quits
// without saving: the preference file never gets the version the save records.
TEST_F(StartupTest, FailingStageShowsItsMessageAndQuitsWithoutSaving)
{
    // A null logLine means the log is not checked for that case. secondStageRan separates failures
    // in the inventory stage from later ones, and decides below whether a preference file is
    // expected on disk.
    struct Case {
        const char* name;
        std::function<void(shelltest::FreshRun&)> arrange;
        QString message;
        const char* logLine;
        bool secondStageRan;
    };
    const Case cases[] = {
        {"inventory missing", [](shelltest::FreshRun& r) { QFile::remove(r.resources() + "/ResourceInventory.txt"); },
         Startup::InventoryMissingMessage(), nullptr, false},
        {"inventory item missing", [](shelltest::FreshRun& r) { r.writeInventory("picAppIcon.png\ngone.png\n"); },
         Startup::InventoryItemMissingMessage("gone.png"), nullptr, false},
        {"too little free space",
         [](shelltest::FreshRun&) { Startup::CurrentProbes().BootVolumeFreeBytes = [] { return int64_t(1000); }; },
         Startup::FreeSpaceMessage("Macintosh HD"), "Failed to launch: Insufficient boot volume free disk space!",
         true},
        {"blank executable",
         [](shelltest::FreshRun&) { Startup::CurrentProbes().ExecutablePath = [] { return QString(); }; },
         Startup::ExecutableMissingMessage(),
         "This application was unable to find the executable file from where it was launched.", true},
        {"missing executable",
         [](shelltest::FreshRun& r) {
             // The fixture bundle has no MacOS folder, so this path is not blank but names
             // nothing. It is captured by value because the local is gone when the probe is
             // called.
             const QString gone = r.bundle + "/Contents/MacOS/Purgelane";
             Startup::CurrentProbes().ExecutablePath = [gone] { return gone; };
         },
         Startup::ExecutableMissingMessage(), nullptr, true},
        {"blank build date",
         [](shelltest::FreshRun&) { Startup::CurrentProbes().BuildDate = [] { return QString(); }; },
         Startup::BuildDateMissingMessage(), "Unable to determine build date for this application.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own home, bundle and probes, so the preference file checked at the
        // end belongs to this case alone. The arrangement must come after this line, since the
        // constructor writes a good inventory and sets the probes itself.
        shelltest::FreshRun fresh;
        c.arrange(fresh);
        MessageBoxCapture local;
        SystemLog::Capture localLog;
        ServiceRecorder recorder;
        App::MainWindowFactory previous = App::SetMainWindowFactory([] { return new WindowBRX(); });
        {
            // The menu bar and the application object end with this block, so the checks of the
            // disk and of the open windows below also cover whatever their destruction does.
            MainMenubar bar;
            App app(&bar);
            app.Event_Open();
            EXPECT_TRUE(app.QuitWithoutSaving());
            EXPECT_EQ(app.MainWindow(), nullptr);
            EXPECT_EQ(local.messages(), QStringList{c.message});
            if (c.logLine) {
                EXPECT_TRUE(localLog.contains(QString::fromUtf8(c.logLine)));
            }
            // The free-space check comes before the checker is made, the executable and build-date
            // checks after it. So "blank executable" expects the call, "too little free space"
            // does not although its second stage ran, and the inventory cases never get that far.
            EXPECT_EQ(recorder.calls.contains("CreateWebNoticeChecker"),
                      c.secondStageRan && QString(c.name) != "too little free space");
            EXPECT_FALSE(recorder.calls.contains("CheckForWebNotices"));
            app.Quit();
        }
        App::SetMainWindowFactory(std::move(previous));
        EXPECT_FALSE(fresh.storedOnDisk("LastVersion"));
        // A second-stage failure leaves a preference file without LastVersion, so the file's
        // existence alone does not show that the quit saved.
        EXPECT_EQ(QFile::exists(fresh.preferencesFile()), c.secondStageRan);
        EXPECT_TRUE(WindowBRX::WindowsFrontToBack().isEmpty());
    }
}

TEST_F(StartupTest, QuitClosesWindowsLastToFirstAndSaves)
{
    App app(&menuBar);
    open(app);
    QStringList closed;
    QList<WindowBRX*> windows;
    for (const char* title : {"Back", "Middle", "Front"}) {
        auto* w = new WindowBRX();
        w->setWindowTitle(QLatin1String(title));
        // The window is captured by value because the loop variable changes with each pass. The
        // main window gets no such handler, so its title never appears in the list.
        w->events.Close = [&closed, w] { closed << w->windowTitle(); };
        w->Show(false);
        // Events are run after each Show so that the stacking order is settled before the next
        // window comes; the order of closing depends on it.
        QApplication::processEvents();
        windows << w;
    }
    // The middle one refuses the first close and is forced.
    windows[1]->events.CancelClose = [](bool) { return true; };
    ASSERT_EQ(WindowBRX::WindowsFrontToBack().first()->windowTitle(), QString("Front"));
    app.Quit();
    // Rearmost first: the main window made first, then Back, Middle (forced), Front.
    EXPECT_EQ(closed, (QStringList{"Back", "Middle", "Front"}));
    EXPECT_TRUE(WindowBRX::WindowsFrontToBack().isEmpty());
    EXPECT_FALSE(app.QuitWithoutSaving());
    EXPECT_TRUE(run.storedOnDisk("LastVersion"));
    // Quitting again does nothing more.
    app.Quit();
}

// The update framework's relaunch notice reaches the application object: every
// window closes and the preferences are saved, as at the end of quitting. Once the
// application object is gone, the notice does nothing.
TEST_F(StartupTest, UpdateFrameworkRelaunchClosesWindowsAndSaves)
{
    {
        App app(&menuBar);
        open(app);
        auto* other = new WindowBRX();
        other->Show(false);
        QApplication::processEvents();
        // The main window and the extra one.
        ASSERT_EQ(WindowBRX::WindowsFrontToBack().size(), 2);
        // Opening alone must not have stored the version, or its presence after the notice would
        // prove nothing.
        ASSERT_FALSE(run.storedOnDisk("LastVersion"));
        // The notice is sent through a temporary object that the application object has never
        // seen, so its route must not depend on a particular instance.
        SparkleBRX(nullptr).updaterWillRelaunchApplication();
        EXPECT_TRUE(WindowBRX::WindowsFrontToBack().isEmpty());
        EXPECT_TRUE(run.storedOnDisk("LastVersion"));
    }
    // Made after the application object has ended, so this window staying open shows that the
    // notice no longer reaches anything that closes windows.
    auto* after = new WindowBRX();
    after->Show(false);
    SparkleBRX(nullptr).updaterWillRelaunchApplication();
    EXPECT_EQ(WindowBRX::WindowsFrontToBack().size(), 1);
}

TEST_F(StartupTest, UnhandledExceptionReportsOnceThenEndsWithCodeOne)
{
    App app(&menuBar);
    QList<int> exits;
    int reports = 0;
    // The replacement returns instead of ending the process, which would take the test program
    // with it. That is also what makes a second exception possible here.
    App::ProcessExit previous = App::SetProcessExit([&](int code) { exits << code; });
    ShellServices::Current().HandleCrash = [&](std::exception_ptr) { ++reports; };
    app.Event_UnhandledException(std::make_exception_ptr(std::runtime_error("boom")));
    app.Event_UnhandledException(std::make_exception_ptr(std::runtime_error("again")));
    // Put back before the checks, because the replacement refers to locals of this test.
    App::SetProcessExit(std::move(previous));
    EXPECT_EQ(reports, 1);
    // The second exception is not reported again but still asks for the exit, hence two codes for
    // one report.
    EXPECT_EQ(exits, (QList<int>{1, 1}));
    EXPECT_FALSE(run.storedOnDisk("LastVersion"));
}
