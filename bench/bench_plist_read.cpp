// Reads XML property lists through our reader (CFObject::FromData, the one reading
// every outside list goes through) and through libplist's own plist_from_xml, on
// the same bytes, and prints time and peak memory of each and their ratio:
//   - 10,000 Info.plists of 2 to 8 kB, as the Apps pane reads them;
//   - one preference list of 60,000 keys (3 MB) and one of 600,000 keys (30 MB);
//   - shapes where dictionaries past the size libplist hashes (250 keys) stand in
//     one another or hold large containers before they grow past it: 250 nested
//     dictionaries, each holding its child first and then 251 keys; the same chain
//     around one dictionary of 100,000 keys; a dictionary of 5,000 keys whose first
//     250 values are arrays of 700 integers; one of 300 keys whose first value is
//     an array of 1,000,000 integers; an array of 4,000,000 items in a dictionary
//     of 300 keys;
//   - data: 250 data values of 40 kB in a dictionary, the same followed by 10 more
//     keys (so that the dictionary is large), and one data value of 10 MB followed
//     by 251 keys, each 13.5 MB of base64 in lines of 76 characters;
//   - read in a process of its own that reads the same document once or several
//     times over, as a program that reads many lists does, each tree freed before
//     the next reading, and the processes of the two sides taking turns at going
//     first: the data after which the dictionary turns large, 3 and 5 times;
//     10,000 strings of 1 kB in a dictionary, 5 times; 1,000 data values of 10 kB
//     wrapped at 68 columns and indented with tabs, 3 times; 5 dictionaries one in
//     another, each holding 2 MB of data, then its child, then 251 keys, 5 times;
//     one string of 10 MB in ASCII and one in Greek and CJK, once and 5 times; one
//     of 40 MB of each, once. Each process reads the list from a file, as a program
//     does, so that neither side reads in a heap the other, or the making of the
//     list, has shaped; their time is the CPU time of the readings alone.
// The peak is that of the reading alone: the high-water mark is reset after the
// heap has given back what it holds, and the resident size before the reading is
// taken off, and so are the pages of the readers' code it brings in. The time of
// the 10,000 Info.plists is taken with each tree freed as it is read (holding them
// all measures the allocator, both sides 5-6 times slower), and their peak in a pass
// of its own that holds every tree until the last is read, so that it shows what
// their trees hold together. Both sides are pinned to one CPU after the first pass.
//   bench_plist_read [--rounds N] [--no-pin] [--count N] [--only CASE]
//                    [--side ours|libplist [--file LIST]]
// CASE is info, wide, wider, nested, nested-wide, first-arrays, first-array,
// long-array, data, data-more, data-one, data-more-3, data-more-5, texts-5,
// data-tabs-3, nested-data-5, string-ascii, string-cjk, string-ascii-5,
// string-cjk-5, string-ascii-40 or string-cjk-40; --only alone reads that case
// only, and with --side reads it (or the list in the file LIST in its place) on
// that side, rounds times, and prints each run's time, CPU time and peak (for a
// profiler, and for the runs in processes of their own).
#include <malloc.h>
#include <plist/plist.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchCommon.h"
#include "platform/core/values/CFObject.h"

