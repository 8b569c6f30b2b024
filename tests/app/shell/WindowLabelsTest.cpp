// Every label of every window shows its whole text and lies over no control beside
// it: in the face the locale gets, and in the faces the desktops of Japanese and
// Thai get, whose lines are taller than the default face's.
#include <gtest/gtest.h>

#include <QPointer>
#include <QStackedWidget>
#include <QTest>

#include <optional>
#include <ostream>
#include <tuple>

#include "app/shell/wndAbout.h"
#include "services/bugreport/ccBugReporter.h"
#include "services/bugreport/wndBugReporterFloating.h"
#include "tests/app/shell/WindowsAtRest.h"
#include "tests/fixtures/PaintWatch.h"
#include "tests/fixtures/WholeLabels.h"

namespace atrest {
void PrintTo(const Window& window, std::ostream* out);
}  // namespace atrest

namespace {

// A bug-report window of the style, on the page of its form.
QWidget* ShowBugReport(int32_t style, int page)
{
    WindowBRX* window = nullptr;
    ccBugReporter* form = nullptr;
    if (style == 1) {
        auto* floating = new wndBugReporterFloating();
        window = floating;
        form = floating->myBugReporter();
    } else {
        auto* interactive = new wndBugReporterInteractive();
        window = interactive;
        form = interactive->myBugReporter();
    }
    form->ReporterStyle = style;
    form->ConfigureControls();
    form->panMain()->setCurrentIndex(page);
    window->Show(false);
    return window;
}

// The windows at rest, and those only a crash, a report sent or the menu opens.
std::vector<atrest::Window> Windows()
{
    std::vector<atrest::Window> windows = atrest::Windows();
    windows.push_back({"About", [](atrest::Scene&) -> QWidget* {
                           auto* about = new wndAbout();
                           about->Show(false);
                           return about;
                       }});
    windows.push_back({"BugReportCrashLog", [](atrest::Scene&) { return ShowBugReport(1, 0); }});
    windows.push_back({"BugReportCrashed", [](atrest::Scene&) { return ShowBugReport(-1, 0); }});
    windows.push_back({"BugReportSending", [](atrest::Scene&) { return ShowBugReport(0, 1); }});
    windows.push_back({"BugReportReceived", [](atrest::Scene&) { return ShowBugReport(0, 2); }});
    return windows;
}

// The language whose face the windows are laid out in; empty: the locale's own.
using Case = std::tuple<atrest::Window, const char*>;

class WindowLabelsTest : public ::testing::TestWithParam<Case> {
protected:
    // The caret of a focused text field blinks as the desktop asks: no window's own
    // work, and no rest while it blinks.
    void SetUp() override
    {
        m_flashTime = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0);
    }
    void TearDown() override { QApplication::setCursorFlashTime(m_flashTime); }

private:
    int m_flashTime = 0;
};

// The fitting follows the texts the windows set as they open, in posted events: a
// second of turns in which nothing paints or lays out is the window at rest.
constexpr int kQuietTurns = 1000 / fixtures::kTurnMs;
constexpr int kMostSettlingTurns = 10 * kQuietTurns;

}  // namespace

TEST_P(WindowLabelsTest, ShowTheirWholeText)
{
    const auto& [window, language] = GetParam();
    std::optional<fixtures::ScopedLanguageFace> face;
    if (*language) face.emplace(QString::fromLatin1(language));
    atrest::Scene scene;
    QPointer<QWidget> shown = window.open(scene);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.busy(scene); }, 120000)) << "its work never ended";
    fixtures::PaintWatch watch;
    ASSERT_TRUE(fixtures::Settle(watch, kQuietTurns, kMostSettlingTurns)) << watch.Summary().toStdString();
    ASSERT_TRUE(shown);
    const QStringList faults = fixtures::LabelsNotWhole(shown);
    EXPECT_TRUE(faults.isEmpty()) << "in " << (face ? face->Family() : QApplication::font().family()).toStdString()
                                  << ":\n"
                                  << faults.join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Windows, WindowLabelsTest,
                         ::testing::Combine(::testing::ValuesIn(Windows()), ::testing::Values("", "ja", "th")),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             const std::string language = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (language.empty() ? "_InTheLocalesFace" : "_InTheFaceOf_" + language);
                         });
