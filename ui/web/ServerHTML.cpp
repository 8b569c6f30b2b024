#include "ui/web/ServerHTML.h"

#include <QStringView>
#include <QUrl>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <vector>

namespace {

// Open elements remembered at most; a start tag beyond them is dropped like one
// beyond the depth, and looking up an end tag costs no more than this.
constexpr int kMaxOpenElements = 256;

enum class Value {
    Href,
    Name,
    Target,
    Align,
    VAlign,
    Color,
    Face,
    FontSize,
    Border,
    Padding,
    Width,
    Start,
    ListType,
    BulletType
};

struct Attribute {
    const char* name;
    Value value;
};

struct Tag {
    const char* name;
    bool isVoid;
    std::initializer_list<Attribute> attributes;
};

const Attribute kAlign{"align", Value::Align};
const Attribute kBgColor{"bgcolor", Value::Color};
const Attribute kWidth{"width", Value::Width};
const Attribute kVAlign{"valign", Value::VAlign};

// What the notes and announcements may use: the text tags Qt's rich text knows.
const Tag kTags[] = {
    {"a", false, {{"href", Value::Href}, {"name", Value::Name}, {"target", Value::Target}}},
    {"b", false, {}},
    {"big", false, {}},
    {"blockquote", false, {}},
    {"br", true, {}},
    {"center", false, {}},
    {"cite", false, {}},
    {"code", false, {}},
    {"dd", false, {}},
    {"dfn", false, {}},
    {"div", false, {kAlign}},
    {"dl", false, {}},
    {"dt", false, {}},
    {"em", false, {}},
    {"font", false, {{"color", Value::Color}, {"face", Value::Face}, {"size", Value::FontSize}}},
    {"h1", false, {kAlign}},
    {"h2", false, {kAlign}},
    {"h3", false, {kAlign}},
    {"h4", false, {kAlign}},
    {"h5", false, {kAlign}},
    {"h6", false, {kAlign}},
    {"hr", true, {kWidth}},
    {"i", false, {}},
    {"kbd", false, {}},
    {"li", false, {}},
    {"nobr", false, {}},
    {"ol", false, {{"start", Value::Start}, {"type", Value::ListType}}},
    {"p", false, {kAlign}},
    {"pre", false, {}},
    {"s", false, {}},
    {"samp", false, {}},
    {"small", false, {}},
    {"span", false, {}},
    {"strong", false, {}},
    {"sub", false, {}},
    {"sup", false, {}},
    {"table",
     false,
     {kAlign,
      kBgColor,
      {"border", Value::Border},
      {"cellpadding", Value::Padding},
      {"cellspacing", Value::Padding},
      kWidth}},
    {"tbody", false, {}},
    {"td", false, {kAlign, kBgColor, kVAlign, kWidth}},
    {"tfoot", false, {}},
    {"th", false, {kAlign, kBgColor, kVAlign, kWidth}},
    {"thead", false, {}},
    {"tr", false, {kAlign, kBgColor, kVAlign}},
    {"tt", false, {}},
    {"u", false, {}},
    {"ul", false, {{"type", Value::BulletType}}},
    {"var", false, {}},
};

// Dropped together with everything up to their end tag.
const char* const kDroppedWithContent[] = {"script", "style",    "title",   "textarea", "xmp",
                                           "iframe", "noframes", "noembed", "noscript", "object",
                                           "applet", "template", "select",  "svg",      "math"};

const Tag* FindTag(QStringView name)
{
    for (const Tag& tag : kTags)
        if (name == QLatin1String(tag.name)) return &tag;
    return nullptr;
}

bool IsOneOf(QStringView name, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [name](const char* n) { return name == QLatin1String(n); });
}

