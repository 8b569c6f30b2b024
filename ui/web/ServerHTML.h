#pragma once
#include <QString>

// The one gate that HTML from the maker's server (announcements, release notes)
// passes before any text document sees it. Qt's rich-text layout takes time that
// grows steeply with nesting (each level of nested tables triples it every two
// levels) and crashes on a few thousand levels, and it reads whatever a page
// points at; so what comes out is a fresh, well-formed fragment of the few tags
// and attributes a window needs to show notes, nested no deeper than real notes
// ever are, from no more than a bounded share of the server's text:
//
//  - text is kept (as text: every "<" that starts no tag is escaped), entities
//    only when they are well formed;
//  - the tags of the table below are kept with their listed attributes, each
//    value checked (colours, alignments, small numbers; links only to web
//    addresses or to a place on the page); every other attribute (style, event
//    handlers, src ...) is dropped;
//  - script, style, title and the like are dropped with their content; every
//    other tag (img, link, meta, form, html, body ...) is dropped and its content
//    kept;
//  - an element that would open deeper than kMaxDepth, or a table inside
//    kMaxTableDepth tables, is dropped and its content kept where it stands;
//  - only the first kMaxInputCharacters of the text are read; a cut text ends in
//    an ellipsis;
//  - Qt's layout time also grows with the blocks of a page (paragraphs, list
//    items, lines, table cells), each laid out again for every table around it,
//    and with the square of the items of one list. So the blocks of a page weigh
//    no more than kMaxBlocks: an element that is not inline text weighs one, a
//    row or cell instead the cells it adds to its table (Qt makes every row as
//    wide as the widest), a character or reference that breaks a line (a line or
//    paragraph separator; a line feed in preformatted text) one; each weighs
//    double for every table it stands in. Reading stops before the first that
//    would go past the bound, and the text ends in an ellipsis there;
//  - between a table and its cells stand only rows and cells;
//  - end tags that HTML implies (a new list item, paragraph, row or cell) are
//    written, as is the row it implies around a cell that stands in a table
//    itself, and every element is closed.
//
// Feeding the result through Sanitize again gives the same text, unless escaping
// made it longer than what is read.
namespace ServerHTML {

inline constexpr qsizetype kMaxInputCharacters = 32 * 1024;
inline constexpr int kMaxDepth = 20;
inline constexpr int kMaxTableDepth = 3;
inline constexpr int kMaxBlocks = 2048;

QString Sanitize(const QString& html);

}  // namespace ServerHTML
