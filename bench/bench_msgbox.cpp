// The message-box service on long texts (offscreen): filling, sizing and drawing a
// box whose description is 50,000 and 200,000 characters, once as words and once
// as one run without a place to break between words (a server's reply can be
// that). Prints the times and how much longer four times the text takes: about
// 4 is linear. Asserts nothing.
//
//   bench_msgbox [rounds]      default 3 (the best of them is shown)
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ui/msgbox/MsgBoxBRX.h"
#include "ui/msgbox/wndMsgBoxModal.h"

namespace {

double ShowBoxMs(const QString& description, int rounds)
{
    double best = 1e18;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        auto* box = new wndMsgBoxModal();
        CoreBasicUI::MsgBoxBRX_Setup(box->ctnMsgBox(),
                                     QStringLiteral("Report failed to be submitted!\n\n") + description, false);
        box->show();
        (void)box->grab();
        best = std::min(best, t.nsecsElapsed() / 1e6);
        delete box;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf("%-10s %12s %12s %8s\n", "text", "50k chars", "200k chars", "ratio");
    for (const auto& [name, unit] :
         {std::pair{"words", QStringLiteral("refused ")}, std::pair{"one run", QStringLiteral("0123456789abcdef")}}) {
        const double small = ShowBoxMs(unit.repeated(50000 / unit.size()), rounds);
        const double large = ShowBoxMs(unit.repeated(200000 / unit.size()), rounds);
        std::printf("%-10s %9.1f ms %9.1f ms %8.2f\n", name, small, large, large / small);
    }
    return 0;
}
