// The speech commands speak for real through the flite voices, and are
// disabled when no voice can be loaded. Stop Speaking is followed into a speaking
// engine through the tests' own held voice, which speaks until it is stopped: with
// flite on a machine without a sound server, a sentence ends in the error state at
// once, and a Stop that never reached the engine would pass.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTextToSpeech>

#include <ostream>

#include "tests/ui/controls/TextControlTestSupport.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/controls/ComboBoxUndo.h"
#include "ui/controls/SpeechServiceBRX.h"
#include "ui/controls/TextAreaUndo.h"
#include "ui/controls/TextFieldUndo.h"

namespace {

// The held voice's plug-in folder joins Qt's library paths before any test asks for
// an engine: Qt learns which engines there are once, at the first question.
class HeldVoiceFolder : public ::testing::Environment {
public:
    void SetUp() override { QCoreApplication::addLibraryPath(QStringLiteral(PURGELANE_HELD_VOICE_PLUGINS)); }
};
[[maybe_unused]] ::testing::Environment* const kHeldVoiceFolder =
    ::testing::AddGlobalTestEnvironment(new HeldVoiceFolder);

const QString kHeldVoice = QStringLiteral("purgelane-held-voice");

using State = SpeechServiceBRX::State;

// Long enough that only an engine that never answers reaches it.
constexpr int kHangMs = 60000;

// Whether the engine left its ready state after the record was made. A short
// sentence may be spoken whole between two looks at the state, so the record
// hears every change the engine reports rather than looking now and then.
class LeftReady {
public:
    LeftReady()
    {
        // The service's engine, loaded by then; one in its error state is
        // replaced when it is stopped, so a record serves until the next stop.
        m_engine = QCoreApplication::instance()->findChild<QTextToSpeech*>();
        if (m_engine)
            QObject::connect(m_engine, &QTextToSpeech::stateChanged, &m_context, [this](QTextToSpeech::State s) {
                if (s != QTextToSpeech::Ready) m_left = true;
            });
    }
    bool Wait()
    {
        return QTest::qWaitFor([this] { return m_left || SpeechServiceBRX::CurrentState() != State::Ready; }, kHangMs);
    }
    bool HasEngine() const { return m_engine; }

private:
    QPointer<QTextToSpeech> m_engine;
    QObject m_context;
    bool m_left = false;
};

bool BackToReady()
{
    return QTest::qWaitFor([] { return SpeechServiceBRX::CurrentState() == State::Ready; }, kHangMs);
}

// A text that takes minutes to speak, far longer than kHangMs, where a sound device
// plays it: only Stop Speaking brings the engine back to its ready state in time. A
// short sentence would end by itself, and a Stop that did nothing would pass. (The
// voice makes the whole text before it starts speaking, a few seconds of work.)
QString LongText()
{
    QString text;
    for (int i = 0; i < 100; ++i) text += QStringLiteral("Purgelane speaks, and goes on speaking. ");
    return text;
}

class SpeechTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar = textcontrols::MakeMenuBar();
        window = textcontrols::MakeForm(&content);
        field = new TextFieldUndo(content);
        field->setText(LongText());
        field->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        field->setFocus(Qt::OtherFocusReason);
    }
    void TearDown() override
    {
        SpeechServiceBRX::SetEngineName(QString());
        CloseAllWindowsForTest();
        bar.reset();
    }
    bool menuCommand(const char* name)
    {
        bar->RunEnablingPass();
        QAction* item = bar->Item(QLatin1String(name));
        return item && item->isEnabled() && bar->Dispatch(item);
    }

    std::unique_ptr<MenuBarBRX> bar;
    WindowBRX* window = nullptr;
    QWidget* content = nullptr;
    TextFieldUndo* field = nullptr;
};

TEST_F(SpeechTest, StartLeavesTheReadyStateAndStopComesBack)
{
    ASSERT_TRUE(SpeechServiceBRX::IsAvailable()) << "the flite voices are part of the setup";
    ASSERT_EQ(SpeechServiceBRX::CurrentState(), State::Ready);
    LeftReady spoken;
    ASSERT_TRUE(spoken.HasEngine());
    ASSERT_TRUE(menuCommand("SpeechStartSpeaking"));
    // Speaking, or the error of a machine without an audio device.
    EXPECT_TRUE(spoken.Wait()) << "the engine never started speaking";
    ASSERT_TRUE(menuCommand("SpeechStopSpeaking"));
    EXPECT_TRUE(BackToReady()) << "Stop Speaking left the engine speaking";

    // The context menu's commands reach the same engine.
    LeftReady spokenAgain;
    ASSERT_TRUE(spokenAgain.HasEngine());
    {
        textcontrols::PopupStandIn popup(QStringLiteral("Start Speaking"));
        textcontrols::RightClick(field);
    }
    EXPECT_TRUE(spokenAgain.Wait()) << "the context menu's Start Speaking did not speak";
    textcontrols::PopupStandIn popup(QStringLiteral("Stop Speaking"));
    textcontrols::RightClick(field);
    EXPECT_TRUE(BackToReady()) << "the context menu's Stop Speaking left the engine speaking";
}

