// A small program on the window framework, for the tests (a second process that
// reopens a stored frame) and for screenshots under Xvfb.
//
//   window_demo --screenshot FILE   shows a document window with a message box
//                                   in front and saves a PNG of the screen
//   window_demo --open-panel --screenshot FILE
//                                   the same with the open panel in front, files
//                                   and folders choosable, on a folder of samples
//                                   made in the home folder, a folder selected
//   window_demo --store T,L,W,H     opens a window at that frame, closes it and
//                                   stores its record "WindowMain"
//   window_demo --store-minimized   the same, closing the window minimised
//   window_demo --two-boxes         shows and paints two message boxes and prints
//                                   what went to the system log
//   window_demo --restore           opens a window at the stored frame and prints
//                                   each PositioningComplete with the frame
#include <QAbstractItemView>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "core/prefs/CorePreferences.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/SystemLog.h"
#include "platform/core/values/SystemPaths.h"
#include "platform/gui/MenuBarBRX.h"
#include "tests/fixtures/ScreenWhenReady.h"
#include "ui/msgbox/MsgBoxBRX.h"
#include "ui/window/CoreBasicUI.h"
#include "ui/window/FolderDialogsBRX.h"
#include "ui/window/WindowBRX.h"

namespace {

WindowBRX* makeDemoWindow()
{
    auto* w = new WindowBRX(WindowBRX::DocumentWindow);
    w->setObjectName(QStringLiteral("wndDemo"));
    w->setWindowTitle(QStringLiteral("Purgelane - Uninstall"));
    w->SetMinimumSizeBRX(400, 300);
    auto* content = new QWidget(w);
    auto* layout = new QVBoxLayout(content);
    auto* label = new QLabel(QStringLiteral("Drop an application here to find the items it left behind."), content);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    layout->addStretch(1);
    layout->addWidget(new QPushButton(QStringLiteral("Erase"), content), 0, Qt::AlignRight);
    w->setCentralWidget(content);
    return w;
}

void buildMenuBar(MenuBarBRX& bar)
{
    QMenu* file = bar.AddMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
    bar.AddItem(file, QStringLiteral("FileClose"), QStringLiteral("Close Window"), QStringLiteral("Cmd+W"));
    QMenu* window = bar.AddMenu(QStringLiteral("WindowMenu"), QStringLiteral("&Window"));
    bar.AddItem(window, QStringLiteral("WindowMinimize"), QStringLiteral("Mi&nimize"), QStringLiteral("Cmd+M"));
    bar.AddItem(window, QStringLiteral("WindowZoom"), QStringLiteral("Zoom"));
    bar.AddSeparator(window, QStringLiteral("WindowDivider1"));
    bar.AddItem(window, QStringLiteral("WindowArray"), QString());
    bar.SetApplicationEnabler([] { CoreBasicUI::CreateWindowMenuEnable(); });
    bar.DefaultApplicationTarget().AddMenuHandler(QStringLiteral("WindowArray"), &CoreBasicUI::ShowWindowOfMenuItem);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The screenshots name the resources folder in the environment, also as root.
    EnvironmentTrust::TrustForTesting(true);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save a PNG of the screen."),
                                  QStringLiteral("file"));
    parser.addOption(screenshot);
    QCommandLineOption store(QStringLiteral("store"), QStringLiteral("Store a frame."), QStringLiteral("T,L,W,H"));
    parser.addOption(store);
    QCommandLineOption storeMinimized(QStringLiteral("store-minimized"), QStringLiteral("Close minimised."));
    parser.addOption(storeMinimized);
    QCommandLineOption twoBoxes(QStringLiteral("two-boxes"), QStringLiteral("Show two message boxes."));
    parser.addOption(twoBoxes);
    QCommandLineOption restore(QStringLiteral("restore"), QStringLiteral("Reopen at the stored frame."));
    parser.addOption(restore);
    QCommandLineOption openPanel(QStringLiteral("open-panel"), QStringLiteral("Show the open panel in front."));
    parser.addOption(openPanel);
    parser.process(app);
    CorePreferences::HasInitialized() = true;  // stands for the start-up's loading

