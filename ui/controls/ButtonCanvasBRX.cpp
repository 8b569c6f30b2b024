#include "ui/controls/ButtonCanvasBRX.h"

#include "ui/controls/FrameworkTicks.h"
#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"
#include "ui/window/CoreBasicUI.h"
#include "ui/window/FocusRingBRX.h"

#include <QKeyEvent>

ButtonCanvasBRX::ButtonCanvasBRX(QWidget* parent) : CanvasBRX(parent) {}

void ButtonCanvasBRX::SetCaption(const QString& caption)
{
    mCaption = caption;
    Invalidate(true);
}

void ButtonCanvasBRX::SetTextFont(const QString& font)
{
    mTextFont = font;
    Invalidate(EraseBackground());
}

void ButtonCanvasBRX::SetTextSize(double size)
{
    mTextSize = size;
    Invalidate(EraseBackground());
}

void ButtonCanvasBRX::SetTextColor(const QColor& color)
{
    mTextColor = color;
    Invalidate(EraseBackground());
}

void ButtonCanvasBRX::SetTextColorBevel(const QColor& color)
{
    mTextColorBevel = color;
    Invalidate(EraseBackground());
}

void ButtonCanvasBRX::SetTextColorDisabled(const QColor& color)
{
    mTextColorDisabled = color;
    Invalidate(EraseBackground());
}

void ButtonCanvasBRX::SetBoxOffset(int offset)
{
    mBoxOffset = offset;
    Invalidate(true);
}

void ButtonCanvasBRX::SetDefault(bool on)
{
    mDefault = on;
    Invalidate(EraseBackground());
}

void ButtonCanvasBRX::SetDefaultLooksPressed(bool on)
{
    mDefaultLooksPressed = on;
    Invalidate(EraseBackground());
}

void ButtonCanvasBRX::Push()
{
    if (buttonEvents.Action) buttonEvents.Action(-1, -1);
}

bool ButtonCanvasBRX::InsideForRelease(int x, int y) const
{
    return x >= 0 && x <= width() && y >= 0 && y <= height();
}

void ButtonCanvasBRX::RedrawNow()
{
    repaint();
}

bool ButtonCanvasBRX::Event_MouseDown(int x, int y)
{
    const double now = FrameworkTicks::Ticks();
    // Only a press that was not itself the second of a pair can start one, so in a
    // quick run the 2nd, 4th, 6th ... presses are double clicks.
    const bool second = now <= lastClickTicks + 30 && iDownMode == 0;
    lastClickTicks = FrameworkTicks::Ticks();
    if (second) {
        if (events.DoubleClick) events.DoubleClick(x, y);
        iDownMode = 1;
    } else {
        iDownMode = 0;
    }
    MousePressed = true;
    MouseIn = true;
    RedrawNow();
    if (events.MouseDown) (void)events.MouseDown(x, y);
    return true;
}

void ButtonCanvasBRX::Event_MouseDrag(int x, int y)
{
    MouseIn = InsideForRelease(x, y);
    RedrawNow();
    if (events.MouseDrag) events.MouseDrag(x, y);
}

void ButtonCanvasBRX::Event_MouseUp(int x, int y)
{
    MousePressed = false;
    MouseIn = InsideForRelease(x, y);
    RedrawNow();
    if (events.MouseUp) events.MouseUp(x, y);
    if (MouseIn && buttonEvents.Action) buttonEvents.Action(x, y);
}

void ButtonCanvasBRX::Event_DoubleClick(int x, int y)
{
    if (events.DoubleClick) events.DoubleClick(x, y);
}

void ButtonCanvasBRX::Event_Open()
{
    if (events.Open) events.Open();
    // The keyboard reaches it with Tab; a click does not take the focus from the
    // control that has it (a list keeps its selection active).
    setFocusPolicy(CoreBasicUI::ButtonsAcceptFocus() ? Qt::TabFocus : Qt::NoFocus);
    FocusRingBRX::DrawRingFor(this);
}

void ButtonCanvasBRX::keyPressEvent(QKeyEvent* event)
{
    // Space, Return and Enter press the button that has the focus.
    const int key = event->key();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        if (!event->isAutoRepeat() && isEnabled()) Push();
        return;
    }
    CanvasBRX::keyPressEvent(event);
}

void ButtonCanvasBRX::Event_Paint(Graphics& g)
{
    if (!HasAskedForIcon) {
        HasAskedForIcon = true;
        if (buttonEvents.AskForIcons) buttonEvents.AskForIcons();
    }
    // Without a picture (the owner set none, or its file was missing and the
    // catalogue logged it) the button shows only what the owner paints.
    if (!Icon || !Icon->Pic) {
        if (events.Paint) events.Paint(g);
        return;
    }
    bool pressedLook = MouseIn && MousePressed;
    const bool enabledLook = isActiveWindow() && isEnabled();
    // A default button that looks pressed shows a pressed press when pressed.
    bool pressedTwice = false;
    if (mDefault && mDefaultLooksPressed) {
        if (pressedLook)
            pressedTwice = true;
        else
            pressedLook = true;
    }
    // Only the look that shows is made: each is a pass over every pixel of both
    // pictures, and a large picture is repainted often.
    PictureBRXPtr shown = Icon;
    if (!enabledLook) {
        shown = IconDisabled ? IconDisabled : Icon->MakeDisabledBRX(0);
    } else if (pressedLook) {
        shown = IconPressed ? IconPressed : ExtensionGraphics::MakePressedBRX(*Icon);
        if (pressedTwice) shown = ExtensionGraphics::MakePressedBRX(*shown);
    }

    if (events.Paint) events.Paint(g);

    g.SetTextFont(mTextFont);
    g.SetTextSize(mTextSize);
    g.SetBold(false);
    const int iconWidth = Icon->Pic->Width();
    const int iconHeight = Icon->Pic->Height();
    int blockHeight = iconHeight;
    if (!mCaption.isEmpty()) blockHeight += g.TextHeight() + 2;
    const int x = static_cast<int>((width() - iconWidth) / 2.0);
    const int y = static_cast<int>((height() - blockHeight) / 2.0 + mBoxOffset);
    const int scale = BackingScaleFactorOf(this);
    ExtensionGraphics::DrawPictureBRX(g, shown, x, y, scale);

    g.SetBold(true);
    if (mCaption.isEmpty()) return;
    const int textX = static_cast<int>((width() - g.StringWidth(mCaption)) / 2.0);
    const int baseline =
        static_cast<int>((height() - blockHeight) / 2.0 + mBoxOffset + iconHeight + g.TextAscent() + 2);
    if (enabledLook && mDrawTextBevel1) {
        g.SetForeColor(mTextColorBevel);
        g.DrawString(mCaption, textX, baseline + 1);
    }
    g.SetForeColor(enabledLook ? mTextColor : mTextColorDisabled);
    g.DrawString(mCaption, textX, baseline);
}
