#pragma once

class QWidget;

// The keyboard focus of the self-drawn controls (image buttons, lists), which show
// none of their own: a ring drawn around the control while it has the focus, once
// the focus came to it from the keyboard (Tab, Shift+Tab, a shortcut). A click
// gives no ring, and a click into a ringed control takes the ring away; the ring
// hides while the window is in the background and comes back with it.
namespace FocusRingBRX {

// Marks control as one that gets the ring. Safe to call more than once.
void DrawRingFor(QWidget* control);

// The control the ring stands around now, or nullptr.
QWidget* RingedControl();

// How far the ring stands outside the control, in points.
constexpr int kOutset = 4;

}  // namespace FocusRingBRX
