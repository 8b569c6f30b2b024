#include "fuzz/ServerHTMLFuzzer.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QStringList>
#include <QTextDocument>

#include "ui/web/ServerHTML.h"

namespace {

// The tags and attributes the sanitiser may write, spelled out again here so
// that a slip in its own tables shows.
const QStringList kTags = {"a",    "b",     "big",  "blockquote", "br",   "center", "cite",  "code",  "dd",  "dfn",
                           "div",  "dl",    "dt",   "em",         "font", "h1",     "h2",    "h3",    "h4",  "h5",
                           "h6",   "hr",    "i",    "kbd",        "li",   "nobr",   "ol",    "p",     "pre", "s",
                           "samp", "small", "span", "strong",     "sub",  "sup",    "table", "tbody", "td",  "tfoot",
                           "th",   "thead", "tr",   "tt",         "u",    "ul",     "var"};
const QStringList kAttributes = {"href", "name",   "target",      "align",       "valign", "bgcolor", "color", "face",
                                 "size", "border", "cellpadding", "cellspacing", "width",  "start",   "type"};

bool IsVoid(const QString& tag)
{
    return tag == QLatin1String("br") || tag == QLatin1String("hr");
}

// Walks the sanitised text: every tag well formed (attribute values quoted)
// and allowed, nesting within the bounds, every element closed in order.
bool WellFormed(const QString& html)
{
    QStringList open;
    int tables = 0;
    qsizetype i = 0;
    while ((i = html.indexOf(QLatin1Char('<'), i)) >= 0) {
        const bool end = html.mid(i + 1, 1) == QLatin1String("/");
        qsizetype at = i + (end ? 2 : 1);
        qsizetype nameEnd = at;
        while (nameEnd < html.size() && html.at(nameEnd).isLetterOrNumber()) ++nameEnd;
        const QString name = html.mid(at, nameEnd - at);
        if (!kTags.contains(name)) return false;
        at = nameEnd;
        while (!end && at < html.size() && html.at(at) == QLatin1Char(' ')) {
            const qsizetype eq = html.indexOf(QLatin1String("=\""), at);
            if (eq < 0 || !kAttributes.contains(html.mid(at + 1, eq - at - 1))) return false;
            const qsizetype quote = html.indexOf(QLatin1Char('"'), eq + 2);
            if (quote < 0 || html.mid(eq + 2, quote - eq - 2).contains(QLatin1Char('<'))) return false;
            at = quote + 1;
        }
        if (html.mid(at, 1) != QLatin1String(">")) return false;
        i = at + 1;
        if (end) {
            if (open.isEmpty() || open.takeLast() != name) return false;
            if (name == QLatin1String("table")) --tables;
            continue;
        }
        if (IsVoid(name)) continue;
        open << name;
        if (name == QLatin1String("table")) ++tables;
        if (open.size() > ServerHTML::kMaxDepth || tables > ServerHTML::kMaxTableDepth) return false;
    }
    // Markup characters outside the tags are escaped.
    return open.isEmpty() && html.count(QLatin1Char('<')) == html.count(QLatin1Char('>'));
}

}  // namespace

void InitServerHTMLFuzzing(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
}

void ExerciseServerHTML(const QString& html)
{
    const QString out = ServerHTML::Sanitize(html);
    // Escaping "&" as "&amp;", or a character of an address as its UTF-8 in
    // percent escapes, is the most a character grows.
    if (out.size() > 6 * ServerHTML::kMaxInputCharacters + 16 * ServerHTML::kMaxDepth) __builtin_trap();
    if (!WellFormed(out)) __builtin_trap();
    if (out.size() <= ServerHTML::kMaxInputCharacters && ServerHTML::Sanitize(out) != out) __builtin_trap();

    QTextDocument document;
    document.setHtml(out);
    document.setTextWidth(526);
    (void)document.documentLayout()->documentSize();
}
