#pragma once
#include <cstdint>

#include "animation/AKCore.h"
#include "animation/AKTask.h"

class QWidget;
class WindowBRX;

// Moves and resizes one window or control from its bounds at the task's start to
// NewRect over Duration seconds along the easing curve numbered EasingMethod; the
// last frame sets NewRect exactly. A task queued behind another for the same item
// starts from wherever the other left it.
//
// A window is a WindowBRX; every other widget is a control, with bounds relative
// to its parent.
class AKMoveTask : public AKTask {
public:
    // Ends where the item is now; Duration and EasingMethod stay 0.
    explicit AKMoveTask(QWidget* control);
    explicit AKMoveTask(WindowBRX* window);
    // The item's bounds are not read.
    AKMoveTask(QWidget* control, const AKCore::AKRect& rect, double duration, int32_t easing);
    AKMoveTask(WindowBRX* window, const AKCore::AKRect& rect, double duration, int32_t easing);

    // Seconds.
    double Duration = 0;
    // 0 to 30; any other number eases every field to 0 until the last frame.
    int32_t EasingMethod = 0;
    AKCore::AKRect NewRect;

    void Perform(bool finalFrame) override;
    // From the moment the run time reaches the duration.
    bool HasCompleted() const override;

    // The item's bounds now; all zeros when there is no item.
    virtual AKCore::AKRect GetCurrentRect() const;
    // The item's bounds when the task started.
    virtual AKCore::AKRect OriginalRect() const;
    // NewRect minus OriginalRect, field by field.
    virtual AKCore::AKRect Delta() const;
    virtual void SetRectNow(const AKCore::AKRect& rect);

protected:
    void Event_Started() override;

private:
    AKCore::AKRect pStartRect;
};
