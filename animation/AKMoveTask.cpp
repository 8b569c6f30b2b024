#include "animation/AKMoveTask.h"

#include <cmath>
#include <limits>

#include "animation/AKEasing.h"
#include "ui/window/WindowBRX.h"

namespace {

// An eased value as a rectangle field. Curves overshoot and, past the end of
// their time, some give no number at all (a square root of a negative): a value
// beyond the 32-bit range is held at its edge and a non-number keeps the field's
// start value, so no frame ever converts something a 32-bit field cannot hold.
int32_t FieldFromEased(double value, int32_t startValue)
{
    if (std::isnan(value)) return startValue;
    // Nearest, so that a curve that starts or ends a hair off a whole pixel does
    // not jump by one.
    const double rounded = std::round(value);
    if (rounded >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (rounded <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

int32_t WrappingDifference(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace

AKMoveTask::AKMoveTask(QWidget* control) : AKTask(NoIdentifier{})
{
    SetItem(control);
    NewRect = GetCurrentRect();
}

AKMoveTask::AKMoveTask(WindowBRX* window) : AKTask(NoIdentifier{})
{
    SetItem(window);
    NewRect = GetCurrentRect();
}

AKMoveTask::AKMoveTask(QWidget* control, const AKCore::AKRect& rect, double duration, int32_t easing)
    : AKTask(NoIdentifier{})
{
    SetItem(control);
    NewRect = rect;
    Duration = duration;
    EasingMethod = easing;
}

AKMoveTask::AKMoveTask(WindowBRX* window, const AKCore::AKRect& rect, double duration, int32_t easing)
    : AKTask(NoIdentifier{})
{
    SetItem(window);
    NewRect = rect;
    Duration = duration;
    EasingMethod = easing;
}

void AKMoveTask::Event_Started()
{
    pStartRect = GetCurrentRect();
}

AKCore::AKRect AKMoveTask::GetCurrentRect() const
{
    QWidget* item = Item();
    if (!item) return {};
    if (auto* window = qobject_cast<WindowBRX*>(item)) return AKCore::AKBounds(*window);
    return AKCore::AKBounds(*item);
}

AKCore::AKRect AKMoveTask::OriginalRect() const
{
    return pStartRect;
}

AKCore::AKRect AKMoveTask::Delta() const
{
    const AKCore::AKRect start = OriginalRect();
    AKCore::AKRect d;
    d.Left = WrappingDifference(NewRect.Left, start.Left);
    d.Top = WrappingDifference(NewRect.Top, start.Top);
    d.Width = WrappingDifference(NewRect.Width, start.Width);
    d.Height = WrappingDifference(NewRect.Height, start.Height);
    return d;
}

void AKMoveTask::SetRectNow(const AKCore::AKRect& rect)
{
    QWidget* item = Item();
    if (!item) return;
    if (auto* window = qobject_cast<WindowBRX*>(item))
        AKCore::SetAKBounds(*window, rect);
    else
        AKCore::SetAKBounds(*item, rect);
}

bool AKMoveTask::HasCompleted() const
{
    return RunTime() >= Duration * 1000000.0;
}

void AKMoveTask::Perform(bool finalFrame)
{
    if (finalFrame) {
        SetRectNow(NewRect);
        return;
    }
    const double duration = Duration * 1000000.0;
    // A task without a positive duration completes on the tick that starts it; a
    // frame on a curve of no length would divide by zero. Its last frame follows.
    if (!(duration > 0)) return;
    const AKCore::AKRect start = OriginalRect();
    const AKCore::AKRect change = Delta();
    auto eased = [&](int32_t from, int32_t by) {
        return FieldFromEased(AKEasing::getEaseValue(EasingMethod, RunTime(), from, by, duration), from);
    };
    AKCore::AKRect r;
    r.Top = eased(start.Top, change.Top);
    r.Left = eased(start.Left, change.Left);
    r.Width = eased(start.Width, change.Width);
    r.Height = eased(start.Height, change.Height);
    SetRectNow(r);
}
