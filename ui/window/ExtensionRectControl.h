#pragma once
#include <QString>

#include <cstdint>

class QLabel;
class QObject;
class QWidget;

// Questions a control or window asks about itself.
namespace ExtensionRectControl {

// True when the control's class, or one of its base classes, has this name
// (compared without regard to case).
bool ControlClassMatchesBRX(const QObject* control, const QString& className);

// The height the label needs to show its whole text at its current width, with
// its own font, wrapped as the label wraps it (as the label measures itself); 0
// for an empty text.
int32_t GetBestHeightBRX(const QLabel* label);

// "WindowClass.outerControl.innerControl.control": the class of the control's
// window, then the names of the controls that hold it, then its own name.
QString PathToControlBRX(const QWidget* control);

// The backing scale factor of the widget's window: its device-pixel ratio
// rounded to 1 or 2; 1 without a window.
float BackingScaleFactorBRX(const QWidget* window);

// The platform's "System" and "SmallSystem" fonts. Controls laid out with the
// design's numbers use them so text fits the designed heights in the default face
// (a label grows where the locale's face needs more: LabelHeightKeeper); the font
// name and size are remembered on the control for the control size check.
void SetControlFontBRX(QWidget* control, const QString& fontName, double textSize = 0, bool bold = false);
QString ControlFontNameBRX(const QWidget* control);
double ControlTextSizeBRX(const QWidget* control);

}  // namespace ExtensionRectControl
