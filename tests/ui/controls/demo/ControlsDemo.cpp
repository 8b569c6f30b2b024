// The custom controls, the toolbar and the artwork, for people to look at.
//
//   controls_demo --screenshot FILE [--pane N]
//       the demo main window (toolbar, pages with the image buttons, the busy
//       circle, check boxes and pop-up), page N (1–4) shown, saved as a PNG of
//       the screen
//   controls_demo --contact-sheet FILE
//       every picture of the bundle's inventory at 1x and 2x, on a light and on a
//       dark ground, saved as one PNG (needs no display)
#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFontDatabase>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "core/prefs/CorePreferences.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "platform/gui/MenuBarBRX.h"
#include "tests/fixtures/ScreenWhenReady.h"
#include "tests/ui/controls/demo/ControlsDemoWindow.h"
#include "ui/controls/NSToolbarBRX.h"
#include "ui/graphics/ProjectPictures.h"

namespace {

// The names of the inventory's pictures: each 1x file once, with its 2x name.
struct Entry {
    QString name;
    QString name2x;
};

QList<Entry> inventoryPictures()
{
    QList<Entry> entries;
    QFile f(ProjectPictures::ResourcesFolder() + QStringLiteral("/ResourceInventory.txt"));
    if (!f.open(QIODevice::ReadOnly)) return entries;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (!line.endsWith(QLatin1String(".png")) || line.contains(QLatin1Char('@'))) continue;
        const QString name = line.chopped(4);
        QString name2x;
        for (const char* suffix : {"2x", "2X"})
            if (lines.contains(name + QLatin1Char('@') + QLatin1String(suffix) + QStringLiteral(".png")))
                name2x = name + QLatin1String(suffix);
        entries.append({name, name2x});
    }
    return entries;
}

int contactSheet(const QString& file)
{
    const QList<Entry> entries = inventoryPictures();
    if (entries.isEmpty()) {
        std::fprintf(stderr, "no pictures in %s\n", qPrintable(ProjectPictures::ResourcesFolder()));
        return 1;
    }
    // One row per picture: its name, then 1x and 2x on light, 1x and 2x on dark.
    const int nameWidth = 260, gap = 12, pad = 8;
    int widest = 0;
    QList<int> heights;
    for (const Entry& e : entries) {
        PicturePtr p1 = ProjectPictures::Get(e.name);
        PicturePtr p2 = e.name2x.isEmpty() ? nullptr : ProjectPictures::Get(e.name2x);
        const int w = (p1 ? p1->Width() : 0) + (p2 ? p2->Width() : 0) + gap;
        widest = std::max(widest, w);
        heights << std::max({p1 ? p1->Height() : 0, p2 ? p2->Height() : 0, 16}) + 2 * pad;
    }
    const int halfWidth = widest + 2 * pad;
    int total = 0;
    for (int h : heights) total += h;
    QImage sheet(nameWidth + 2 * halfWidth, total, QImage::Format_RGB32);
    sheet.fill(QColor(0xF6, 0xF7, 0xF9));
    QPainter p(&sheet);
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(12);
    p.setFont(font);
    int y = 0;
    for (int i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const int h = heights[i];
        p.fillRect(nameWidth + halfWidth, y, halfWidth, h, QColor(0x1E, 0x22, 0x28));
        p.setPen(QColor(0xDD, 0xE1, 0xE6));
        p.drawLine(0, y + h - 1, sheet.width(), y + h - 1);
        p.setPen(QColor(0x2B, 0x33, 0x3D));
        p.drawText(QRect(pad, y, nameWidth - pad, h), Qt::AlignVCenter | Qt::AlignLeft,
                   e.name + (e.name2x.isEmpty() ? QStringLiteral("  (single)") : QString()));
        for (int half = 0; half < 2; ++half) {
            int x = nameWidth + half * halfWidth + pad;
            for (const QString& n : {e.name, e.name2x}) {
                if (n.isEmpty()) continue;
                if (PicturePtr pic = ProjectPictures::Get(n)) {
                    // Pixel for pixel: the 2x file would otherwise be drawn at its 1x size.
                    QImage img = pic->Composed();
                    img.setDevicePixelRatio(1);
                    p.drawImage(x, y + pad, img);
                    x += pic->Width() + gap;
                }
            }
        }
        y += h;
    }
    p.end();
    const bool ok = sheet.save(file, "PNG");
    std::printf("%s %s (%lld pictures)\n", ok ? "saved" : "failed", qPrintable(file), qlonglong(entries.size()));
    return ok ? 0 : 1;
}

void buildMenuBar(MenuBarBRX& bar)
{
    QMenu* file = bar.AddMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
    bar.AddItem(file, QStringLiteral("FileClose"), QStringLiteral("Close Window"), QStringLiteral("Cmd+W"));
    QMenu* view = bar.AddMenu(QStringLiteral("ViewMenu"), QStringLiteral("&View"));
    bar.AddItem(view, QStringLiteral("ViewHideShowToolbar"), QStringLiteral("Hide Toolbar"),
                QStringLiteral("Cmd+Alt+T"));
    QAction* customize =
        bar.AddItem(view, QStringLiteral("ViewCustomizeToolbar"), QStringLiteral("Customize Toolbar..."));
    customize->setVisible(false);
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
    QCommandLineOption pane(QStringLiteral("pane"), QStringLiteral("The page to show (1-4)."), QStringLiteral("n"),
                            QStringLiteral("1"));
    QCommandLineOption sheet(QStringLiteral("contact-sheet"), QStringLiteral("Save every picture as one PNG."),
                             QStringLiteral("file"));
    parser.addOption(screenshot);
    parser.addOption(pane);
    parser.addOption(sheet);
    parser.process(app);
    CorePreferences::HasInitialized() = true;

    if (parser.isSet(sheet)) return contactSheet(parser.value(sheet));
    if (!parser.isSet(screenshot)) parser.showHelp(2);

    MenuBarBRX bar;
    buildMenuBar(bar);
    auto* w = new ControlsDemoWindow;
    w->setMenuBar(bar.CreateMenuBarWidget(w));
    w->move(60, 40);
    const int index = std::clamp(parser.value(pane).toInt(), 1, 4) - 1;
    w->ShowPane(ControlsDemoWindow::PaneIdentifiers[index]);
    w->Show(true);
    w->activateWindow();  // Xvfb runs no window manager to give it the focus
    // The pages are 600 × 500 under the menu bar and the toolbar, once these
    // have their heights on the screen.
    const auto wanted = [w] { return QSize(600, 500 + w->menuBar()->height() + w->xToolbar->xMacToolbar()->height()); };
    fixtures::WhenReady([w] { return fixtures::OnScreen(w); }, [w, wanted] { w->resize(wanted()); }, "the window");
    fixtures::ShootWhenReady(parser.value(screenshot),
                             [w, wanted] { return w->isActiveWindow() && w->size() == wanted(); });
    return app.exec();
}
