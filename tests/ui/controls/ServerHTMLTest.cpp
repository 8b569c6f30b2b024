// The gate for the maker's server's HTML: what it keeps, what it drops, and that
// what comes out is bounded in nesting and size however the text is made.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "ui/web/ServerHTML.h"

namespace {

struct Nesting {
    int depth = 0;
    int tables = 0;
    bool balanced = true;
};

// The deepest nesting of elements and of tables in a sanitised text, and whether
// every end tag closes the element opened last.
Nesting NestingOf(const QString& html)
{
    static const QRegularExpression tagPattern(QStringLiteral("<(/?)([a-z0-9]+)[^>]*>"));
    Nesting most;
    QStringList open;
    int tables = 0;
    for (auto it = tagPattern.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString name = m.captured(2);
        if (name == QLatin1String("br") || name == QLatin1String("hr")) continue;
        if (m.captured(1).isEmpty()) {
            open << name;
            if (name == QLatin1String("table")) ++tables;
            most.depth = std::max(most.depth, int(open.size()));
            most.tables = std::max(most.tables, tables);
        } else {
            if (open.isEmpty() || open.last() != name) most.balanced = false;
            if (!open.isEmpty()) open.removeLast();
            if (name == QLatin1String("table")) --tables;
        }
    }
    most.balanced = most.balanced && open.isEmpty();
    return most;
}

int TableDepth(QTextFrame* frame)
{
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, TableDepth(child) + (qobject_cast<QTextTable*>(child) ? 1 : 0));
    return deepest;
}

// The blocks Qt lays out for a text, weighed the way the sanitiser weighs them:
// each block of the document (a paragraph, a list item, a line of preformatted
// text, every cell of a table's grid) and each further line in one, double for
// every table around it.
qint64 LaidOutBlocks(const QString& html)
{
    QTextDocument document;
    document.setHtml(html);
    qint64 blocks = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        int tables = 0;
        for (QTextFrame* frame = document.frameAt(block.position()); frame; frame = frame->parentFrame())
            if (qobject_cast<QTextTable*>(frame)) ++tables;
        blocks += qint64(1 + block.text().count(QChar::LineSeparator)) << tables;
    }
    return blocks;
}

