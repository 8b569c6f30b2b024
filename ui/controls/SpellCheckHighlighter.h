#pragma once
#include <QSyntaxHighlighter>

class QTextDocument;

// Underlines the misspelled words of a text document with the platform's
// spelling underline (SpellChecker). The underline is only drawn: it is no part
// of the text, its undo or its changes.
class SpellCheckHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit SpellCheckHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};