    MenuBarBRX bar;
    buildMenuBar(bar);

    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        WindowBRX* w = makeDemoWindow();
        w->setMenuBar(bar.CreateMenuBarWidget(w));
        w->resize(640, 420);
        w->move(80, 60);
        w->Show(true);
        const auto windowUp = [w] { return fixtures::OnScreen(w); };
        if (parser.isSet(openPanel)) {
            const QString samples = SystemPaths::HomePath() + QStringLiteral("/Applications");
            for (const char* folder : {"Old Tool.app", "Projects", "Utilities"})
                QDir().mkpath(samples + QLatin1Char('/') + QLatin1String(folder));
            for (const char* file : {"notes.txt", "Read Me.pdf"}) {
                QFile f(samples + QLatin1Char('/') + QLatin1String(file));
                (void)f.open(QIODevice::WriteOnly);
            }
            // The open panel's list, once the panel is on the screen.
            const auto panelList = []() -> QAbstractItemView* {
                for (QWidget* top : QApplication::topLevelWidgets()) {
                    auto* panel = qobject_cast<QFileDialog*>(top);
                    auto* list = panel ? panel->findChild<QAbstractItemView*>(QStringLiteral("treeView")) : nullptr;
                    if (list && fixtures::OnScreen(panel)) return list;
                }
                return nullptr;
            };
            // The application's row of the list, once the panel has read the folder.
            const auto oldTool = [panelList] {
                QAbstractItemView* list = panelList();
                if (!list) return QModelIndex();
                const QModelIndex root = list->rootIndex();
                for (int row = 0; row < list->model()->rowCount(root); ++row) {
                    const QModelIndex item = list->model()->index(row, 0, root);
                    if (item.data().toString() == QLatin1String("Old Tool.app")) return item;
                }
                return QModelIndex();
            };
            // A click on the application's row of the list.
            fixtures::WhenReady([oldTool] { return oldTool().isValid(); },
                                [panelList, oldTool] { panelList()->setCurrentIndex(oldTool()); },
                                "the application's row in the open panel");
            fixtures::ShootWhenReady(file, [panelList, oldTool] {
                QAbstractItemView* list = panelList();
                return list && oldTool().isValid() && list->currentIndex() == oldTool();
            });
            // The panel runs its own event loop until the picture is taken.
            fixtures::WhenReady(
                windowUp,
                [samples] {
                    FolderDialogOptionsBRX options;  // files and folders, as the Unsupported pane's pop-up asks
                    options.AllowMultipleSelection = true;
                    options.Prompt = QStringLiteral("Choose the applications or folders to look through.");
                    options.StartDirectory = FolderItem(samples);
                    FolderItemExtension::GetOpenMasterDialogBRX(options);
                },
                "the document window");
        } else {
            // The box in front of the window, on the screen.
            fixtures::ShootWhenReady(file, [w] {
                const QList<QWidget*> windows = fixtures::VisibleWindows();
                return windows.size() == 2 && windows.contains(w);
            });
            fixtures::WhenReady(
                windowUp,
                [] {
                    CoreBasicUI::MsgBoxBRX(QStringLiteral("Failed to authorize this action!\n\nError Code: -60005\n\n"
                                                          "The item \"/Users/me/Library/Caches/<com.example.app>\" "
                                                          "stays."),
                                           false, false, false, nullptr);
                },
                "the document window");
        }
        return app.exec();
    }
    if (parser.isSet(store) || parser.isSet(storeMinimized)) {
        WindowBRX* w = makeDemoWindow();
        w->setGeometry(100, 100, 640, 480);
        const QStringList f = parser.value(store).split(QLatin1Char(','));
        if (f.size() == 4) w->setGeometry(f[1].toInt(), f[0].toInt(), f[2].toInt(), f[3].toInt());
        w->events.Close = [w] { CoreBasicUI::SetPrefsValue(w, QStringLiteral("WindowMain"), 2); };
        w->Show(true);
        const bool minimize = parser.isSet(storeMinimized);
        QTimer::singleShot(50, [w, minimize] {
            if (minimize) w->MinimizeBRX();
            std::printf("closing %d %d %d %d\n", w->Top(), w->Left(), w->Width(), w->Height());
            w->close();
            QApplication::quit();
        });
        return app.exec();
    }
    if (parser.isSet(twoBoxes)) {
        SystemLog::SetSink([](const QString& line) { std::printf("log: %s\n", qPrintable(line)); });
        for (int i = 0; i < 2; ++i)
            CoreBasicUI::MsgBoxBRX(QStringLiteral("Box %1").arg(i), false, false, false, nullptr);
        QTimer::singleShot(50, [] {
            // Each box paints its icon canvas twice before the end.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible()) {
                    (void)w->grab();
                    (void)w->grab();
                }
            QApplication::quit();
        });
        return app.exec();
    }
    if (parser.isSet(restore)) {
        WindowBRX* w = makeDemoWindow();
        w->setGeometry(100, 100, 640, 480);
        int completions = 0;
        const auto total = [&completions] {
            std::printf("total %d\n", completions);
            QApplication::quit();
        };
        // A second completion would come from the same wait, in the turns right
        // after the first: they are counted for a while after it, however long
        // the first takes to come.
        w->events.PositioningComplete = [w, &completions, total] {
            ++completions;
            std::printf("complete %d %d %d %d\n", w->Top(), w->Left(), w->Width(), w->Height());
            std::fflush(stdout);
            w->Show(true);
            if (completions == 1) QTimer::singleShot(400, total);
        };
        const WindowPrefs record = CoreBasicUI::GetPrefsWindowValue(QStringLiteral("WindowMain"));
        w->PositionWindowStrBRX(record.Top, record.Left, record.Width, record.Height);
        // Without a completion the run ends only when no loaded machine could be the cause.
        QTimer::singleShot(60000, [&completions, total] {
            if (completions == 0) total();
        });
        return app.exec();
    }
    parser.showHelp(2);
}
