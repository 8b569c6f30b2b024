#pragma once
#include <QList>
#include <QString>
#include <QStringList>

// The spelling of English text: Hunspell with the en_US dictionary that Debian's
// hunspell-en-us installs. The dictionary is read once, on first need, on the
// main thread; without it nothing is ever reported misspelled.
namespace SpellChecker {

// A misspelled word of a text: where it starts (from 0) and its length.
struct Word {
    qsizetype start = 0;
    qsizetype length = 0;
};

// Whether a dictionary could be read (reads it on the first call).
bool Available();

// Whether the character separates the pieces a text is checked in (a piece that
// is an address, a path or an e-mail address is left out whole): every character
// Qt takes for white space. A no-break, thin or ideographic space parts words
// for the reader as a plain one does, so it parts them for the checker too. The
// highlighter widens an edit to these bounds, which is why a piece checked alone
// finds what the paragraph checked whole finds there.
inline bool IsSpace(QChar c)
{
    return c.isSpace();
}

// The misspelled words of the text, in order. Words are runs of letters with
// apostrophes inside; runs touching digits, and whole addresses, paths and
// e-mail addresses (pieces between IsSpace characters), are not checked.
QList<Word> Misspellings(const QString& text);

// The dictionary's guesses for a word, best first; none without a dictionary.
QStringList Guesses(const QString& word);

// For tests: how many words have been looked up in the dictionary so far.
qsizetype WordsLookedUp();

// For tests: where the dictionary files ("en_US.aff", "en_US.dic") are read
// from; empty for the system's folder. Drops a dictionary read before.
void SetDictionaryFolder(const QString& folder);

}  // namespace SpellChecker
