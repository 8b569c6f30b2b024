#pragma once
#include "ui/controls/CanvasBRX.h"

#include <QColor>
#include <QString>

// A custom-drawn push button showing a picture with an optional caption under
// it, in a normal, a pressed and a disabled look, and a default look that shows
// the pressed picture at rest. Action fires when a press ends inside the button;
// every second press within half a second raises DoubleClick. The owner sets the
// pictures in AskForIcons, which comes once, at the first paint.
//
// Events: MouseDown, MouseUp, MouseDrag, Paint, Open and DoubleClick are raised
// through the canvas's `events`; Action and AskForIcons through `buttonEvents`.
class ButtonCanvasBRX : public CanvasBRX {
    Q_OBJECT
public:
    explicit ButtonCanvasBRX(QWidget* parent = nullptr);

    struct ButtonEvents {
        std::function<void(int x, int y)> Action;
        std::function<void()> AskForIcons;
    } buttonEvents;

    // Plain fields: setting them draws nothing by itself.
    PictureBRXPtr Icon;
    PictureBRXPtr IconDisabled;  // derived from Icon at each paint when empty
    PictureBRXPtr IconPressed;   // derived from Icon at each paint when empty

    QString Caption() const { return mCaption; }
    void SetCaption(const QString& caption);
    bool DrawTextBevel() const { return mDrawTextBevel1; }
    void SetDrawTextBevel(bool on) { mDrawTextBevel1 = on; }  // shows at the next paint
    QString TextFont() const { return mTextFont; }
    void SetTextFont(const QString& font);
    double TextSize() const { return mTextSize; }
    void SetTextSize(double size);
    QColor TextColor() const { return mTextColor; }
    void SetTextColor(const QColor& color);
    QColor TextColorBevel() const { return mTextColorBevel; }
    void SetTextColorBevel(const QColor& color);
    QColor TextColorDisabled() const { return mTextColorDisabled; }
    void SetTextColorDisabled(const QColor& color);
    int BoxOffset() const { return mBoxOffset; }
    void SetBoxOffset(int offset);
    bool Default() const { return mDefault; }
    void SetDefault(bool on);
    bool DefaultLooksPressed() const { return mDefaultLooksPressed; }
    void SetDefaultLooksPressed(bool on);

    // Raises Action(-1, -1); draws nothing. Space, Return and Enter push the button
    // while it has the keyboard focus.
    void Push();

protected:
    bool Event_MouseDown(int x, int y) override;
    void Event_MouseUp(int x, int y) override;
    void Event_MouseDrag(int x, int y) override;
    void Event_DoubleClick(int x, int y) override;
    void Event_Open() override;
    void Event_Paint(Graphics& g) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Inside by the button's own test, which takes in the column x = Width and the
    // row y = Height.
    bool InsideForRelease(int x, int y) const;
    void RedrawNow();

    bool MousePressed = false;
    bool MouseIn = false;
    bool HasAskedForIcon = false;
    int iDownMode = 0;
    double lastClickTicks = 0;
    QString mCaption;
    bool mDrawTextBevel1 = false;
    QString mTextFont;
    double mTextSize = 0;
    QColor mTextColor = QColor(0, 0, 0);
    QColor mTextColorBevel = QColor(0, 0, 0);
    QColor mTextColorDisabled = QColor(0, 0, 0);
    int mBoxOffset = 0;
    bool mDefault = false;
    bool mDefaultLooksPressed = false;
};