TEST_F(SpeechTest, WithoutAVoiceTheCommandsAreDisabled)
{
    SpeechServiceBRX::SetEngineName(QStringLiteral("no-such-engine"));
    EXPECT_FALSE(SpeechServiceBRX::IsAvailable());
    EXPECT_EQ(SpeechServiceBRX::CurrentState(), State::Unavailable);
    EXPECT_FALSE(menuCommand("SpeechStartSpeaking"));
    EXPECT_FALSE(bar->Item(QStringLiteral("SpeechStopSpeaking"))->isEnabled());
    textcontrols::PopupStandIn popup;
    textcontrols::RightClick(field);
    EXPECT_TRUE(popup.described.endsWith(QStringLiteral("Speech[(Start Speaking) (Stop Speaking)]")))
        << popup.described.toStdString();
}

// Stop Speaking, from the menu bar and from the context menu of each text control
// that offers it, stops an engine that is speaking. The held voice speaks until it is
// told to stop, so only a Stop that reaches it brings it back to its ready state.
enum class Control { Field, Area, Combo };
enum class Route { MenuBar, ContextMenu };
struct StopCase {
    const char* name;
    Control control;
    Route route;
};

// Test names and failures show the case by its name.
void PrintTo(const StopCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldVoiceStop : public ::testing::TestWithParam<StopCase> {
protected:
    void SetUp() override
    {
        SpeechServiceBRX::SetEngineName(kHeldVoice);
        bar = textcontrols::MakeMenuBar();
        window = textcontrols::MakeForm(&content);
        switch (GetParam().control) {
            case Control::Field: {
                auto* field = new TextFieldUndo(content);
                field->setText(QStringLiteral("Purgelane speaks."));
                control = field;
                clickTarget = field;
                break;
            }
            case Control::Area: {
                auto* area = new TextAreaUndo(content);
                area->SetMultiLine(true);
                area->SetText(QStringLiteral("Purgelane speaks."));
                control = area;
                clickTarget = area->viewport();
                break;
            }
            case Control::Combo: {
                auto* combo = new ComboBoxUndo(content);
                combo->SetText(QStringLiteral("Purgelane speaks."));
                control = combo;
                clickTarget = combo->lineEdit();
                break;
            }
        }
        control->resize(200, 60);
        control->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        control->setFocus(Qt::OtherFocusReason);
    }
    void TearDown() override
    {
        SpeechServiceBRX::SetEngineName(QString());
        CloseAllWindowsForTest();
        bar.reset();
    }
    // The command as the case's route gives it: false when the route does not offer it.
    bool command(const QString& caption, const char* menuItem)
    {
        if (GetParam().route == Route::MenuBar) {
            bar->RunEnablingPass();
            QAction* item = bar->Item(QLatin1String(menuItem));
            return item && item->isEnabled() && bar->Dispatch(item);
        }
        textcontrols::PopupStandIn popup(caption);
        textcontrols::RightClick(clickTarget);
        return popup.shown == 1;
    }
    static bool Becomes(State state)
    {
        return QTest::qWaitFor([state] { return SpeechServiceBRX::CurrentState() == state; }, kHangMs);
    }

    std::unique_ptr<MenuBarBRX> bar;
    WindowBRX* window = nullptr;
    QWidget* content = nullptr;
    QWidget* control = nullptr;
    QWidget* clickTarget = nullptr;
};

TEST_P(HeldVoiceStop, StopSpeakingStopsTheSpeakingEngine)
{
    ASSERT_TRUE(SpeechServiceBRX::IsAvailable()) << "the held voice's plug-in was not found";
    ASSERT_EQ(SpeechServiceBRX::CurrentState(), State::Ready);
    ASSERT_TRUE(command(QStringLiteral("Start Speaking"), "SpeechStartSpeaking"));
    ASSERT_TRUE(Becomes(State::Speaking)) << "Start Speaking did not speak";
    ASSERT_TRUE(command(QStringLiteral("Stop Speaking"), "SpeechStopSpeaking"));
    EXPECT_TRUE(Becomes(State::Ready)) << "Stop Speaking left the engine speaking";
}

INSTANTIATE_TEST_SUITE_P(TextControls, HeldVoiceStop,
                         ::testing::Values(StopCase{"FieldMenuBar", Control::Field, Route::MenuBar},
                                           StopCase{"FieldContextMenu", Control::Field, Route::ContextMenu},
                                           StopCase{"AreaMenuBar", Control::Area, Route::MenuBar},
                                           StopCase{"AreaContextMenu", Control::Area, Route::ContextMenu},
                                           StopCase{"ComboContextMenu", Control::Combo, Route::ContextMenu}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