namespace {

// A small, fixed sequence of numbers, so that every run reads the same lists.
class Numbers {
public:
    explicit Numbers(uint32_t seed) : m_state(seed) {}
    uint32_t Next(uint32_t below)
    {
        m_state = m_state * 1664525u + 1013904223u;
        return (m_state >> 8) % below;
    }

private:
    uint32_t m_state;
};

std::string Word(Numbers& numbers, int letters)
{
    std::string word;
    for (int i = 0; i < letters; ++i) word += char('a' + numbers.Next(26));
    return word;
}

// An application's Info.plist as they come: bundle keys, version strings, a
// minimum system version, document types (a list of dictionaries with lists of
// extensions), URL schemes, and at times a long copyright or usage text.
std::string InfoPlist(Numbers& numbers, int index)
{
    const std::string name = "App" + std::to_string(index) + Word(numbers, 5);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n";
    const auto pair = [&](const std::string& key, const std::string& value) {
        xml += "\t<key>" + key + "</key>\n\t" + value + "\n";
    };
    const auto text = [](const std::string& s) { return "<string>" + s + "</string>"; };
    pair("BuildMachineOSBuild", text("12F" + std::to_string(numbers.Next(99))));
    pair("CFBundleDevelopmentRegion", text("English"));
    pair("CFBundleExecutable", text(name));
    pair("CFBundleGetInfoString", text(name + " " + std::to_string(numbers.Next(9)) + ".0, Copyright 2013"));
    pair("CFBundleIconFile", text(name + ".icns"));
    pair("CFBundleIdentifier", text("com." + Word(numbers, 7) + "." + name));
    pair("CFBundleInfoDictionaryVersion", text("6.0"));
    pair("CFBundleName", text(name));
    pair("CFBundlePackageType", text("APPL"));
    pair("CFBundleShortVersionString", text(std::to_string(numbers.Next(9)) + "." + std::to_string(numbers.Next(20)) +
                                            "." + std::to_string(numbers.Next(9))));
    pair("CFBundleSignature", text("????"));
    pair("CFBundleVersion", text(std::to_string(1000 + numbers.Next(9000))));
    pair("LSMinimumSystemVersion", text("10." + std::to_string(4 + numbers.Next(6))));
    pair("LSApplicationCategoryType", text("public.app-category.productivity"));
    pair("NSHighResolutionCapable", numbers.Next(2) ? "<true/>" : "<false/>");
    pair("NSPrincipalClass", text("NSApplication"));
    pair("NSMainNibFile", text("MainMenu"));
    pair("SUEnableAutomaticChecks", "<integer>" + std::to_string(numbers.Next(2)) + "</integer>");
    pair("LSUIElementRatio", "<real>0." + std::to_string(numbers.Next(1000)) + "</real>");
    const int types = 1 + int(numbers.Next(8));
    xml += "\t<key>CFBundleDocumentTypes</key>\n\t<array>\n";
    for (int t = 0; t < types; ++t) {
        xml += "\t\t<dict>\n\t\t\t<key>CFBundleTypeExtensions</key>\n\t\t\t<array>\n";
        const int extensions = 1 + int(numbers.Next(4));
        for (int e = 0; e < extensions; ++e) xml += "\t\t\t\t<string>" + Word(numbers, 3) + "</string>\n";
        xml += "\t\t\t</array>\n\t\t\t<key>CFBundleTypeIconFile</key>\n\t\t\t<string>" + Word(numbers, 8) +
               ".icns</string>\n\t\t\t<key>CFBundleTypeName</key>\n\t\t\t<string>" + Word(numbers, 6) + " " +
               Word(numbers, 8) +
               " Document</string>\n\t\t\t<key>CFBundleTypeRole</key>\n\t\t\t<string>Editor</string>\n"
               "\t\t\t<key>LSItemContentTypes</key>\n\t\t\t<array>\n\t\t\t\t<string>public." +
               Word(numbers, 6) + "</string>\n\t\t\t</array>\n\t\t\t<key>NSDocumentClass</key>\n\t\t\t<string>" +
               Word(numbers, 9) + "</string>\n\t\t</dict>\n";
    }
    xml += "\t</array>\n";
    xml += "\t<key>CFBundleURLTypes</key>\n\t<array>\n\t\t<dict>\n\t\t\t<key>CFBundleURLName</key>\n\t\t\t<string>" +
           name + " URL</string>\n\t\t\t<key>CFBundleURLSchemes</key>\n\t\t\t<array>\n\t\t\t\t<string>" +
           Word(numbers, 5) + "</string>\n\t\t\t</array>\n\t\t</dict>\n\t</array>\n";
    if (numbers.Next(3) == 0) {
        std::string copyright = "Copyright &#169; 2013 " + name + " &amp; Partners. ";
        for (int w = int(numbers.Next(60)); w > 0; --w) copyright += Word(numbers, 1 + int(numbers.Next(9))) + " ";
        pair("NSHumanReadableCopyright", text(copyright));
    }
    if (numbers.Next(4) == 0)
        pair("SUPublicDSAKeyFile", "<data>\n\tTUlJQnREQ0NBU3dHQnlxR1NNNDRCQUV3Z2dFZkFvR0JB\n</data>");
    xml += "</dict>\n</plist>\n";
    return xml;
}

std::string WideList(int keys)
{
    Numbers numbers(7);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (int i = 0; i < keys; ++i) {
        xml += "\t<key>Recent" + std::to_string(i) + Word(numbers, 4) + "</key>\n\t";
        switch (i % 4) {
            case 0:
                xml += "<string>/Users/someone/Documents/" + Word(numbers, 8) + ".txt</string>\n";
                break;
            case 1:
                xml += "<integer>" + std::to_string(numbers.Next(1000000)) + "</integer>\n";
                break;
            case 2:
                xml += numbers.Next(2) ? "<true/>\n" : "<false/>\n";
                break;
            default:
                xml += "<real>" + std::to_string(numbers.Next(1000)) + ".25</real>\n";
                break;
        }
    }
    xml += "</dict>\n</plist>\n";
    return xml;
}

std::string Pairs(int from, int count, const std::string& value)
{
    std::string xml;
    for (int i = from; i < from + count; ++i) xml += "<key>k" + std::to_string(i) + "</key>" + value;
    return xml;
}

// levels dictionaries, each holding its child first, under the key "child", and
// then 251 keys of <true/>; the innermost holds innermostKeys keys.
std::string NestedList(int levels, int innermostKeys)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    for (int level = 0; level < levels; ++level) xml += "<dict><key>child</key>";
    xml += "<dict>" + Pairs(0, innermostKeys, "<true/>") + "</dict>";
    const std::string after = Pairs(0, 251, "<true/>") + "</dict>";
    for (int level = 0; level < levels; ++level) xml += after;
    xml += "\n</plist>\n";
    return xml;
}

