#pragma once
#include <QSyntaxHighlighter>

#include <utility>
#include <vector>

class QTextDocument;

// Underlines the misspelled words of a text document with the platform's
// spelling underline (SpellChecker). The underline is only drawn: it is no part
// of the text, its undo or its changes.
//
// An edit re-checks only the words around it: the misspellings found so far
// are kept for the whole document and move with each edit, so a key typed in a
// long paragraph (a pasted log is one) costs the words it touches, not the
// paragraph. A paragraph highlighted for any other reason (the first pass, a
// re-highlight) is checked whole.
//
// Every underline is a format range of its paragraph's layout, and the layout
// of a paragraph is redone on every key in it, range by range. A long
// paragraph therefore underlines only its misspellings in and around the part
// its view shows (ShowPart); the others are known and get their underlines
// when the view comes to them.
class SpellCheckHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit SpellCheckHighlighter(QTextDocument* document);

    // Paragraphs longer than this underline only around the part shown...
    static constexpr int kLongParagraph = 10000;
    // ...this many characters before and after it.
    static constexpr int kAroundShown = 3000;

    // The view shows the document from position `from` to position `to`. A long
    // paragraph there whose underlines do not cover that part gets them.
    void ShowPart(int from, int to);

protected:
    void highlightBlock(const QString& text) override;

private:
    // A misspelled word: where it starts in the document and its length.
    struct Misspelling {
        int start = 0;
        int length = 0;
    };
    // An edit of the document, as it reports it: from position, removed
    // characters were replaced by added ones.
    struct Edit {
        int position = 0;
        int removed = 0;
        int added = 0;
    };

    // Drops the misspellings the edit touched and moves those after it.
    void MoveWithEdit(const Edit& edit);
    // The part [from, to) of the block's text that the edit being highlighted
    // changed, widened to the white space around it as the checker knows it
    // (SpellChecker::IsSpace: a word is checked with the piece it stands in).
    // Empty when the edit does not reach the block.
    std::pair<int, int> ChangedPart(const QString& text) const;

    std::vector<Misspelling> m_misspellings;  // in document order
    Edit m_edit;
    bool m_editing = false;      // the document is reporting m_edit now
    bool m_underlining = false;  // ShowPart is redoing a paragraph's underlines
    int m_shownFrom = 0;
    int m_shownTo = 0;
};
