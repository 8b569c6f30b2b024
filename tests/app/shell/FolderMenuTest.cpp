// The open and save panels and the folder pop-up menu built on them.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include "core/refs/SmartFolderItemBRX.h"
#include "platform/core/values/PlatformHooks.h"
#include "platform/core/values/SystemLog.h"
#include "platform/gui/FoundFileActions.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/fixtures/ByteNamed.h"
#include "tests/fixtures/DraggedUriList.h"
#include "tests/fixtures/PopupInput.h"
#include "ui/lists/PopupFolderMenuBRX.h"
#include "ui/window/FolderDialogsBRX.h"

namespace {

// Answers every panel for the user and keeps what the panel looked like.
struct PanelAnswer {
    explicit PanelAnswer(QStringList answer)
    {
        previous = FolderItemExtension::SetDialogRunner([this, answer](QFileDialog& d) {
            ++shown;
            acceptLabel = d.labelText(QFileDialog::Accept);
            fileMode = d.fileMode();
            saving = d.acceptMode() == QFileDialog::AcceptSave;
            auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            nameField = name ? name->text() : QString();
            return answer;
        });
    }
    ~PanelAnswer() { FolderItemExtension::SetDialogRunner(std::move(previous)); }
    FolderItemExtension::DialogRunner previous;
    int shown = 0;
    QString acceptLabel;
    QString nameField;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    bool saving = false;
};

QStringList rows(const PopupFolderMenuBRX& menu)
{
    QStringList texts;
    for (int i = 0; i < menu.count(); ++i)
        texts << (menu.itemText(i).isEmpty() ? QStringLiteral("-") : menu.itemText(i));
    return texts;
}

class FolderMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CorePreferences::Load();
        FoundFileActions::SetShowItemsHook([this](const QString& path) {
            revealed << path;
            return true;
        });
    }
    void TearDown() override { FoundFileActions::SetShowItemsHook(nullptr); }
    shelltest::FreshRun run;
    QStringList revealed;
};

}  // namespace

TEST_F(FolderMenuTest, SaveDefaultNameIsCutAndCleaned)
{
    const QString longStem(300, QLatin1Char('n'));
    const struct {
        QString given;
        QString expected;
    } cases[] = {
        {"Report.txt", "Report.txt"},
        {"a/b:c\\d.log", "a_b_c_d.log"},
        {longStem, QString(255, QLatin1Char('n'))},
        {longStem + ".crash", QString(249, QLatin1Char('n')) + ".crash"},
        {"ends with dot.", "ends with dot."},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.left(20).toStdString());
        EXPECT_EQ(FolderItemExtension::SaveDefaultName(c.given), c.expected);
    }
}

TEST_F(FolderMenuTest, SavePanelOffersTheCleanedNameAndAnswersTheChoice)
{
    const QString folder = run.home.folder("Desktop");
    {
        PanelAnswer answer({folder + "/chosen.txt"});
        const FolderItem chosen =
            FolderItemExtension::GetSaveFileBRX("Save Report", "", "crash:log/1.txt", FolderItem(folder), nullptr);
        EXPECT_EQ(answer.shown, 1);
        EXPECT_TRUE(answer.saving);
        EXPECT_EQ(answer.acceptLabel, QString("Save"));
        EXPECT_EQ(answer.nameField, QString("crash_log_1.txt"));
        EXPECT_EQ(chosen.path(), folder + "/chosen.txt");
    }
    PanelAnswer cancel({});
    EXPECT_TRUE(FolderItemExtension::GetSaveFileBRX("", "", "x.txt", FolderItem(), nullptr).isNull());
}

// The row of the panel's grid that holds the widget, or -1.
int rowOf(QFileDialog& panel, QWidget* widget)
{
    auto* grid = qobject_cast<QGridLayout*>(panel.layout());
    const int index = grid && widget ? grid->indexOf(widget) : -1;
    if (index < 0) return -1;
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return row;
}

