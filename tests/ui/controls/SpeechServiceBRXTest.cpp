// The speech commands speak for real through the flite voices, and are
// disabled when no voice can be loaded.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QTextToSpeech>

#include "tests/ui/controls/TextControlTestSupport.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/controls/SpeechServiceBRX.h"
#include "ui/controls/TextFieldUndo.h"

namespace {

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

}  // namespace
