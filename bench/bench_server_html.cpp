// Server HTML laid out the way the windows show it (offscreen): the hostile pages
// N1 (one list of 6,552 items) and N2 (three nested tables, about 8,000 cells in
// one row), and the worst shapes of lists, cells and blocks that fit in what the
// sanitiser reads. Each page is sanitised, put into the Update Available window's
// page and laid out twice: in a text document at the viewer's text width, and in
// the viewer itself (loaded, shown, drawn and laid out to its end). Prints the
// medians of wall and CPU time per page, on all CPUs and then pinned to one;
// asserts nothing. Target: every page under 0.25 s in the viewer, pinned.
//
//   bench_server_html [--rounds N] [--no-pin] [FILE...]   (FILE: pages of your own)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextDocument>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchCommon.h"
#include "services/wndUpdateAvailable.h"
#include "ui/web/HTMLViewerBRX.h"
#include "ui/web/ServerHTML.h"

namespace {

// The Update Available window's viewer: 526 points wide, less its scroll bar.
constexpr int kViewerWidth = 526;
constexpr int kViewerHeight = 318;

struct Page {
    std::string name;
    QString html;
};

QString ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    return QString::fromUtf8(f.readAll());
}

// `open`, then `unit` as often as fits in what the sanitiser reads with `close`
// after it.
QString Filled(const QString& open, const QString& unit, const QString& close = {})
{
    const qsizetype room = ServerHTML::kMaxInputCharacters - open.size() - close.size();
    return open + unit.repeated(room / unit.size()) + close;
}