// Works the real panel as its user does: types the names into the name field,
// presses Choose and answers what the panel then holds (nothing when it did not
// close with a choice).
struct PanelUser {
    explicit PanelUser(QString typed) : typed(std::move(typed))
    {
        previous = FolderItemExtension::SetDialogRunner([this](QFileDialog& d) {
            title = d.windowTitle();
            auto* label = d.findChild<QLabel*>(QStringLiteral("promptLabel"));
            prompt = label ? label->text() : QString();
            promptOnTop = label && rowOf(d, label) == 0 && rowOf(d, d.findChild<QWidget*>("fileNameEdit")) > 1;
            d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(this->typed);
            auto* buttons = d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
            QPushButton* choose = buttons->button(QDialogButtonBox::Open);
            if (!choose) choose = buttons->button(QDialogButtonBox::Save);
            chooseLabel = choose->text();
            chooseEnabled = choose->isEnabled();
            choose->click();
            return d.result() == QDialog::Accepted ? d.selectedFiles() : QStringList();
        });
    }
    ~PanelUser() { FolderItemExtension::SetDialogRunner(std::move(previous)); }
    FolderItemExtension::DialogRunner previous;
    QString typed;
    QString title;
    QString prompt;
    bool promptOnTop = false;
    QString chooseLabel;
    bool chooseEnabled = false;
};

TEST_F(FolderMenuTest, OpenPanelChoosesWhatTheOptionsAllow)
{
    const QString docs = run.home.folder("Documents");
    run.home.file("Documents/notes.txt");
    run.home.file("Documents/b.log");
    run.home.folder("Documents/Projects");
    run.home.folder("Documents/Other");
    const struct {
        const char* name;
        bool folders;
        bool files;
        bool multiple;
        const char* typed;
        QStringList chosen;
    } cases[] = {
        {"both: a file", true, true, false, "notes.txt", {"notes.txt"}},
        {"both: a folder", true, true, false, "Projects", {"Projects"}},
        {"both, several", true, true, true, "\"b.log\" \"Projects\" \"notes.txt\"", {"b.log", "Projects", "notes.txt"}},
        {"folders: a folder", true, false, false, "Projects", {"Projects"}},
        {"folders: never a file", true, false, false, "notes.txt", {}},
        {"folders, several", true, false, true, "\"Projects\" \"Other\"", {"Projects", "Other"}},
        {"files: a file", false, true, false, "notes.txt", {"notes.txt"}},
        {"files: a folder is opened, not chosen", false, true, false, "Projects", {}},
        {"files, several", false, true, true, "\"notes.txt\" \"b.log\"", {"notes.txt", "b.log"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PanelUser user(QString::fromUtf8(c.typed));
        FolderDialogOptionsBRX options;
        options.AllowFolderSelection = c.folders;
        options.AllowFileSelection = c.files;
        options.AllowMultipleSelection = c.multiple;
        options.StartDirectory = FolderItem(docs);
        QStringList chosen;
        for (const FolderItem& item : FolderItemExtension::GetOpenMasterDialogBRX(options))
            chosen << item.path().mid(docs.size() + 1);
        EXPECT_EQ(chosen, c.chosen);
        // The button says what it will do: choose, or (a folder where only files
        // may be chosen) open the folder.
        if (!c.chosen.isEmpty()) {
            EXPECT_TRUE(user.chooseEnabled);
            EXPECT_EQ(user.chooseLabel, QString("Choose"));
        }
        EXPECT_EQ(user.title, QString("Open"));
        EXPECT_TRUE(user.prompt.isEmpty());
    }
    FolderDialogOptionsBRX types;
    types.FilterExtensions = {{"Text", " .txt; log ;.md"}};
    EXPECT_EQ(types.ExtensionList(), (QStringList{"txt", "log", "md"}));
}

TEST_F(FolderMenuTest, FolderClickedInTheListIsChosen)
{
    const QString docs = run.home.folder("Documents");
    run.home.folder("Documents/Projects");
    run.home.file("Documents/notes.txt");
    QString caption;
    FolderItemExtension::DialogRunner previous = FolderItemExtension::SetDialogRunner([&](QFileDialog& d) {
        d.show();
        auto* list = d.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QModelIndex projects;
        const bool listed = QTest::qWaitFor(
            [&] {
                for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
                    const QModelIndex item = list->model()->index(row, 0, list->rootIndex());
                    if (item.data().toString() == QLatin1String("Projects")) projects = item;
                }
                return projects.isValid();
            },
            30000);
        if (!listed) return QStringList();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(projects).center());
        QPushButton* choose =
            d.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open);
        caption = choose->text();
        choose->click();
        return d.result() == QDialog::Accepted ? d.selectedFiles() : QStringList();
    });
    FolderDialogOptionsBRX options;
    options.StartDirectory = FolderItem(docs);
    const std::vector<FolderItem> chosen = FolderItemExtension::GetOpenMasterDialogBRX(options);
    FolderItemExtension::SetDialogRunner(std::move(previous));
    EXPECT_EQ(caption, QString("Choose"));
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.front().path(), docs + "/Projects");
}

