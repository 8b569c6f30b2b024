#pragma once
#include "ui/controls/CanvasBRX.h"

// The bar along the foot of the panes: a dark top line, a two-part glass body and
// a light bottom line. The owner cannot paint on it: it raises no Paint.
class GlassBevelBar : public CanvasBRX {
    Q_OBJECT
public:
    explicit GlassBevelBar(QWidget* parent = nullptr);

protected:
    void Event_Paint(Graphics& g) override;
};