QString HostileFile(const char* name)
{
    QFile f(QStringLiteral(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/") + QLatin1String(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}

// `open`, then `unit` as often as the sanitiser reads.
QString Filled(const QString& open, const QString& unit)
{
    return open + unit.repeated((ServerHTML::kMaxInputCharacters - open.size()) / unit.size());
}

struct Case {
    const char* name;
    QString in;
    QString out;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class Sanitizing : public ::testing::TestWithParam<Case> {};

TEST_P(Sanitizing, KeepsWhatNotesNeedAndNothingElse)
{
    const QString out = ServerHTML::Sanitize(GetParam().in);
    EXPECT_EQ(out, GetParam().out);
    EXPECT_EQ(ServerHTML::Sanitize(out), out);
}

INSTANTIATE_TEST_SUITE_P(
    ServerHTML, Sanitizing,
    ::testing::Values(
        Case{"plain formatting", "<h3>1.1</h3><p>Faster <b>scans</b>.<br/>More</p>",
             "<h3>1.1</h3><p>Faster <b>scans</b>.<br>More</p>"},
        Case{"tags in upper case", "<P ALIGN=Center align=left>x</P>", "<p align=\"center\">x</p>"},
        Case{"attributes nobody needs", "<p style=\"font-size:90000px\" class=x onclick=\"y()\" id=z>t</p>",
             "<p>t</p>"},
        Case{"local pictures and style sheets", "<p>x</p><img src=\"/dev/zero\"><link rel=stylesheet href=/dev/zero>",
             "<p>x</p>"},
        Case{"pictures from the web", "<img src='https://www.brellix.example/a.png' alt='A'>after", "after"},
        Case{"script and style with their content",
             "a<script>alert('<b>')</script>b<style>p{}</style>c<title>T</title>d<SCRIPT>never closed", "abcd"},
        Case{"page frame of a whole document",
             "<!DOCTYPE html><html><head><meta charset=utf-8><title>x</title></head><body bgcolor=red>"
             "<p>notice</p></body></html>",
             "<p>notice</p>"},
        Case{"comments and instructions", "a<!-- <b>hidden</b> -->b<?php x ?>c<!-- open", "abc"},
        Case{"links to the web and to the page",
             "<a href=\"https://www.brellix.example/n?a=1&amp;b=2\" target=_blank>w</a>"
             "<a href='#top' name=top>t</a>",
             "<a href=\"https://www.brellix.example/n?a=1&amp;b=2\" target=\"_blank\">w</a>"
             "<a href=\"#top\" name=\"top\">t</a>"},
        Case{"links to anything else",
             "<a href=\"javascript:alert(1)\">j</a><a href=file:///etc/passwd>f</a>"
             "<a href=\"jav&#x61;script:x\">e</a><a href=mailto:a@b.example>m</a>",
             "<a>j</a><a>f</a><a>e</a><a>m</a>"},
        Case{"text that is no markup", "1 < 2 > 0 & \"q\" &bogus &#0; &#x41; &eacute;&lt;",
             "1 &lt; 2 &gt; 0 &amp; \"q\" &amp;bogus &amp;#0; &#x41; &eacute;&lt;"},
        Case{"control characters", QStringLiteral("a\u0001b\u0000c\td"), "abc\td"},
        Case{"end tags HTML leaves out", "<ul><li>a<li>b</ul><dl><dt>t<dd>d</dl><p>one<p>two<div>x</div>",
             "<ul><li>a</li><li>b</li></ul><dl><dt>t</dt><dd>d</dd></dl><p>one</p><p>two</p><div>x</div>"},
        Case{"rows and cells without their end tags", "<table border=1><tr><td>a<td>b<tr><td>c</table>",
             "<table border=\"1\"><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>"},
        Case{"stray end tags", "</b>a</div><b>b</i></b>", "a<b>b</b>"},
        Case{"unclosed elements", "<b><i>x", "<b><i>x</i></b>"},
        Case{"a tag the text ends inside", "a<b title=\"b", "a"},
        // Spanning cells cost the table layout time that grows with the square of
        // their number: they go.
        Case{"table numbers within bounds",
             "<table width=100% cellpadding=4 border=99><tr><td colspan=2 width=90000 rowspan=3>x</td><td "
             "width=50>y</td></tr></table>",
             "<table width=\"100%\" cellpadding=\"4\"><tr><td>x</td><td width=\"50\">y</td></tr></table>"},
        Case{"fonts",
             "<font color=#ff0000 face='Lucida Grande, sans-serif' size=+9>r</font>"
             "<font color=\"red;background:url(x)\" size=2>s</font>",
             "<font color=\"#ff0000\" face=\"Lucida Grande, sans-serif\">r</font><font size=\"2\">s</font>"},
        Case{"rows outside a table", "<tr><td>x</td></tr>", "x"},
        Case{"cells outside a row", "<table><td>a<td>b</table><table><tbody><th>c</tbody></table>",
             "<table><tr><td>a</td><td>b</td></tr></table><table><tbody><tr><th>c</th></tr></tbody></table>"},
        Case{"a table between the rows of a table",
             "<table><tr><td>a</td></tr><table><tr><td>b</td></tr></table><p>c</p><tr><td>d</table>",
             "<table><tr><td>a</td></tr>bc<tr><td>d</td></tr></table>"}));

TEST(ServerHTML, NestingIsBoundedAndTheTextStays)
{
    struct Shape {
        const char* name;
        QString open;
        QString close;
        int levels;
    };
    const Shape shapes[] = {
        {"tables", "<table><tr><td>", "</td></tr></table>", 3000},
        {"tables without end tags", "<table><tr><td>", "", 3000},
        {"divisions", "<div>", "</div>", 5000},
        {"lists", "<ul><li>", "</li></ul>", 5000},
        {"inline", "<b><i><u>", "</u></i></b>", 3000},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        QString html;
        for (int i = 0; i < s.levels; ++i) html += s.open + QStringLiteral("[%1]").arg(i);
        html += QStringLiteral("deepest");
        for (int i = 0; i < s.levels; ++i) html += s.close;
        const QString out = ServerHTML::Sanitize(html.left(ServerHTML::kMaxInputCharacters));
        const Nesting n = NestingOf(out);
        EXPECT_LE(n.depth, ServerHTML::kMaxDepth);
        EXPECT_LE(n.tables, ServerHTML::kMaxTableDepth);
        EXPECT_TRUE(n.balanced);
        EXPECT_TRUE(out.contains(QStringLiteral("[2]")));
        if (html.size() <= ServerHTML::kMaxInputCharacters) {
            EXPECT_TRUE(out.contains(QStringLiteral("deepest")));
            EXPECT_TRUE(out.contains(QStringLiteral("[%1]").arg(s.levels - 1)));
        }
        // (A text that grew past what is read is cut when read again.)
        if (out.size() <= ServerHTML::kMaxInputCharacters) {
            EXPECT_EQ(ServerHTML::Sanitize(out), out);
        }
    }
    // Real notes: a table in a list in a table keeps its shape.
    const QString notes =
        "<table><tr><td><ul><li><table><tr><td><table><tr><td>x</td></tr></table></td></tr></table></li></ul></td>"
        "</tr></table>";
    EXPECT_EQ(ServerHTML::Sanitize(notes), notes);
}

// What Qt's own reader makes of the sanitised text nests its tables no deeper
// either: a table written between the rows of another would land in a cell of
// Qt's choosing, and a row of such siblings would nest ever deeper.
TEST(ServerHTML, QtReadsTheTablesAsWritten)
{
    const QString sibling = QStringLiteral("<table><tr><td>t</td></tr></table>");
    const QString shapes[] = {
        QStringLiteral("<table>") + sibling.repeated(10) + QStringLiteral("</table>"),
        QStringLiteral("<table><tr><td>a</td></tr>") + sibling.repeated(10) + QStringLiteral("</table>"),
        QStringLiteral("<table><tr><td><table>") + sibling.repeated(10) + QStringLiteral("</table></td></tr></table>"),
        QStringLiteral("<table><tr>") + QStringLiteral("<table><td>").repeated(10),
        // Qt takes a table after one whose cells stand outside a row for a table in it.
        QStringLiteral("<table><td>t</td></table>").repeated(10),
        QStringLiteral("<table>") + QStringLiteral("<tbody><td>t</td></tbody>").repeated(10) +
            QStringLiteral("</table>"),
    };
    for (const QString& html : shapes) {
        QTextDocument document;
        document.setHtml(ServerHTML::Sanitize(html));
        EXPECT_LE(TableDepth(document.rootFrame()), ServerHTML::kMaxTableDepth) << html.left(80).toStdString();
    }
}

// Pages within the input limit that Qt would take seconds to lay out: many items
// in one list (its time grows with their square), many cells (every row filled out
// to the widest), many blocks in nested tables (laid out again for each table).
TEST(ServerHTML, TheBlocksOfAPageAreBounded)
{
    const QString tables = QStringLiteral("<table><tr><td>").repeated(3);
    const struct {
        const char* name;
        QString html;
        const char* kept;  // the first words of the page, shown as they stand
    } pages[] = {
        {"N1: one list of 6552 items", HostileFile("N1-list-6552-items.html"), "<ul><li>x</li><li>x</li>"},
        {"N2: cells in a row of three nested tables", HostileFile("N2-3-tables-cells-64k.html"),
         "<table><tr><td><table><tr><td><table><tr><td></td><td>c</td>"},
        {"rows of 90 cells", Filled("<table>", QStringLiteral("<tr>") + QStringLiteral("<td>c").repeated(90)),
         "<table><tr><td>c</td>"},
        {"one wide row, then rows of one cell",
         QStringLiteral("<table><tr>") + QStringLiteral("<td>c").repeated(300) +
             QStringLiteral("<tr><td>d").repeated(2000),
         "<table><tr><td>c</td>"},
        {"paragraphs in nested tables", Filled(tables, "<p>x"),
         "<table><tr><td><table><tr><td><table><tr><td><p>x</p>"},
        {"line breaks in nested tables", Filled(tables, "x<br>"), "<table><tr><td><table><tr><td><table><tr><td>x<br>"},
        {"lines of preformatted text in nested tables", Filled(tables + "<pre>", "x\n"),
         "<table><tr><td><table><tr><td><table><tr><td><pre>x\nx\n"},
        {"paragraph separators in nested tables", Filled(tables, QStringLiteral("x\u2029")),
         "<table><tr><td><table><tr><td><table><tr><td>x\u2029x"},
        {"paragraph separators by reference in nested tables", Filled(tables, "x&#x2029;"),
         "<table><tr><td><table><tr><td><table><tr><td>x&#x2029;x"},
        {"lists in nested tables", Filled(tables, "<ul><li>x<li>y</ul>"),
         "<table><tr><td><table><tr><td><table><tr><td><ul><li>x</li><li>y</li></ul>"},
    };
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        const QString out = ServerHTML::Sanitize(page.html);
        EXPECT_LE(LaidOutBlocks(out), ServerHTML::kMaxBlocks);
        EXPECT_TRUE(out.startsWith(QString::fromUtf8(page.kept))) << out.left(200).toStdString();
        EXPECT_TRUE(out.contains(QChar(0x2026)));
        EXPECT_EQ(ServerHTML::Sanitize(out), out);
    }
}

TEST(ServerHTML, NotesWithinTheBoundsComeOutUnchanged)
{
    // A long history of versions inside a layout table two deep, and a table of
    // changes below it.
    QString notes = QStringLiteral("<table width=\"100%\"><tr><td><table><tr><td>");
    for (int version = 1; version <= 20; ++version) {
        notes += QStringLiteral("<h3>Version 1.%1</h3><p>What's <b>new</b>:</p><ul>").arg(version);
        for (int item = 1; item <= 10; ++item) notes += QStringLiteral("<li>Change %1.%2</li>").arg(version).arg(item);
        notes += QStringLiteral("</ul>");
    }
    notes += QStringLiteral("</td></tr></table></td></tr></table><table border=\"1\">");
    for (int row = 1; row <= 100; ++row) notes += QStringLiteral("<tr><td>%1</td><td>b</td><td>c</td></tr>").arg(row);
    notes += QStringLiteral("</table>");
    EXPECT_EQ(ServerHTML::Sanitize(notes), notes);

    // A list of as many items as fit, and one more: that one is where reading stops.
    const QString item = QStringLiteral("<li>x</li>");
    const int fit = ServerHTML::kMaxBlocks - 1;  // the list itself weighs one
    const QString full = QStringLiteral("<ul>") + item.repeated(fit) + QStringLiteral("</ul>");
    EXPECT_EQ(ServerHTML::Sanitize(full), full);
    const QString over = QStringLiteral("<ul>") + item.repeated(fit + 1) + QStringLiteral("</ul>");
    EXPECT_EQ(ServerHTML::Sanitize(over), QStringLiteral("<ul>") + item.repeated(fit) + QStringLiteral("\u2026</ul>"));
}

TEST(ServerHTML, OnlyTheFirstPartOfAHugeTextIsRead)
{
    const QString big = QStringLiteral("<p>") + QStringLiteral("word ").repeated(100000) + QStringLiteral("</p>");
    const QString out = ServerHTML::Sanitize(big);
    EXPECT_LE(out.size(), ServerHTML::kMaxInputCharacters + 16);
    EXPECT_TRUE(out.endsWith(QStringLiteral("\u2026</p>")));
    EXPECT_TRUE(out.startsWith(QStringLiteral("<p>word word ")));

    // A cut never splits a character in two.
    const QString emoji = QStringLiteral("x") + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(40000);
    const QString cut = ServerHTML::Sanitize(emoji);
    EXPECT_FALSE(cut.at(cut.size() - 2).isHighSurrogate());
    EXPECT_TRUE(cut.isValidUtf16());

    // A text that is all markup characters grows when escaped, but stays bounded.
    EXPECT_LE(ServerHTML::Sanitize(QString(1000000, QLatin1Char('<'))).size(), 4 * ServerHTML::kMaxInputCharacters + 1);
}

}  // namespace
