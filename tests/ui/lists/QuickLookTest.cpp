// The preview window: what it shows for each kind of file, that it never runs
// anything, that it reads an item through one opening that neither blocks nor
// follows a link (only a regular file, only so much of it), that it keeps its own
// copy of the files, and that an open panel follows the selection of a found-items
// list.
#include "tests/fixtures/TempHome.h"
#include "tests/ui/lists/ListTestSupport.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/lists/MenuItemBRX.h"
#include "ui/lists/QuickLookPanel.h"
#include "ui/lists/SharedEngineQuickLook.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using liststest::fileItem;

namespace {

QByteArray N(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray Png(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

QByteArray ReadSmall(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

// Whether a thread of ours sleeps inside an open call: the only open that sleeps
// is one of a pipe that has no writer.
bool SleepsOpening(pid_t tid)
{
    const QByteArray stat = ReadSmall(QString("/proc/self/task/%1/stat").arg(tid));
    const qsizetype end = stat.lastIndexOf(") ");
    if (end < 0 || stat.size() < end + 3 || stat.at(end + 2) != 'S') return false;
    const QByteArray call = ReadSmall(QString("/proc/self/task/%1/syscall").arg(tid)).split(' ').value(0);
    return call == QByteArray::number(SYS_openat) || call == QByteArray::number(SYS_open);
}

class QuickLookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SharedEngine::xQuickLook().reset();
        if (QuickLookPanel::Exists()) QuickLookPanel::Shared().hide();
    }
    void TearDown() override { SetUp(); }
    fixtures::TempHome home;
};

}  // namespace

TEST_F(QuickLookTest, EachKindOfFileWithoutRunningIt)
{
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString image = home.path() + "/shot.png";
    ASSERT_TRUE(picture.save(image));
    const QString text = home.writeFile("notes.txt", QByteArray("first line\n") + QByteArray(70 * 1024, 'x'));
    const QString marker = home.path() + "/ran";
    QByteArray program = QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8();
    program.append('\0');
    program.append(
        "\x7f"
        "ELF",
        4);
    const QString binary = home.writeFile("tool", program);
    QFile::setPermissions(binary, QFile::permissions(binary) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    const QString missing = home.path() + "/gone.txt";
    const QString folder = home.makeDir("Stuff");
    home.writeFile("Stuff/a.txt", QByteArray(1500, 'a'));

    struct Case {
        QString path;
        QuickLookPanel::Kind kind;
        QString shows;
    };
    const std::vector<Case> cases = {
        {image, QuickLookPanel::Kind::Image, {}},     {text, QuickLookPanel::Kind::Text, "first line"},
        {binary, QuickLookPanel::Kind::Info, "tool"}, {missing, QuickLookPanel::Kind::Missing, "gone.txt"},
        {folder, QuickLookPanel::Kind::Info, "2 KB"},
    };
    std::vector<FolderItem> files;
    for (const Case& c : cases) files.emplace_back(c.path);
    SharedEngine::QuickLookFilesBRX(files, false);
    QuickLookPanel& panel = QuickLookPanel::Shared();
    EXPECT_TRUE(panel.isVisible());
    for (int i = 0; i < int(cases.size()); ++i) {
        panel.SetCurrentIndex(i);
        EXPECT_EQ(panel.CurrentKind(), cases[i].kind) << cases[i].path.toStdString();
        EXPECT_TRUE(panel.ShownText().contains(cases[i].shows)) << panel.ShownText().toStdString();
    }
    panel.SetCurrentIndex(1);
    EXPECT_EQ(panel.ShownText().toUtf8().size(), QuickLookPanel::kTextPreviewBytes);
    EXPECT_FALSE(QFile::exists(marker));
}

TEST_F(QuickLookTest, RefreshBeforeShowDoesNothingAndTheListIsCopied)
{
    std::vector<FolderItem> files{FolderItem(home.path() + "/a"), FolderItem(home.path() + "/b")};
    SharedEngine::QuickLookFilesBRX(files, true);
    EXPECT_FALSE(SharedEngine::xQuickLook());
    SharedEngine::QuickLookFilesBRX(files, false);
    const QuickLookBRXPtr first = SharedEngine::xQuickLook();
    ASSERT_TRUE(first);
    files.clear();  // the caller's array changes; the panel keeps its own
    EXPECT_EQ(first->numberOfPreviewItems(), 2);
    EXPECT_EQ(first->previewItemAtIndex(1).path(), home.path() + "/b");
    EXPECT_TRUE(first->previewItemAtIndex(2).isNull());
    EXPECT_FALSE(first->handleEvent(nullptr));
    // Every call makes a new data source; a refresh of a closed panel keeps it closed.
    QuickLookPanel::Shared().hide();
    SharedEngine::QuickLookFilesBRX({FolderItem(home.path() + "/c")}, true);
    EXPECT_NE(SharedEngine::xQuickLook(), first);
    EXPECT_FALSE(QuickLookPanel::Shared().isVisible());
    EXPECT_EQ(QuickLookPanel::Shared().DataSource()->numberOfPreviewItems(), 1);
}

TEST_F(QuickLookTest, ThePanelFollowsTheSelectionOnceOpened)
{
    const QString a = home.writeFile("a.txt", "alpha");
    const QString b = home.writeFile("b.txt", "bravo");
    DarkListboxBRX list;
    list.resize(300, 200);
    list.Open();
    for (const QString& path : {a, b}) {
        auto item = fileItem(QFileInfo(path).fileName(), {}, "Text", 5, path);
        list.AddRowSmartBRX(item->GetEnglishName(), false, Variant::FromObject(item), nullptr, 0);
    }
    list.AddRowSmartBRX("not a file", false, Variant("x"), nullptr, 0);
    // Before the panel opens, selection changes do not touch it.
    list.SetListIndex(0);
    EXPECT_FALSE(SharedEngine::xQuickLook());
    // Space shows the selected file rows; other rows are skipped.
    list.SetSelected(2, true);
    EXPECT_TRUE(list.Event_KeyDown(" "));
    ASSERT_TRUE(SharedEngine::xQuickLook());
    EXPECT_EQ(SharedEngine::xQuickLook()->numberOfPreviewItems(), 1);
    EXPECT_TRUE(QuickLookPanel::Shared().ShownText().contains("alpha"));
    // Then every change of selection refreshes it.
    list.SetListIndex(1);
    EXPECT_TRUE(QuickLookPanel::Shared().ShownText().contains("bravo"));
    // A selection without file rows leaves it as it was.
    list.SetListIndex(2);
    EXPECT_TRUE(QuickLookPanel::Shared().ShownText().contains("bravo"));
    // The menu's entry previews the clicked row alone.
    list.SetSelected(0, true);
    list.SetListIndex(0);
    MenuItemBRX entry("QuickLook", QStringLiteral("kMasterMenuQuickLook"));
    list.SetSelected(1, true);
    EXPECT_TRUE(list.Event_ContextualMenuAction(entry));
    EXPECT_EQ(SharedEngine::xQuickLook()->numberOfPreviewItems(), 1);
}

// Collapsing a folder takes its child rows away: a selected child hands its
// selection to the folder, the owner hears Change and an open panel follows.
TEST_F(QuickLookTest, CollapsingAFolderHandsTheChildsSelectionToTheFolder)
{
    const QString app = home.makeDir("Sketch.app");
    const QString prefs = home.writeFile("sketch.plist", "preferences of the sketch");
    const QString cache = home.writeFile("sketch.cache", "cache of the sketch");
    DarkListboxBRX list;
    list.resize(400, 401);
    list.SetRowHeight(40);
    list.SetHierarchical(true);
    list.Open();
    int changes = 0;
    list.events.Change = [&] { ++changes; };
    auto folder = fileItem("Sketch.app", {}, "Application", 5, app);
    folder->RelatedFiles = {fileItem("sketch.plist", {}, "Text", 5, prefs),
                            fileItem("sketch.cache", {}, "Text", 5, cache)};
    list.AddFolderSmartBRX("Sketch", false, Variant::FromObject(folder), nullptr, 0);
    list.AddRowSmartBRX("Zed", false, Variant::FromObject(fileItem("zed")), nullptr, 0);

    struct Case {
        const char* what;
        std::vector<int> select;  // rows selected before the collapse, the folder expanded
        std::vector<int> want;    // rows selected after it
        int changes;
    };
    const std::vector<Case> cases = {
        {"a child", {2}, {0}, 1},
        {"a child and a row outside the folder", {1, 3}, {0, 1}, 1},
        {"no child", {3}, {1}, 0},
        {"nothing", {}, {}, 0},
    };
    for (const Case& c : cases) {
        list.SetExpanded(0, true);
        ASSERT_EQ(list.ListCount(), 4) << c.what;
        list.SetListIndex(-1);
        for (int row : c.select) list.SetSelected(row, true);
        SharedEngine::QuickLookFilesBRX({FolderItem(cache)}, false);
        changes = 0;
        // A real click on the folder's disclosure triangle.
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(10, 20));
        ASSERT_FALSE(list.Expanded(0)) << c.what;
        ASSERT_EQ(list.ListCount(), 2) << c.what;
        std::vector<int> selected;
        for (int r = 0; r < list.ListCount(); ++r)
            if (list.Selected(r)) selected.push_back(r);
        EXPECT_EQ(selected, c.want) << c.what;
        EXPECT_EQ(changes, c.changes) << c.what;
        ASSERT_TRUE(SharedEngine::xQuickLook());
        EXPECT_EQ(SharedEngine::xQuickLook()->previewItemAtIndex(0).path().toStdString(),
                  (c.changes ? app : cache).toStdString())
            << c.what;
    }
    // Removing the expanded folder takes the selection with it; nothing is handed on.
    list.SetExpanded(0, true);
    list.SetListIndex(1);
    changes = 0;
    list.RemoveRow(0);
    EXPECT_EQ(list.ListCount(), 1);
    EXPECT_EQ(list.ListIndex(), -1);
    EXPECT_EQ(changes, 0);
}

// The panel comes up beside the window whose list opened it, on the screen and
// clear of the window when there is room on either side (narrower, down to its
// least width, where it does not fit at the size the user gave it); without room
// it stays wholly on the screen. A panel the user left open stays where it is.
TEST_F(QuickLookTest, ThePanelOpensBesideItsWindowAndWhollyOnTheScreen)
{
    const std::vector<FolderItem> files{FolderItem(home.writeFile("a.txt", "alpha"))};
    QWidget host;
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    const QRect room = host.screen()->availableGeometry();
    const int w = room.width() / 4, h = room.height() / 3;
    QuickLookPanel& panel = QuickLookPanel::Shared();
    // The size the user gives it.
    SharedEngine::QuickLookFilesBRX(files, false);
    const QSize wanted(room.width() / 2, room.height() / 2);
    panel.resize(wanted);
    const int narrowRoom = QuickLookPanel::kMinimumWidth + 40;

    enum Side { Right, Left, RightNarrower, Overlapping };
    const struct {
        const char* name;
        QRect window;
        Side side;
    } cases[] = {
        {"wide at the left edge",
         {room.left(), room.top(), room.width() - QuickLookPanel::kGap - narrowRoom, h},
         RightNarrower},
        {"at the left edge", {room.left(), room.top(), w, h}, Right},
        {"at the right edge", {room.right() + 1 - w, room.top() + h, w, h}, Left},
        {"low on the screen", {room.left(), room.bottom() + 1 - h / 2, w, h / 2}, Right},
        {"filling the screen", room, Overlapping},
        {"wide in the middle", {room.left() + w / 2, room.top() + h / 2, room.width() - w, h}, Overlapping},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.side == RightNarrower && wanted.width() <= narrowRoom) continue;  // a screen too small for the case
        panel.hide();
        host.setGeometry(c.window);
        host.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        SharedEngine::QuickLookFilesBRX(files, false);
        ASSERT_TRUE(panel.isVisible());
        const QRect placed = panel.frameGeometry();
        const QRect beside = host.frameGeometry();
        EXPECT_TRUE(room.contains(placed))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height();
        EXPECT_EQ(panel.Opener(), &host);
        EXPECT_EQ(panel.height(), wanted.height());
        EXPECT_EQ(panel.width() == wanted.width(), c.side != RightNarrower);
        if (c.side == Right || c.side == RightNarrower) {
            EXPECT_EQ(placed.left(), beside.right() + 1 + QuickLookPanel::kGap);
        }
        if (c.side == RightNarrower) {
            EXPECT_EQ(placed.right(), room.right());
            EXPECT_GE(panel.width(), QuickLookPanel::kMinimumWidth);
        }
        if (c.side == Left) {
            EXPECT_EQ(placed.right() + 1 + QuickLookPanel::kGap, beside.left());
        }
        if (c.side != Overlapping) {
            EXPECT_FALSE(placed.intersects(beside));
            EXPECT_EQ(placed.top(), std::clamp(beside.top(), room.top(), room.bottom() + 1 - placed.height()));
        }
    }
    // Open, it is not moved by the next request.
    panel.move(room.topLeft() + QPoint(5, 5));
    const QPoint kept = panel.pos();
    SharedEngine::QuickLookFilesBRX(files, false);
    EXPECT_EQ(panel.pos(), kept);
}

