#include "ui/controls/SpellChecker.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <hunspell/hunspell.hxx>

#include <memory>
#include <string>

namespace SpellChecker {

namespace {

const char* const kSystemFolder = "/usr/share/hunspell";
const char* const kDictionary = "en_US";

struct State {
    QString folder;
    bool tried = false;
    std::unique_ptr<Hunspell> hunspell;
    bool utf8 = true;
    qsizetype lookedUp = 0;
};

State& state()
{
    static State s;
    return s;
}

Hunspell* dictionary()
{
    State& s = state();
    if (!s.tried) {
        s.tried = true;
        const QString base = (s.folder.isEmpty() ? QString::fromLatin1(kSystemFolder) : s.folder) + QLatin1Char('/') +
                             QLatin1String(kDictionary);
        const QString aff = base + QStringLiteral(".aff");
        const QString dic = base + QStringLiteral(".dic");
        if (QFileInfo(aff).isReadable() && QFileInfo(dic).isReadable()) {
            s.hunspell =
                std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
            s.utf8 = QString::fromStdString(s.hunspell->get_dict_encoding())
                         .compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
        }
    }
    return s.hunspell.get();
}

std::string encoded(const QString& word)
{
    const QByteArray bytes = state().utf8 ? word.toUtf8() : word.toLatin1();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString decoded(const std::string& word)
{
    return state().utf8 ? QString::fromStdString(word) : QString::fromLatin1(word.data(), qsizetype(word.size()));
}

// Pieces of text between white space that are no prose.
bool notProse(QStringView piece)
{
    return piece.contains(QLatin1String("://")) || piece.contains(QLatin1Char('@')) ||
           piece.contains(QLatin1Char('/')) || piece.contains(QLatin1Char('\\')) ||
           piece.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
}

}  // namespace

bool Available()
{
    return dictionary() != nullptr;
}

QList<Word> Misspellings(const QString& text)
{
    QList<Word> found;
    Hunspell* hunspell = dictionary();
    if (!hunspell) return found;
    // Letters, with apostrophes (straight or curly) only between them.
    static const QRegularExpression words(QStringLiteral("[\\p{L}\\p{M}]+(?:['\\x{2019}][\\p{L}\\p{M}]+)*"));
    // The words are looked for in each piece alone. A match started anywhere in
    // the text has the text checked for valid UTF-16 from there to its end, so
    // starting one for each piece over the whole text costs the square of a long
    // paragraph's length. A word cannot reach past its piece (white space is
    // none of its characters), so it is found the same either way; and a stray
    // surrogate costs the words of its own piece, not the paragraph's.
    const qsizetype length = text.size();
    for (qsizetype at = 0; at < length;) {
        while (at < length && IsSpace(text.at(at))) ++at;
        const qsizetype pieceStart = at;
        while (at < length && !IsSpace(text.at(at))) ++at;
        if (at == pieceStart) break;
        const QStringView pieceText = QStringView(text).sliced(pieceStart, at - pieceStart);
        if (notProse(pieceText)) continue;
        for (auto word = words.globalMatch(pieceText); word.hasNext();) {
            const QRegularExpressionMatch w = word.next();
            const qsizetype start = pieceStart + w.capturedStart();
            const qsizetype before = start - 1, after = start + w.capturedLength();
            if ((before >= 0 && text.at(before).isDigit()) || (after < text.size() && text.at(after).isDigit()))
                continue;
            QString checked = w.captured();
            checked.replace(QChar(0x2019), QLatin1Char('\''));
            ++state().lookedUp;
            if (!hunspell->spell(encoded(checked))) found.append({start, w.capturedLength()});
        }
    }
    return found;
}

QStringList Guesses(const QString& word)
{
    QStringList guesses;
    Hunspell* hunspell = dictionary();
    if (!hunspell) return guesses;
    QString checked = word;
    checked.replace(QChar(0x2019), QLatin1Char('\''));
    for (const std::string& guess : hunspell->suggest(encoded(checked))) guesses << decoded(guess);
    return guesses;
}

qsizetype WordsLookedUp()
{
    return state().lookedUp;
}

void SetDictionaryFolder(const QString& folder)
{
    State& s = state();
    s.folder = folder;
    s.tried = false;
    s.hunspell.reset();
}

}  // namespace SpellChecker
