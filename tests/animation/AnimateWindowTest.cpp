/*
 * Runs an animation on a real window from Show to the end of the scheduler's work, then compares
 * the final bounds.
 */
#include <QTest>

#include <gtest/gtest.h>

#include "animation/AKCore.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/window/WindowBRX.h"

// A shown window animated on the real timer and clock, through the event loop.
TEST(AnimateWindow, ShownWindowEndsAtTheTargetFrame)
{
    auto* w = new WindowBRX;
    w->setGeometry(100, 100, 300, 200);
    w->Show(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 60000));

    const AKCore::AKRect target = AKCore::CreateRect(140, 180, 260, 420);
    AKCore::Animate(w, target, 0.2, 3);
    ASSERT_NE(AKCore::AnimTimer(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return AKCore::AnimTimer() == nullptr; }, 20000));
    EXPECT_TRUE(AKCore::Tasks().empty());
    EXPECT_EQ(AKCore::AKBounds(*w), target);
    // CreateRect takes top, left, height, width but QRect takes left, top, width, height, hence
    // the swapped numbers.
    EXPECT_EQ(w->geometry(), QRect(180, 140, 420, 260));
    CloseAllWindowsForTest();
}
