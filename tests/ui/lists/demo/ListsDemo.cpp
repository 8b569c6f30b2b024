// The found-items list on its own, for screenshots under Xvfb: a few applications
// with their related items in a throw-away home, the first application expanded,
// a related row selected and its context menu open.
//
//   lists_demo --screenshot FILE   saves a PNG of the screen once all is up
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

#include "core/files/FolderItemExtension.h"
#include "core/prefs/CorePreferences.h"
#include "scan/TRFoundItem.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/lists/MenuItemBRX.h"
#include "ui/window/HighlightColors.h"

namespace {

FolderItem makeFile(const QString& path, int bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(bytes, 'x'));
    return FolderItem(path);
}

FolderItem makeFolder(const QString& path, int files, int bytes)
{
    QDir().mkpath(path);
    for (int i = 0; i < files; ++i) makeFile(path + QStringLiteral("/part%1.dat").arg(i), bytes);
    return FolderItem(path);
}

TRFoundItemPtr appItem(const QString& root, const QString& name, const QString& identifier, int size)
{
    const FolderItem app = makeFolder(root + "/Applications/" + name + ".app/Contents", 3, size);
    auto item = TRFoundItem::MakeFile(FolderItem(root + "/Applications/" + name + ".app"), false, false, true);
    const QString lib = root + "/Library";
    std::vector<TRFoundItemPtr> related;
    related.push_back(
        TRFoundItem::MakeFile(makeFile(lib + "/Preferences/" + identifier + ".plist", 2300), false, false, true));
    related.push_back(
        TRFoundItem::MakeFile(makeFolder(lib + "/Application Support/" + name, 4, 180000), false, false, true));
    related.push_back(TRFoundItem::MakeFile(makeFolder(lib + "/Caches/" + identifier, 6, 900000), false, false, true));
    related.push_back(TRFoundItem::MakeFile(
        makeFolder(lib + "/Saved Application State/" + identifier + ".savedState", 2, 700), false, false, true));
    for (auto& r : related) r->UserEnabled = true;
    related[3]->UserEnabled = false;
    item->RelatedFiles = related;
    return item;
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
    CorePreferences::HasInitialized() = true;  // stands for the start-up's loading
    CoreBasicUI::SetHighlightColorsFromPalette();

    // Below the home, so the path trail shows it as "~".
    QTemporaryDir home(QDir::homePath() + QStringLiteral("/Demo-XXXXXX"));
    const QString root = home.path();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Purgelane - Uninstall"));
    window.resize(640, 460);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new DarkListboxBRX(&window);
    layout->addWidget(list);
    list->SetBackgroundStyle(8);
    list->SetRowHeight(40);
    list->SetHierarchical(true);
    list->SearchOnKeydown = true;
    list->CustomRowPictureColumn = -1;
    list->events.Open = [list] { list->SetShowGridLines(true); };
    list->events.GetCustomRowIcon = [list](int row) -> PictureBRXPtr {
        const auto item = DarkListboxBRX::GetSourceFile(list->RowTag(row));
        return item && item->SourceFile ? item->SourceFile->Get32pxIcon() : nullptr;
    };
    list->events.CellAction = [list](int row, int column) {
        if (auto item = DarkListboxBRX::GetSourceFile(list->RowTag(row)))
            item->UserEnabled = list->CellCheck(row, column);
    };
    list->events.ConstructContextualMenu = [](MenuItemBRX& base, int, int) {
        base.AppendBRX(QStringLiteral("Check All"), QStringLiteral("kMasterMenuActionCheckAll"));
        base.AppendBRX(QStringLiteral("Uncheck All"), QStringLiteral("kMasterMenuActionUncheckAll"));
        return false;
    };
    list->Open();

    const struct {
        const char* name;
        const char* identifier;
        int size;
    } apps[] = {{"Sketchpad", "com.example.sketchpad", 4'000'000},
                {"Mail Sorter", "org.example.mailsorter", 1'200'000},
                {"Tempo", "net.example.tempo", 800'000},
                {"Zip Viewer", "com.example.zipviewer", 300'000}};
    for (const auto& a : apps) {
        auto item = appItem(root, QString::fromLatin1(a.name), QString::fromLatin1(a.identifier), a.size);
        list->AddFolderSmartBRX(item->GetEnglishName(), false, Variant::FromObject(item), nullptr, 0);
        const int row = list->LastIndex();
        list->SetRowCountBoxValue(row, FolderItemExtension::FormatFileSize(double(item->SourceFile->Size), 0, false));
        list->SetRowShowCount(row, true);
    }
    list->SetSortedColumn(0);
    list->Sort();
    list->SetExpanded(1, true);  // Sketchpad, after Mail Sorter by name

    window.show();
    window.activateWindow();
    list->setFocus();
    const int selected = 3;
    list->SetListIndex(selected);

    QMenu* menu = nullptr;
    MenuItemBRX base;
    QTimer::singleShot(300, [&] {
        const int y = (selected - list->ScrollPosition()) * list->RowHeight() + 20;
        if (list->Event_ConstructContextualMenu(base, 260, y)) {
            menu = new QMenu(list);
            base.FillMenu(menu);
            menu->popup(list->viewport()->mapToGlobal(QPoint(260, y)));
        }
    });
    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        QTimer::singleShot(1200, [&] {
            QScreen* screen = QGuiApplication::primaryScreen();
            const bool ok = screen && screen->grabWindow(0).save(file, "PNG");
            std::printf("%s %s\n", ok ? "saved" : "failed", qPrintable(file));
            app.quit();
        });
    }
    return app.exec();
}
