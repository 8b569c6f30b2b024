// The editable combo box: its history records only changes nobody reported,
// its context menu, and its list with tags.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "tests/ui/controls/TextControlTestSupport.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/controls/ComboBoxUndo.h"

namespace {

class ComboBoxUndoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = textcontrols::MakeForm(&content);
        combo = new ComboBoxUndo(content);
        combo->resize(200, 28);
        other = new QPushButton(QStringLiteral("OK"), content);
        other->move(0, 60);
        combo->show();
        other->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        combo->events.TextChanged = [this] { ++changes; };
    }
    void TearDown() override { CloseAllWindowsForTest(); }

    // A change of the text the framework did not report.
    void setUnreported(const QString& text)
    {
        const QSignalBlocker quiet(combo);
        combo->setEditText(text);
    }
    void focusCombo()
    {
        combo->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(combo->HasFocusBRX());
    }
    void leave() { other->setFocus(Qt::TabFocusReason); }

    WindowBRX* window = nullptr;
    QWidget* content = nullptr;
    ComboBoxUndo* combo = nullptr;
    QPushButton* other = nullptr;
    int changes = 0;
};

TEST_F(ComboBoxUndoTest, OnlyUnreportedChangesAreRecorded)
{
    focusCombo();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("typed"));  // reported
    const int reported = changes;
    leave();
    EXPECT_EQ(changes, reported);
    EXPECT_EQ(combo->UndoHistoryBRX(), QStringList{QString()});

    focusCombo();
    setUnreported(QStringLiteral("quiet"));
    leave();
    EXPECT_EQ(changes, reported + 1);
    EXPECT_EQ(combo->UndoHistoryBRX(), (QStringList{QString(), QStringLiteral("quiet")}));
    focusCombo();
    leave();  // nothing new
    EXPECT_EQ(changes, reported + 1);

    textcontrols::PopupStandIn popup(QStringLiteral("Undo"));
    textcontrols::RightClick(combo->lineEdit());
    EXPECT_EQ(combo->currentText(), QString());
    EXPECT_EQ(combo->UndoHistoryBRX(), QStringList{QString()});
}

TEST_F(ComboBoxUndoTest, ResetUndoAfterFillingLeavesOneTextAndNoChange)
{
    combo->SetText(QStringLiteral("filled"));
    const int before = changes;
    window->ResetUndo();
    EXPECT_EQ(combo->UndoHistoryBRX(), QStringList{QStringLiteral("filled")});
    EXPECT_EQ(changes, before);
}

TEST_F(ComboBoxUndoTest, RightClickFocusesAndShowsTheMenu)
{
    combo->SetText(QStringLiteral("abcd"));
    ASSERT_FALSE(combo->HasFocusBRX());
    QApplication::clipboard()->setText(QStringLiteral("XY"));
    textcontrols::PopupStandIn popup;  // chooses nothing
    textcontrols::RightClick(combo->lineEdit());
    EXPECT_TRUE(combo->HasFocusBRX());
    EXPECT_EQ(popup.shown, 1);
    EXPECT_EQ(
        popup.described,
        QStringLiteral("(Undo) - (Cut) (Copy) Paste (Delete) - Select All - Speech[Start Speaking Stop Speaking]"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("abcd"));
}

TEST_F(ComboBoxUndoTest, PasteReplacesTheSelection)
{
    combo->SetText(QStringLiteral("abcd"));
    focusCombo();
    combo->lineEdit()->setSelection(1, 2);
    QApplication::clipboard()->setText(QStringLiteral("XY"));
    textcontrols::PopupStandIn popup(QStringLiteral("Paste"));
    textcontrols::RightClick(combo->lineEdit());
    EXPECT_EQ(combo->currentText(), QStringLiteral("aXYd"));
    EXPECT_EQ(combo->lineEdit()->cursorPosition(), 3);
    popup.choose(QStringLiteral("Select All"));
    textcontrols::RightClick(combo->lineEdit());
    popup.choose(QStringLiteral("Cut"));
    textcontrols::RightClick(combo->lineEdit());
    EXPECT_EQ(combo->currentText(), QString());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("aXYd"));
}

TEST_F(ComboBoxUndoTest, RowsKeepTheirTagsAndLeaveTheText)
{
    combo->SetText(QStringLiteral("typed"));
    for (const char* row : {"one", "two", "three"}) combo->AddRowWithTagBRX(QLatin1String(row), QString());
    combo->AddRowWithTagBRX(QStringLiteral("four"), 4);
    EXPECT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemData(3).toInt(), 4);
    EXPECT_EQ(combo->currentText(), QStringLiteral("typed"));
    combo->setCurrentIndex(1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("two"));
    // Return does not add the entry to the list.
    focusCombo();
    combo->SetText(QStringLiteral("new"));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(combo->count(), 4);
}

}  // namespace
