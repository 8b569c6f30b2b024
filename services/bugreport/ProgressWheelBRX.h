#pragma once
#include <QTimer>

#include "ui/controls/CanvasBRX.h"

// The small spinning busy wheel of the report form's sending page: the busy
// circle's artwork turned in steps of 12 degrees, scaled to whatever size the
// wheel has (the form's is 32 points), so it stays whole at any size.
class ProgressWheelBRX : public CanvasBRX {
    Q_OBJECT
public:
    explicit ProgressWheelBRX(QWidget* parent = nullptr);

    void StartAnimation();
    void StopAnimation();
    bool IsSpinning() const { return m_timer.isActive(); }
    int CurrentRotation() const { return m_rotation; }

protected:
    void Event_Paint(Graphics& g) override;

private:
    QTimer m_timer;
    int m_rotation = 0;
};