TEST_F(FolderMenuTest, PromptIsThePanelsMessageNotItsTitle)
{
    const QString docs = run.home.folder("Documents");
    FolderDialogOptionsBRX options;
    options.Prompt = "Choose the folder to search & its items";
    options.StartDirectory = FolderItem(docs);
    {
        PanelUser user{QString()};
        FolderItemExtension::GetOpenMasterDialogBRX(options);
        EXPECT_EQ(user.title, QString("Open"));
        EXPECT_EQ(user.prompt, options.Prompt);
        EXPECT_TRUE(user.promptOnTop);
    }
    PanelUser saving("report.txt");
    options.Title.clear();
    EXPECT_EQ(FolderItemExtension::GetSaveMasterDialogbRX(options).path(), docs + "/report.txt");
    EXPECT_EQ(saving.prompt, options.Prompt);
    EXPECT_FALSE(saving.title.contains(options.Prompt));
}

namespace {

// Links of every kind below Documents, made with the targets named as given.
struct Links {
    explicit Links(const shelltest::FreshRun& run)
    {
        docs = run.home.folder("Documents");
        projects = run.home.folder("Documents/Projects");
        notes = run.home.file("Documents/notes.txt");
        const std::pair<QString, QString> made[] = {
            {"to Projects", projects},    {"to notes", notes},          {"chain", docs + "/to notes"},
            {"dangling", docs + "/gone"}, {"loop a", docs + "/loop b"}, {"loop b", docs + "/loop a"},
            {"relative", "Projects"},
        };
        for (const auto& [name, target] : made)
            ok = ok && ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at(name)).constData()) == 0;
    }
    QString at(const QString& name) const { return docs + "/" + name; }
    // Where a link ends up, as the file system names it.
    static QString real(const QString& path) { return QFileInfo(path).canonicalFilePath(); }
    bool ok = true;
    QString docs, projects, notes;
};

}  // namespace

