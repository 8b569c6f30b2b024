// The misspellings the spell checker finds in a text: the words it takes from the
// text and where they are, held against a plain scan that matches the word
// pattern afresh over the whole text for each piece between white space.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include "ui/controls/SpellChecker.h"

namespace {

// "start word" for each misspelling, in order.
QStringList described(const QString& text, const QList<SpellChecker::Word>& words)
{
    QStringList out;
    for (const SpellChecker::Word& w : words)
        out << QStringLiteral("%1 %2").arg(w.start).arg(text.mid(w.start, w.length));
    return out;
}

// The plain scan: pieces between white space (ASCII's and every separator of
// Unicode's: spaces, line and paragraph separators), skipped when they are an address,
// a path or an e-mail address; in each, the runs of letters with apostrophes
// inside, each looked for from the piece's start over the whole text, skipped
// when a digit touches them. Whether a word is misspelled is asked of the checker
// for the word alone.
QList<SpellChecker::Word> plainScan(const QString& text)
{
    static const QRegularExpression pieces(QStringLiteral("[^\\s\\p{Z}\\x{85}]+"));
    static const QRegularExpression words(QStringLiteral("[\\p{L}\\p{M}]+(?:['\\x{2019}][\\p{L}\\p{M}]+)*"));
    QList<SpellChecker::Word> found;
    for (auto piece = pieces.globalMatch(text); piece.hasNext();) {
        const QRegularExpressionMatch p = piece.next();
        const QString s = p.captured();
        if (s.contains(QLatin1String("://")) || s.contains(QLatin1Char('@')) || s.contains(QLatin1Char('/')) ||
            s.contains(QLatin1Char('\\')) || s.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
            continue;
        for (auto word = words.globalMatch(text, p.capturedStart()); word.hasNext();) {
            const QRegularExpressionMatch w = word.next();
            if (w.capturedEnd() > p.capturedEnd()) break;
            const qsizetype before = w.capturedStart() - 1, after = w.capturedEnd();
            if ((before >= 0 && text.at(before).isDigit()) || (after < text.size() && text.at(after).isDigit()))
                continue;
            if (!SpellChecker::Misspellings(w.captured()).isEmpty())
                found.append({w.capturedStart(), w.capturedLength()});
        }
    }
    return found;
}

TEST(SpellCheckerTest, FindsTheWordsAPlainScanFinds)
{
    ASSERT_TRUE(SpellChecker::Available()) << "the en_US dictionary (hunspell-en-us) is missing";
    const QString prose =
        QStringLiteral("The scan found a cache foldr of the removed app, see ~/Library/Logs for the detials. ");
    const QString mixed = QStringLiteral(
        "Yestrday’s 3rd log: cach\u00e9 foldr9 9detials www.exmple.org mail@exmple.org C:\\Tmp\\foldr "
        "https://exmple.org/detials caf\u0065\u0301s nai\u0308ve \U0001D41F\U0001D428\U0001D425\U0001D41D\U0001D42B "
        "\U0001F600foldr detials\U0001F600\t\u00a0wrods\u3000don't ’tis foldr’ ''detials'' wrods\n");
    struct Case {
        const char* name;
        QString text;
        // The misspellings ("start word"), where listed; a long text is held
        // against the plain scan alone and must find some.
        QStringList expected;
        bool listed = true;
        // A regular expression refuses a text that is not UTF-16 whole, so the
        // plain scan finds nothing in it.
        bool plain = true;
    } cases[] = {
        {"nothing", QString(), {}},
        {"white space only", QStringLiteral(" \t\n\u00a0\u2028 "), {}},
        {"prose", QStringLiteral("A sentense with one mispelled word."), {"2 sentense", "20 mispelled"}},
        {"a word alone, no white space around it", QStringLiteral("foldr"), {"0 foldr"}},
        {"straight apostrophes inside and around words",
         QStringLiteral("the pane's lisst, 'wrods' foldr's ''detials'' don't''s"),
         {"11 lisst", "19 wrods", "26 foldr's", "36 detials"}},
        {"curly apostrophes inside and around words",
         QStringLiteral("the pane’s lisst, ‘wrods’ foldr’s ’’detials’’ don’t’’s"),
         {"11 lisst", "19 wrods", "26 foldr’s", "36 detials"}},
        {"digits next to words",
         QStringLiteral("10th foldr9 9detials 3wrods4 x86 foldr 2 detials"),
         {"33 foldr", "41 detials"}},
        {"addresses, paths and e-mail addresses are no prose",
         QStringLiteral("see http://exmple.org/foldr, ftp://detials foldr@exmple.org @wrods foldr/detials "
                        "/wrods ~/Library/foldr C:\\foldr wrods\\ www.foldr.org WWW.Detials.com wwwfoldr wrods"),
         {"150 wwwfoldr", "159 wrods"}},
        {"punctuation inside a piece splits its words",
         QStringLiteral("(foldr),detials;wrods-lisst"),
         {"1 foldr", "8 detials", "16 wrods", "22 lisst"}},
        {"combining marks",
         QStringLiteral("cafe\u0301s foldr\u0301 \u0301detials nai\u0308ve"),
         {"0 cafe\u0301s", "7 foldr\u0301", "14 \u0301detials", "23 nai\u0308ve"}},
        {"surrogate pairs: letters, and a symbol next to words",
         QStringLiteral("\U0001D41F\U0001D428\U0001D425\U0001D41D\U0001D42B \U0001F600foldr detials\U0001F600 "
                        "\U00010437\U0001043F wrods"),
         {"0 \U0001D41F\U0001D428\U0001D425\U0001D41D\U0001D42B", "13 foldr", "19 detials", "29 \U00010437\U0001043F",
          "34 wrods"}},
        {"separators other than ASCII white space between words",
         QStringLiteral("foldr\u00a0detials\u3000wrods\u2028lisst\u180efoldr\u200bwrods"),
         {"0 foldr", "6 detials", "14 wrods", "20 lisst", "26 foldr", "32 wrods"}},
        // A separator that is no white space (a vowel separator, a zero-width
        // space) leaves an address or a path running on; any white space ends it.
        {"an address or a path next to separators other than ASCII white space",
         QStringLiteral("www.x\u180efoldr www.y\u200bwrods a/b\u00a0detials x@y\u2029lisst 9\u00a0foldr"),
         {"28 detials", "40 lisst", "48 foldr"}},
        {"a lone surrogate costs its own piece alone",
         QStringLiteral("foldr ") + QChar(0xD800) + QStringLiteral(" detials fo") + QChar(0xDC00) +
             QStringLiteral("ldr"),
         {"0 foldr", "8 detials"},
         true,
         false},
        {"a long paragraph", prose.repeated(300), {}, false},
        {"a long piece without white space", QStringLiteral("foldr-detials-x86-").repeated(1500), {}, false},
        {"a long text of mixed lines", mixed.repeated(120), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList found = described(c.text, SpellChecker::Misspellings(c.text));
        if (c.plain) {
            EXPECT_EQ(found, described(c.text, plainScan(c.text)));
        }
        if (c.listed) {
            EXPECT_EQ(found, c.expected);
        } else if (c.text.size() > 10000) {
            EXPECT_FALSE(found.isEmpty());
        }
    }
}

// A paragraph whose words are joined by some other white space than ASCII's: an
// address or an e-mail address in it costs its own piece, and every other word
// is looked up and found where it is when the words are joined by plain spaces.
TEST(SpellCheckerTest, AnAddressCostsItsOwnPieceWhateverWhiteSpaceJoinsThePieces)
{
    ASSERT_TRUE(SpellChecker::Available()) << "the en_US dictionary (hunspell-en-us) is missing";
    const QStringList pieces = {
        QStringLiteral("Plese"), QStringLiteral("see"),  QStringLiteral("https://exmple.org/foldr"),
        QStringLiteral("or"),    QStringLiteral("mail"), QStringLiteral("help@exmple.org"),
        QStringLiteral("for"),   QStringLiteral("the"),  QStringLiteral("detials")};
    const qsizetype proseWords = 7;
    const struct {
        const char* name;
        QChar space;
    } cases[] = {
        {"a space", QChar(0x0020)},
        {"a tab", QChar(0x0009)},
        {"a no-break space", QChar(0x00A0)},
        {"a narrow no-break space", QChar(0x202F)},
        {"a thin space", QChar(0x2009)},
        {"an en space", QChar(0x2002)},
        {"a figure space", QChar(0x2007)},
        {"a medium mathematical space", QChar(0x205F)},
        {"an ideographic space", QChar(0x3000)},
        {"an ogham space mark", QChar(0x1680)},
        {"a line separator", QChar(0x2028)},
        {"a next-line character", QChar(0x0085)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = pieces.join(c.space);
        const qsizetype lookedUp = SpellChecker::WordsLookedUp();
        const QStringList found = described(text, SpellChecker::Misspellings(text));
        EXPECT_EQ(SpellChecker::WordsLookedUp() - lookedUp, proseWords);
        EXPECT_EQ(found, QStringList({QStringLiteral("0 Plese"),
                                      QStringLiteral("%1 detials").arg(text.size() - pieces.last().size())}));
    }
}

}  // namespace
