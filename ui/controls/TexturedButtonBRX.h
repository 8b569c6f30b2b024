#pragma once
#include "ui/controls/CanvasBRX.h"

#include <QString>

// A custom-drawn push button with a text caption and no picture, in a light look
// (grey gradient, grey outline) and a dark look (nearly black glass with a faint
// highlight under it), each normal, pressed and disabled, small (up to 22 points
// high at the first paint), regular (23) or as high as the control. Action fires
// when a press ends inside it and when Return, Enter or space push it.
class TexturedButtonBRX : public CanvasBRX {
    Q_OBJECT
public:
    explicit TexturedButtonBRX(QWidget* parent = nullptr);

    struct ButtonEvents {
        std::function<void(int x, int y)> Action;
    } buttonEvents;

    QString Caption() const { return mCaption; }
    void SetCaption(const QString& caption);
    bool DrawPressed() const { return mDrawPressed; }
    void SetDrawPressed(bool on);
    bool TextBold() const { return mTextBold; }
    void SetTextBold(bool on);
    bool TextItalic() const { return mTextItalic; }
    void SetTextItalic(bool on);
    bool TextUnderline() const { return mTextUnderline; }
    void SetTextUnderline(bool on);
    bool DarkButton() const { return mDarkButton; }
    void SetDarkButton(bool on);
    bool OnDarkBackground() const { return mOnDarkBackground; }
    void SetOnDarkBackground(bool on);
    bool DynamicHeight() const { return mDynamicHeight; }
    void SetDynamicHeight(bool on);
    int TextSize() const { return mTextSize; }
    void SetTextSize(int size);
    // Kept for owners; the caption's weight follows TextBold.
    bool Bold() const { return mBold; }
    void SetBold(bool on);

    // Raises Action(0, 0); draws nothing.
    void Push();
    // Fixes the size class once: small when the control is 22 points high or less.
    void InitializeControl();
    bool IsSmall() const { return small_version; }

    // The body's height and corner arc of the next paint (for layout and tests).
    int BodyHeight() const;
    int CornerArc() const;

protected:
    bool Event_MouseDown(int x, int y) override;
    void Event_MouseUp(int x, int y) override;
    void Event_MouseDrag(int x, int y) override;
    void Event_Paint(Graphics& g) override;
    void Event_Open() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Inside(int x, int y) const;
    void Changed();

    QString mCaption;
    bool MousePressed = false;
    bool MouseIn = false;
    bool HasInitialized = false;
    bool small_version = false;
    bool mDrawPressed = false;
    bool mTextBold = false;
    bool mTextItalic = false;
    bool mTextUnderline = false;
    bool mDarkButton = false;
    bool mOnDarkBackground = false;
    bool mDynamicHeight = false;
    int mTextSize = 0;
    bool mBold = false;
};