// A dictionary of keys pairs whose first containers values are arrays of items
// integers, and whose other values are <true/>.
std::string FirstContainers(int keys, int containers, int items)
{
    std::string array = "<array>";
    for (int i = 0; i < items; ++i) array += "<integer>" + std::to_string(i) + "</integer>";
    array += "</array>";
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>";
    xml += Pairs(0, containers, array);
    xml += Pairs(containers, keys - containers, "<true/>");
    xml += "</dict>\n</plist>\n";
    return xml;
}

// A dictionary of 300 keys whose 150th value is an array of items <true/>.
std::string LongArray(int items)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>";
    xml += Pairs(0, 150, "<false/>") + "<key>long</key><array>";
    for (int i = 0; i < items; ++i) xml += "<true/>";
    xml += "</array>" + Pairs(150, 149, "<false/>") + "</dict>\n</plist>\n";
    return xml;
}

// Base64 of bytes pseudo-random bytes, in lines of 76 characters as property lists
// are written.
std::string DataElement(Numbers& numbers, int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    for (char& c : raw) c = char(numbers.Next(256));
    const QByteArray encoded = raw.toBase64();
    std::string xml = "<data>\n";
    xml.reserve(size_t(encoded.size()) * 78 / 76 + 16);
    for (qsizetype at = 0; at < encoded.size(); at += 76) {
        xml.append(encoded.constData() + at, size_t(std::min<qsizetype>(76, encoded.size() - at)));
        xml += '\n';
    }
    return xml + "</data>";
}

// A dictionary of values data values of bytes each, then keysAfter keys of <true/>.
std::string DataList(int values, int bytes, int keysAfter)
{
    Numbers numbers(3);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (int i = 0; i < values; ++i)
        xml += "<key>d" + std::to_string(i) + "</key>\n" + DataElement(numbers, bytes) + "\n";
    xml += Pairs(0, keysAfter, "<true/>");
    xml += "</dict>\n</plist>\n";
    return xml;
}

// One string element of about bytes bytes: words of ASCII letters, or of Greek and
// CJK (two and three bytes a character in UTF-8), in lines of about 70 bytes.
std::string LongString(int bytes, bool cjk)
{
    Numbers numbers(5);
    static const char* const kGreek[] = {"\u03b1", "\u03b2", "\u03b3", "\u03b4",
                                         "\u03b5", "\u03bb", "\u03bc", "\u03c9"};
    static const char* const kCjk[] = {"\u6587", "\u5b57", "\u5217", "\u8868", "\u3042", "\u30a2", "\ud55c", "\u4e2d"};
    std::string text = "<string>";
    text.reserve(size_t(bytes) + 32);
    size_t line = 0;
    while (text.size() < size_t(bytes)) {
        const size_t before = text.size();
        const int letters = 2 + int(numbers.Next(8));
        for (int i = 0; i < letters; ++i) {
            if (!cjk)
                text += char('a' + numbers.Next(26));
            else
                text += (numbers.Next(2) ? kGreek : kCjk)[numbers.Next(8)];
        }
        line += text.size() - before;
        if (line > 70) {
            text += '\n';
            line = 0;
        } else {
            text += ' ';
        }
    }
    return text + "</string>";
}

