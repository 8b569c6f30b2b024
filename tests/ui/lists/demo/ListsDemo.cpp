// The list controls on their own, for screenshots under Xvfb.
//
//   lists_demo [--scene found-items]  the found-items list: a few applications with
//                                     their related items in a throw-away home, one
//                                     expanded, a related row selected and its
//                                     context menu open
//   lists_demo --scene editing        a list with its column heading, sorted by
//                                     size, one of its names being edited in place
//   lists_demo --scene drag           the same list with a row being dragged to a
//                                     new place, the line showing where it lands
//   ... --screenshot FILE             saves a PNG of the screen once all is up
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

#include "core/files/FolderItemExtension.h"
#include "core/prefs/CorePreferences.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "scan/TRFoundItem.h"
#include "tests/fixtures/ScreenWhenReady.h"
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

// A list of documents with a heading over its three columns, as a form would
// design it: the names can be edited, the rows dragged to a new order.
SidebarListbox* documentsList(QWidget* window)
{
    window->setWindowTitle(QStringLiteral("Purgelane - Lists"));
    window->resize(560, 300);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* list = new SidebarListbox(window);
    layout->addWidget(list);
    list->SetBackgroundStyle(8);
    list->SetRowHeight(26);
    list->SetColumnCount(3);
    list->SetColumnWidths("280,140,*");
    list->SetColumnAlignment(2, 3);
    list->HasHeading = true;
    list->SetHeading(0, QStringLiteral("Name"));
    list->SetHeading(1, QStringLiteral("Kind"));
    list->SetHeading(2, QStringLiteral("Size"));
    list->SearchOnKeydown = true;
    list->EnableDragReorder = true;
    list->events.Open = [list] { list->SetShowGridLines(true); };
    // Sizes sort by their number, not by their text.
    list->events.CompareRows = [list](int32_t row1, int32_t row2, int32_t column, int32_t& result) {
        if (column != 2) return false;
        const double a = list->Cell(row1, 2).section(QLatin1Char(' '), 0, 0).toDouble();
        const double b = list->Cell(row2, 2).section(QLatin1Char(' '), 0, 0).toDouble();
        result = a > b ? 1 : a < b ? -1 : 0;
        return true;
    };
    list->Open();
    const struct {
        const char* name;
        const char* kind;
        const char* size;
    } rows[] = {{"Quarterly report.pages", "Document", "2.4"}, {"Holiday photos", "Folder", "812"},
                {"Budget 2024.numbers", "Spreadsheet", "0.3"}, {"Interview notes.txt", "Plain text", "0.1"},
                {"Keynote draft.key", "Presentation", "36"},   {"Logo artwork.svg", "Image", "1.2"},
                {"Meeting recording.m4a", "Audio", "58"},      {"Archive 2019.zip", "Archive", "344"}};
    for (const auto& r : rows) {
        list->AddRow({QString::fromUtf8(r.name), QString::fromUtf8(r.kind), QString::fromUtf8(r.size) + " MB"});
        list->SetCellType(list->LastIndex(), 0, 3);
    }
    return list;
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
    QCommandLineOption scene(QStringLiteral("scene"), QStringLiteral("found-items (the default), editing or drag."),
                             QStringLiteral("name"), QStringLiteral("found-items"));
    parser.addOption(screenshot);
    parser.addOption(scene);
    parser.process(app);
    CorePreferences::HasInitialized() = true;  // stands for the start-up's loading
    CoreBasicUI::SetHighlightColorsFromPalette();

    const QString sceneName = parser.value(scene);
    if (sceneName != QLatin1String("found-items") && sceneName != QLatin1String("editing") &&
        sceneName != QLatin1String("drag")) {
        std::fprintf(stderr, "lists_demo: unknown scene %s\n", qPrintable(sceneName));
        return 2;
    }
    if (sceneName != QLatin1String("found-items")) {
        QWidget window;
        SidebarListbox* list = documentsList(&window);
        window.show();
        window.activateWindow();
        list->setFocus();
        // Sorted by size, the largest first, as a click on the heading twice leaves it.
        list->PressHeader(2);
        list->SetColumnSortDirection(2, -1);
        list->Sort();
        QLabel ghost(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        const auto windowUp = [&window] { return fixtures::OnScreen(&window) && window.isActiveWindow(); };
        if (sceneName == QLatin1String("editing")) {
            fixtures::WhenReady(
                windowUp,
                [list] {
                    for (int32_t row = 0; row < list->ListCount(); ++row) {
                        if (!list->Cell(row, 0).startsWith(QLatin1String("Keynote"))) continue;
                        list->SetListIndex(row);
                        list->EditCell(row, 0);
                    }
                    if (auto* field = qobject_cast<QLineEdit*>(list->ActiveCell())) {
                        field->setText(QStringLiteral("Keynote draft (final).key"));
                        field->setSelection(14, 7);
                    }
                },
                "the list");
            if (parser.isSet(screenshot))
                fixtures::ShootWhenReady(parser.value(screenshot),
                                         [list] { return fixtures::OnScreen(list->ActiveCell()); });
        } else if (parser.isSet(screenshot)) {
            // Under Xvfb nobody holds the mouse button: the desktop's part of the
            // drag is played here, the row under the pointer over its new place.
            SidebarListbox::SetDragRunner([&](QDrag& drag, Qt::DropActions actions, Qt::DropAction) {
                QWidget* view = list->viewport();
                const QPoint over(330, 6 * list->RowHeight() - 2);
                QDragEnterEvent enter(over, actions, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(view, &enter);
                QDragMoveEvent move(over, actions, drag.mimeData(), Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(view, &move);
                ghost.setPixmap(drag.pixmap());
                ghost.move(view->mapToGlobal(over - drag.hotSpot()));
                ghost.show();
                QEventLoop held;  // the button stays down until the screenshot is taken
                held.exec();
                return Qt::IgnoreAction;
            });
            // The dragged row's picture over its new place.
            fixtures::ShootWhenReady(parser.value(screenshot), [&ghost] { return fixtures::OnScreen(&ghost); });
            // The button stays down in the drag until the picture is taken.
            fixtures::WhenReady(
                windowUp,
                [list] {
                    QWidget* view = list->viewport();
                    const QPoint from(30, list->RowHeight() + 13);
                    for (const auto& [type, at] :
                         {std::pair{QEvent::MouseButtonPress, from}, std::pair{QEvent::MouseMove, from + QPoint(4, 8)},
                          std::pair{QEvent::MouseMove, from + QPoint(12, 40)}}) {
                        QMouseEvent event(type, at, view->mapToGlobal(at),
                                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::LeftButton,
                                          Qt::NoModifier);
                        QCoreApplication::sendEvent(view, &event);
                    }
                },
                "the list");
        }
        return app.exec();
    }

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
    fixtures::WhenReady([&window] { return fixtures::OnScreen(&window) && window.isActiveWindow(); },
                        [&] {
                            const int y = (selected - list->ScrollPosition()) * list->RowHeight() + 20;
                            if (list->Event_ConstructContextualMenu(base, 260, y)) {
                                menu = new QMenu(list);
                                base.FillMenu(menu);
                                menu->popup(list->viewport()->mapToGlobal(QPoint(260, y)));
                            }
                        },
                        "the list");
    // The context menu open over the selected row.
    if (parser.isSet(screenshot))
        fixtures::ShootWhenReady(parser.value(screenshot), [&menu] { return fixtures::OnScreen(menu); });
    return app.exec();
}
