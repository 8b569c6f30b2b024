#pragma once
// The program's windows as the user meets them, each opened on a fresh run and left
// alone once its own work has ended. The at-rest test and the bench of the same name
// (bench/bench_windows_at_rest.cpp) share them, so that both look at the same windows.
#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "app/shell/PreferencesOpener.h"
#include "app/shell/Startup.h"
#include "app/shell/wndMain.h"
#include "app/shell/wndPreferences.h"
#include "panes/ccApps.h"
#include "panes/ccLeftovers.h"
#include "panes/ccUninstall.h"
#include "panes/ccUnsupported.h"
#include "panes/wndProgressLog.h"
#include "platform/core/values/PlatformHooks.h"
#include "scan/ErrorMessageBRX.h"
#include "services/WebNotices.h"
#include "services/bugreport/BugReporter.h"
#include "services/bugreport/wndBugReporterInteractive.h"
#include "services/wndUpdateAvailable.h"
#include "services/wndWebNotice.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/ScopedModalRunner.h"
#include "ui/lists/QuickLookBRX.h"
#include "ui/lists/QuickLookPanel.h"
#include "ui/msgbox/MsgBoxBRX.h"

namespace atrest {

// A fresh run of the program with something to show: two applications in the
// system root's Applications folder (one of them unable to run here) and, in the
// home, a text file and a picture to preview. The scans run the built bundle's
// stand-in tools.
class Scene {
public:
    Scene()
    {
        run.useBuiltBundle();
        CorePreferences::Load();
        const QString apps = run.root.applications();
        fixtures::AppBundle(apps, "Plain.app").identifier("com.example.plain").create();
        fixtures::AppBundle(apps, "Classic.app").identifier("com.example.classic").pef().create();
        textFile = run.home.writeFile(
            QStringLiteral("Documents/Read Me.txt"),
            QByteArrayLiteral("Purgelane removes applications with what they leave.\n").repeated(40));
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(QColor(0x30, 0x70, 0xc0));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        pictureFile = run.home.writeFile(QStringLiteral("Pictures/Sky.png"), png);
    }
    ~Scene()
    {
        if (QuickLookPanel::Exists()) {
            QuickLookPanel::Shared().hide();
            QuickLookPanel::Shared().SetDataSource(nullptr);
        }
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The main window, made and shown on first use, on its first pane.
    wndMain* MainWindow()
    {
        if (!m_main) {
            m_main = new wndMain();
            m_main->ConfigureControls();
            m_main->Show(false);
        }
        return m_main;
    }

    shelltest::FreshRun run;
    QString textFile;
    QString pictureFile;

private:
    QPointer<wndMain> m_main;
};

// The announcement checker, handed a feed as the server would send it.
class NoticeFeed : public WebNotices {
public:
    using WebNotices::Event_PageReceived;
};

// A window of the program: how the user opens it, and whether its own work (a
// scan) still runs once it is up.
struct Window {
    const char* name;
    std::function<QWidget*(Scene&)> open;
    std::function<bool(Scene&)> busy = [](Scene&) { return false; };
};

template <class W>
W* OpenWindow()
{
    for (WindowBRX* window : WindowBRX::WindowsFrontToBack())
        if (auto* found = qobject_cast<W*>(window)) return found;
    return nullptr;
}

// A modal message box as the service shows it; its modal loop is left to the
// caller's event loop, so that the box stays up when the service returns.
inline QWidget* ShowMessageBox(const QString& message)
{
    QPointer<WindowBRX> shown;
    const fixtures::ScopedModalRunner runner([&](WindowBRX& box) {
        box.Show(false);
        shown = &box;
    });
    CoreBasicUI::MsgBoxBRX(message);
    return shown.data();
}

inline QWidget* ShowQuickLook(const QString& file)
{
    QuickLookPanel& panel = QuickLookPanel::Shared();
    panel.SetDataSource(std::make_shared<QuickLookBRX>(std::vector<FolderItem>{FolderItem(file)}));
    panel.ShowPanel();
    return &panel;
}

inline QWidget* ShowPane(Scene& scene, int pane)
{
    wndMain* main = scene.MainWindow();
    main->ToolbarHandleClickBRX(wndMain::kPaneIdentifiers.at(pane));
    return main;
}

inline const std::vector<Window>& Windows()
{
    static const std::vector<Window> windows = {
        {"MainWindowUninstall", [](Scene& s) { return ShowPane(s, 0); },
         [](Scene& s) { return s.MainWindow()->ctnUninstall()->HasActiveThread(); }},
        {"MainWindowApps", [](Scene& s) { return ShowPane(s, 1); },
         [](Scene& s) { return s.MainWindow()->ctnApps()->HasActiveThread(); }},
        {"MainWindowLeftovers", [](Scene& s) { return ShowPane(s, 2); },
         [](Scene& s) { return s.MainWindow()->ctnLeftovers()->HasActiveThread(); }},
        {"MainWindowUnsupported", [](Scene& s) { return ShowPane(s, 3); },
         [](Scene& s) { return s.MainWindow()->ctnUnsupported()->HasActiveThread(); }},
        {"Preferences",
         [](Scene&) -> QWidget* {
             PreferencesOpener::InstallMaker();
             return PreferencesOpener::ShowPreferencesWindow();
         }},
        {"BugReport", [](Scene&) -> QWidget* { return BugReporter::ShowInteractiveBugReporter(); }},
        {"UpdateAvailable",
         [](Scene&) -> QWidget* {
             return wndUpdateAvailable::OpenForUpdate(
                 QStringLiteral("1.1.0"), QStringLiteral("https://www.brellix.example/downloads/Purgelane-1.1.0.zip"),
                 QStringLiteral("<h3>Purgelane 1.1.0</h3><p>Faster leftover scans.</p>"
                                "<ul><li>The Unsupported pane explains why.</li></ul>"));
         }},
        {"Announcement",
         [](Scene&) -> QWidget* {
             NoticeFeed feed;
             feed.Event_PageReceived(
                 QString(), 200, {},
                 QStringLiteral("<notices><latestnotice><UUID>42</UUID><message><![CDATA[<h2>Scheduled "
                                "maintenance</h2><p>Our servers are offline on Sunday.</p>]]></message>"
                                "</latestnotice></notices>"));
             return OpenWindow<wndWebNotice>();
         }},
        {"Log",
         [](Scene&) -> QWidget* {
             auto* log = new wndProgressLog();
             log->LoadLog({ErrorMessageBRX(1, QStringLiteral("Could not erase \"Inkwell Preferences.plist\""),
                                           QStringLiteral("Permission denied"), 13),
                           ErrorMessageBRX(0, QStringLiteral("Skipped a folder in use"),
                                           QStringLiteral("~/Library/Caches/com.example.inkwell"), 0)});
             log->Show(true);
             return log;
         }},
        {"QuickLookText", [](Scene& s) { return ShowQuickLook(s.textFile); }},
        {"QuickLookPicture", [](Scene& s) { return ShowQuickLook(s.pictureFile); }},
        {"MessageBoxAddressNotOpened",
         [](Scene&) {
             return ShowMessageBox(
                 PlatformHooks::NotOpenedMessage(QStringLiteral("https://www.brellix.example/products/purgelane/")));
         }},
        {"MessageBoxFreeSpace",
         [](Scene&) { return ShowMessageBox(Startup::FreeSpaceMessage(QStringLiteral("Macintosh HD"))); }},
    };
    return windows;
}

}  // namespace atrest
