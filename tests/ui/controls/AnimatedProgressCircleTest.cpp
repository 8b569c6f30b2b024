#include "platform/core/values/SystemLog.h"
#include "tests/ui/controls/ControlTestSupport.h"
#include "ui/controls/AnimatedProgressCircleQZ.h"
#include "ui/graphics/ProjectPictures.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace controltest;

namespace {

struct BundleFrames {
    BundleFrames() { ProjectPictures::SetResourcesFolder(QStringLiteral(PURGELANE_APP_DIR "/Contents/Resources")); }
    ~BundleFrames() { ProjectPictures::SetResourcesFolder(QString()); }
};

// A circle on screen (repaints only reach visible widgets), its clock in hand.
struct Spinner {
    FakeTicks ticks;
    QWidget window;
    AnimatedProgressCircleQZ* circle = new AnimatedProgressCircleQZ(&window);
    Spinner()
    {
        window.resize(300, 300);
        circle->setGeometry(22, 22, 256, 256);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    int paintAfter(double ticksPassed)
    {
        ticks.now += ticksPassed;
        circle->repaint();
        return circle->CurrentRotation();
    }
};

}  // namespace

TEST(ProgressCircle, OneStepPerPaintOnlyAfterMoreThanTwoTicks)
{
    BundleFrames frames;
    Spinner s;
    s.circle->StartAnimation();
    EXPECT_EQ(s.circle->CurrentRotation(), 12);  // the first repaint steps at once
    EXPECT_TRUE(s.circle->IsSpinning());
    EXPECT_EQ(s.circle->Timer()->interval(), 33);
    EXPECT_EQ(s.paintAfter(2), 12);
    EXPECT_EQ(s.paintAfter(1), 24);  // 3 ticks after the last step
    EXPECT_EQ(s.paintAfter(0), 24);
    for (int angle = 36; angle < 360; angle += 12) EXPECT_EQ(s.paintAfter(3), angle);
    EXPECT_EQ(s.paintAfter(3), 0);  // from 348 to 0, never 360
}

TEST(ProgressCircle, StopRepaintsOnceAndOnlyWhileRunning)
{
    BundleFrames frames;
    Spinner s;
    s.circle->StartAnimation();
    s.ticks.now += 3;
    s.circle->StopAnimation(true);
    EXPECT_FALSE(s.circle->IsSpinning());
    EXPECT_EQ(s.circle->CurrentRotation(), 24);  // the last repaint stepped once more
    s.ticks.now += 3;
    s.circle->StopAnimation(true);  // already off: nothing at all
    EXPECT_EQ(s.circle->CurrentRotation(), 24);
    s.ticks.now += 3;
    s.circle->StopAnimation(false);  // resumes from where it stood
    EXPECT_TRUE(s.circle->IsSpinning());
    EXPECT_EQ(s.circle->CurrentRotation(), 36);
    s.circle->StopAnimation(true);
}

TEST(ProgressCircle, StopBeforeOpenAndMissingFramesAreHarmless)
{
    QTemporaryDir empty;
    ProjectPictures::SetResourcesFolder(empty.path());
    SystemLog::Capture log;
    {
        AnimatedProgressCircleQZ unopened;
        unopened.StopAnimation(true);  // no timer yet: nothing happens
        EXPECT_EQ(unopened.Timer(), nullptr);
    }
    Spinner s;
    s.circle->StartAnimation();  // every frame missing: draws nothing, no crash
    EXPECT_EQ(s.paintAfter(3), 24);
    s.circle->StopAnimation(true);
    ProjectPictures::SetResourcesFolder(QString());
    EXPECT_EQ(log.lines().filter("picBusyAnimated0").size(), 1);
}

TEST(ProgressCircle, HalfTurnShowsTheSameFrame)
{
    BundleFrames frames;
    Spinner s;
    s.circle->StartAnimation();
    QImage at[2];
    for (int turn = 0; turn < 2; ++turn) {
        while (s.circle->CurrentRotation() != 96 + turn * 180) s.paintAfter(3);
        at[turn] = s.circle->grab().toImage();
    }
    EXPECT_EQ(at[0], at[1]);
    s.ticks.now += 3;
    const QImage next = s.circle->grab().toImage();  // a paint that steps: another frame
    EXPECT_NE(next, at[1]);
    s.circle->StopAnimation(true);
}
