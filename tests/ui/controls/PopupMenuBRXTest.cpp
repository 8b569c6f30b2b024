#include "tests/fixtures/PopupInput.h"
#include "tests/ui/pictures/PictureTestHelpers.h"
#include "ui/controls/PopupMenuBRX.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>

#include <stdexcept>

using namespace picturetest;

namespace {

// Rows: 0 "Normal" tag 0; 1 "Secure" tag "2" (text); 2 "Military" tag 2; 3 "Other"
// tag "x"; 4 "R&&D" (added with escaping) tag 7.
void fill(PopupMenuBRX& pop)
{
    pop.AddRowWithTagBRX(QStringLiteral("Normal"), Variant(int32_t(0)), nullptr, false);
    pop.AddRowWithTagBRX(QStringLiteral("Secure"), Variant(QStringLiteral("2")), nullptr, false);
    pop.AddRowWithTagBRX(QStringLiteral("Military"), Variant(int32_t(2)), nullptr, false);
    pop.AddRowWithTagBRX(QStringLiteral("Other"), Variant(QStringLiteral("x")), nullptr, false);
    pop.AddRowWithTagBRX(QStringLiteral("R&D"), Variant(int32_t(7)), nullptr, true);
}

}  // namespace

TEST(PopupMenu, SelectionByTagOrTextWithFallback)
{
    struct Case {
        const char* name;
        Variant value;
        bool byTag;
        Variant fallback;
        bool matchFallback;
        int selected;
    } cases[] = {
        {"a number matches a tag holding it as text, the first of equals", int32_t(2), true, int32_t(-2), false, 1},
        {"text tags compare without case", QStringLiteral("X"), true, int32_t(-2), false, 3},
        {"a tag as a double", 7.0, true, int32_t(-2), false, 4},
        {"text that is no number matches no numeric tag", QStringLiteral("zero"), true, int32_t(-2), false, -1},
        {"by text without case", QStringLiteral("military"), false, int32_t(-2), false, 2},
        {"by text against the stored, escaped text", QStringLiteral("r&&d"), false, int32_t(-2), false, 4},
        {"the unescaped text is not the stored one", QStringLiteral("R&D"), false, int32_t(-2), false, -1},
        {"fallback matched by tag", int32_t(9), true, int32_t(0), true, 0},
        {"fallback matched by text", QStringLiteral("none"), false, QStringLiteral("SECURE"), true, 1},
        {"fallback that matches nothing either", int32_t(9), true, int32_t(8), true, -1},
        {"fallback as a row index", int32_t(9), true, int32_t(1), false, 1},
        {"fallback -1 selects none", int32_t(9), true, int32_t(-1), false, -1},
        {"fallback -2 selects none", int32_t(9), true, int32_t(-2), false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PopupMenuBRX pop;
        fill(pop);
        pop.setCurrentIndex(3);
        pop.SetPopupSelectionBRX(c.value, c.byTag, c.fallback, c.matchFallback);
        EXPECT_EQ(pop.currentIndex(), c.selected);
    }
}

TEST(PopupMenu, RowsKeepTheirTagTextAndIcon)
{
    PopupMenuBRX pop;
    fill(pop);
    EXPECT_EQ(pop.List(4), QStringLiteral("R&&D"));
    EXPECT_EQ(pop.itemText(4), QStringLiteral("R&D"));  // shown as one literal "&"
    EXPECT_EQ(pop.RowTag(1), Variant(QStringLiteral("2")));
    EXPECT_TRUE(pop.itemIcon(0).isNull());

    auto icon = PictureBRX::Make(solid(12, 12, Qt::red, 0), solid(24, 24, Qt::blue, 0));
    pop.AddRowWithTagBRX(QStringLiteral("With icon"), Variant(int32_t(5)), icon, false);
    const QIcon shown = pop.itemIcon(5);
    ASSERT_FALSE(shown.isNull());
    // The icon takes the 1x picture's size in points, whichever picture it is from:
    // 12 pixels at 1x, 24 (from the 2x picture) at 2x.
    const int scale = int(pop.devicePixelRatioF() + 0.5);
    EXPECT_EQ(shown.availableSizes().value(0), QSize(12, 12) * scale);

    EXPECT_THROW(pop.SetPopMenuIconBRX(6, QImage(4, 4, QImage::Format_RGB32)), std::out_of_range);
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::green);
    pop.SetPopMenuIconBRX(0, img);
    EXPECT_EQ(pop.itemIcon(0).availableSizes().value(0), QSize(32, 32));  // 16 points at 2x detail
}

TEST(PopupMenu, OnlyAChoiceFromTheOpenMenuChangesTheRow)
{
    PopupMenuBRX pop;
    fill(pop);
    pop.resize(200, 22);
    pop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pop));
    pop.setCurrentIndex(2);
    QSignalSpy changed(&pop, &QComboBox::currentIndexChanged);
    QSignalSpy chosen(&pop, &QComboBox::activated);
    fixtures::TurnWheel(pop, 1);
    fixtures::TurnWheel(pop, -2);
    fixtures::PressStrayKeys(pop);
    EXPECT_EQ(pop.currentIndex(), 2);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(chosen.count(), 0);
    // The keys that step the rows open the menu instead.
    QTest::keyClick(&pop, Qt::Key_Down);
    EXPECT_TRUE(pop.view()->isVisible());
    pop.hidePopup();

    fixtures::ChooseFromOpenMenu(pop, 0);
    EXPECT_EQ(pop.currentIndex(), 0);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), 0);
}

TEST(PopupMenu, ChordsOnAClosedPopupReachOnlyTheWindowsShortcuts)
{
    // The pop-up in a window with shortcuts as the menu bar gives them to it;
    // Ctrl+M shares its letter with the row "Military".
    QWidget window;
    auto* pop = new PopupMenuBRX(&window);
    fill(*pop);
    pop->resize(200, 22);
    int closes = 0, minimizes = 0;
    for (auto [key, count] : {std::pair{Qt::Key_W, &closes}, std::pair{Qt::Key_M, &minimizes}}) {
        auto* item = new QAction(&window);
        item->setShortcut(QKeySequence(Qt::ControlModifier | key));
        item->setShortcutContext(Qt::WindowShortcut);
        QObject::connect(item, &QAction::triggered, [count] { ++*count; });
        window.addAction(item);
    }
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    pop->setFocus();
    pop->setCurrentIndex(0);
    QSignalSpy changed(pop, &QComboBox::currentIndexChanged);
    QSignalSpy chosen(pop, &QComboBox::activated);

    fixtures::PressStrayKeys(*pop);
    // The offscreen platform leaves no window active once a menu has shown and
    // closed; a desktop gives the activation back to the window.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    pop->setFocus();
    QTest::keyClick(pop, Qt::Key_W, Qt::ControlModifier);
    QTest::keyClick(pop, Qt::Key_M, Qt::ControlModifier);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(minimizes, 1);
    EXPECT_EQ(pop->currentIndex(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(chosen.count(), 0);
    EXPECT_FALSE(pop->view()->isVisible());
}
