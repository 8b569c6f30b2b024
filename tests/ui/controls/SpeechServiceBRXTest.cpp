// The speech commands speak for real through the flite voices, and are
// disabled when no voice can be loaded.
#include <gtest/gtest.h>

#include <QTest>

#include "tests/ui/controls/TextControlTestSupport.h"
#include "tests/ui/window/WindowTestSupport.h"
#include "ui/controls/SpeechServiceBRX.h"
#include "ui/controls/TextFieldUndo.h"

namespace {

using State = SpeechServiceBRX::State;

class SpeechTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bar = textcontrols::MakeMenuBar();
        window = textcontrols::MakeForm(&content);
        field = new TextFieldUndo(content);
        field->setText(QStringLiteral("Purgelane speaks."));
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
    ASSERT_TRUE(menuCommand("SpeechStartSpeaking"));
    // Speaking, or the error of a machine without an audio device.
    QTRY_VERIFY_WITH_TIMEOUT(SpeechServiceBRX::CurrentState() != State::Ready, 10000);
    ASSERT_TRUE(menuCommand("SpeechStopSpeaking"));
    QTRY_COMPARE_WITH_TIMEOUT(SpeechServiceBRX::CurrentState(), State::Ready, 10000);

    // The context menu's commands reach the same engine.
    {
        textcontrols::PopupStandIn popup(QStringLiteral("Start Speaking"));
        textcontrols::RightClick(field);
    }
    QTRY_VERIFY_WITH_TIMEOUT(SpeechServiceBRX::CurrentState() != State::Ready, 10000);
    textcontrols::PopupStandIn popup(QStringLiteral("Stop Speaking"));
    textcontrols::RightClick(field);
    QTRY_COMPARE_WITH_TIMEOUT(SpeechServiceBRX::CurrentState(), State::Ready, 10000);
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