bool IsAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsHexDigit(QChar c)
{
    return IsAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool IsSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// Control characters other than tab and line ends mean nothing on a page.
bool IsDropped(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0x7F;
}

// The length of a well-formed character reference at `at` ("&amp;", "&#38;",
// "&#x26;"), or 0.
qsizetype EntityLength(QStringView text, qsizetype at)
{
    qsizetype i = at + 1;
    const qsizetype end = std::min(text.size(), at + 40);
    if (i < end && text[i] == u'#') {
        ++i;
        const bool hex = i < end && (text[i] == u'x' || text[i] == u'X');
        if (hex) ++i;
        const qsizetype digitsFrom = i;
        char32_t value = 0;
        while (i < end && (hex ? IsHexDigit(text[i]) : IsAsciiDigit(text[i])) && i - digitsFrom < 7) {
            const char16_t c = text[i].toLower().unicode();
            value = value * (hex ? 16 : 10) + char32_t(c <= u'9' ? c - u'0' : c - u'a' + 10);
            ++i;
        }
        const bool valid = i > digitsFrom && value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        return valid && i < end && text[i] == u';' ? i + 1 - at : 0;
    }
    const qsizetype nameFrom = i;
    if (i >= end || !IsAsciiLetter(text[i])) return 0;
    while (i < end && (IsAsciiLetter(text[i]) || IsAsciiDigit(text[i])) && i - nameFrom < 32) ++i;
    return i < end && text[i] == u';' ? i + 1 - at : 0;
}

// The character a numeric reference ("#38", "#x26", without "&" and ";") stands
// for; 0 for a named one.
char32_t ReferencedCharacter(QStringView ref)
{
    if (!ref.startsWith(u'#')) return 0;
    const bool hex = ref.size() > 1 && (ref[1] == u'x' || ref[1] == u'X');
    return ref.mid(hex ? 2 : 1).toUInt(nullptr, hex ? 16 : 10);
}

// Whether Qt starts a new line or block at the character: a line or paragraph
// separator, and in preformatted text a line feed.
bool BreaksLine(char32_t c, bool preformatted)
{
    return c == 0x2028 || c == 0x2029 || (preformatted && c == u'\n');
}

// Text as it goes out: markup characters escaped, references kept when well formed.
// `takeBreak` is asked before each character (or reference) that breaks a line;
// when it refuses, the text ends before it. Returns whether all of it was written.
bool AppendText(QString& out, QStringView text, bool preformatted, const std::function<bool()>& takeBreak)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'<') {
            out += QLatin1String("&lt;");
        } else if (c == u'>') {
            out += QLatin1String("&gt;");
        } else if (c == u'&') {
            const qsizetype n = EntityLength(text, i);
            if (n == 0) {
                out += QLatin1String("&amp;");
            } else {
                if (BreaksLine(ReferencedCharacter(text.mid(i + 1, n - 2)), preformatted) && !takeBreak()) return false;
                out += text.mid(i, n);
                i += n - 1;
            }
        } else if (!IsDropped(c)) {
            if (BreaksLine(c.unicode(), preformatted) && !takeBreak()) return false;
            out += c;
        }
    }
    return true;
}

// An attribute value with the few references a server writes in one decoded.
QString DecodedValue(QStringView raw)
{
    QString value;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != u'&') {
            value += raw[i];
            continue;
        }
        const qsizetype n = EntityLength(raw, i);
        if (n == 0) {
            value += raw[i];
            continue;
        }
        const QStringView ref = raw.mid(i + 1, n - 2);
        if (ref.startsWith(u'#')) {
            const char32_t code = ReferencedCharacter(ref);
            value += QString::fromUcs4(&code, 1);
        } else if (ref == QLatin1String("amp")) {
            value += u'&';
        } else if (ref == QLatin1String("lt")) {
            value += u'<';
        } else if (ref == QLatin1String("gt")) {
            value += u'>';
        } else if (ref == QLatin1String("quot")) {
            value += u'"';
        } else if (ref == QLatin1String("apos")) {
            value += u'\'';
        } else {
            value += raw.mid(i, n);
        }
        i += n - 1;
    }
    return value;
}

bool AllCharacters(const QString& value, qsizetype maxLength, bool (*allowed)(QChar))
{
    return !value.isEmpty() && value.size() <= maxLength && std::all_of(value.begin(), value.end(), allowed);
}

// The value when it is what AllCharacters asks, else a null string.
QString Kept(const QString& value, qsizetype maxLength, bool (*allowed)(QChar))
{
    return AllCharacters(value, maxLength, allowed) ? value : QString();
}

bool IsNameCharacter(QChar c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'-' || c == u'_' || c == u'.' || c == u':';
}

// A whole number within [low, high], at most five digits.
bool NumberWithin(const QString& value, int low, int high)
{
    if (!AllCharacters(value, 5, IsAsciiDigit)) return false;
    const int n = value.toInt();
    return n >= low && n <= high;
}

