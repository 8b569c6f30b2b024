// The panes on their own, for screenshots under Xvfb: a throw-away system root and
// home with a few applications, their related items and some leftovers, and one
// pane shown on the page asked for.
//
//   panes_demo --pane uninstall|apps|leftovers
//              --page home|scanning|list|erasing|result|partial|failed|log|tab-list|tab-button|quicklook|log-tooltip|
//                     refused|refused-many|scan-failed
//              [--screenshot FILE]
//
// result: a clean erase; partial: one that left an item (a staged erase with a
// failed command); failed: one that erased nothing (the bundle's helper missing).
// tab-list and tab-button: the results with the keyboard moved to the list, or on
// to the default button, by Tab; quicklook: Space on a selected file row; and
// log-tooltip: the log window narrowed, with the tooltip of a row it cuts; refused: a
// bundle whose name holds the byte 0xE9 dropped on the Uninstall pane, and the
// message that says why it is not taken; refused-many: 1,999 such items dropped at
// once, and the message that names a few and counts the rest; scan-failed: the
// Leftovers pane's scan stopped by a folder of applications that could not be read.
#include <QApplication>
#include <QCommandLineParser>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>

#include "core/files/FolderItemExtension.h"
#include "core/prefs/CorePreferences.h"
#include "core/process/ThreadBRX.h"
#include "erase/ThreadUniversalOperation.h"
#include "panes/PaneHost.h"
#include "panes/ccApps.h"
#include "panes/ccLeftovers.h"
#include "panes/ccUninstall.h"
#include "panes/ccUniversalOperation.h"
#include "panes/wndProgressLog.h"
#include "platform/core/process/ToolPaths.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "scan/SharedEngine.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/Leftovers.h"
#include "ui/controls/ButtonCanvasBRX.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/msgbox/ccMsgBox.h"
#include "ui/window/HighlightColors.h"

namespace {

using fixtures::AppBundle;
using fixtures::Leftovers;

// An erase that stands still half-way (for the progress page) or ends with a few
// records (for the result page and the log window); the panes are the real ones.
class StagedErase : public ThreadUniversalOperation {
public:
    bool finish = false;

protected:
    void Event_Run() override
    {
        LastMajorStatus = QStringLiteral("Sketchpad.app");
        ProgressMaximum = 7;
        ProgressValue = 2;
        RequestGUIUpdate(true);
        if (!finish) {
            for (;;) {
                QThread::msleep(50);
                Yield();
            }
        }
        ErrorMessages.emplace_back(
            1, QStringLiteral("rm: cannot remove '/Users/Shared/com.example.sketchpad/cache.db': Permission denied"),
            QStringLiteral("com.example.sketchpad"), -1);
        ErrorMessages.emplace_back(0, QStringLiteral("Removed 3 items from Application Support"),
                                   QStringLiteral("Sketchpad"), -1);
        LastMajorStatus = QStringLiteral("Finished!");
    }
};

class DemoHost : public QWidget, public PaneHost {
public:
    DemoHost()
    {
        setWindowTitle(QStringLiteral("Purgelane"));
        resize(600, 500);
        stack = new QStackedWidget(this);
        stack->setGeometry(0, 0, 600, 500);
        uninstall = new ccUninstall;
        apps = new ccApps;
        leftovers = new ccLeftovers;
        stack->addWidget(uninstall);
        stack->addWidget(apps);
        stack->addWidget(leftovers);
    }
    void ChangeTitle(int pane, bool, bool) override
    {
        stack->setCurrentIndex(pane);
        if (pane == 1 && !apps->HasApps) apps->StartScanningForApps();
        if (pane == 2 && !leftovers->HasScanned) leftovers->StartScanning();
    }
    ccUninstall* ctnUninstall() override { return uninstall; }
    ccApps* ctnApps() override { return apps; }
    void resizeEvent(QResizeEvent*) override { stack->setGeometry(rect()); }

