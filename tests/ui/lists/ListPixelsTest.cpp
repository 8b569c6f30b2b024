// What the lists paint, probed pixel by pixel at the screen's scale (the test runs
// at 1x and again at 2x): found-item rows of two lines, live and inactive
// selection, count boxes, check boxes and the background styles.
#include "tests/ui/lists/ListTestSupport.h"
#include "ui/graphics/Graphics.h"
#include "ui/lists/DarkListboxBRX.h"
#include "ui/window/HighlightColors.h"

#include <gtest/gtest.h>
#include <QPainter>

#include <cmath>

using liststest::CheckboxPictures;
using liststest::fileItem;

namespace {

QRgb rgb(uint32_t v)
{
    return qRgb((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

std::string text(QRgb c)
{
    return QStringLiteral("%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toStdString();
}

bool near(QRgb a, QRgb b, int tolerance = 2)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The list's viewport as painted, probed in points.
struct Shot {
    QImage image;
    double dpr = 1;
    QRgb at(int x, int y) const { return image.pixel(int(x * dpr), int(y * dpr)) | 0xFF000000; }
    // Whether any pixel of the rectangle (points) is near the colour.
    bool has(const QRect& r, QRgb colour, int tolerance = 24) const
    {
        for (int y = int(r.top() * dpr); y < int((r.bottom() + 1) * dpr); ++y)
            for (int x = int(r.left() * dpr); x < int((r.right() + 1) * dpr); ++x)
                if (near(image.pixel(x, y), colour, tolerance)) return true;
        return false;
    }
};

// A line of text as the list's painters measure it, in their font: "System" or
// "SmallSystem" at a size in points (0: the font's standard size). The probes near
// text take their places from it, because fontconfig picks the system font by the
// locale and the fonts installed, and its lines differ in height and width.
struct TextLine {
    QImage context{1, 1, QImage::Format_RGB32};
    Graphics g{&context};
    TextLine(const QString& font, double size, bool bold = false)
    {
        g.SetTextFont(font);
        g.SetTextSize(size);
        g.SetBold(bold);
    }
    int height() const { return g.TextHeight(); }
    int ascent() const { return g.TextAscent(); }
    int width(const QString& text) const { return int(std::ceil(g.StringWidth(text))); }
};

Shot shoot(SidebarListbox& list)
{
    const QPixmap p = list.viewport()->grab();
    return {p.toImage().convertToFormat(QImage::Format_RGB32), p.devicePixelRatio()};
}

struct PaintedList {
    DarkListboxBRX list;
    bool active = true;
    PaintedList(int width = 400, int height = 200)
    {
        list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list.resize(width, height);
        list.SetBackgroundStyle(8);
        list.SetRowHeight(40);
        list.SetCellTextFont("System");
        list.SetActiveOverride([this] { return active; });
        list.Open();
        list.SetShowGridLines(true);
    }
};

}  // namespace

TEST(ListPixels, MinimalStyleRowsGridAndEmptySlots)
{
    PaintedList p;
    for (int i = 0; i < 2; ++i) p.list.AddRowSmartBRX(QString(), false, Variant(), nullptr, 0);
    const Shot s = shoot(p.list);
    const int W = p.list.viewport()->width();
    EXPECT_EQ(text(s.at(200, 0)), text(rgb(0xFFFFFF)));     // row 0: no grid line
    EXPECT_EQ(text(s.at(200, 40)), text(rgb(0xCCCCCC)));    // row 1's grid line
    EXPECT_EQ(text(s.at(2, 40)), text(rgb(0xFFFFFF)));      // starts at the indent of row 0 (4)
    EXPECT_EQ(text(s.at(W - 7, 40)), text(rgb(0xFFFFFF)));  // stops 8 before the right edge
    EXPECT_EQ(text(s.at(200, 80)), text(rgb(0xFFFFFF)));    // a slot past the rows: no line
    EXPECT_EQ(text(s.at(200, 190)), text(rgb(0xFFFFFF)));
}

TEST(ListPixels, LiveAndInactiveSelection)
{
    PaintedList p;
    p.list.AddRowSmartBRX(QString(), false, Variant(), nullptr, 0);
    p.list.AddRowSmartBRX(QString(), false, Variant(), nullptr, 0);
    p.list.SetListIndex(1);
    struct Case {
        bool active;
        bool enabled;
        uint32_t line, top, bottom;
    };
    for (const Case& c :
         {Case{true, true, 0xA1B1C9, 0xB0BFD7, 0x8096B6}, Case{false, true, 0xA8A8A8, 0xC1C1C1, 0x9C9C9C},
          Case{true, false, 0xA8A8A8, 0xC1C1C1, 0x9C9C9C}}) {
        p.active = c.active;
        p.list.setEnabled(c.enabled);
        const Shot s = shoot(p.list);
        EXPECT_EQ(text(s.at(200, 40)), text(rgb(c.line))) << c.active << c.enabled;
        // Line y of the band blends y/40 of the bottom colour into the top colour.
        const QRgb t = rgb(c.top), b = rgb(c.bottom);
        const QRgb want = qRgb(int(20 / 40.0 * qRed(b) + 20 / 40.0 * qRed(t)), int(0.5 * qGreen(b) + 0.5 * qGreen(t)),
                               int(0.5 * qBlue(b) + 0.5 * qBlue(t)));
        EXPECT_TRUE(near(s.at(200, 60), want, 1)) << text(s.at(200, 60)) << " " << text(want);
        EXPECT_EQ(text(s.at(200, 20)), text(rgb(0xFFFFFF)));  // row 0 stays white
    }
}

TEST(ListPixels, CheckBoxesAndCountBoxes)
{
    CheckboxPictures pictures;
    PaintedList p;
    for (int i = 0; i < 3; ++i) {
        p.list.AddRowSmartBRX(QString(), false, Variant(), nullptr, 0);
        p.list.SetCellHasCheckBoxBRX(i, 0, true);
        p.list.SetRowCountBoxValue(i, Variant(QStringLiteral("12 KB")));
        p.list.SetRowShowCount(i, true);
    }
    p.list.SetCellCheck(1, 0, true);
    p.list.SetListIndex(2);
    const Shot s = shoot(p.list);
    const int boxTop = (40 - CheckboxPictures::kSize) / 2;
    EXPECT_EQ(text(s.at(4 + 1, boxTop + 1)), text(CheckboxPictures::offColour()));
    EXPECT_EQ(text(s.at(4 + CheckboxPictures::kSize - 1, 40 + boxTop + CheckboxPictures::kSize - 1)),
              text(CheckboxPictures::onColour()));
    EXPECT_EQ(text(s.at(4 + CheckboxPictures::kSize + 1, boxTop + 1)), text(rgb(0xFFFFFF)));

    // The count text is blue in every row; only the selected row has a white pill.
    QImage probe(1, 1, QImage::Format_RGB32);
    Graphics g(&probe);
    g.SetTextFont("SmallSystem");
    g.SetBold(true);
    const int bw = int(g.StringWidth("12 KB")) + 14;
    const int bh = g.TextHeight() + 2;
    const int W = p.list.viewport()->width();
    const QRect box0(W - bw - 8, (40 - bh) / 2, bw, bh);
    EXPECT_TRUE(s.has(box0, rgb(0x4289D6)));
    EXPECT_TRUE(s.has(box0.translated(0, 80), rgb(0x4289D6)));
    const QPoint pillInside(box0.left() + bh / 2, 80 + box0.top() + bh / 2);
    EXPECT_EQ(text(s.at(pillInside.x() - 2, pillInside.y())), text(rgb(0xFFFFFF)));
    // Just left of the pill the selection band shows.
    EXPECT_NE(text(s.at(box0.left() - 3, pillInside.y())), text(rgb(0xFFFFFF)));
}

TEST(ListPixels, FoundItemRowsOfTwoLines)
{
    PaintedList p(500, 200);
    auto item = fileItem("Editor.app", "Editor", "Application");
    p.list.AddRowSmartBRX("Editor", false, Variant::FromObject(item), nullptr, 0);
    p.list.AddRowSmartBRX("Editor", false, Variant::FromObject(item), nullptr, 0);
    p.list.SetListIndex(1);
    const Shot s = shoot(p.list);
    // The cell's font: the title in bold at 13 points, the kind at 11.
    const TextLine titleLine(QStringLiteral("System"), 13, true);
    const TextLine kindLine(QStringLiteral("System"), 11);
    const int top = (40 - titleLine.height() - kindLine.height()) / 2;
    const QRect title(4, top, 60, titleLine.height());
    const QRect kind(4, top + titleLine.height(), 80, kindLine.height());
    // Unselected: black title, the kind in 0x44525F; selected: white title, kind 0xD6E6FF.
    EXPECT_TRUE(s.has(title, rgb(0x000000), 40));
    EXPECT_TRUE(s.has(kind, rgb(0x44525F), 16));
    EXPECT_FALSE(s.has(kind, rgb(0x000000), 8));
    EXPECT_TRUE(s.has(title.translated(0, 40), rgb(0xFFFFFF), 16));
    EXPECT_TRUE(s.has(kind.translated(0, 40), rgb(0xD6E6FF), 16));
    EXPECT_FALSE(s.has(title.translated(0, 40), rgb(0x000000), 40));
    // The path trail of the selected row sits 16 points right of the wider of title
    // and kind, on a line of 13 points, not bold, centred in the row, fading out.
    const TextLine plainLine(QStringLiteral("System"), 13);
    const int trailLeft = p.list.AbsoluteCellTextIndentBRX(1, 0) +
                          std::max(titleLine.width("Editor"), kindLine.width("Application")) + 16;
    const QRect trail(trailLeft, (40 - plainLine.height()) / 2, 250, plainLine.height());
    EXPECT_TRUE(s.has(trail.translated(0, 40), rgb(0xD6E6FF), 24));
    EXPECT_FALSE(s.has(trail, rgb(0xD6E6FF), 24));

    // Below 40 points only the title, not bold, centred: nothing under its line.
    p.list.SetRowHeight(30);
    const Shot low = shoot(p.list);
    const int titleBottom = (30 - plainLine.height()) / 2 + plainLine.height();
    EXPECT_FALSE(low.has(QRect(4, titleBottom, 80, 30 - titleBottom), rgb(0x44525F), 16));
}

TEST(ListPixels, BackgroundStyles)
{
    CoreBasicUI::DarkHighlightColor() = rgb(0x3366CC);
    CoreBasicUI::InactiveHighlightColor() = rgb(0x999999);
    struct Probe {
        int style;
        int y;  // in the view; rows 0 and 1 hold data, row 1 is selected
        bool grid;
        uint32_t want;
    };
    const std::vector<Probe> probes = {
        {0, 20, false, 0xFFFFFF},  {0, 60, false, 0x999999},   // selected, no focus
        {9, 20, false, 0xFFFFFF},  {-1, 60, false, 0x999999},  // unknown styles paint as 0
        {1, 20, false, 0xEDF1F5},  {1, 100, false, 0xEDF1F5},  // stripes continue past the rows
        {1, 140, false, 0xF9F9F9}, {1, 40, true, 0x999999},    // the selected row has no grid lines
        {1, 80, true, 0xF5F7FB},   {1, 119, true, 0xE2E5E9},  {6, 0, false, 0x68788C},
        {6, 100, false, 0xEDF1F5},  // style 6: the band on every data row
        {2, 20, false, 0xCCD3DD},  {2, 140, false, 0xCCD3DD}, {2, 40, false, 0xA1B1C9},
        {3, 20, false, 0x262626},  {3, 140, false, 0x383838}, {3, 40, false, 0x7E7E7E},
        {4, 20, false, 0x202630},  {4, 40, false, 0x6290D9},  {4, 41, false, 0x3167C2},
        {5, 20, false, 0x202630},  {7, 20, false, 0xEFEFEF},  {7, 0, false, 0xFBFBFB},
        {7, 39, false, 0xD3CECA},  {7, 40, false, 0xCFD6E5},  {7, 79, false, 0x9295AD},
        {7, 41, false, 0xBEC6D7},
    };
    for (const Probe& pr : probes) {
        PaintedList p;
        p.list.SetBackgroundStyle(pr.style);
        p.list.SetShowGridLines(pr.grid);
        p.list.AddRowSmartBRX(QString(), false, Variant(), nullptr, 0);
        p.list.AddRowSmartBRX(QString(), false, Variant(), nullptr, 0);
        p.list.SetListIndex(1);
        const Shot s = shoot(p.list);
        const int x = pr.style == 1 && pr.grid ? 200 : 150;
        EXPECT_EQ(text(s.at(x, pr.y)), text(rgb(pr.want))) << "style " << pr.style << " y " << pr.y;
    }
    // Style 5 draws a blue pill over a marked row, starting at the left edge. It is
    // two lines of a cell's first font high (the system font at its standard size),
    // centred in the row; a row 8 points higher leaves 4 above and below it.
    const int line = TextLine(QStringLiteral("System"), 0).height();
    const int top = 4;
    PaintedList p;
    p.list.SetRowHeight(2 * line + 2 * top);
    p.list.SetBackgroundStyle(5);
    p.list.AddRowSmartBRX("x", false, Variant(), nullptr, 0);
    p.list.SetListIndex(0);
    const Shot s = shoot(p.list);
    EXPECT_TRUE(near(s.at(150, top + line), rgb(0x2A5BAE), 40)) << text(s.at(150, top + line));
    EXPECT_EQ(text(s.at(150, top - 2)), text(rgb(0x202630)));
    EXPECT_EQ(text(s.at(150, top + 2 * line + 1)), text(rgb(0x202630)));
}

TEST(ListPixels, DegenerateSizesPaintWithoutDividingByZero)
{
    // A band of no height: only its top line, in the line colour.
    QImage image(6, 3, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        Graphics g(painter, 6, 0);
        SidebarListbox list;
        list.PaintGradient(g, QColor(0x11, 0x22, 0x33), QColor(0xAA, 0xAA, 0xAA), QColor(0, 0, 0));
    }
    EXPECT_EQ(text(image.pixel(2, 0)), text(rgb(0x112233)));
    EXPECT_EQ(text(image.pixel(2, 1)), text(rgb(0xFFFFFF)));

    // A style-5 cell too narrow for its pill shows only its fill.
    PaintedList narrow(4, 80);
    narrow.list.SetBackgroundStyle(5);
    narrow.list.AddRowSmartBRX("x", false, Variant(), nullptr, 0);
    narrow.list.SetListIndex(0);
    const Shot s = shoot(narrow.list);
    EXPECT_EQ(text(s.at(1, 20)), text(rgb(0x202630)));

    // A heading cell two points high: its upper half has one line, in the first colour.
    PaintedList heading;
    heading.list.SetBackgroundStyle(1);
    heading.list.SetRowHeight(2);
    heading.list.InsertRowSmartBRX(0, "h", false, Variant(), nullptr, 0, true);
    heading.list.SetSortedColumn(-1);
    const Shot h = shoot(heading.list);
    EXPECT_EQ(text(h.at(50, 0)), text(rgb(0xFFFFFF)));
}

// The list's own heading: above the rows, each column's heading, the sorted one
// tinted with its direction's triangle, and a line under it all.
TEST(ListPixels, TheHeadingSitsAboveTheRows)
{
    SidebarListbox list;
    liststest::headedTwoColumns(list, 40);
    list.SetBackgroundStyle(8);
    list.AddRow({"alpha", "12"});
    list.SetListIndex(0);
    list.SetActiveOverride([] { return true; });
    list.SetSortedColumn(1);
    list.Open();
    EXPECT_EQ(list.VisibleRowCountBRX(), 4);  // 180 of the 200 points are rows

    const QPixmap p = list.grab();
    const Shot s{p.toImage().convertToFormat(QImage::Format_RGB32), p.devicePixelRatio()};
    EXPECT_EQ(text(s.at(60, 19)), text(rgb(0xB5B5B5)));   // the line under the heading
    EXPECT_EQ(text(s.at(149, 10)), text(rgb(0xC8C8C8)));  // between the two headings
    // The headings' text: the system font at 11 points, 4 in from the column's left,
    // centred above the heading's bottom line.
    const TextLine heading(QStringLiteral("System"), 11);
    const QRect name(4, (19 - heading.height()) / 2, heading.width("Name"), heading.height());
    const QRect size(154, name.top(), heading.width("Size"), heading.height());
    EXPECT_TRUE(s.has(name, rgb(0x1E1E1E), 90));
    EXPECT_TRUE(s.has(size, rgb(0x1E1E1E), 90));
    // The heading's own colour, halfway between its text and what ends it: the line
    // between the columns, the sorted one's triangle.
    const QRgb plain = s.at((name.right() + 149) / 2, 3);
    const QRgb sorted = s.at((size.right() + 283) / 2, 3);
    EXPECT_GT(qBlue(sorted) - qRed(sorted), 8) << text(sorted);  // the sorted heading is tinted
    EXPECT_LE(std::abs(qBlue(plain) - qRed(plain)), 2) << text(plain);
    EXPECT_TRUE(s.has(QRect(283, 6, 10, 7), rgb(0x505A66), 30));  // its triangle
    // The first row starts under the heading, selected in the style's blue gradient.
    EXPECT_TRUE(near(s.at(60, 20), rgb(0xA1B1C9), 6)) << text(s.at(60, 20));
    // "alpha", white on the selection, in the cells' font centred in the row.
    const TextLine cell(QStringLiteral("System"), 0);
    EXPECT_TRUE(s.has(QRect(4, 20 + (40 - cell.height()) / 2, cell.width("alpha"), cell.height()), rgb(0xFFFFFF), 30));
}