// The value as it may go out, or a null string when it may not.
QString CheckedValue(Value kind, const QString& raw)
{
    const QString value = DecodedValue(raw).trimmed();
    const QString lower = value.toLower();
    switch (kind) {
        case Value::Href: {
            // A place on this page, or a web address; the viewer opens nothing else.
            if (value.startsWith(u'#')) return Kept(value.mid(1), 64, IsNameCharacter).isNull() ? QString() : value;
            const QUrl url(value, QUrl::StrictMode);
            const QString scheme = url.scheme().toLower();
            if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) return {};
            return url.toString(QUrl::FullyEncoded);
        }
        case Value::Name:
            return Kept(value, 64, IsNameCharacter);
        case Value::Target:
            return Kept(value, 32, [](QChar c) { return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'_'; });
        case Value::Align:
            return IsOneOf(lower, {"left", "right", "center", "justify"}) ? lower : QString();
        case Value::VAlign:
            return IsOneOf(lower, {"top", "middle", "bottom", "baseline"}) ? lower : QString();
        case Value::Color:
            if (value.startsWith(u'#') && (value.size() == 4 || value.size() == 7) &&
                std::all_of(value.begin() + 1, value.end(), IsHexDigit))
                return lower;
            return AllCharacters(value, 20, IsAsciiLetter) ? lower : QString();
        case Value::Face:
            return Kept(value, 64, [](QChar c) {
                return IsAsciiLetter(c) || IsAsciiDigit(c) || c == u' ' || c == u',' || c == u'-' || c == u'_';
            });
        case Value::FontSize: {
            const bool sign = value.startsWith(u'+') || value.startsWith(u'-');
            return NumberWithin(sign ? value.mid(1) : value, 1, 7) ? value : QString();
        }
        case Value::Border:
            return NumberWithin(value, 0, 8) ? QString::number(value.toInt()) : QString();
        case Value::Padding:
            return NumberWithin(value, 0, 32) ? QString::number(value.toInt()) : QString();
        case Value::Width:
            if (value.endsWith(u'%'))
                return NumberWithin(value.chopped(1), 1, 100) ? QString::number(value.chopped(1).toInt()) + u'%'
                                                              : QString();
            return NumberWithin(value, 1, 2000) ? QString::number(value.toInt()) : QString();
        case Value::Start:
            return NumberWithin(value, 1, 99999) ? QString::number(value.toInt()) : QString();
        case Value::ListType:
            return value.size() == 1 && QStringLiteral("1aAiI").contains(value) ? value : QString();
        case Value::BulletType:
            return IsOneOf(lower, {"disc", "circle", "square"}) ? lower : QString();
    }
    return {};
}

void AppendAttributeValue(QString& out, const QString& value)
{
    for (const QChar c : value) {
        if (c == u'&')
            out += QLatin1String("&amp;");
        else if (c == u'"')
            out += QLatin1String("&quot;");
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else
            out += c;
    }
}

struct ParsedTag {
    bool end = false;
    QString name;                                         // lower case
    std::vector<std::pair<QString, QString>> attributes;  // lower-case names, raw values
    qsizetype next = 0;                                   // the index after the tag
};

// Reads the tag that starts at `at` ("<" and a letter, or "</" and a letter).
// False when the text ends inside it.
bool ReadTag(QStringView text, qsizetype at, ParsedTag& tag)
{
    qsizetype i = at + 1;
    tag.end = text[i] == u'/';
    if (tag.end) ++i;
    const qsizetype nameFrom = i;
    while (i < text.size() && (IsAsciiLetter(text[i]) || IsAsciiDigit(text[i]))) ++i;
    tag.name = text.mid(nameFrom, i - nameFrom).toString().toLower();
    tag.attributes.clear();
    while (i < text.size()) {
        while (i < text.size() && (IsSpace(text[i]) || text[i] == u'/')) ++i;
        if (i >= text.size()) return false;
        if (text[i] == u'>') {
            tag.next = i + 1;
            return true;
        }
        const qsizetype attrFrom = i;
        while (i < text.size() && !IsSpace(text[i]) && text[i] != u'/' && text[i] != u'>' && text[i] != u'=') ++i;
        QString name = text.mid(attrFrom, i - attrFrom).toString().toLower();
        while (i < text.size() && IsSpace(text[i])) ++i;
        QString value;
        if (i < text.size() && text[i] == u'=') {
            ++i;
            while (i < text.size() && IsSpace(text[i])) ++i;
            if (i >= text.size()) return false;
            if (text[i] == u'"' || text[i] == u'\'') {
                const QChar quote = text[i];
                const qsizetype close = text.indexOf(quote, i + 1);
                if (close < 0) return false;
                value = text.mid(i + 1, close - i - 1).toString();
                i = close + 1;
            } else {
                const qsizetype valueFrom = i;
                while (i < text.size() && !IsSpace(text[i]) && text[i] != u'>') ++i;
                value = text.mid(valueFrom, i - valueFrom).toString();
            }
        }
        if (!name.isEmpty() && tag.attributes.size() < 32) tag.attributes.emplace_back(std::move(name), value);
    }
    return false;
}

