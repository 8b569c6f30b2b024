#pragma once
#include "platform/core/values/Variant.h"
#include "ui/controls/CanvasBRX.h"

#include <QColor>
#include <QString>

// One segment of a utility bar: a light grey strip with a short gradient along
// its top, optional border lines, an optional icon and caption. Its flags give it
// roles that combine: a push button (pressed look, Action at every release,
// Return/Enter/space), a pop-up button (a small triangle; the mouse only goes to
// the owner), a splitter handle (a grip, a splitter cursor, RequestNewPosition
// while dragged; the owner moves it).
class UtilityButtonBar : public CanvasBRX {
    Q_OBJECT
public:
    explicit UtilityButtonBar(QWidget* parent = nullptr);

    struct BarEvents {
        std::function<void(int x, int y)> Action;
        std::function<PictureBRXPtr()> ProvideIcons;
        std::function<void(int wanted)> RequestNewPosition;
    } barEvents;

    // Plain fields: they show at the next paint.
    QString TextFont;
    int TextSize = 0;
    bool IsButton = false;
    bool HasLeftBorder = false;
    bool HasBottomBorder = false;
    bool HasRightBorder = false;
    bool IsPopupButton = false;
    Variant CaptionTag;
    bool HasTopBorder = false;
    bool IsResizerHandle = false;

    QString Caption() const { return mCaption; }
    void SetCaption(const QString& caption);
    bool TextItalic() const { return mTextItalic; }
    void SetTextItalic(bool on);
    bool TextUnderline() const { return mTextUnderline; }
    void SetTextUnderline(bool on);
    bool TextBold() const { return mTextBold; }
    void SetTextBold(bool on);
    bool DrawPressed() const { return mDrawPressed; }
    void SetDrawPressed(bool on);  // the same value changes nothing
    int CaptionAlignment() const { return mCaptionAlignment; }
    void SetCaptionAlignment(int alignment) { mCaptionAlignment = alignment; }  // 1 left, else centred
    QColor BorderColor() const { return mBorderColor; }
    void SetBorderColor(const QColor& color) { mBorderColor = color; }
    PictureBRXPtr Icon() const { return mIcon; }
    void SetIcon(PictureBRXPtr icon);

    // A button raises Action(0, 0); other segments do nothing.
    void Push();
    // A handle is horizontal when it is wider than high; a square one is vertical.
    bool IsHorizontalHandle() const { return height() < width(); }

protected:
    bool Event_MouseDown(int x, int y) override;
    void Event_MouseUp(int x, int y) override;
    void Event_MouseDrag(int x, int y) override;
    void Event_Paint(Graphics& g) override;
    void Event_Open() override;
    void Event_DoubleClick(int x, int y) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RedrawNow();
    void Later();

    QString mCaption;
    int mCaptionAlignment = 0;
    PictureBRXPtr pIcon;
    PictureBRXPtr pIconDisabled;
    int xMouseDown = 0;
    int yMouseDown = 0;
    int iDownMode = 0;
    double lastClickTicks = 0;
    bool mTextItalic = false;
    bool mTextBold = false;
    bool mTextUnderline = false;
    bool mDrawPressed = false;
    QColor mBorderColor = QColor(0, 0, 0);
    PictureBRXPtr mIcon;
};