    QStackedWidget* stack;
    ccUninstall* uninstall;
    ccApps* apps;
    ccLeftovers* leftovers;
};

// Runs `then` once, as soon as `ready` holds before a timer or a queued call is
// handled: the panes change only in those, so a state that one of them brings and
// the next would take away (a scan's first status, then its results) is still
// caught. A timer of its own keeps them coming while nothing else happens.
class WhenTrue : public QObject {
public:
    WhenTrue(std::function<bool()> ready, std::function<void()> then)
        : m_ready(std::move(ready)), m_then(std::move(then))
    {
        QCoreApplication::instance()->installEventFilter(this);
        m_beat.start(5);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (m_done || (event->type() != QEvent::Timer && event->type() != QEvent::MetaCall) || !m_ready()) return false;
        m_done = true;
        QCoreApplication::instance()->removeEventFilter(this);
        m_beat.stop();
        deleteLater();
        m_then();
        return false;
    }

private:
    std::function<bool()> m_ready;
    std::function<void()> m_then;
    QTimer m_beat{this};
    bool m_done = false;
};

void whenTrue(const std::function<bool()>& ready, const std::function<void()>& then)
{
    new WhenTrue(ready, then);
}

void buildWorld(const QString& root, const QString& home)
{
    const QString apps = root + "/Applications";
    const struct {
        const char* name;
        const char* identifier;
    } list[] = {{"Sketchpad", "com.example.sketchpad"},
                {"Mail Sorter", "org.example.mailsorter"},
                {"Tempo", "net.example.tempo"},
                {"Zip Viewer", "com.example.zipviewer"}};
    for (const auto& a : list) {
        const QString name = QString::fromLatin1(a.name), id = QString::fromLatin1(a.identifier);
        const QString app = AppBundle(apps, name + ".app").identifier(id).name(name).create();
        Leftovers::folder(app + "/Contents/Resources/Data", {{"a.dat", 900000}, {"b.dat", 400000}});
        Leftovers::file(home + "/Library/Preferences/" + id + ".plist", 2300);
        Leftovers::folder(home + "/Library/Application Support/" + name, {{"store.db", 180000}, {"cache/x", 9000}});
        Leftovers::folder(home + "/Library/Caches/" + id, {{"c1", 900000}, {"c2", 120000}});
    }
    Leftovers::folder(home + "/Library/Saved Application State/com.example.sketchpad.savedState", {{"w.plist", 700}});
    // Traces of applications that are gone.
    Leftovers::file(home + "/Library/Preferences/com.oldvendor.writer.plist", 4100);
    Leftovers::file(home + "/Library/Preferences/net.gone.player.helper.plist", 900);
    Leftovers::folder(home + "/Library/Caches/com.oldvendor.writer.cache", {{"c", 2500000}});
    Leftovers::folder(home + "/Library/Saved Application State/org.gone.paint.savedState", {{"w", 1200}});
    Leftovers::file(home + "/Library/Logs/com.oldvendor.writer.updates.log", 64000);
    Leftovers::file(root + "/Users/Shared/net.gone.player.license.plist", 300);
}

// The log window when it is shown.
wndProgressLog* shownLog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* log = qobject_cast<wndProgressLog*>(w); log && log->isVisible()) return log;
    return nullptr;
}

// Every shown window is on the screen.
bool windowsSettled()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (!w->windowHandle() || !w->windowHandle()->isExposed())) return false;
    return true;
}

