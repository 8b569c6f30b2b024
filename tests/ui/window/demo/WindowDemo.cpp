// A small program on the window framework, for the tests (a second process that
// reopens a stored frame) and for screenshots under Xvfb.
//
//   window_demo --screenshot FILE   shows a document window with a message box
//                                   in front and saves a PNG of the screen
#include <QApplication>
#include <QCommandLineParser>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "platform/gui/MenuBarBRX.h"
#include "ui/window/CoreBasicUI.h"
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
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save a PNG of the screen."),
                                  QStringLiteral("file"));
    parser.addOption(screenshot);
    parser.process(app);

    MenuBarBRX bar;
    buildMenuBar(bar);

    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        WindowBRX* w = makeDemoWindow();
        w->setMenuBar(bar.CreateMenuBarWidget(w));
        w->resize(640, 420);
        w->move(80, 60);
        w->Show(true);
        QTimer::singleShot(300, [] {
            CoreBasicUI::MsgBoxBRX(QStringLiteral("Failed to authorize this action!\n\nError Code: -60005\n\n"
                                                  "The item \"/Users/me/Library/Caches/<com.example.app>\" stays."),
                                   false, false, false, nullptr);
        });
        QTimer::singleShot(1500, [file] {
            QScreen* screen = QGuiApplication::primaryScreen();
            const bool ok = screen && screen->grabWindow(0).save(file, "PNG");
            std::printf("%s %s\n", ok ? "saved" : "failed", qPrintable(file));
            QApplication::exit(ok ? 0 : 1);
        });
        return app.exec();
    }
    parser.showHelp(2);
}
