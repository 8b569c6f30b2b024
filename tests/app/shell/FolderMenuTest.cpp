// The open and save panels and the folder pop-up menu built on them.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLineEdit>

#include "core/refs/SmartFolderItemBRX.h"
#include "platform/gui/FoundFileActions.h"
#include "tests/app/shell/ShellTestSupport.h"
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

TEST_F(FolderMenuTest, OpenPanelFollowsTheOptions)
{
    const struct {
        bool folders;
        bool files;
        QFileDialog::FileMode mode;
    } cases[] = {{true, true, QFileDialog::Directory},
                 {true, false, QFileDialog::Directory},
                 {false, true, QFileDialog::ExistingFile}};
    for (const auto& c : cases) {
        PanelAnswer answer({run.root.applications()});
        FolderDialogOptionsBRX options;
        options.AllowFolderSelection = c.folders;
        options.AllowFileSelection = c.files;
        const std::vector<FolderItem> chosen = FolderItemExtension::GetOpenMasterDialogBRX(options);
        EXPECT_EQ(answer.fileMode, c.mode);
        EXPECT_EQ(answer.acceptLabel, QString("Choose"));
        ASSERT_EQ(chosen.size(), 1u);
        EXPECT_EQ(chosen.front().path(), run.root.applications());
    }
    FolderDialogOptionsBRX types;
    types.FilterExtensions = {{"Text", " .txt; log ;.md"}};
    EXPECT_EQ(types.ExtensionList(), (QStringList{"txt", "log", "md"}));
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
