#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTest>

#include <optional>

#include "platform/gui/GuiPlatformHooks.h"
#include "tests/fixtures/DesktopOpenerStub.h"

using fixtures::DesktopOpenerStub;

// The desktop's answer is the exit status of its opener program, learnt without
// holding up the event loop: a failing xdg-open, or none on a machine without a
// browser, is reported as not opened.
TEST(DesktopOpener, AnswerIsTheOutcomeOfTheDesktopsOpener)
{
    struct Case {
        const char* name;
        int exitStatus;
        bool opened;
        bool runs;
    };
    const QString address = QStringLiteral("https://www.brellix.example/products/purgelane/?page=manual&x=%20y");
    for (const Case& c : {Case{"opens", 0, true, true}, Case{"no method to open", 3, false, true},
                          Case{"action failed", 4, false, true},
                          Case{"no opener and no browser", DesktopOpenerStub::kNoOpener, false, false}}) {
        SCOPED_TRACE(c.name);
        DesktopOpenerStub stub(c.exitStatus);
        std::optional<bool> answer;
        int answers = 0;
        GuiPlatformHooks::OpenWithDesktop(address, [&](bool opened) {
            answer = opened;
            ++answers;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 20000));
        EXPECT_EQ(*answer, c.opened);
        EXPECT_EQ(stub.arguments(), c.runs ? QStringList{address} : QStringList{});
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, 1);
    }
}