class Writer {
public:
    QString out;

    // A start tag is written when, after the end tags it implies, it stands where
    // it may, within the depths. One that is not written ends nothing either, so
    // that the written text, read again, opens and ends the same elements. One
    // that would take the page past its blocks ends the reading.
    void Start(const Tag& tag, const ParsedTag& parsed)
    {
        if (m_full) return;
        const QString name = QString::fromLatin1(tag.name);
        if (!tag.isVoid && int(m_open.size()) >= kMaxOpenElements) return;
        const int closeTo = ImpliedClose(name);
        const Summary after = Summarize(closeTo);
        // A cell that stands in the table itself gets the row HTML implies around
        // it: Qt would take the tables that follow for tables inside it.
        const bool rowImplied = IsOneOf(name, {"td", "th"}) && after.top != u"tr";
        bool written =
            FitsWhereItStands(name, after.top) && after.depth + (rowImplied ? 2 : 1) <= ServerHTML::kMaxDepth;
        if (rowImplied) written = written && closeTo + 2 <= kMaxOpenElements;
        if (name == u"table") written = written && after.tables < ServerHTML::kMaxTableDepth;
        // Rows and cells belong to the table around them: none of a dropped one.
        if (IsOneOf(name, {"tr", "td", "th", "tbody", "thead", "tfoot"})) written = written && after.inWrittenTable;
        if (written) {
            Grid grid;
            // Qt lays out what stands in a table again for each table around it.
            const qint64 blocks = BlocksOf(name, rowImplied, grid) << after.tables;
            if (m_blocks + blocks > ServerHTML::kMaxBlocks) {
                m_full = true;
                return;
            }
            m_blocks += blocks;
            if (IsOneOf(name, {"tr", "td", "th"})) m_grids.back() = grid;
            PopTo(closeTo);
            if (rowImplied) {
                m_open.push_back({QStringLiteral("tr"), true});
                out += QLatin1String("<tr>");
            }
        }
        if (!tag.isVoid) m_open.push_back({name, written});
        if (written) {
            if (name == u"table") m_grids.emplace_back();
            if (name == u"pre") ++m_preformatted;
            WriteStartTag(tag, parsed);
        }
    }

    // Text where it stands. Each line it breaks adds a block; the text ends before
    // the break that no longer fits.
    void Text(QStringView text)
    {
        if (m_full) return;
        m_full = !AppendText(out, text, m_preformatted > 0, [this] {
            const qint64 blocks = qint64(1) << m_grids.size();
            if (m_blocks + blocks > ServerHTML::kMaxBlocks) return false;
            m_blocks += blocks;
            return true;
        });
    }

    // The page holds the blocks it may: nothing more is written.
    bool Full() const { return m_full; }

    void End(QStringView name)
    {
        if (m_full) return;
        for (int i = int(m_open.size()) - 1; i >= 0; --i) {
            if (m_open[size_t(i)].name == name) return PopTo(i);
        }
    }

    void CloseAll() { PopTo(0); }

private:
    struct Open {
        QString name;
        bool written;
    };

    // Qt lays a table out as a grid in which every row is as wide as the widest.
    struct Grid {
        qint64 rows = 0;
        qint64 columns = 0;
        qint64 cellsInRow = 0;