std::string StringList(int bytes, bool cjk)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>text</key>\n" +
           LongString(bytes, cjk) + "\n</dict>\n</plist>\n";
}

// A dictionary of count keys, each a string of about 1 kB.
std::string TextList(int count)
{
    Numbers numbers(11);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (int i = 0; i < count; ++i) {
        xml += "\t<key>Text" + std::to_string(i) + "</key>\n\t<string>";
        for (size_t start = xml.size(); xml.size() - start < 1000;)
            xml += Word(numbers, 1 + int(numbers.Next(9))) + " ";
        xml += "</string>\n";
    }
    xml += "</dict>\n</plist>\n";
    return xml;
}

// A dictionary of values data values of bytes each, their base64 in lines of 68
// characters indented by two tabs, as older writers lay them out.
std::string TabbedDataList(int values, int bytes)
{
    Numbers numbers(13);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (int i = 0; i < values; ++i) {
        QByteArray raw(bytes, Qt::Uninitialized);
        for (char& c : raw) c = char(numbers.Next(256));
        const QByteArray encoded = raw.toBase64();
        xml += "\t<key>d" + std::to_string(i) + "</key>\n\t<data>\n";
        for (qsizetype at = 0; at < encoded.size(); at += 68) {
            xml += "\t\t";
            xml.append(encoded.constData() + at, size_t(std::min<qsizetype>(68, encoded.size() - at)));
            xml += '\n';
        }
        xml += "\t</data>\n";
    }
    xml += "</dict>\n</plist>\n";
    return xml;
}

// levels dictionaries one in another, each holding bytes of data, then its child,
// then 251 keys of <true/>.
std::string NestedDataList(int levels, int bytes)
{
    Numbers numbers(17);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    for (int level = 0; level < levels; ++level) {
        xml += "<dict><key>data</key>" + DataElement(numbers, bytes);
        if (level + 1 < levels) xml += "<key>child</key>";
    }
    const std::string after = Pairs(0, 251, "<true/>") + "</dict>";
    for (int level = 0; level < levels; ++level) xml += after;
    xml += "\n</plist>\n";
    return xml;
}

