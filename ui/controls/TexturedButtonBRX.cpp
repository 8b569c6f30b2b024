/*
 * Draws a push button from code and turns mouse and key input into its Action. Mouse handlers only
 * update two flags, pressed and inside, and repaint; the paint routine derives the look from them,
 * the settings and the window's state. The first paint fixes whether the button is small, and the
 * body height and corner arc used by all drawing follow from that. The body is drawn into an image
 * at the screen's pixel scale, trimmed to round corners and placed on the canvas, and the caption
 * goes on top.
 */
#include "ui/controls/TexturedButtonBRX.h"

#include "ui/graphics/ExtensionGraphics.h"
#include "ui/graphics/Graphics.h"
#include "ui/window/CoreBasicUI.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {

QColor rgb(uint32_t value)
{
    return FrameworkColor(value);
}

// Keeps only the rounded rectangle over the whole picture (corner arc a diameter).
void clipRounded(QImage& img, double arc)
{
    QImage mask(img.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the mask is used as a picture below.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // Qt takes radii, so an arc of 8 is passed as 4.
        p.drawRoundedRect(QRectF(0, 0, img.width(), img.height()), arc / 2, arc / 2);
    }
    QPainter p(&img);
    // DestinationIn keeps the picture only as far as the mask is opaque; the mask's smoothed edge
    // becomes a soft corner.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, mask);
}

// Returns 0 for a key that does not push the button, which is what keyPressEvent tests for.
int keyCode(const QKeyEvent* event)
{
    switch (event->key()) {
        case Qt::Key_Enter:
            return 3;
        case Qt::Key_Return:
            return 13;
        case Qt::Key_Space:
            return 32;
        default:
            return 0;
    }
}

}  // namespace

TexturedButtonBRX::TexturedButtonBRX(QWidget* parent) : CanvasBRX(parent) {}

// Shared by the setters, which ask for a redraw even when the value stays the same.
void TexturedButtonBRX::Changed()
{
    Invalidate(EraseBackground());
}

void TexturedButtonBRX::SetCaption(const QString& caption)
{
    mCaption = caption;
    Changed();
}
void TexturedButtonBRX::SetDrawPressed(bool on)
{
    mDrawPressed = on;
    Changed();
}
void TexturedButtonBRX::SetTextBold(bool on)
{
    mTextBold = on;
    Changed();
}
void TexturedButtonBRX::SetTextItalic(bool on)
{
    mTextItalic = on;
    Changed();
}
void TexturedButtonBRX::SetTextUnderline(bool on)
{
    mTextUnderline = on;
    Changed();
}
void TexturedButtonBRX::SetDarkButton(bool on)
{
    mDarkButton = on;
    Changed();
}
void TexturedButtonBRX::SetOnDarkBackground(bool on)
{
    mOnDarkBackground = on;
    Changed();
}
void TexturedButtonBRX::SetDynamicHeight(bool on)
{
    mDynamicHeight = on;
    Changed();
}
void TexturedButtonBRX::SetTextSize(int size)
{
    mTextSize = size;
    Changed();
}
void TexturedButtonBRX::SetBold(bool on)
{
    mBold = on;
    Changed();
}

void TexturedButtonBRX::Push()
{
    if (buttonEvents.Action) buttonEvents.Action(0, 0);
}

void TexturedButtonBRX::InitializeControl()
{
    // Later resizing does not change the class: a button 22 high at its first paint stays small
    // even if it grows to 40. Until this has run, BodyHeight and CornerArc answer as for a regular
    // button.
    if (HasInitialized) return;
    small_version = height() <= 22;
    HasInitialized = true;
}

// Dynamic height counts only for a button that is not small: 30 points high gives an arc of 10.
// Otherwise the arc depends on the look alone.
int TexturedButtonBRX::CornerArc() const
{
    if (!small_version && mDynamicHeight) return height() / 3;
    return mDarkButton ? 6 : 8;
}

int TexturedButtonBRX::BodyHeight() const
{
    // A small button has a body of 19, or 18 when exactly 18 high, so one of 22 leaves the rest of
    // its height below the body. Dynamic height is ignored here.
    if (small_version) return height() == 18 ? 18 : 19;
    return mDynamicHeight ? height() : 23;
}

bool TexturedButtonBRX::Inside(int x, int y) const
{
    // Both edges count as inside, so x equal to width() still does.
    return x >= 0 && x <= width() && y >= 0 && y <= height();
}

bool TexturedButtonBRX::Event_MouseDown(int, int)
{
    // A press starts inside by definition, so both flags are set and the pressed look shows at
    // once.
    MousePressed = true;
    MouseIn = true;
    repaint();
    return true;
}

void TexturedButtonBRX::Event_MouseDrag(int x, int y)
{
    // Redrawn only when the pointer crosses the edge.
    const bool inside = Inside(x, y);
    if (inside == MouseIn) return;
    MouseIn = inside;
    repaint();
}

void TexturedButtonBRX::Event_MouseUp(int x, int y)
{
    // The flags are cleared and the button redrawn before Action, so it already looks released
    // however long the action takes.
    MousePressed = false;
    MouseIn = Inside(x, y);
    repaint();
    if (MouseIn && buttonEvents.Action) buttonEvents.Action(x, y);
}

void TexturedButtonBRX::Event_Open()
{
    SetEraseBackground(true);
    if (events.Open) events.Open();
    // Set after the owner's Open, so the system's choice replaces a focus policy set there.
    setFocusPolicy(CoreBasicUI::ButtonsAcceptFocus() ? Qt::StrongFocus : Qt::NoFocus);
}