// The open panel answers what a chosen link points to, as long as the options ask
// for that and the link leads somewhere; a link that leads nowhere is the choice
// itself.
TEST_F(FolderMenuTest, OpenPanelAnswersTheTargetsOfChosenLinks)
{
    const Links links(run);
    ASSERT_TRUE(links.ok);
    const struct {
        const char* chosen;
        QString resolved;
    } cases[] = {
        {"to Projects", Links::real(links.projects)},
        {"to notes", Links::real(links.notes)},
        {"chain", Links::real(links.notes)},
        {"relative", Links::real(links.projects)},
        {"dangling", links.at("dangling")},
        {"loop a", links.at("loop a")},
        {"notes.txt", links.notes},
    };
    for (const bool resolve : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.chosen) + (resolve ? ", resolved" : ", as chosen"));
            PanelAnswer answer({links.at(c.chosen)});
            FolderDialogOptionsBRX options;
            options.ResolveAliases = resolve;
            options.StartDirectory = FolderItem(links.docs);
            const std::vector<FolderItem> chosen = FolderItemExtension::GetOpenMasterDialogBRX(options);
            ASSERT_EQ(chosen.size(), 1u);
            EXPECT_EQ(chosen.front().path(), resolve ? c.resolved : links.at(c.chosen));
        }
    }

    // Several at once: each is resolved, in the panel's order.
    PanelAnswer several({links.at("to notes"), links.notes, links.at("to Projects")});
    FolderDialogOptionsBRX options;
    options.AllowMultipleSelection = true;
    QStringList chosen;
    for (const FolderItem& item : FolderItemExtension::GetOpenMasterDialogBRX(options)) chosen << item.path();
    EXPECT_EQ(chosen, (QStringList{Links::real(links.notes), links.notes, Links::real(links.projects)}));
}

// The real panel, a link to a folder typed and chosen: the default options give the
// folder.
TEST_F(FolderMenuTest, LinkChosenInThePanelGivesItsTarget)
{
    const Links links(run);
    ASSERT_TRUE(links.ok);
    PanelUser user("to Projects");
    FolderDialogOptionsBRX options;
    options.StartDirectory = FolderItem(links.docs);
    const std::vector<FolderItem> chosen = FolderItemExtension::GetOpenMasterDialogBRX(options);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen.front().path(), Links::real(links.projects));
}

TEST_F(FolderMenuTest, RowsFollowTheCurrentItem)
{
    PopupFolderMenuBRX menu;
    int changes = 0;
    menu.folderEvents.FileChanged = [&] { ++changes; };
    menu.OpenBRX();
    EXPECT_EQ(rows(menu), (QStringList{"None", "-", "Choose..."}));
    EXPECT_EQ(menu.currentIndex(), 0);

    const QString folder = run.home.folder("Documents/Tom & Jerry");
    menu.SetCurrentFile(SmartFolderItemBRX::Create(FolderItem(folder)));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(rows(menu), (QStringList{"None", "-", "Tom & Jerry", "-", "Choose...", "-", "Reveal \"Tom & Jerry\"",
                                       "Open \"Tom & Jerry\""}));
    EXPECT_EQ(menu.currentIndex(), 2);
    menu.HideLaunchMenuItem = true;
    menu.ResetupMenu();
    EXPECT_EQ(rows(menu).last(), QString("Reveal \"Tom & Jerry\""));

    // Reveal goes to the file manager and puts the selection back.
    menu.setCurrentIndex(6);
    emit menu.activated(6);
    EXPECT_EQ(revealed, QStringList{folder});
    EXPECT_EQ(menu.currentIndex(), 2);
    EXPECT_EQ(changes, 1);

    // None clears the item, once.
    menu.setCurrentIndex(0);
    emit menu.activated(0);
    EXPECT_EQ(menu.CurrentFile(), nullptr);
    EXPECT_EQ(changes, 2);

    // Choose...: a cancelled panel changes nothing; a chosen folder becomes current.
    {
        PanelAnswer cancel({});
        menu.setCurrentIndex(2);
        emit menu.activated(2);
        EXPECT_EQ(changes, 2);
        EXPECT_EQ(menu.currentIndex(), 0);
    }
    PanelAnswer answer({run.root.applications()});
    menu.setCurrentIndex(2);
    emit menu.activated(2);
    EXPECT_EQ(changes, 3);
    ASSERT_NE(menu.CurrentFile(), nullptr);
    EXPECT_EQ(menu.CurrentFile()->GetFile().path(), run.root.applications());
}