struct Reading {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

double ProcessCpuSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The reading of every list times times, its time and the peak of memory it added.
// Each tree is freed as soon as it is read, or (hold) every tree is held until the
// last is read. The pages of the readers' code that the reading brings in are not
// its memory: the pages of files it brings in are taken off the peak.
Reading Read(const std::vector<QByteArray>& lists, bool ours, int times, bool hold)
{
    ::malloc_trim(0);
    const long before = bench::StatusKiB("VmRSS");
    const long filesBefore = bench::StatusKiB("RssFile");
    bench::ResetPeakMemory();
    long read = 0;
    std::vector<CFObject> ourTrees;
    std::vector<plist_t> theirTrees;
    if (hold) {
        ourTrees.reserve(lists.size() * size_t(times));
        theirTrees.reserve(lists.size() * size_t(times));
    }
    const auto start = bench::Clock::now();
    const double cpuStart = ProcessCpuSeconds();
    for (int time = 0; time < times; ++time) {
        for (const QByteArray& bytes : lists) {
            if (ours) {
                CFObject tree = CFObject::FromData(bytes);
                read += tree.Count() > 0;
                if (hold) ourTrees.push_back(std::move(tree));
            } else {
                plist_t root = nullptr;
                plist_from_xml(bytes.constData(), uint32_t(bytes.size()), &root);
                read += root && plist_dict_get_size(root) > 0;
                if (root && hold)
                    theirTrees.push_back(root);
                else if (root)
                    plist_free(root);
            }
        }
    }
    ourTrees.clear();
    for (plist_t root : theirTrees) plist_free(root);
    Reading r;
    r.seconds = std::chrono::duration<double>(bench::Clock::now() - start).count();
    r.cpuSeconds = ProcessCpuSeconds() - cpuStart;
    r.peakMiB = double(bench::StatusKiB("VmHWM") - before - (bench::StatusKiB("RssFile") - filesBefore)) / 1024.0;
    if (read != long(lists.size()) * times)
        std::fprintf(stderr, "%s read %ld of %zu lists\n", ours ? "ours" : "libplist", read,
                     lists.size() * size_t(times));
    return r;
}

struct Case {
    std::string name;
    std::string title;
    std::vector<QByteArray> lists;
    int times = 1;          // readings of each list in one run
    bool peakHeld = false;  // the peak taken in a pass of its own that holds every tree
    // Each run in a process of its own, which reads the case's list from a file as
    // a program reading lists does (its CPU time taken), so that neither side reads
    // in a heap the other, or the making of the list, has shaped.
    bool ownProcess = false;
};

// A run of the case in a process of its own (this program, reading the list in file
// on one side).
Reading ReadInOwnProcess(const Case& c, const QString& file, bool ours)
{
    std::string out;
    const bench::ProgramRun run =
        bench::RunProgram({"/proc/self/exe", "--only", c.name, "--side", ours ? "ours" : "libplist", "--rounds", "1",
                           "--file", file.toStdString()},
                          &out);
    Reading r;
    if (run.status != 0 || std::sscanf(out.c_str(), "read %lf %lf %lf", &r.seconds, &r.cpuSeconds, &r.peakMiB) != 3) {
        std::fprintf(stderr, "the reading of %s on its own failed\n", c.name.c_str());
        std::exit(1);
    }
    return r;
}

void Report(const Case& c, int rounds)
{
    QTemporaryFile file;
    if (c.ownProcess && (!file.open() || file.write(c.lists.front()) != c.lists.front().size() || !file.flush())) {
        std::fprintf(stderr, "the list of %s could not be written\n", c.name.c_str());
        std::exit(1);
    }
    std::vector<double> ourTimes, theirTimes, ourPeaks, theirPeaks;
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool ours = (k + round) % 2 == 0;
            if (c.ownProcess) {
                const Reading r = ReadInOwnProcess(c, file.fileName(), ours);
                (ours ? ourTimes : theirTimes).push_back(r.cpuSeconds);
                (ours ? ourPeaks : theirPeaks).push_back(r.peakMiB);
                continue;
            }
            const Reading r = Read(c.lists, ours, c.times, false);
            (ours ? ourTimes : theirTimes).push_back(r.seconds);
            (ours ? ourPeaks : theirPeaks)
                .push_back(c.peakHeld ? Read(c.lists, ours, c.times, true).peakMiB : r.peakMiB);
        }
    }
    const double ourTime = bench::Median(ourTimes), theirTime = bench::Median(theirTimes);
    const double ourPeak = bench::Median(ourPeaks), theirPeak = bench::Median(theirPeaks);
    std::printf("  %-44s ours %8.3f s %8.1f MiB   libplist %8.3f s %8.1f MiB   time %5.2fx  memory %5.2fx\n",
                c.title.c_str(), ourTime, ourPeak, theirTime, theirPeak, ourTime / theirTime,
                theirPeak > 0 ? ourPeak / theirPeak : 0.0);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::ParseCommon(argc, argv);
    int count = 10000;
    std::string only, side, file;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--count") count = std::max(1, std::atoi(argv[i + 1]));
        if (a == "--only") only = argv[i + 1];
        if (a == "--side") side = argv[i + 1];
        if (a == "--file") file = argv[i + 1];
    }

    std::vector<QByteArray> infoPlists;
    Numbers numbers(1);
    size_t bytes = 0;
    if (only.empty() || only == "info") {
        for (int i = 0; i < count; ++i) {
            infoPlists.push_back(QByteArray::fromStdString(InfoPlist(numbers, i)));
            bytes += size_t(infoPlists.back().size());
        }
    }
    std::vector<Case> cases;
    char title[96];
    std::snprintf(title, sizeof title, "%d Info.plists (%.1f kB each)", count,
                  double(bytes) / double(std::max(count, 1)) / 1000.0);
    cases.push_back({"info", title, std::move(infoPlists), 1, true});
    const auto add = [&](const char* name, const char* what, int times, const auto& make, bool ownProcess = false) {
        if (!only.empty() && only != name) return;
        QByteArray list;
        if (!file.empty()) {
            QFile given(QString::fromStdString(file));
            if (!given.open(QIODevice::ReadOnly)) std::exit(1);
            list = given.readAll();
        } else {
            list = QByteArray::fromStdString(make());
        }
        std::snprintf(title, sizeof title, what, double(list.size()) / 1e6);
        cases.push_back({name, title, {list}, times, false, ownProcess});
    };
    // Those read in processes of their own.
    const auto addApart = [&](const char* name, const char* what, int times, const auto& make) {
        add(name, what, times, make, true);
    };
    add("wide", "60,000 keys (%.1f MB)", 1, [] { return WideList(60000); });
    add("wider", "600,000 keys (%.1f MB)", 1, [] { return WideList(600000); });
    add("nested", "250 nested, 251 keys each (%.1f MB)", 1, [] { return NestedList(250, 251); });
    add("nested-wide", "250 nested around 100,000 keys (%.1f MB)", 1, [] { return NestedList(250, 100000); });
    add("first-arrays", "5,000 keys, first 250 arrays (%.1f MB)", 1, [] { return FirstContainers(5000, 250, 700); });
    add("first-array", "300 keys, first an array of 1e6 (%.1f MB)", 1, [] { return FirstContainers(300, 1, 1000000); });
    add("long-array", "300 keys around 4e6 items (%.1f MB)", 1, [] { return LongArray(4000000); });
    add("data", "250 data of 40 kB (%.1f MB)", 1, [] { return DataList(250, 40000, 0); });
    add("data-more", "250 data of 40 kB, then 10 keys (%.1f MB)", 1, [] { return DataList(250, 40000, 10); });
    add("data-one", "10 MB of data, then 251 keys (%.1f MB)", 1, [] { return DataList(1, 10000000, 251); });
    addApart("data-more-3", "data, then 10 keys, read 3 times (%.1f MB)", 3, [] { return DataList(250, 40000, 10); });
    addApart("data-more-5", "data, then 10 keys, read 5 times (%.1f MB)", 5, [] { return DataList(250, 40000, 10); });
    addApart("texts-5", "10,000 strings of 1 kB, read 5 times (%.1f MB)", 5, [] { return TextList(10000); });
    addApart("data-tabs-3", "1,000 data of 10 kB, tabbed, read 3 times (%.1f MB)", 3,
             [] { return TabbedDataList(1000, 10000); });
    addApart("nested-data-5", "5 nested, 2 MB of data each, read 5 times (%.1f MB)", 5,
             [] { return NestedDataList(5, 2000000); });
    addApart("string-ascii", "a string of ASCII (%.1f MB)", 1, [] { return StringList(10000000, false); });
    addApart("string-cjk", "a string of Greek and CJK (%.1f MB)", 1, [] { return StringList(10000000, true); });
    addApart("string-ascii-5", "a string of ASCII, read 5 times (%.1f MB)", 5,
             [] { return StringList(10000000, false); });
    addApart("string-cjk-5", "a string of Greek and CJK, read 5 times (%.1f MB)", 5,
             [] { return StringList(10000000, true); });
    addApart("string-ascii-40", "a string of ASCII (%.1f MB)", 1, [] { return StringList(40000000, false); });
    addApart("string-cjk-40", "a string of Greek and CJK (%.1f MB)", 1, [] { return StringList(40000000, true); });
    if (!only.empty()) {
        for (const Case& c : cases) {
            if (c.name != only) continue;
            if (side.empty()) {
                Report(c, options.rounds);
            } else {
                for (int round = 0; round < options.rounds; ++round) {
                    const Reading r = Read(c.lists, side != "libplist", c.times, false);
                    std::printf("read %.6f %.6f %.3f\n", r.seconds, r.cpuSeconds, r.peakMiB);
                }
            }
        }
        return 0;
    }

    const int passes = options.pin ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        if (pass == 1 && bench::PinToOneCpu() < 0) break;
        std::printf(
            "\nXML property lists, ours against libplist's plist_from_xml — medians of %d alternating rounds, "
            "%d CPU(s) allowed, load %.2f\n",
            options.rounds, bench::CpusAllowed(), bench::LoadAverage());
        for (const Case& c : cases) Report(c, options.rounds);
    }
    return 0;
}
