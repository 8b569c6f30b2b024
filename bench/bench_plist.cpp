// Reads and writes property lists that a hostile or careless writer could make, of n
// and of 4n items, and prints both times and their ratio: work that is linear in the
// list's size gives about 4, work that walks a list from its start for every item
// gives about 16 (and took hours for the largest list the reader admits).
//   - a flat array of n references to one string, each item then read by position;
//   - a dictionary of n keys, each value then read by its key;
//   - a dictionary of n keys that all share one hash in libplist's dictionaries,
//     binary and XML: read, each value read by its key, written as binary and as
//     XML, and both read again. libplist's own reader and writer compare such keys
//     with every other (80,000 of them, 3.8 MB, took minutes).
// At 4n the larger lists no longer fit the caches, so even linear work reads
// between 4 and about 7 here; valgrind --tool=callgrind counts 4.1 times the
// instructions for each case.
//   bench_plist [n] [rounds]     (default 32768 items, 5 rounds)
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/core/values/CFObject.h"
#include "tests/fixtures/BinaryPlist.h"

using namespace fixtures::bplist;

namespace {

QByteArray FlatArray(int n)
{
    return List({ArrayOfOne(uint64_t(n), 1), String8("a")}, 1);
}

double MedianSeconds(int rounds, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e9);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Report(const char* what, int n, int rounds, const std::function<QByteArray(int)>& make,
            const std::function<long(const CFObject&, int)>& readAll)
{
    double seconds[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
        const int items = k == 0 ? n : 4 * n;
        const QByteArray bytes = make(items);
        long found = 0;
        seconds[k] = MedianSeconds(rounds, [&] { found = readAll(CFObject::FromData(bytes), items); });
        if (found != items) std::fprintf(stderr, "%s: read %ld of %d items\n", what, found, items);
    }
    std::printf("%-44s %8d items %9.4f s   %8d items %9.4f s   ratio %5.2f\n", what, n, seconds[0], 4 * n, seconds[1],
                seconds[0] > 0 ? seconds[1] / seconds[0] : 0.0);
}

}  // namespace

int main(int argc, char** argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 32768;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (n <= 0 || 4 * uint64_t(n) + 2 > CFObject::MaxExpandedNodes / 2) {
        std::fprintf(stderr, "n must be between 1 and %llu\n",
                     static_cast<unsigned long long>(CFObject::MaxExpandedNodes / 8));
        return 2;
    }
    Report("flat array, each item by its position", n, rounds, FlatArray, [](const CFObject& root, int) {
        long same = 0;
        for (int i = 0; i < root.Count(); ++i) same += root.ItemAt(i).StringValue() == QLatin1String("a");
        return same;
    });
    Report("dictionary, each value by its key", n, rounds, WideDictionary, [](const CFObject& root, int items) {
        long found = 0;
        for (int i = 0; i < items; ++i) found += root.Value(QString("key%1").arg(i)).Int64Value() == 7;
        return found;
    });
    const auto collidingRoundTrip = [](const CFObject& root, int items) {
        const int bits = BitsFor(items);
        long found = 0;
        for (int i = 0; i < items; ++i)
            found += root.Value(QString::fromLatin1(CollidingKey(i, bits))).Int64Value() == 7;
        const CFObject binary = CFObject::FromData(root.Binary());
        const CFObject xml = CFObject::FromData(root.XML());
        return binary.Count() == items && xml.Count() == items ? found : 0;
    };
    Report("shared-hash keys, binary: read, look up, rewrite", n, rounds, CollidingDictionary, collidingRoundTrip);
    Report("shared-hash keys, XML: read, look up, rewrite", n, rounds, CollidingDictionaryXml, collidingRoundTrip);
    return 0;
}