std::vector<Page> Shapes()
{
    const auto s = [](const char* text) { return QString::fromLatin1(text); };
    std::vector<Page> pages;
    // Lists.
    pages.push_back({"one list, items with end tags", Filled(s("<ul>"), s("<li>x</li>"), s("</ul>"))});
    pages.push_back({"numbered list, items", Filled(s("<ol type=I>"), s("<li>x"))});
    pages.push_back({"lists of one item", Filled({}, s("<ul><li>x</ul>"))});
    pages.push_back({"lists of 20 items", Filled({}, s("<ul>") + s("<li>x").repeated(20) + s("</ul>"))});
    pages.push_back(
        {"lists nested 20 deep, repeated", Filled({}, s("<ul><li>x").repeated(19) + s("</ul>").repeated(19))});
    pages.push_back({"items in a list 19 deep", Filled(s("<ul><li>").repeated(18) + s("<ul>"), s("<li>x"))});
    pages.push_back({"items in lists in cells",
                     Filled(s("<table><tr>"), s("<td><ul>") + s("<li>x").repeated(8) + s("</ul>"), s("</table>"))});
    pages.push_back({"terms and definitions", Filled(s("<dl>"), s("<dt>x<dd>y"))});
    // Tables.
    pages.push_back({"one row of cells", Filled(s("<table><tr>"), s("<td>c"))});
    pages.push_back({"one column of rows", Filled(s("<table>"), s("<tr><td>c"))});
    pages.push_back({"rows of 10 cells", Filled(s("<table>"), s("<tr>") + s("<td>c").repeated(10))});
    pages.push_back({"rows of 90 cells", Filled(s("<table>"), s("<tr>") + s("<td>c").repeated(90))});
    pages.push_back({"3 nested tables, one row of cells", Filled(s("<table><tr><td>").repeated(3), s("<td>c"))});
    pages.push_back(
        {"3 nested tables, one column", Filled(s("<table><tr><td>").repeated(2) + s("<table>"), s("<tr><td>c"))});
    pages.push_back({"one row of cells holding tables",
                     Filled(s("<table><tr>"), s("<td><table><tr><td>x</table>"), s("</table>"))});
    pages.push_back(
        {"cells holding 2 nested tables",
         Filled(s("<table><tr>"), s("<td><table><tr><td><table><tr><td>x</table></table>"), s("</table>"))});
    pages.push_back({"tables of one cell", Filled({}, s("<table><tr><td>x</table>"))});
    pages.push_back(
        {"tables of one row of 20 cells", Filled({}, s("<table><tr>") + s("<td>c").repeated(20) + s("</table>"))});
    pages.push_back({"2 nested tables, repeated", Filled({}, s("<table><tr><td><table><tr><td>x</table></table>"))});
    pages.push_back({"3 nested tables, rows of 90 cells",
                     Filled(s("<table><tr><td>").repeated(2) + s("<table>"), s("<tr>") + s("<td>c").repeated(90))});
    // Qt makes every row as wide as the widest: a short page, a large grid.
    pages.push_back({"a row of 300 cells, 300 rows of one",
                     s("<table><tr>") + s("<td>").repeated(300) + s("<tr><td>").repeated(300) + s("</table>")});
    // Qt takes a table after one whose cells stand outside a row for a table in it.
    pages.push_back({"16 tables of cells outside a row", s("<table><td>x</td></table>").repeated(16)});
    pages.push_back({"cells of one long word", Filled(s("<table>"), s("<tr><td>") + s("x").repeated(60))});
    pages.push_back({"3 nested tables, rows of 2 cells",
                     Filled(s("<table><tr><td>").repeated(2) + s("<table>"), s("<tr><td>a<td>b"))});
    // What one cell of three nested tables holds is laid out again for each of them.
    pages.push_back({"3 nested tables, paragraphs", Filled(s("<table><tr><td>").repeated(3), s("<p>x"))});
    pages.push_back({"3 nested tables, lines", Filled(s("<table><tr><td>").repeated(3), s("x<br>"))});
    pages.push_back({"3 nested tables, lists of 20 items",
                     Filled(s("<table><tr><td>").repeated(3), s("<ul>") + s("<li>x").repeated(20) + s("</ul>"))});
    pages.push_back(
        {"3 nested tables, preformatted lines", Filled(s("<table><tr><td>").repeated(3) + s("<pre>"), s("x\n"))});
    pages.push_back(
        {"3 nested tables, paragraph separators", Filled(s("<table><tr><td>").repeated(3), s("x") + QChar(0x2029))});
    pages.push_back(
        {"3 nested tables, text between paragraphs", Filled(s("<table><tr><td>").repeated(3), s("<p>x</p>y"))});
    pages.push_back({"3 nested tables, paragraphs of words",
                     Filled(s("<table><tr><td>").repeated(3), s("<p>") + s("word ").repeated(5))});
    pages.push_back({"3 nested tables, one long word", Filled(s("<table><tr><td>").repeated(3), s("x"))});
    pages.push_back({"3 nested tables, one list", Filled(s("<table><tr><td>").repeated(3) + s("<ul>"), s("<li>x"))});
    // Blocks and text.
    pages.push_back({"paragraphs", Filled({}, s("<p>x"))});
    pages.push_back({"lines", Filled({}, s("x<br>"))});
    pages.push_back({"items of 3 paragraphs", Filled(s("<ul>"), s("<li><p>a<p>b<p>c"))});
    pages.push_back({"rules", Filled({}, s("<hr>"))});
    pages.push_back({"quotes 20 deep, repeated",
                     Filled({}, s("<blockquote>").repeated(20) + s("x") + s("</blockquote>").repeated(20))});
    pages.push_back({"bold words", Filled({}, s("<b>x</b> "))});
    pages.push_back({"words", Filled({}, s("word "))});
    pages.push_back({"one long word", Filled({}, s("x"))});
    return pages;
}

struct Times {
    double sanitiseMs = 0;
    double documentMs = 0;
    double documentCpuMs = 0;
    double viewerMs = 0;
    double viewerCpuMs = 0;
};

