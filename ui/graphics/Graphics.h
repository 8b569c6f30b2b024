#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>

#include "platform/core/values/FWColor.h"

#include <cstdint>
#include <functional>

class QPainter;
class Picture;

// A framework colour from its 24-bit RGB value (red in bits 16–23) and the
// framework's alpha byte, in which 00 is opaque and FF fully transparent.
QColor FrameworkColor(uint32_t rgb, int alphaByte = 0);
QColor FrameworkColor(const FWColor& color);
FWColor ToFWColor(const QColor& color);

// The framework's graphics object over a QPainter: integer pixel coordinates with
// the origin at the top left, the drawing state (colour, font, pen) kept here and
// applied to each call. Lines include both end points and are a pen wide, rounded
// rectangles take their corner arcs as diameters. Coordinates are in points: at a
// device-pixel ratio of 2 one point covers two device pixels, so a line of the
// framework stays one point thick.
class Graphics {
public:
    // The graphics of a paint event: draws through the painter the caller owns.
    Graphics(QPainter& painter, int width, int height);
    // The graphics of an offscreen picture; a painter is opened for each call.
    explicit Graphics(QImage* target);
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    int Width() const;
    int Height() const;

    QColor ForeColor() const { return m_foreColor; }
    void SetForeColor(const QColor& color) { m_foreColor = color; }
    // "System" and "SmallSystem" mean the platform's system fonts.
    QString TextFont() const { return m_textFont; }
    void SetTextFont(const QString& name) { m_textFont = name; }
    // In points (pixels at 1x); 0 means the font's standard size.
    double TextSize() const { return m_textSize; }
    void SetTextSize(double size) { m_textSize = size; }
    bool Bold() const { return m_bold; }
    void SetBold(bool on) { m_bold = on; }
    bool Italic() const { return m_italic; }
    void SetItalic(bool on) { m_italic = on; }
    bool Underline() const { return m_underline; }
    void SetUnderline(bool on) { m_underline = on; }
    int PenWidth() const { return m_penWidth; }
    void SetPenWidth(int w) { m_penWidth = w; }
    int PenHeight() const { return m_penHeight; }
    void SetPenHeight(int h) { m_penHeight = h; }
    bool AntiAlias() const { return m_antiAlias; }
    void SetAntiAlias(bool on) { m_antiAlias = on; }

    void DrawLine(int x1, int y1, int x2, int y2);
    void FillRect(int x, int y, int width, int height);
    void DrawRect(int x, int y, int width, int height);
    void FillRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight);
    void DrawRoundRect(int x, int y, int width, int height, int arcWidth, int arcHeight);
    void FillOval(int x, int y, int width, int height);
    void DrawOval(int x, int y, int width, int height);
    // Draws the source rectangle of the picture (with its mask) into the
    // destination rectangle, without smoothing, so a 2x picture drawn into its 1x
    // footprint on a 2x screen keeps every pixel.
    void DrawPicture(const Picture& picture, int x, int y, int width, int height, int sourceX, int sourceY,
                     int sourceWidth, int sourceHeight);
    void DrawPicture(const Picture& picture, int x, int y);
    // Draws text with its baseline at y. A wrap width above 0 wraps the text at
    // that width, or with condense cuts it to one line ending in an ellipsis.
    void DrawString(const QString& text, double x, double y, double wrapWidth = 0, bool condense = false);
    double StringWidth(const QString& text) const;
    int TextHeight() const;
    int TextAscent() const;
    int StringHeight(const QString& text, int wrapWidth) const;
    QFont CurrentFont() const;

    // The system graphics context: runs the function on a painter in this
    // graphics' coordinates and returns true, or returns false when there is none.
    bool WithNativeContext(const std::function<void(QPainter&)>& draw);

private:
    void paint(const std::function<void(QPainter&)>& draw);

    QPainter* m_painter = nullptr;
    QImage* m_target = nullptr;
    int m_width = 0;
    int m_height = 0;
    QColor m_foreColor = Qt::black;
    QString m_textFont = QStringLiteral("System");
    double m_textSize = 0;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    int m_penWidth = 1;
    int m_penHeight = 1;
    bool m_antiAlias = false;
};
