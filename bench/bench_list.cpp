// The found-items list against a plain QTreeWidget on the same 10,000 found
// items (offscreen): filling the rows, sorting them by name, and painting one
// screenful. Prints the median times of the runs and the ratio list / tree; asserts
// nothing.
//
//   bench_list [rows]      default 10000
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "core/files/FolderItemExtension.h"
#include "scan/TRFoundItem.h"
#include "ui/lists/DarkListboxBRX.h"

namespace {

std::vector<TRFoundItemPtr> makeItems(int count)
{
    std::mt19937 random(7);
    std::vector<TRFoundItemPtr> items;
    items.reserve(count);
    const char* kinds[] = {"Folder", "Property List", "Document", "Application"};
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<TRFoundItem>();
        item->SourceFile = std::make_shared<TRFound_FileInfo>();
        const QString name = QStringLiteral("com.example.product%1.%2").arg(random() % 100000).arg(i);
        item->SourceFile->Name = name;
        item->SourceFile->DisplayName = name;
        item->SourceFile->DisplayKind = QString::fromLatin1(kinds[i % 4]);
        item->SourceFile->Size = random() % 50'000'000;
        item->SourceFile->Source = FolderItem(QStringLiteral("/nonexistent/Library/") + name);
        item->UserEnabled = true;
        items.push_back(item);
    }
    return items;
}

// The median of the runs: the best alone would hide what a loaded machine costs.
double medianOf(int runs, const std::function<void()>& setUp, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        setUp();
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const auto items = makeItems(count);
    const QSize screen(800, 600);

    std::unique_ptr<DarkListboxBRX> list;
    const auto newList = [&] {
        list = std::make_unique<DarkListboxBRX>();
        list->resize(screen);
        list->SetBackgroundStyle(8);
        list->SetRowHeight(40);
        list->Open();
        list->SetShowGridLines(true);
    };
    const auto fillList = [&] {
        for (const auto& item : items) {
            list->AddRowSmartBRX(item->SourceFile->DisplayName, false, Variant::FromObject(item), nullptr, 0);
            const int row = list->LastIndex();
            list->SetCellCheck(row, 0, item->UserEnabled);
            list->SetCellHasCheckBoxBRX(row, 0, true);
            list->SetRowCountBoxValue(row,
                                      FolderItemExtension::FormatFileSize(double(item->SourceFile->Size), 0, false));
            list->SetRowShowCount(row, true);
        }
    };
    std::unique_ptr<QTreeWidget> tree;
    const auto newTree = [&] {
        tree = std::make_unique<QTreeWidget>();
        tree->resize(screen);
        tree->setColumnCount(2);
        tree->setSortingEnabled(false);
    };
    const auto fillTree = [&] {
        QList<QTreeWidgetItem*> rows;
        for (const auto& item : items) {
            auto* row = new QTreeWidgetItem();
            row->setText(0, item->SourceFile->DisplayName);
            row->setCheckState(0, item->UserEnabled ? Qt::Checked : Qt::Unchecked);
            row->setText(1, FolderItemExtension::FormatFileSize(double(item->SourceFile->Size), 0, false));
            tree->addTopLevelItem(row);
        }
    };

    const int runs = 5;
    const double listFill = medianOf(runs, newList, fillList);
    const double listSort = medianOf(
        runs,
        [&] {
            newList();
            fillList();
        },
        [&] { list->Sort(); });
    const double treeFill = medianOf(runs, newTree, fillTree);
    const double treeSort = medianOf(
        runs,
        [&] {
            newTree();
            fillTree();
        },
        [&] { tree->sortItems(0, Qt::AscendingOrder); });

    QImage target(screen, QImage::Format_RGB32);
    newList();
    fillList();
    list->Sort();
    list->SetListIndex(3);
    list->show();
    newTree();
    fillTree();
    tree->sortItems(0, Qt::AscendingOrder);
    tree->setCurrentItem(tree->topLevelItem(3));
    tree->show();
    const double listPaint = medianOf(
        10, [] {}, [&] { list->viewport()->render(&target); });
    const double treePaint = medianOf(
        10, [] {}, [&] { tree->viewport()->render(&target); });

    std::printf("rows: %d (median of %d)\n", count, runs);
    std::printf("%-22s %10s %12s %8s\n", "", "list ms", "QTreeWidget", "ratio");
    std::printf("%-22s %10.2f %12.2f %8.2f\n", "fill", listFill, treeFill, listFill / treeFill);
    std::printf("%-22s %10.2f %12.2f %8.2f\n", "sort by name", listSort, treeSort, listSort / treeSort);
    std::printf("%-22s %10.2f %12.2f %8.2f\n", "fill + sort", listFill + listSort, treeFill + treeSort,
                (listFill + listSort) / (treeFill + treeSort));
    std::printf("%-22s %10.2f %12.2f %8.2f\n", "paint one screenful", listPaint, treePaint, listPaint / treePaint);
    return 0;
}
