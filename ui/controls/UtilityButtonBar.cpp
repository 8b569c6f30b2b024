/*
 * Paints a bar segment and turns its mouse and key input into owner callbacks. The setters here
 * store a value and ask for a later paint, whereas a button's mouse events repaint at once, before
 * the owner is called. A press records the grab point and click mode, which a drag then reads to
 * work out where a splitter handle should go. Event_Paint picks the icon afresh and draws from
 * back to front: background, triangle, icon, caption, borders. Set the role flags before
 * Event_Open, which derives the cursor and focus policy from them.
 */
#include "ui/controls/UtilityButtonBar.h"

#include "ui/controls/FrameworkTicks.h"
#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"
#include "ui/graphics/ProjectPictures.h"
#include "ui/window/CoreBasicUI.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPolygon>

UtilityButtonBar::UtilityButtonBar(QWidget* parent) : CanvasBRX(parent) {}

void UtilityButtonBar::Later()
{
    Invalidate(false);
}

void UtilityButtonBar::RedrawNow()
{
    repaint();
}

void UtilityButtonBar::SetCaption(const QString& caption)
{
    mCaption = caption;
    Later();
}
void UtilityButtonBar::SetTextItalic(bool on)
{
    mTextItalic = on;
    Later();
}
void UtilityButtonBar::SetTextUnderline(bool on)
{
    mTextUnderline = on;
    Later();
}
void UtilityButtonBar::SetTextBold(bool on)
{
    mTextBold = on;
    Later();
}
void UtilityButtonBar::SetDrawPressed(bool on)
{
    // An unchanged value stops here, so an owner may call this repeatedly without causing paints.
    if (on == mDrawPressed) return;
    mDrawPressed = on;
    Later();
}
void UtilityButtonBar::SetIcon(PictureBRXPtr icon)
{
    mIcon = std::move(icon);
    Later();
}

void UtilityButtonBar::Push()
{
    if (IsButton && barEvents.Action) barEvents.Action(0, 0);
}

void UtilityButtonBar::Event_Open()
{
    // A horizontal handle moves up and down, so it gets the vertical split cursor. The shape is
    // read once, at opening.
    if (IsResizerHandle) setCursor(IsHorizontalHandle() ? Qt::SplitVCursor : Qt::SplitHCursor);
    SetEraseBackground(false);
    if (IsButton) setFocusPolicy(CoreBasicUI::ButtonsAcceptFocus() ? Qt::StrongFocus : Qt::NoFocus);
    if (events.Open) events.Open();
}

void UtilityButtonBar::Event_DoubleClick(int x, int y)
{
    if (events.DoubleClick) events.DoubleClick(x, y);
}

void UtilityButtonBar::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (IsButton && (key == Qt::Key_Enter || key == Qt::Key_Return || key == Qt::Key_Space)) {
        Push();
        event->accept();
        return;
    }
    CanvasBRX::keyPressEvent(event);
}

bool UtilityButtonBar::Event_MouseDown(int x, int y)
{
    xMouseDown = x;
    yMouseDown = y;
    const double now = FrameworkTicks::Ticks();
    // A press is the second of a double click when it comes within 30 ticks of the last one and
    // that one was not itself a second. Three quick presses thus give iDownMode 0, 1, 0 and raise
    // DoubleClick once.
    const bool second = now <= lastClickTicks + 30 && iDownMode == 0;
    lastClickTicks = FrameworkTicks::Ticks();
    if (second) {
        if (events.DoubleClick) events.DoubleClick(x, y);
        iDownMode = 1;
    } else {
        iDownMode = 0;
    }
    if (IsButton) RedrawNow();
    const bool answer = events.MouseDown ? events.MouseDown(x, y) : false;
    // A button or handle claims the press whatever the owner answered.
    return IsButton || IsResizerHandle ? true : answer;
}

void UtilityButtonBar::Event_MouseDrag(int x, int y)
{
    if (IsButton) {
        RedrawNow();
    } else if (IsResizerHandle && iDownMode == 0) {
        // Keeps the point where the handle was grabbed under the pointer. The
        // pointer is measured where the handle's own position is, in what holds
        // it: the owner moves the handle there.
        const QPoint inHolder = mapToParent(QPoint(x, y));
        // Example: a vertical handle at x = 200 is grabbed at xMouseDown = 3 and the pointer
        // reaches 210 in the holder, so 207 is requested. Once the owner has moved it to 207, the
        // same pointer position gives 207 again and nothing more is requested.
        const int wanted = IsHorizontalHandle() ? inHolder.y() - yMouseDown : inHolder.x() - xMouseDown;
        const int current = IsHorizontalHandle() ? this->y() : this->x();
        if (wanted != current && barEvents.RequestNewPosition) barEvents.RequestNewPosition(wanted);
    }
    if (events.MouseDrag) events.MouseDrag(x, y);
}

void UtilityButtonBar::Event_MouseUp(int x, int y)
{
    if (IsButton) RedrawNow();
    if (events.MouseUp) events.MouseUp(x, y);
    // The point is passed on untested: an owner that wants to ignore releases outside the button
    // must check it.
    if (IsButton && barEvents.Action) barEvents.Action(x, y);
}