// The log window's tooltip for its first row, as resting the pointer on it gives.
void showFirstRowTooltip()
{
    if (wndProgressLog* log = shownLog()) {
        log->resize(420, 300);
        QWidget* rows = log->lstScanLog()->viewport();
        const QPoint at(120, log->lstScanLog()->RowHeight() / 2);
        QCursor::setPos(rows->mapToGlobal(at));
        QHelpEvent help(QEvent::ToolTip, at, rows->mapToGlobal(at));
        QCoreApplication::sendEvent(rows, &help);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption paneOption("pane", "uninstall, apps or leftovers", "pane", "uninstall");
    QCommandLineOption pageOption("page",
                                  "home, scanning, list, erasing, result, partial, failed, log, tab-list, tab-button, "
                                  "quicklook, log-tooltip, refused, refused-many or scan-failed",
                                  "page", "home");
    QCommandLineOption screenshot("screenshot", "Save a PNG of the screen.", "file");
    parser.addOptions({paneOption, pageOption, screenshot});
    parser.process(app);
    const QString pane = parser.value(paneOption), page = parser.value(pageOption);

    EnvironmentTrust::TrustForTesting(true);
    CorePreferences::HasInitialized() = true;
    CoreBasicUI::SetHighlightColorsFromPalette();
    QTemporaryDir world(QStringLiteral("/tmp/panes-demo-XXXXXX"));
    const QString root = world.path() + "/root", home = world.path() + "/Users/demo";
    for (const char* d :
         {"/Library/Preferences", "/Library/Caches", "/Library/Application Support", "/Library/Saved Application State",
          "/Library/Logs", "/Library/Containers", "/Library/LaunchAgents", "/Documents"})
        QDir().mkpath(home + d);
    QDir().mkpath(root + "/Users/Shared");
    buildWorld(root, home);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("PURGELANE_SYSTEM_ROOT", QFile::encodeName(root));
    if (qEnvironmentVariableIsEmpty("PURGELANE_APP_DIR")) qputenv("PURGELANE_APP_DIR", PURGELANE_APP_DIR);
    FolderItemExtension::SetApplicationBundleOverride(qEnvironmentVariable("PURGELANE_APP_DIR"));
    SharedEngine::HomeDirectory() = FolderItem(home);

    DemoHost host;
    host.show();
    host.activateWindow();  // Xvfb runs no window manager to give it the focus
    ccUninstall* uninstall = host.uninstall;
    ccLeftovers* leftovers = host.leftovers;
    ccApps* apps = host.apps;
    ccUniversalOperation* erase =
        pane == "leftovers" ? leftovers->ctnUniversalOperation() : uninstall->ctnUniversalOperation();
    QStackedWidget* erasePages = pane == "leftovers" ? leftovers->panMain() : uninstall->panMain();
    const int erasePage = pane == "leftovers" ? int(ccLeftovers::kPageErase) : int(ccUninstall::kPageErase);

    auto staged = [&](bool finish) {
        auto worker = std::make_shared<StagedErase>();
        worker->finish = finish;
        worker->MainMessage = "Erasing...";
        worker->FinalMessage = "Erasure Complete!";
        erasePages->setCurrentIndex(erasePage);
        erase->StartThread(worker, false);
    };
    auto listed = [&](const std::function<void()>& then) {
        if (pane == "leftovers") {
            host.ChangeTitle(2, false, false);
            whenTrue([leftovers] { return leftovers->HasScanned; }, then);
        } else {
            uninstall->DropFiles({root + "/Applications/Sketchpad.app", root + "/Applications/Tempo.app"});
            whenTrue([uninstall] { return uninstall->panMain()->currentIndex() == ccUninstall::kPageResults; }, then);
        }
    };

    // What the page needs on the screen before the screenshot: its last step has
    // been taken (ready), and what that step started has come (onScreen).
    bool ready = pane != "apps" && page == "home";
    std::function<bool()> onScreen = [&ready] { return ready; };
    const auto erased = [&ready, erase] { return ready && erase->panUniversal()->currentIndex() == 1; };

    std::shared_ptr<void> namedBack;
    if (pane == "apps") {
        host.ChangeTitle(1, false, false);
        if (page == "scanning")
            whenTrue([apps] { return apps->lblThreadStatusForApps()->text() != "Searching..."; },
                     [apps, &ready] {
                         apps->tmrCheckThreadFindApps()->stop();
                         ready = true;
                     });
        else
            whenTrue([apps] { return apps->HasApps; },
                     [apps, &ready] {
                         apps->lstApplications()->SetCellCheck(0, 0, true);
                         apps->lstApplications()->SetCellCheck(2, 0, true);
                         apps->lstApplications()->SetListIndex(2);
                         ready = true;
                     });
    } else if (page == "scanning") {
        if (pane == "leftovers") {
            host.ChangeTitle(2, false, false);
            whenTrue([leftovers] { return leftovers->lblThreadMajorStatus()->text() != "Searching..."; },
                     [leftovers, &ready] {
                         leftovers->tmrCheckThreadScan()->stop();
                         ready = true;
                     });
        } else {
            uninstall->DropFiles({root + "/Applications/Sketchpad.app", root + "/Applications/Tempo.app"});
            whenTrue([uninstall] { return uninstall->lblThreadStatusMajorRelated()->text() != "Searching..."; },
                     [uninstall, &ready] {
                         uninstall->tmrCheckThreadFindRelated()->stop();
                         ready = true;
                     });
        }
    } else if (page == "list") {
        listed([&] {
            DarkListboxBRX* list = pane == "leftovers" ? leftovers->lstResults() : uninstall->lstRelatedFiles();
            if (pane != "leftovers") list->SetExpanded(0, true);
            if (list->ListCount() > 3) {
                list->SetCellCheck(pane == "leftovers" ? 2 : 3, 0, false);
                list->SetListIndex(pane == "leftovers" ? 1 : 2);
            }
            ready = true;
        });
    } else if (page == "erasing") {
        if (pane == "leftovers") host.ChangeTitle(2, false, false);
        listed([&] {
            staged(false);
            ready = true;
        });
        // The erase stands still once it has shown its first status.
        onScreen = [&ready, erase] { return ready && erase->lblMajorStatus()->text() == "Sketchpad.app"; };
    } else if (page == "result") {
        listed([&] {
            ButtonCanvasBRX* button = pane == "leftovers" ? leftovers->btnBeginDelete() : uninstall->btnBeginDelete();
            button->Push();
            ready = true;
        });
        onScreen = erased;
    } else if (page == "partial") {
        if (pane == "leftovers") host.ChangeTitle(2, false, false);
        listed([&] {
            staged(true);
            ready = true;
        });
        onScreen = erased;
    } else if (page == "failed") {
        listed([&] {
            // A bundle without its helper: the erase ends before anything is erased.
            const QString bare = world.path() + "/Bare.app";
            QDir().mkpath(bare + "/Contents/Resources/Tools");
            FolderItemExtension::SetApplicationBundleOverride(bare);
            ButtonCanvasBRX* button = pane == "leftovers" ? leftovers->btnBeginDelete() : uninstall->btnBeginDelete();
            button->Push();
            ready = true;
        });
        onScreen = erased;
    } else if (page == "log" || page == "log-tooltip") {
        if (pane == "leftovers") host.ChangeTitle(2, false, false);
        listed([&] {
            staged(true);
            whenTrue([erase] { return !erase->HasActiveThread(); },
                     [erase, &ready] {
                         erase->btnShowLog()->Push();
                         ready = true;
                     });
        });
        if (page == "log-tooltip")
            // Shown over the log window once that is on the screen, and again should the
            // window's coming forward have hidden it meanwhile.
            onScreen = [&ready] {
                wndProgressLog* log = ready ? shownLog() : nullptr;
                if (!log || !log->windowHandle() || !log->windowHandle()->isExposed()) return false;
                if (!QToolTip::isVisible()) showFirstRowTooltip();
                return QToolTip::isVisible();
            };
        else
            onScreen = [&ready] { return ready && shownLog(); };
    } else if (page == "refused" || page == "refused-many") {
        const QByteArray plain = QFile::encodeName(root + "/Applications/Cafe.app");
        const QByteArray bytes = QFile::encodeName(root + "/Applications/Caf") + "\xE9.app";
        AppBundle(root + "/Applications", "Cafe.app").identifier("com.example.cafe").create();
        // Named back at the end: the temporary folder's removal cannot name it.
        if (std::rename(plain.constData(), bytes.constData()) == 0)
            namedBack.reset(static_cast<void*>(nullptr),
                            [plain, bytes](void*) { std::rename(bytes.constData(), plain.constData()); });
        std::vector<FolderItem> dropped{FolderItem::FromNativePath(bytes)};
        // Named only: the message is about their names, which are refused before
        // anything is looked up.
        for (int i = 1; page == "refused-many" && i < 1999; ++i)
            dropped.push_back(FolderItem::FromNativePath(QFile::encodeName(root + "/Applications/Item ") +
                                                         QByteArray::number(i) + "\xE9.app"));
        uninstall->DropItems(dropped);
        // The message comes in a box of its own, once the drop has been taken.
        onScreen = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->findChild<ccMsgBox*>()) return true;
            return false;
        };
    } else if (page == "scan-failed") {
        // The profile tool could not read a folder of the application folders (as
        // anyone but root may find one): the leftover scan lists nothing and says why.
        const QString tool = world.path() + "/system_profiler";
        QFile script(tool);
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\necho \"system_profiler: a folder could not be read: " + QFile::encodeName(root) +
                         "/Applications/Utilities/Administration Tools\" >&2\nexit 1\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        ToolPaths::SetOverrideForTesting(QStringLiteral("/usr/sbin/system_profiler"), tool);
        host.ChangeTitle(2, false, false);
        onScreen = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->findChild<ccMsgBox*>()) return true;
            return false;
        };
    } else if (page == "tab-list" || page == "tab-button" || page == "quicklook") {
        listed([&] {
            DarkListboxBRX* list = pane == "leftovers" ? leftovers->lstResults() : uninstall->lstRelatedFiles();
            if (pane != "leftovers") list->SetExpanded(0, true);
            list->SetListIndex(pane == "leftovers" ? 1 : 2);
            ButtonCanvasBRX* erase = pane == "leftovers" ? leftovers->btnBeginDelete() : uninstall->btnBeginDelete();
            QWidget* target = page == "tab-button" ? static_cast<QWidget*>(erase) : list;
            // As Tab moves the keyboard: from the list on to the button, or round to the list.
            (page == "tab-list" ? static_cast<QWidget*>(erase) : list)->setFocus(Qt::MouseFocusReason);
            for (int i = 0; page != "quicklook" && QApplication::focusWidget() != target && i < 20; ++i) {
                QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
                QCoreApplication::sendEvent(QApplication::focusWidget(), &tab);
            }
            if (page == "quicklook") list->Event_KeyDown(QStringLiteral(" "));
            ready = true;
        });
    }

    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        // By value what ends with this block; the rest lives as long as the program.
        const auto finish = [&app, uninstall, apps, leftovers, file](bool ok, const char* why) {
            std::printf("%s %s%s\n", ok ? "saved" : "failed", qPrintable(file), why);
            // As the main window closing does: the panes stop their workers, which
            // end before the program does.
            uninstall->Event_Close();
            apps->Event_Close();
            leftovers->Event_Close();
            ThreadBRX::WaitForWorkersToEnd(60000);
            app.exit(ok ? 0 : 1);
        };
        // Taken as soon as the page is there and every window shown is on the screen,
        // however long getting there takes.
        whenTrue([&] { return onScreen() && windowsSettled(); },
                 [finish, file] {
                     // Painted now rather than when the event loop next comes to it: the
                     // grab reads what the display holds.
                     for (QWidget* w : QApplication::topLevelWidgets())
                         if (w->isVisible()) w->repaint();
                     QScreen* screen = QGuiApplication::primaryScreen();
                     finish(screen && screen->grabWindow(0).save(file, "PNG"), "");
                 });
        // Only against a page that never comes.
        QTimer::singleShot(300000, [finish] { finish(false, ": the page did not come"); });
    }
    return app.exec();
}
