// Spell checking while typing in the bug report's message area (offscreen): one
// paragraph of 20,000 and of 200,000 characters (a pasted log is one), a key typed
// in its middle and taken back with Backspace. Each key is timed in an area that
// checks its spelling and in one that does not; the difference of the medians is
// the spelling work of a key, the layout of the underlines included. The time the
// highlighter itself takes for a key is shown apart. Asserts nothing.
//
//   bench_spelling [--rounds N]      default 5 (two keys a round on each side)
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextDocument>

#include <cstdio>
#include <vector>

#include "bench/BenchCommon.h"
#include "bench/BenchProse.h"
#include "ui/controls/SpellChecker.h"
#include "ui/controls/TextAreaUndo.h"

namespace {

double keyMs(TextAreaUndo& area, Qt::Key key, const QString& text)
{
    QElapsedTimer t;
    t.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&area, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&area, &release);
    QCoreApplication::processEvents();
    return double(t.nsecsElapsed()) / 1e6;
}

struct Side {
    TextAreaUndo* area = nullptr;
    std::vector<double> keys;
};

// The time the document's later slots for its changes take, added up: with one
// slot connected before the highlighter and one after, the highlighter's time.
struct SlotTimer {
    QElapsedTimer since;
    double ms = 0;
};

void run(int chars, int rounds)
{
    QWidget window;
    window.resize(520, 480);
    Side sides[2];
    for (int i = 0; i < 2; ++i) {
        auto* area = new TextAreaUndo(&window);
        area->setGeometry(18, 10 + i * 230, 484, 193);
        area->SetSpellCheck(i == 0);
        area->SetText(bench::MisspeltParagraph(chars));
        sides[i].area = area;
    }
    // The highlighter comes when the area opens.
    SlotTimer highlighter;
    QTextDocument* checked = sides[0].area->document();
    QObject::connect(checked, &QTextDocument::contentsChange, [&highlighter] { highlighter.since.start(); });
    window.show();
    QCoreApplication::processEvents();
    QObject::connect(checked, &QTextDocument::contentsChange,
                     [&highlighter] { highlighter.ms += double(highlighter.since.nsecsElapsed()) / 1e6; });
    std::vector<double> inHighlighter;
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < 2; ++k) {
            Side& side = sides[(k + round) % 2];
            side.area->setFocus();
            side.area->SetSelStart(chars / 2);
            QCoreApplication::processEvents();
            for (const auto& [key, text] :
                 {std::pair{Qt::Key_X, QStringLiteral("x")}, std::pair{Qt::Key_Backspace, QString()}}) {
                highlighter.ms = 0;
                side.keys.push_back(keyMs(*side.area, key, text));
                if (&side == &sides[0]) inHighlighter.push_back(highlighter.ms);
            }
        }
    const double on = bench::Median(sides[0].keys);
    const double off = bench::Median(sides[1].keys);
    std::printf(
        "  %7d chars   key with spelling %8.2f ms   without %8.2f ms   spelling work %8.2f ms"
        "   in the highlighter %7.2f ms%s\n",
        chars, on, off, on - off, bench::Median(inHighlighter), chars == 200000 ? "   (target < 16 ms)" : "");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::ParseCommon(argc, argv);
    QApplication app(argc, argv);
    if (!SpellChecker::Available()) {
        std::fprintf(stderr, "bench_spelling: the en_US dictionary (hunspell-en-us) is missing\n");
        return 1;
    }
    std::printf("A key typed in one paragraph of the message area — medians of %d rounds, load %.2f\n", options.rounds,
                bench::LoadAverage());
    for (int chars : {20000, 200000}) run(chars, options.rounds);
    return 0;
}