void UtilityButtonBar::Event_Paint(Graphics& g)
{
    // A handle ignores mIcon and ProvideIcons. Elsewhere mIcon wins, and ProvideIcons is asked at
    // each paint only while mIcon is null.
    if (IsResizerHandle)
        pIcon = ProjectPictures::GetPair(QStringLiteral("picBorderlessResizer"));
    else
        pIcon = mIcon ? mIcon : (barEvents.ProvideIcons ? barEvents.ProvideIcons() : nullptr);
    pIconDisabled = nullptr;
    if (pIcon && pIcon->Pic && pIcon->Pic2x)
        pIconDisabled = PictureBRX::Make(ExtensionGraphics::MakeDisabledBRX(*pIcon->Pic, 0),
                                         ExtensionGraphics::MakeDisabledBRX(*pIcon->Pic2x, 0));
    const int W = g.Width(), H = g.Height();
    if (W < 1 || H < 1) return;

    g.SetTextFont(TextFont);
    g.SetTextSize(TextSize);
    if (mTextBold) g.SetBold(true);
    if (mTextItalic) g.SetItalic(true);
    if (mTextUnderline) g.SetUnderline(true);
    const bool pressed = (MouseIsWithin && MouseIsDown) || mDrawPressed;

    const int t = HasTopBorder ? 1 : 0;
    const QColor a = FrameworkColor(pressed ? 0xC5C5C5 : 0xFEFEFE);
    const QColor b = FrameworkColor(pressed ? 0xC1C1C1 : 0xF6F6F6);
    ExtensionGraphics::PaintGradientBRX(g, 0, 9, t, a, b, -1, W + 2, false);
    g.SetForeColor(FrameworkColor(pressed ? 0xBABABA : 0xEBEBEB));
    g.FillRect(-1, t + 10, W + 2, H - (t + 10));

    if (IsPopupButton) {
        const int Y = H / 2 - 1;
        g.WithNativeContext([&](QPainter& p) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            p.drawPolygon(QPolygon({QPoint(W - 14, Y), QPoint(W - 8, Y), QPoint(W - 11, Y + 3)}));
        });
    }

    // A segment in an inactive window is drawn as disabled too.
    const bool enabled = isActiveWindow() && isEnabled() && CoreBasicUI::ParentsEnabledBRX(this);
    g.SetForeColor(enabled ? palette().color(QPalette::Active, QPalette::WindowText)
                           : palette().color(QPalette::Disabled, QPalette::WindowText));
    // Only a top border without a bottom one changes the text height, by 1; the opposite case
    // gives -1 and is ignored.
    const int off = (HasTopBorder ? 1 : 0) - (HasBottomBorder ? 1 : 0);
    const int h = off > 0 ? H + off : H;
    const int baseline = (h - g.TextHeight()) / 2 + g.TextAscent();

    int F = 0;
    // A pair with no picture at all has no disabled copy: the segment shows no icon.
    const PictureBRXPtr shown = enabled ? pIcon : pIconDisabled;
    if (shown && shown->Pic) {
        // Layout uses the 1x size even when the 2x picture is drawn, since DrawPictureBRX divides
        // that one by the scale.
        const int w1 = shown->Pic->Width(), h1 = shown->Pic->Height();
        const int scale = BackingScaleFactorOf(this);
        if (!mCaption.isEmpty()) {
            ExtensionGraphics::DrawPictureBRX(g, shown, 8, (H - h1) / 2, scale);
            F = w1 + 8;
        } else {
            ExtensionGraphics::DrawPictureBRX(g, shown, (W - w1) / 2, (H - h1) / 2, scale);
        }
    }

    if (IsPopupButton) {
        g.DrawString(mCaption, F + 8, baseline, W - 14, true);
    } else if (!mCaption.isEmpty()) {
        if (mCaptionAlignment == 1) {
            // With a 16 pixel wide icon F is 24, so the caption starts at 28, or at 29 beside a
            // left border.
            const int x = (pIcon ? F + 4 : 12) + (HasLeftBorder ? 1 : 0);
            const int limit = W - 24 - (HasLeftBorder ? 1 : 0) - (HasRightBorder ? 1 : 0);
            if (limit > 0) g.DrawString(mCaption, x, baseline, limit, true);
        } else {
            const int x = static_cast<int>((W - g.StringWidth(mCaption)) / 2.0) + F + (HasLeftBorder ? 1 : 0) -
                          (HasRightBorder ? 1 : 0);
            g.DrawString(mCaption, x, baseline);
        }
    }

    // Borders come last so that the background and icon cannot cover them.
    g.SetForeColor(mBorderColor);
    if (HasTopBorder) g.DrawLine(0, 0, W - 1, 0);
    if (HasLeftBorder) g.DrawLine(0, 0, 0, H - 1);
    if (HasRightBorder) g.DrawLine(W - 1, 0, W - 1, H - 1);
    if (HasBottomBorder) g.DrawLine(0, H - 1, W - 1, H - 1);
}
