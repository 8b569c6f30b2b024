// The wrapping label keeps wrapping a run without a break opportunity inside its
// width after each change the user or a caller makes while it shows, and paints
// nothing more once it has shown the change.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include <functional>

#include "tests/fixtures/PaintWatch.h"
#include "ui/controls/AnywhereWrapLabel.h"

namespace {

const QString kRun = QStringLiteral("0123456789abcdef").repeated(12);

// The lowest row of the label's picture that has ink, in points.
double LowestInk(QLabel& label)
{
    const QImage shot = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int lowest = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 128) lowest = y;
    return lowest / shot.devicePixelRatio();
}

}  // namespace

TEST(AnywhereWrapLabel, WrapsARunInsideItsWidthAfterEachChangeThenRests)
{
    const struct {
        const char* change;
        std::function<void(QLabel&)> apply;
    } cases[] = {
        // No measurement follows: the label finds out when it paints.
        {"the text given and never measured", [](QLabel& l) { l.setText(kRun + QStringLiteral("END")); }},
        {"narrowed", [](QLabel& l) { l.resize(l.width() / 2, l.height()); }},
        {"a larger font",
         [](QLabel& l) {
             QFont font = l.font();
             font.setPixelSize(QFontInfo(font).pixelSize() * 3 / 2);
             l.setFont(font);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        QWidget window;
        window.resize(300, 500);
        auto* label = new AnywhereWrapLabel(&window);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
        label->setGeometry(10, 10, 240, 480);
        label->setText(kRun);
        (void)label->heightForWidth(label->width());  // as the message-box service measures it
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        fixtures::PaintWatch watch(&window);
        c.apply(*label);
        ASSERT_TRUE(fixtures::Settle(watch, 20, 200)) << watch.Summary().toStdString();
        watch.Reset();
        fixtures::RunTurns(20);
        EXPECT_EQ(watch.Events(), 0) << watch.Summary().toStdString();

        // The run cannot take fewer lines than its width over the label's; words
        // wrapped between words alone would keep it on one line, cut at the edge.
        const QFontMetrics fm(label->font());
        const int lines = (fm.horizontalAdvance(label->text()) + label->width() - 1) / label->width();
        ASSERT_GE(lines, 3);
        EXPECT_GT(LowestInk(*label), (lines - 1) * fm.lineSpacing() - 1);
    }
}
