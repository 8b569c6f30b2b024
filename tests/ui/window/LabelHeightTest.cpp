// A label that stands at the design's numbers in a window takes the height its
// text needs in the face it gets. Every frame here is lower than any face's line,
// so that its text is cut whatever the locale and font.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include "tests/fixtures/WholeLabels.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/window/ContainerBRX.h"
#include "ui/window/WindowBRX.h"

namespace {

constexpr int kLow = 4;
const QRect kFrame(20, 100, 200, kLow);
// Long enough to wrap at the frame's width.
const QString kText = QStringLiteral(
    "Providing as much information as possible can help dramatically reduce the time "
    "required to isolate and fix bugs.");
// Only a hang takes this long.
constexpr int kHangMs = 60000;

class LabelHeight : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new WindowBRX(WindowBRX::DocumentWindow);
        content = new QWidget(window);
        window->setCentralWidget(content);
        window->resize(400, 600);
    }
    void TearDown() override { CloseAllWindowsForTest(); }

    QLabel* makeLabel(const QRect& frame, Qt::Alignment vertical, QWidget* parent = nullptr)
    {
        auto* label = new QLabel(kText, parent ? parent : content);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | vertical);
        label->setGeometry(frame);
        return label;
    }
    // Another control, above, below or beside a label.
    void makeControl(const QRect& frame)
    {
        auto* control = new QFrame(content);
        control->setFrameShape(QFrame::Box);
        control->setGeometry(frame);
    }
    void show()
    {
        window->Show(false);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    QPointer<WindowBRX> window;
    QWidget* content = nullptr;
};

// Where the label grows: from its top, its bottom or its middle as its text sits,
// and into the other side where a control leaves no room on its own.
enum class Grows { Down, Up, BothWays };

struct GrowthCase {
    const char* name;
    Qt::Alignment vertical;
    QRect control;  // empty: none
    Grows grows;
};

void PrintTo(const GrowthCase& c, std::ostream* out)
{
    *out << c.name;
}

class LabelGrowth : public LabelHeight, public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(LabelGrowth, TakesTheHeightItsTextNeeds)
{
    const GrowthCase& c = GetParam();
    QLabel* label = makeLabel(kFrame, c.vertical);
    if (!c.control.isEmpty()) makeControl(c.control);
    show();
    const int needed = fixtures::HeightLabelNeeds(label);
    ASSERT_GT(needed, kLow);
    EXPECT_EQ(label->height(), needed);
    EXPECT_EQ(label->x(), kFrame.x());
    EXPECT_EQ(label->width(), kFrame.width());
    switch (c.grows) {
        case Grows::Down:
            EXPECT_EQ(label->y(), kFrame.y());
            break;
        case Grows::Up:
            EXPECT_EQ(label->geometry().bottom(), kFrame.bottom());
            break;
        case Grows::BothWays:
            EXPECT_EQ(label->y(), kFrame.y() - (needed - kLow) / 2);
            break;
    }
    EXPECT_TRUE(fixtures::LabelsNotWhole(content).isEmpty())
        << fixtures::LabelsNotWhole(content).join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelGrowth,
    ::testing::Values(GrowthCase{"TextAtTheTop", Qt::AlignTop, {}, Grows::Down},
                      GrowthCase{"TextAtTheBottom", Qt::AlignBottom, {}, Grows::Up},
                      GrowthCase{"TextInTheMiddle", Qt::AlignVCenter, {}, Grows::BothWays},
                      GrowthCase{"TextInTheMiddleUnderAControl", Qt::AlignVCenter, {40, 80, 100, 20}, Grows::Down},
                      GrowthCase{"TextInTheMiddleOverAControl", Qt::AlignVCenter, {40, 104, 100, 20}, Grows::Up},
                      GrowthCase{"TextAtTheTopOverAControl", Qt::AlignTop, {40, 104, 100, 20}, Grows::Up},
                      GrowthCase{
                          "TextInTheMiddleBesideAControl", Qt::AlignVCenter, {240, 80, 100, 60}, Grows::BothWays}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LabelHeight, AFrameThatHoldsTheTextIsKept)
{
    const QRect roomy(20, 100, 300, 150);
    QLabel* label = makeLabel(roomy, Qt::AlignVCenter);
    show();
    ASSERT_LE(fixtures::HeightLabelNeeds(label), roomy.height());
    EXPECT_EQ(label->geometry(), roomy);
}

// Each way a label's text, font or frame changes once the window is up.
TEST_F(LabelHeight, FollowsItsTextFontAndFrameOnceShown)
{
    QLabel* label = makeLabel(QRect(20, 100, 200, 80), Qt::AlignTop);
    label->setText(QStringLiteral("Short"));
    show();
    const QRect shortText = label->geometry();

    label->setText(kText.repeated(4));
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->height() == fixtures::HeightLabelNeeds(label); }, kHangMs))
        << "a longer text: " << label->height() << " of " << fixtures::HeightLabelNeeds(label);
    EXPECT_EQ(label->y(), shortText.y());

    const int longText = label->height();
    label->setText(QStringLiteral("Short"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(label->height(), longText) << "a label never shrinks back";

    label->setText(kText);
    label->setGeometry(20, 100, 200, kLow);  // placed again at its design's frame
    EXPECT_EQ(label->height(), fixtures::HeightLabelNeeds(label)) << "placed again";

    QFont larger = label->font();
    larger.setPixelSize(QFontInfo(larger).pixelSize() * 3);
    label->setFont(larger);
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->height() == fixtures::HeightLabelNeeds(label); }, kHangMs))
        << "a larger font: " << label->height() << " of " << fixtures::HeightLabelNeeds(label);
}

// A container that comes into the window after the window was shown (a pane made
// when it is first chosen).
TEST_F(LabelHeight, ALabelOfAContainerMadeLaterIsKept)
{
    show();
    auto* container = new ContainerBRX(content);
    container->setGeometry(0, 0, 400, 300);
    QLabel* label = makeLabel(kFrame, Qt::AlignTop, container);
    container->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->height() == fixtures::HeightLabelNeeds(label); }, kHangMs))
        << label->height() << " of " << fixtures::HeightLabelNeeds(label);
}

}  // namespace