void TexturedButtonBRX::keyPressEvent(QKeyEvent* event)
{
    if (keyCode(event) != 0) {
        Push();
        event->accept();
        return;
    }
    CanvasBRX::keyPressEvent(event);
}

void TexturedButtonBRX::Event_Paint(Graphics& g)
{
    const int G = BackingScaleFactorOf(this);
    // Must precede BodyHeight and CornerArc, which depend on the size class.
    InitializeControl();
    const int W = g.Width();
    if (W < 1 || g.Height() < 1) return;
    const int I = BodyHeight();
    const int J = CornerArc();
    // Dragging out of the button shows it normal again while the press is held; mDrawPressed keeps
    // the pressed look regardless of the mouse.
    const bool pressed = (MouseIn && MousePressed) || mDrawPressed;
    // The greyed look also applies while the window is not the active one.
    const bool enabled = isActiveWindow() && CoreBasicUI::ParentsEnabledBRX(this);

    if (!mDarkButton && I > 2) {
        // Two points are left for the outline: a body height of 23 and width of 80 at scale 2 give
        // an image of 160 by 42 pixels, drawn 21 points high from y = 1.
        QImage body(W * G, (I - 2) * G, QImage::Format_ARGB32_Premultiplied);
        body.fill(Qt::transparent);
        Graphics bg(&body);
        ExtensionGraphics::PaintGradientNewBRX(bg, false, 0, 0, -1, body.height(), rgb(pressed ? 0x7A787A : 0xFDFEFD),
                                               rgb(pressed ? 0xB2B3B3 : 0xBBB9B9), 0, false);
        clipRounded(body, J * G);
        g.WithNativeContext([&](QPainter& p) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect(0, 1, W, I - 2), body);
        });
        g.SetForeColor(rgb(0x6A6A6A));
        g.SetAntiAlias(true);
        g.DrawRoundRect(0, 0, W, I, J, J);
    } else if (mDarkButton && I > 1) {
        // One point is left at the bottom for the highlight line, drawn last at y = I - 1 and
        // shortened by half an arc at each end to keep clear of the corners.
        QImage body(W * G, (I - 1) * G, QImage::Format_ARGB32_Premultiplied);
        body.fill(Qt::transparent);
        Graphics bg(&body);
        const int pw = body.width(), ph = body.height();
        if (pressed)
            ExtensionGraphics::PaintGlassBRX(bg, 0, 0, pw, ph, rgb(0x161616), rgb(0x151515), rgb(0x131313),
                                             rgb(0x1C1C1C), false);
        else
            ExtensionGraphics::PaintGlassBRX(bg, 0, 0, pw, ph, rgb(0x444444), rgb(0x2B2B2B), rgb(0x222222),
                                             rgb(0x2A2A2A), false);
        // The image is in device pixels, so a line one point thick needs a pen of G.
        bg.SetPenWidth(G);
        bg.SetPenHeight(G);
        bg.SetForeColor(rgb(pressed ? 0x131313 : 0x626262));
        bg.DrawLine(-2 * G, G, pw + 2 * G, G);
        bg.SetForeColor(rgb(0x2F2F2F));
        bg.DrawLine(-2 * G, ph - 2 * G, pw + 2 * G, ph - 2 * G);
        bg.SetForeColor(rgb(0x000000));
        bg.SetAntiAlias(true);
        bg.DrawRoundRect(0, 0, pw, ph, J * G, J * G);
        // Trimmed only after the lines are drawn, since they run past both sides and would
        // otherwise show in the corners.
        clipRounded(body, J * G);
        g.WithNativeContext([&](QPainter& p) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRect(0, 0, W, I - 1), body);
        });
        // Painters here always take transparency, so the fallback greys of
        // OnDarkBackground are never needed.
        g.SetForeColor(FrameworkColor(0xFFFFFF, 0xEE));
        g.DrawLine(J / 2, I - 1, W - J / 2, I - 1);
    }

    g.SetAntiAlias(true);
    g.SetTextFont(small_version ? QStringLiteral("SmallSystem") : QStringLiteral("System"));
    g.SetTextSize(mTextSize);
    const QColor plain = enabled ? palette().color(QPalette::Active, QPalette::WindowText) : rgb(0x606060);
    if (mCaption.isEmpty()) return;
    if (mTextBold) g.SetBold(true);
    if (mTextItalic) g.SetItalic(true);
    if (mTextUnderline) g.SetUnderline(true);
    // Centres the text's height in the body: a height of 15 with an ascent of 12 in a body of 23
    // gives 4 + 12 = 16.
    int baseline = (I - g.TextHeight()) / 2 + g.TextAscent();
    if (small_version) baseline -= 1;
    // Centred, but never starting inside the corner arc. At W = 100 and J = 8, a caption 60 wide
    // starts at 20; one 96 wide starts at 8 and is limited to 84.
    const int x = std::max(J, static_cast<int>((W - g.StringWidth(mCaption)) / 2.0));
    const int limit = W - 2 * J;
    if (limit <= 0) return;
    // A lighter copy one point lower, drawn first so that the caption covers it and looks
    // engraved. Dark and disabled buttons go without.
    if (!mDarkButton && enabled) {
        g.SetForeColor(rgb(pressed ? 0xC5C5C5 : 0xDCDCDC));
        g.DrawString(mCaption, x, baseline + 1, limit, true);
    }
    g.SetForeColor(mDarkButton ? rgb(enabled ? 0xE5E5E5 : 0x666666) : plain);
    g.DrawString(mCaption, x, baseline, limit, true);
}