// The pop-up keeps what a chosen link points to, not the link: a link removed or
// pointed elsewhere later must not change the folder searched.
TEST_F(FolderMenuTest, ChooseKeepsTheTargetOfAChosenLink)
{
    const Links links(run);
    ASSERT_TRUE(links.ok);
    PopupFolderMenuBRX menu;
    menu.OpenBRX();
    int changes = 0;
    menu.folderEvents.FileChanged = [&] { ++changes; };
    PanelAnswer answer({links.at("to Projects")});
    const int choose = 2;
    ASSERT_EQ(menu.itemText(choose), QString("Choose..."));
    menu.setCurrentIndex(choose);
    emit menu.activated(choose);
    EXPECT_EQ(answer.shown, 1);
    EXPECT_EQ(changes, 1);
    ASSERT_NE(menu.CurrentFile(), nullptr);
    EXPECT_EQ(menu.CurrentFile()->GetFile().path(), Links::real(links.projects));
    EXPECT_EQ(menu.itemText(menu.currentIndex()), QString("Projects"));
}

TEST_F(FolderMenuTest, RowsActOnlyWhenChosenFromTheOpenMenu)
{
    QStringList opened;
    FoundFileActions::SetOpenUrlHook([&opened](const QUrl& url) {
        opened << url.toLocalFile();
        return true;
    });
    PanelAnswer panel({});
    PopupFolderMenuBRX menu;
    menu.resize(240, 22);
    int changes = 0;
    menu.folderEvents.FileChanged = [&] { ++changes; };
    const QString folder = run.home.folder("Documents/Projects");
    menu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    menu.SetCurrentFile(SmartFolderItemBRX::Create(FolderItem(folder)));
    changes = 0;

    // Wheel notches and keys over the closed pop-up: no row runs its command.
    fixtures::TurnWheel(menu, 1);
    fixtures::TurnWheel(menu, -6);
    fixtures::PressStrayKeys(menu);
    EXPECT_EQ(changes, 0);
    ASSERT_NE(menu.CurrentFile(), nullptr);
    EXPECT_EQ(menu.CurrentFile()->GetFile().path(), folder);
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(panel.shown, 0);
    EXPECT_EQ(menu.currentIndex(), 2);

    // Chosen from the open menu, the same rows act.
    fixtures::ChooseFromOpenMenu(menu, 7);  // Open "Projects"
    EXPECT_EQ(opened, QStringList{folder});
    fixtures::ChooseFromOpenMenu(menu, 0);  // None
    EXPECT_EQ(menu.CurrentFile(), nullptr);
    EXPECT_EQ(changes, 1);
    FoundFileActions::SetOpenUrlHook(nullptr);
}

TEST_F(FolderMenuTest, MissingItemAndFailedRevealAreHeard)
{
    int beeps = 0;
    PlatformHooks::SetBeep([&beeps] { ++beeps; });
    QStringList opened;
    bool desktopAnswers = true;
    FoundFileActions::SetOpenUrlHook([&](const QUrl& url) {
        opened << url.toLocalFile();
        return desktopAnswers;
    });
    FoundFileActions::SetShowItemsHook([](const QString&) { return false; });  // no file manager
    SystemLog::Capture log;
    PopupFolderMenuBRX menu;
    menu.resize(240, 22);
    menu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QString folder = run.home.folder("Documents/Gone");
    menu.SetCurrentFile(SmartFolderItemBRX::Create(FolderItem(folder)));
    const int reveal = 6, open = 7;

    // Neither a file manager nor the desktop takes the item: a beep and a log line.
    desktopAnswers = false;
    fixtures::ChooseFromOpenMenu(menu, reveal);
    EXPECT_EQ(opened, QStringList{run.home.path() + "/Documents"});
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(log.contains(folder));

    // The item is gone: Reveal only beeps, Open does nothing at all.
    QDir(folder).removeRecursively();
    opened.clear();
    fixtures::ChooseFromOpenMenu(menu, reveal);
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(opened.isEmpty());
    fixtures::ChooseFromOpenMenu(menu, open);
    EXPECT_EQ(beeps, 2);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(menu.count(), 8);

    PlatformHooks::SetBeep(nullptr);
    FoundFileActions::SetOpenUrlHook(nullptr);
}

