// Reads binary property lists that a hostile or careless writer could make, of n and
// of 4n items, and prints both times and their ratio: a reading that is linear in
// the list's size gives about 4, one that walks a list from its start for every item
// gives about 16 (and took hours for the largest list the reader admits).
//   - a flat array of n references to one string, each item then read by position;
//   - a dictionary of n keys, each value then read by its key. libplist hashes a
//     dictionary into a fixed 4096 chains, so past a few thousand keys its look-ups
//     grow with the keys per chain: a ratio between 4 and 16, still under a second
//     for the largest dictionary the reader admits.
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

namespace {

void AppendBE(QByteArray& out, uint64_t value, int size)
{
    for (int i = size - 1; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xff));
}

QByteArray Marker(int kind, uint64_t count)
{
    QByteArray out(1, char((kind << 4) | 0x0F));
    out.append(char(0x12));
    AppendBE(out, count, 4);
    return out;
}

QByteArray BinaryList(const QList<QByteArray>& objects, int refSize)
{
    QByteArray out("bplist00");
    QByteArray table;
    for (const QByteArray& object : objects) {
        AppendBE(table, uint64_t(out.size()), 4);
        out.append(object);
    }
    const uint64_t tableOffset = uint64_t(out.size());
    out.append(table);
    out.append(QByteArray(6, '\0'));
    out.append(char(4));
    out.append(char(refSize));
    AppendBE(out, uint64_t(objects.size()), 8);
    AppendBE(out, 0, 8);
    AppendBE(out, tableOffset, 8);
    return out;
}

QByteArray FlatArray(int n)
{
    QByteArray array = Marker(0xA, uint64_t(n));
    array.append(QByteArray(n, char(1)));
    return BinaryList({array, QByteArray("\x51"
                                         "a",
                                         2)},
                      1);
}

QByteArray WideDictionary(int n)
{
    QList<QByteArray> objects{Marker(0xD, uint64_t(n))};
    QByteArray keys, values;
    for (int i = 0; i < n; ++i) {
        AppendBE(keys, uint64_t(objects.size()), 4);
        AppendBE(values, uint64_t(n) + 1, 4);
        const QByteArray key = "key" + QByteArray::number(i);
        objects.append(char(0x50 | int(key.size())) + key);
    }
    objects.append(QByteArray("\x10\x07", 2));
    objects[0] += keys + values;
    return BinaryList(objects, 4);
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
    return 0;
}