        qint64 Cells() const { return rows * columns; }
        void StartRow()
        {
            ++rows;
            cellsInRow = 0;
        }
        void AddCell() { columns = std::max(columns, ++cellsInRow); }
    };

    // The blocks an element about to be written adds to the page: none for inline
    // text, for a row or cell (and the row implied around it) the cells it adds to
    // the grid of its table (the grid it leaves goes to `grid`), one for anything
    // else.
    qint64 BlocksOf(const QString& name, bool rowImplied, Grid& grid) const
    {
        if (IsOneOf(name, {"a", "b",    "big",   "cite", "code",   "dfn", "em",  "font", "i", "kbd", "nobr",
                           "s", "samp", "small", "span", "strong", "sub", "sup", "tt",   "u", "var"}))
            return 0;
        if (!IsOneOf(name, {"tr", "td", "th"})) return 1;
        grid = m_grids.back();
        const qint64 before = grid.Cells();
        if (name == u"tr" || rowImplied) grid.StartRow();
        if (name != u"tr") grid.AddCell();
        return grid.Cells() - before;
    }

    // What the open elements below index `end` amount to.
    struct Summary {
        int depth = 0;                // written elements
        int tables = 0;               // written tables
        QString top;                  // the written element innermost; empty at the top level
        bool inWrittenTable = false;  // the innermost table (written or not) was written
    };

    Summary Summarize(int end) const
    {
        Summary summary;
        for (int i = 0; i < end; ++i) {
            const Open& open = m_open[size_t(i)];
            const bool table = open.name == u"table";
            if (table) summary.inWrittenTable = open.written;
            if (!open.written) continue;
            ++summary.depth;
            if (table) ++summary.tables;
            summary.top = open.name;
        }
        return summary;
    }

    void WriteStartTag(const Tag& tag, const ParsedTag& parsed)
    {
        out += u'<';
        out += QLatin1String(tag.name);
        // The first of two attributes of one name counts, as in a browser.
        std::vector<QString> seen;
        for (const auto& attribute : parsed.attributes) {
            const QString& name = attribute.first;
            const QString& raw = attribute.second;
            if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
            seen.push_back(name);
            const auto allowed = std::find_if(tag.attributes.begin(), tag.attributes.end(),
                                              [&name](const Attribute& a) { return name == QLatin1String(a.name); });
            if (allowed == tag.attributes.end()) continue;
            const QString value = CheckedValue(allowed->value, raw);
            if (value.isNull()) continue;
            out += u' ';
            out += name;
            out += QLatin1String("=\"");
            AppendAttributeValue(out, value);
            out += u'"';
        }
        out += u'>';
    }

    // Rows stand in tables, cells in rows (or tables), and nothing else between
    // a table and its cells: Qt would put it into a cell of its own choosing,
    // and sibling tables written there nest ever deeper.
    static bool FitsWhereItStands(const QString& name, const QString& top)
    {
        const bool inTable = IsOneOf(top, {"table", "tbody", "thead", "tfoot"});
        if (IsOneOf(name, {"tbody", "thead", "tfoot"})) return top == u"table";
        if (name == u"tr") return inTable;
        if (name == u"td" || name == u"th") return inTable || top == u"tr";
        return !inTable && top != u"tr";
    }

    // Pops the open elements from the top down to index `to`, writing the end
    // tags of those that were written.
    void PopTo(int to)
    {
        while (int(m_open.size()) > to) {
            const Open open = m_open.back();
            m_open.pop_back();
            if (!open.written) continue;
            if (open.name == u"table") m_grids.pop_back();
            if (open.name == u"pre") --m_preformatted;
            out += QLatin1String("</");
            out += open.name;
            out += u'>';
        }
    }

    // The index down to which the written element of `closes` nearest the top is
    // popped, unless a written one of `stops` comes first; else the top.
    int Nearest(std::initializer_list<const char*> closes, std::initializer_list<const char*> stops) const
    {
        for (int i = int(m_open.size()) - 1; i >= 0; --i) {
            if (!m_open[size_t(i)].written) continue;
            const QString& open = m_open[size_t(i)].name;
            if (IsOneOf(open, closes)) return i;
            if (IsOneOf(open, stops)) break;
        }
        return int(m_open.size());
    }