// Space closes the panel whichever of its views has the keyboard, and the keyboard
// goes back to the window that opened it; Escape and Ctrl+W close it too.
TEST_F(QuickLookTest, SpaceClosesThePanelFromEachOfItsViews)
{
    const QString text = home.writeFile("notes.txt", QByteArray("line\n").repeated(400));
    const std::vector<FolderItem> files{FolderItem(text), FolderItem(home.writeFile("b.txt", "bravo"))};
    QWidget host;
    host.show();
    host.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    QuickLookPanel& panel = QuickLookPanel::Shared();
    for (const char* viewName : {"QPlainTextEdit", "QToolButton", "QuickLookPanel"}) {
        SCOPED_TRACE(viewName);
        SharedEngine::QuickLookFilesBRX(files, false);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
        ASSERT_EQ(panel.CurrentKind(), QuickLookPanel::Kind::Text);
        QWidget* view = &panel;
        for (QWidget* child : panel.findChildren<QWidget*>())
            if (child->inherits(viewName) && child->isVisible() && child->isEnabled()) {
                view = child;
                break;
            }
        ASSERT_TRUE(view->inherits(viewName));
        view->setFocus(Qt::TabFocusReason);
        QTest::keyClick(panel.windowHandle(), Qt::Key_Space);
        EXPECT_FALSE(panel.isVisible());
        EXPECT_EQ(panel.CurrentIndex(), 0) << "Space pressed a button instead";
        EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    }
    // Escape too; the arrows still walk the items.
    SharedEngine::QuickLookFilesBRX(files, false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    panel.setFocus();
    QTest::keyClick(panel.windowHandle(), Qt::Key_Right);
    EXPECT_EQ(panel.CurrentIndex(), 1);
    QTest::keyClick(panel.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    // Ctrl+W closes it as it closes a window, and not the window behind it.
    SharedEngine::QuickLookFilesBRX(files, false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    QTest::keyClick(panel.windowHandle(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_TRUE(host.isVisible());
}

TEST_F(QuickLookTest, AnItemSwappedForAPipeNeverStallsThePanel)
{
    // Another user keeps exchanging a previewed file with a pipe of the same name.
    // The panel once looked at the name and then opened it again by name: when the
    // pipe came in between, the window waited for a writer that never came.
    const QString path = home.writeFile("shared/picture.png", Png(20, 10));
    const QString spare = home.path() + "/shared/spare";
    ASSERT_EQ(::mkfifo(N(spare).constData(), 0666), 0);
    const QString other = home.writeFile("shared/notes.txt", "notes");
    SharedEngine::QuickLookFilesBRX({FolderItem(path), FolderItem(other)}, false);
    QuickLookPanel& panel = QuickLookPanel::Shared();

    const pid_t mainThread = ::gettid();
    std::atomic<bool> done{false};
    std::atomic<int> exchanges{0};
    std::atomic<int> stalls{0};
    std::thread swapper([&] {
        while (!done) {
            ::renameat2(AT_FDCWD, N(path).constData(), AT_FDCWD, N(spare).constData(), RENAME_EXCHANGE);
            ++exchanges;
            if (!SleepsOpening(mainThread)) continue;
            // The window waits on the pipe: count it, and let it go by opening the
            // pipe's other end once, whichever name it has now.
            ++stalls;
            for (const QString& name : {path, spare}) {
                struct stat st {};
                if (::lstat(N(name).constData(), &st) != 0 || !S_ISFIFO(st.st_mode)) continue;
                const int writer = ::open(N(name).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) ::close(writer);
            }
        }
    });
    // At least 400 looks, and on until the other user has exchanged the names
    // more often than that: a loaded machine may give its thread little time.
    for (int i = 0; i < 400 || exchanges.load() <= 400; ++i) panel.SetCurrentIndex(i % 2);
    done = true;
    swapper.join();
    EXPECT_GT(exchanges.load(), 400);
    EXPECT_EQ(stalls.load(), 0) << "the panel waited on the pipe";
}

TEST_F(QuickLookTest, OnlyARegularFileIsReadAndOnlySoMuch)
{
    const QString picture = home.writeFile("picture.png", Png(30, 20));
    const QString link = home.path() + "/link to picture.png";
    ASSERT_EQ(::symlink(N(picture).constData(), N(link).constData()), 0);
    const QString pipe = home.path() + "/pipe.txt";
    ASSERT_EQ(::mkfifo(N(pipe).constData(), 0600), 0);
    // A picture's reader stops at its end: what follows it is only there to make
    // the file larger than the panel reads.
    QByteArray large = Png(30, 20);
    large.append(QByteArray(QuickLookPanel::kImagePreviewBytes + 1 - large.size(), '\0'));
    const QString largePicture = home.writeFile("large.png", large);
    QByteArray fitting = Png(30, 20);
    fitting.append(QByteArray(QuickLookPanel::kImagePreviewBytes - fitting.size(), '\0'));
    const QString fittingPicture = home.writeFile("fitting.png", fitting);

    const struct {
        QString path;
        QuickLookPanel::Kind kind;
        const char* shows;
    } cases[] = {
        {picture, QuickLookPanel::Kind::Image, ""},
        {link, QuickLookPanel::Kind::Info, "Alias"},  // the link itself, never its target
        {pipe, QuickLookPanel::Kind::Info, "pipe.txt"},
        {largePicture, QuickLookPanel::Kind::Info, "large.png"},
        {fittingPicture, QuickLookPanel::Kind::Image, ""},
    };
    std::vector<FolderItem> files;
    for (const auto& c : cases) files.emplace_back(c.path);
    SharedEngine::QuickLookFilesBRX(files, false);
    QuickLookPanel& panel = QuickLookPanel::Shared();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].path.toStdString());
        panel.SetCurrentIndex(i);
        EXPECT_EQ(panel.CurrentKind(), cases[i].kind);
        EXPECT_TRUE(panel.ShownText().contains(cases[i].shows)) << panel.ShownText().toStdString();
    }
}
