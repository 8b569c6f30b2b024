#pragma once
#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "animation/AKCore.h"
#include "animation/AKTask.h"
#include "animation/AKTimer.h"
#include "ui/window/WindowBRX.h"

// Drives the scheduler by hand on a clock of the test's own: Tick runs one frame
// loop at the current time and then moves the clock on by the timer's 10 ms. The
// real timer is started by Run but never fires, as no event loop runs.
class FakeClockTest : public ::testing::Test {
protected:
    static constexpr double kOrigin = 5e9;  // far from 0, as real readings are

    void SetUp() override
    {
        m_previousClock = AKCore::SetClock([this] { return now; });
        AKCore::FPS() = 32;
    }

    void TearDown() override
    {
        AKCore::Tasks().clear();
        if (AKCore::AnimTimer()) AKCore::Stop();
        AKCore::SetClock(m_previousClock);
        AKCore::SetUnhandledExceptionHandler(nullptr);
        AKCore::FPS() = 32;
        for (WindowBRX* w : WindowBRX::WindowsFrontToBack()) w->ForceCloseBRX();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void Tick()
    {
        ASSERT_NE(AKCore::AnimTimer(), nullptr) << "tick while the scheduler is idle";
        AKCore::AnimTimer()->Action();
        now += 10000;
    }

    // Milliseconds since the origin, for readable logs.
    QString Ms() const { return QString::number((now - kOrigin) / 1000.0); }

    double now = kOrigin;

private:
    AKCore::Clock m_previousClock;
};

// A task that lasts a fixed number of microseconds and logs what the scheduler
// does with it: "A start@0", "A frame@40", "A last@100".
class RecordingTask : public AKTask {
public:
    RecordingTask(QWidget* item, QString name, double lengthMicroseconds, QStringList& log,
                  const std::function<QString()>& clockText)
        : m_name(std::move(name)), m_length(lengthMicroseconds), m_log(log), m_clockText(clockText)
    {
        SetItem(item);
    }

    void Perform(bool finalFrame) override { m_log << m_name + (finalFrame ? " last@" : " frame@") + m_clockText(); }
    bool HasCompleted() const override { return RunTime() >= m_length; }

protected:
    void Event_Started() override { m_log << m_name + " start@" + m_clockText(); }

private:
    QString m_name;
    double m_length;
    QStringList& m_log;
    std::function<QString()> m_clockText;
};

// A window that logs the bounds the animation gives it, in the order given;
// with applyBounds false it only logs (for bounds no real window could take).
class RecordingWindow : public WindowBRX {
public:
    QStringList calls;
    bool applyBounds = true;

    void SetLeft(int32_t v) override
    {
        if (Record("Left", v)) WindowBRX::SetLeft(v);
    }
    void SetTop(int32_t v) override
    {
        if (Record("Top", v)) WindowBRX::SetTop(v);
    }
    void SetWidth(int32_t v) override
    {
        if (Record("Width", v)) WindowBRX::SetWidth(v);
    }
    void SetHeight(int32_t v) override
    {
        if (Record("Height", v)) WindowBRX::SetHeight(v);
    }

private:
    bool Record(const char* field, int32_t v)
    {
        calls << QString("%1 %2").arg(field).arg(v);
        return applyBounds;
    }
};
