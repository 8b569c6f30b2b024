// Typing in the bug report's message (offscreen): one paragraph of 200,000
// characters (a pasted log is one) pasted into the message area of the real
// contact window, against a bare QTextEdit of the same size, font and scroll bars
// holding the same text. Three figures of the process's CPU time, taken alike on
// each side:
//
//  - the paste: one paragraph of 1,000,000 characters pasted into the empty area,
//    with what it leaves for the event loop, until the loop goes quiet (the
//    insertion point does not blink there, so that no blink of the bare area is
//    counted as paste); the process's peak and resident memory after it;
//  - a key: a letter typed in the middle of the paragraph and Backspace after it,
//    each with what it leaves for the event loop (layout, underlines, painting);
//  - idle: the insertion point in the text and the event loop running, nothing
//    typed (the insertion point blinks), over a span of seconds.
//
// Each side runs in a process of its own. The report window's process is set up as
// the application is where it matters here: its heap as the application's main
// sets it (FirstFrameHeap) and the application's menu bar, whose shortcuts every
// key is matched against. The bare one is a plain Qt program; the bare area in a
// process whose heap is set up like the application's is shown apart, for
// comparison. The paste runs in a process of its own, apart from the keys and
// the idle span. Prints the medians and the ratios of the report window against
// the plain bare area, whether each target is met (the paste at most 3 times the
// bare one, a key and idle at most 1.5 times) and exits non-zero when not.
//
//   bench_typing [--rounds N] [--keys K] [--idle-seconds S] [--chars C]
//                [--paste-chars P]
//       defaults: 5 rounds, 2 x 10 keys and 5 s idle a side and round in 200,000
//       characters, a paste of 1,000,000 characters (0: no paste measured).
//   bench_typing --side window|bare|bare-app-heap [--paste-only] [...]
//       one side once, its figures on standard output (a profiler can watch it);
//       --paste-only pastes --chars characters and stops.
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextEdit>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/FirstFrameHeap.h"
#include "app/shell/MainMenubar.h"
#include "bench/BenchCommon.h"
#include "bench/BenchProse.h"
#include "core/prefs/CorePreferences.h"
#include "services/bugreport/ccBugReporter.h"
#include "services/bugreport/wndBugReporterInteractive.h"
#include "ui/controls/SpellChecker.h"
#include "ui/controls/TextAreaUndo.h"

