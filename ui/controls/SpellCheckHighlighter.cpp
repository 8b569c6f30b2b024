#include "ui/controls/SpellCheckHighlighter.h"

#include <QTextCharFormat>

#include "ui/controls/SpellChecker.h"

SpellCheckHighlighter::SpellCheckHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void SpellCheckHighlighter::highlightBlock(const QString& text)
{
    QTextCharFormat misspelled;
    misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    misspelled.setUnderlineColor(QColor(0xE0, 0x20, 0x20));
    for (const SpellChecker::Word& word : SpellChecker::Misspellings(text))
        setFormat(static_cast<int>(word.start), static_cast<int>(word.length), misspelled);
}