    // Where the end tags that `name` implies (HTML's omitted ones) end.
    int ImpliedClose(QStringView name) const
    {
        if (name == u"li") return Nearest({"li"}, {"ul", "ol", "table", "td", "th"});
        if (name == u"dt" || name == u"dd") return Nearest({"dt", "dd"}, {"dl", "table", "td", "th"});
        if (name == u"tr") return Nearest({"tr"}, {"table", "tbody", "thead", "tfoot"});
        if (name == u"td" || name == u"th") return Nearest({"td", "th"}, {"tr", "table"});
        if (IsOneOf(name, {"tbody", "thead", "tfoot"})) return Nearest({"tbody", "thead", "tfoot"}, {"table"});
        // A block ends an open paragraph.
        if (IsOneOf(name, {"p", "div", "ul", "ol", "dl", "table", "h1", "h2", "h3", "h4", "h5", "h6", "pre",
                           "blockquote", "hr", "center"}))
            return Nearest({"p"}, {"table", "td", "th", "li", "dd", "blockquote", "div", "center"});
        return int(m_open.size());
    }

    std::vector<Open> m_open;
    std::vector<Grid> m_grids;  // of the written tables open, the innermost last
    int m_preformatted = 0;     // written pre elements open
    qint64 m_blocks = 0;
    bool m_full = false;
};

// The index after the end tag of `name` from `from` on, or the end of the text.
qsizetype SkipPastEndTag(QStringView text, qsizetype from, const QString& name)
{
    for (qsizetype i = text.indexOf(QLatin1String("</"), from); i >= 0; i = text.indexOf(QLatin1String("</"), i + 2)) {
        const qsizetype after = i + 2 + name.size();
        if (text.mid(i + 2, name.size()).compare(name, Qt::CaseInsensitive) != 0) continue;
        if (after < text.size() && (IsAsciiLetter(text[after]) || IsAsciiDigit(text[after]))) continue;
        const qsizetype close = text.indexOf(u'>', after);
        return close < 0 ? text.size() : close + 1;
    }
    return text.size();
}

}  // namespace

namespace ServerHTML {

QString Sanitize(const QString& html)
{
    QStringView text(html);
    const bool cut = text.size() > kMaxInputCharacters;
    if (cut) {
        text = text.left(kMaxInputCharacters);
        if (text.back().isHighSurrogate()) text.chop(1);
    }

    Writer writer;
    ParsedTag tag;
    qsizetype textFrom = 0;
    qsizetype i = 0;
    const auto flushText = [&](qsizetype to) {
        if (to > textFrom) writer.Text(text.mid(textFrom, to - textFrom));
    };
    while (i < text.size() && !writer.Full()) {
        i = text.indexOf(u'<', i);
        if (i < 0) break;
        const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
        if (next == u'!' || next == u'?') {
            // A comment, a declaration or a processing instruction: gone.
            flushText(i);
            qsizetype end;
            if (text.mid(i, 4) == QLatin1String("<!--")) {
                end = text.indexOf(QLatin1String("-->"), i + 4);
                end = end < 0 ? text.size() : end + 3;
            } else {
                end = text.indexOf(u'>', i);
                end = end < 0 ? text.size() : end + 1;
            }
            i = textFrom = end;
            continue;
        }
        const bool endTag = next == u'/';
        const QChar first = endTag ? (i + 2 < text.size() ? text[i + 2] : QChar()) : next;
        if (!IsAsciiLetter(first)) {
            ++i;  // a "<" that starts no tag stays text
            continue;
        }
        flushText(i);
        if (!ReadTag(text, i, tag)) {
            // The text ends inside the tag.
            i = textFrom = text.size();
            break;
        }
        i = textFrom = tag.next;
        if (tag.end) {
            if (FindTag(tag.name)) writer.End(tag.name);
            continue;
        }
        if (std::any_of(std::begin(kDroppedWithContent), std::end(kDroppedWithContent),
                        [&tag](const char* n) { return tag.name == QLatin1String(n); })) {
            i = textFrom = SkipPastEndTag(text, i, tag.name);
            continue;
        }
        if (const Tag* known = FindTag(tag.name)) writer.Start(*known, tag);
    }
    flushText(text.size());
    if (cut || writer.Full()) writer.out += QChar(0x2026);
    writer.CloseAll();
    return writer.out;
}

}  // namespace ServerHTML