namespace {

constexpr double kTarget = 1.5;
constexpr double kPasteTarget = 3.0;

struct Settings {
    int keys = 10;
    int idleSeconds = 5;
    int chars = 200000;
    int pasteChars = 1000000;
    bool pasteOnly = false;
};

double CpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Hands the loop what is due now: posted events (painting among them), zero-time
// timers and what those post in turn.
void Settle()
{
    for (int i = 0; i < 4; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

double StatusMiB(const char* field)
{
    return double(bench::StatusKiB(field)) / 1024.0;
}

// The paste of `text` into the empty area and what it leaves for the event loop,
// until a span of the loop costs next to nothing: prints "paste <ms>" and the
// memory the process holds after it.
void TimePaste(QTextEdit* area, const QString& text)
{
    QApplication::clipboard()->setText(text);
    const double before = CpuMs();
    area->paste();
    double after = CpuMs();
    for (int span = 0; span < 100; ++span) {
        QTest::qWait(50);
        const double now = CpuMs();
        const bool quiet = now - after < 2.0;
        after = now;
        if (quiet) break;
    }
    std::printf("paste %.3f\n", after - before);
    std::printf("peak %.1f\n", StatusMiB("VmHWM"));
    std::printf("held %.1f\n", StatusMiB("VmRSS"));
}

// The window whose text area the keys go to.
struct Subject {
    std::unique_ptr<QWidget> window;
    QTextEdit* area = nullptr;
};

Subject OpenReportWindow()
{
    auto w = std::make_unique<wndBugReporterInteractive>();
    ccBugReporter* form = w->myBugReporter();
    form->ReporterStyle = 0;
    form->ConfigureControls();
    w->Show(true);
    TextAreaUndo* area = form->txtReproducing();
    return {std::move(w), area};
}

// The bare area gets the message area's font, size and scroll bars. A scroll
// bar the message area does not have would lay a long paragraph out twice on a
// paste (once to find that the bar is needed, once in the narrower width it
// leaves): work the message area is spared by its own setting, not by its code.
Subject OpenBareWindow()
{
    QFont font;
    QSize size;
    Qt::ScrollBarPolicy vertical = Qt::ScrollBarAsNeeded;
    Qt::ScrollBarPolicy horizontal = Qt::ScrollBarAsNeeded;
    {
        const wndBugReporterInteractive probe;
        const TextAreaUndo* message = probe.myBugReporter()->txtReproducing();
        font = message->font();
        size = message->size();
        vertical = message->verticalScrollBarPolicy();
        horizontal = message->horizontalScrollBarPolicy();
    }
    auto w = std::make_unique<QWidget>();
    w->resize(size + QSize(40, 40));
    auto* area = new QTextEdit(w.get());
    area->setAcceptRichText(false);
    area->setFont(font);
    area->setVerticalScrollBarPolicy(vertical);
    area->setHorizontalScrollBarPolicy(horizontal);
    area->setGeometry(QRect(QPoint(20, 20), size));
    w->show();
    return {std::move(w), area};
}

// One side once: prints "key <ms>" for each key and "idle <ms>" for the span.
int RunSide(const std::string& side, const Settings& settings, int argc, char** argv)
{
    const bool appHeap = side != "bare";
    if (appHeap) FirstFrameHeap::Prepare();
    QApplication app(argc, argv);
    // A blink of the insertion point lays out a long paragraph again in the bare
    // area: it is no part of the paste.
    if (settings.pasteOnly) QApplication::setCursorFlashTime(0);
    CorePreferences::HasInitialized() = true;  // stands for the start-up's loading
    if (!SpellChecker::Available()) {
        std::fprintf(stderr, "bench_typing: the en_US dictionary (hunspell-en-us) is missing\n");
        return 1;
    }
    // The report window comes with the application's menu bar, whose shortcuts are
    // matched against every key (a key of one runs the menus' enabling pass).
    std::unique_ptr<MainMenubar> menuBar;
    if (side == "window") menuBar = std::make_unique<MainMenubar>();
    const Subject s = side == "window" ? OpenReportWindow() : OpenBareWindow();
    if (appHeap) FirstFrameHeap::ReleaseAfterFirstPaint(s.window.get());
    if (!QTest::qWaitForWindowExposed(s.window.get()) || !QTest::qWaitForWindowActive(s.window.get())) {
        std::fprintf(stderr, "bench_typing: the window did not come up\n");
        return 1;
    }
    s.area->setFocus(Qt::OtherFocusReason);
    QTest::qWait(100);
    const QString text = bench::MisspeltParagraph(settings.chars);
    if (settings.pasteOnly) {
        TimePaste(s.area, text);
        std::fflush(stdout);
        if (s.area->toPlainText().size() != text.size()) {
            std::fprintf(stderr, "bench_typing: the paste did not arrive\n");
            return 1;
        }
        return 0;
    }
    // Pasted, as a log is, then the insertion point in its middle.
    QApplication::clipboard()->setText(text);
    s.area->paste();
    QTest::qWait(100);
    QTextCursor middle = s.area->textCursor();
    middle.setPosition(int(text.size() / 2));
    s.area->setTextCursor(middle);
    QTest::qWait(300);
    if (s.area->toPlainText().size() != text.size()) {
        std::fprintf(stderr, "bench_typing: the paste did not arrive\n");
        return 1;
    }
    for (int k = 0; k < settings.keys; ++k) {
        for (Qt::Key key : {Qt::Key_X, Qt::Key_Backspace}) {
            // The key's work includes what its timers do shortly after it; the
            // insertion point does not blink so soon after a key.
            const double before = CpuMs();
            QTest::keyClick(s.area, key);
            Settle();
            QTest::qWait(60);
            std::printf("key %.3f\n", CpuMs() - before);
        }
    }
    QTest::qWait(300);
    const double before = CpuMs();
    QTest::qWait(settings.idleSeconds * 1000);
    std::printf("idle %.3f\n", CpuMs() - before);
    std::fflush(stdout);
    return 0;
}

struct Figures {
    std::vector<double> paste;  // ms of CPU a paste
    std::vector<double> peak;   // MiB at the most, over a paste
    std::vector<double> held;   // MiB resident after a paste
    std::vector<double> keys;   // ms of CPU a key
    std::vector<double> idle;   // ms of CPU per 5 s idle
};

bool RunChild(const std::string& self, const std::string& side, const Settings& settings, bool paste, Figures& into)
{
    std::vector<std::string> args = {self, "--side", side};
    if (paste)
        args.insert(args.end(), {"--paste-only", "--chars", std::to_string(settings.pasteChars)});
    else
        args.insert(args.end(), {"--keys", std::to_string(settings.keys), "--idle-seconds",
                                 std::to_string(settings.idleSeconds), "--chars", std::to_string(settings.chars)});
    std::string out;
    const bench::ProgramRun r = bench::RunProgram(args, &out);
    if (r.status != 0) return false;
    std::istringstream lines(out);
    std::string what;
    double value = 0;
    while (lines >> what >> value) {
        if (what == "paste") into.paste.push_back(value);
        if (what == "peak") into.peak.push_back(value);
        if (what == "held") into.held.push_back(value);
        if (what == "key") into.keys.push_back(value);
        if (what == "idle") into.idle.push_back(value * 5.0 / settings.idleSeconds);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::ParseCommon(argc, argv);
    Settings settings;
    std::string side;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--keys")
            settings.keys = std::max(1, std::atoi(argv[++i]));
        else if (a == "--idle-seconds")
            settings.idleSeconds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--chars")
            settings.chars = std::max(1, std::atoi(argv[++i]));
        else if (a == "--paste-chars")
            settings.pasteChars = std::max(0, std::atoi(argv[++i]));
        else if (a == "--side")
            side = argv[++i];
    }
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--paste-only") settings.pasteOnly = true;
    if (!side.empty()) return RunSide(side, settings, argc, argv);

    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    const bool paste = settings.pasteChars > 0;
    std::printf(
        "Typing in one paragraph of %d characters in the bug report's message: %d keys and %d s idle a "
        "side and round",
        settings.chars, 2 * settings.keys, settings.idleSeconds);
    if (paste) std::printf("; a paste of %d characters", settings.pasteChars);
    std::printf("; medians of %d rounds, load %.2f\n", options.rounds, bench::LoadAverage());
    std::fflush(stdout);
    const std::vector<std::pair<std::string, std::string>> sides = {
        {"window", "bug report's message"}, {"bare", "bare QTextEdit"}, {"bare-app-heap", "bare, application's heap"}};
    std::vector<Figures> figures(sides.size());
    for (int round = 0; round < options.rounds; ++round)
        for (size_t k = 0; k < sides.size(); ++k) {
            const size_t i = (k + size_t(round)) % sides.size();
            for (const bool pasting : {false, true}) {
                if (pasting && !paste) continue;
                if (!RunChild(self, sides[i].first, settings, pasting, figures[i])) {
                    std::fprintf(stderr, "bench_typing: the side %s failed\n", sides[i].first.c_str());
                    return 1;
                }
            }
        }
    std::printf("  %-26s %12s %18s %14s %14s %14s\n", "side", "key CPU ms", "idle CPU ms / 5 s", "paste CPU ms",
                "paste peak MiB", "held MiB");
    std::vector<double> key;
    std::vector<double> idle;
    std::vector<double> pasted;
    for (size_t i = 0; i < sides.size(); ++i) {
        key.push_back(bench::Median(figures[i].keys));
        idle.push_back(bench::Median(figures[i].idle));
        pasted.push_back(bench::Median(figures[i].paste));
        std::printf("  %-26s %12.2f %18.1f", sides[i].second.c_str(), key[i], idle[i]);
        if (paste)
            std::printf(" %14.1f %14.1f %14.1f", pasted[i], bench::Median(figures[i].peak),
                        bench::Median(figures[i].held));
        std::printf("\n");
    }
    const double keyRatio = key[0] / key[1];
    const double idleRatio = idle[0] / idle[1];
    const bool keyMet = keyRatio <= kTarget;
    const bool idleMet = idleRatio <= kTarget;
    bool pasteMet = true;
    if (paste) {
        const double pasteRatio = pasted[0] / pasted[1];
        pasteMet = pasteRatio <= kPasteTarget;
        std::printf("  a paste %5.2fx the bare one   (target <= %.1fx: %s)\n", pasteRatio, kPasteTarget,
                    pasteMet ? "met" : "NOT met");
    }
    std::printf("  a key   %5.2fx the bare one   (target <= %.1fx: %s)\n", keyRatio, kTarget,
                keyMet ? "met" : "NOT met");
    std::printf("  idle    %5.2fx the bare one   (target <= %.1fx: %s)\n", idleRatio, kTarget,
                idleMet ? "met" : "NOT met");
    std::fflush(stdout);
    return keyMet && idleMet && pasteMet ? 0 : 1;
}