// A folder whose name holds a byte that is not UTF-8, dragged as a file manager sends
// it ("%E9") and as a careless source may (the byte itself), beside one whose name
// reads the same with U+FFFD in its place: the control does not offer to take it, a
// drop all the same changes nothing, and the neighbour never becomes the current item.
TEST_F(FolderMenuTest, AFolderWhosePathIsNotTextIsNotTaken)
{
    const fixtures::ByteNamed bytes(run.home.folder("Documents/Plain"), "Proj\xE9");
    const QString neighbour = run.home.folder("Documents/" + bytes.shownName());
    QMimeData encoded;
    encoded.setUrls({bytes.url()});
    const fixtures::DraggedUriList raw(bytes.rawUri() + "\r\n");
    for (const QMimeData* data : {static_cast<const QMimeData*>(&encoded), static_cast<const QMimeData*>(&raw)}) {
        SCOPED_TRACE(data == &encoded ? "encoded" : "raw");
        PopupFolderMenuBRX menu;
        menu.SelectionMode = 2;
        menu.OpenBRX();  // registers for drops
        int changes = 0;
        menu.folderEvents.FileChanged = [&] { ++changes; };
        EXPECT_FALSE(menu.AcceptsDroppedItem(FolderItem::FromNativePath(bytes.nativePath())));

        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&menu, &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&menu, &move);
        EXPECT_FALSE(move.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&menu, &drop);
        EXPECT_FALSE(drop.isAccepted());
        EXPECT_EQ(menu.CurrentFile(), nullptr);
        EXPECT_EQ(changes, 0);

        // The neighbour, dragged itself, is taken.
        QMimeData itself;
        itself.setUrls({QUrl::fromLocalFile(neighbour)});
        QDragEnterEvent offered(QPoint(5, 5), Qt::CopyAction, &itself, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&menu, &offered);
        EXPECT_TRUE(offered.isAccepted());
        QDropEvent taken(QPointF(5, 5), Qt::CopyAction, &itself, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&menu, &taken);
        ASSERT_NE(menu.CurrentFile(), nullptr);
        EXPECT_EQ(menu.CurrentFile()->GetFile().path(), neighbour);
    }
}

// A folder named as "file://localhost/…" is a folder of this machine; one of another
// host is not.
TEST_F(FolderMenuTest, ALocalhostURLNamesALocalFolder)
{
    const QString folder = run.home.folder("Documents/Projects");
    const struct {
        QByteArray uri;
        bool taken;
    } cases[] = {{"file://localhost" + QFile::encodeName(folder), true},
                 {"file://elsewhere" + QFile::encodeName(folder), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri.constData());
        PopupFolderMenuBRX menu;
        menu.SelectionMode = 2;
        menu.OpenBRX();
        const fixtures::DraggedUriList data(c.uri + "\r\n");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&menu, &enter);
        EXPECT_EQ(enter.isAccepted(), c.taken);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&menu, &drop);
        EXPECT_EQ(menu.CurrentFile() != nullptr, c.taken);
        if (menu.CurrentFile()) {
            EXPECT_EQ(menu.CurrentFile()->GetFile().path(), folder);
        }
    }
}

TEST_F(FolderMenuTest, DropsFollowTheSelectionMode)
{
    const QString file = run.home.file("Documents/notes.txt");
    const QString folder = run.home.folder("Documents/Projects");
    const struct {
        int32_t mode;
        bool file;
        bool folder;
    } cases[] = {{0, true, true}, {1, true, false}, {2, false, true}, {7, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        PopupFolderMenuBRX menu;
        menu.SelectionMode = c.mode;
        EXPECT_EQ(menu.AcceptsDroppedItem(FolderItem(file)), c.file);
        EXPECT_EQ(menu.AcceptsDroppedItem(FolderItem(folder)), c.folder);
        menu.DropItem(FolderItem(folder));
        EXPECT_EQ(menu.CurrentFile() != nullptr, c.folder);
    }
}