// CPU time of the calling thread: other work on a shared machine does not count.
double ThreadCpuMs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Wall and CPU milliseconds of `work`.
std::pair<double, double> Timed(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    const double cpu = ThreadCpuMs();
    work();
    return {double(t.nsecsElapsed()) / 1e6, ThreadCpuMs() - cpu};
}

Times Measure(const QString& serverHtml, int rounds)
{
    std::vector<double> sanitise, document, documentCpu, viewer, viewerCpu;
    for (int i = 0; i < rounds; ++i) {
        sanitise.push_back(Timed([&] { (void)ServerHTML::Sanitize(serverHtml); }).first);
        const QString page = wndUpdateAvailable::ReleaseNotesPage(serverHtml);
        const auto [wall, cpu] = Timed([&] {
            QTextDocument d;
            d.setHtml(page);
            d.setTextWidth(kViewerWidth - 16);
            (void)d.size();  // lays the whole document out
        });
        document.push_back(wall);
        documentCpu.push_back(cpu);
        // The viewer lays the page out again once its scroll bar shows, then draws it.
        const auto [viewerWall, viewerCpuTime] = Timed([&] {
            HTMLViewerBRX view;
            view.resize(kViewerWidth, kViewerHeight);
            view.LoadTemporaryPageBRX(page);
            view.show();
            (void)view.grab();
            (void)view.document()->size();  // what is still to lay out below the first screen
        });
        viewer.push_back(viewerWall);
        viewerCpu.push_back(viewerCpuTime);
    }
    return {bench::Median(sanitise), bench::Median(document), bench::Median(documentCpu), bench::Median(viewer),
            bench::Median(viewerCpu)};
}

void Run(const std::vector<Page>& pages, int rounds)
{
    std::printf(
        "\nserver HTML in the Update Available window's viewer — medians of %d rounds, %d CPU(s) allowed, "
        "load %.2f\n",
        rounds, bench::CpusAllowed(), bench::LoadAverage());
    std::printf("  %-42s %6s %6s %9s %21s %21s\n", "", "", "", "", "document", "viewer");
    std::printf("  %-42s %6s %6s %9s %10s %10s %10s %10s\n", "page", "in", "out", "sanitise", "wall ms", "CPU ms",
                "wall ms", "CPU ms");
    double slowestWall = 0;
    double slowestCpu = 0;
    for (const Page& page : pages) {
        const Times t = Measure(page.html, rounds);
        std::printf("  %-42s %6lld %6lld %9.2f %10.1f %10.1f %10.1f %10.1f\n", page.name.c_str(),
                    (long long)page.html.size(), (long long)ServerHTML::Sanitize(page.html).size(), t.sanitiseMs,
                    t.documentMs, t.documentCpuMs, t.viewerMs, t.viewerCpuMs);
        std::fflush(stdout);
        slowestWall = std::max(slowestWall, t.viewerMs);
        slowestCpu = std::max(slowestCpu, t.viewerCpuMs);
    }
    std::printf("  slowest page in the viewer: %.1f ms wall, %.1f ms CPU (target under 250 ms)\n", slowestWall,
                slowestCpu);
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::ParseCommon(argc, argv);
    QApplication app(argc, argv);

    std::vector<Page> pages;
    const QString hostile = QStringLiteral(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/");
    pages.push_back({"N1 list of 6552 items", ReadFile(hostile + "N1-list-6552-items.html")});
    pages.push_back({"N2 3 tables, cells in one row", ReadFile(hostile + "N2-3-tables-cells-64k.html")});
    for (int i = 1; i < argc; ++i)
        pages.push_back({QFileInfo(QString::fromLocal8Bit(argv[i])).fileName().toStdString(),
                         ReadFile(QString::fromLocal8Bit(argv[i]))});
    if (argc == 1)
        for (Page& page : Shapes()) pages.push_back(std::move(page));

    Run(pages, options.rounds);
    if (options.pin) {
        bench::PinToOneCpu();
        Run(pages, options.rounds);
    }
    return 0;
}
