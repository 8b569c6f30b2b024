// Reads property lists through our reader (CFObject::FromData, the one reading
// every outside list goes through) and through libplist's own, on the same bytes,
// and prints time and peak memory of each and their ratio:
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
//     list, has shaped; their time is the CPU time of the readings alone;
//   - read in a program's order, in processes of their own as above, each list 5
//     times in a row, list after list: a 0.6 kB Info.plist, then 10,000 strings of
//     1 kB; the same, then a dictionary of 300 keys whose first value is an array of
//     1,000,000 items; the same, then a binary dictionary of 60,000 keys; a 40 kB
//     Info.plist, then one data value of 14.6 MB in lines of 68 columns indented by
//     tabs; 1,000 binary Info.plists of 40 to 60 keys; and about 300 lists of the
//     kinds a scan meets on a Mac (made here, not found: Info.plists of every size,
//     launchd jobs, entitlements, preference domains small and large, an interface
//     archive of 40,000 objects), as found (the preferences and the archive binary,
//     the rest XML) and all in binary;
//   - binary lists whose shared containers are read again, in processes of their
//     own as above: lists as Python's plistlib writes them, which store a thing
//     that many places hold once (4,000 dictionaries sharing 300 keys of 60
//     characters; keyed archives of 80,000 and 200,000 objects each holding one
//     class dictionary), and lists that ours refuses: 3,000 and 6,000 indices of
//     the object table sharing the offset of one array of as many references (an
//     Info.plist of 24 and 48 kB), and 247 arrays of 32,639 references each laid
//     over one another's bytes (35 kB). libplist is not run where its tree would
//     pass a few gigabytes: the line says what it would make.
// libplist reads through plist_from_memory, which takes either form.
// The peak is that of the reading alone: the high-water mark is reset after the
// heap has given back what it holds, and the resident size before the reading is
// taken off, and so are the pages of the readers' code it brings in. The time of
// the 10,000 Info.plists is taken with each tree freed as it is read (holding them
// all measures the allocator, both sides 5-6 times slower), and their peak in a pass
// of its own that holds every tree until the last is read, so that it shows what
// their trees hold together. Both sides are pinned to one CPU after the first pass.
// A run in a process of its own also gives the pages its readings faulted in (minor
// faults, which a program pays for whatever the clock says) and the anonymous memory
// the process keeps once every tree is freed.
//   bench_plist_read [--rounds N] [--no-pin] [--count N] [--only CASE]
//                    [--side ours|libplist [--dir FOLDER]] [--write FOLDER]
// CASE is info, wide, wider, nested, nested-wide, first-arrays, first-array,
// long-array, data, data-more, data-one, data-more-3, data-more-5, texts-5,
// data-tabs-3, nested-data-5, string-ascii, string-cjk, string-ascii-5,
// string-cjk-5, string-ascii-40, string-cjk-40, small-texts-5, small-array-5,
// small-binary-5, info-data-5, binary-info-5, mix-5, mix-binary-5, shared-keys,
// archive-80k, archive-200k, fan-24, fan-48 or overlapping; --only alone
// reads that case only, and with --side reads it (or the lists in FOLDER, named
// 0000.plist on, in its place) on that side, rounds times, and prints each run's
// time, CPU time, peak, minor faults and memory kept (for a profiler, and for the
// runs in processes of their own); with --write it writes the case's lists into
// FOLDER so named.
#include <malloc.h>
#include <plist/plist.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchCommon.h"
#include "platform/core/values/CFObject.h"
#include "platform/core/values/PlistWriter.h"
#include "tests/fixtures/BinaryPlist.h"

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

// A list as a binary one, laid out by libplist's writer (objects of equal value
// stored once, as the lists that programs write hold them).
std::string Binary(const std::string& xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml.data(), uint32_t(xml.size()), &root);
    char* bytes = nullptr;
    uint32_t length = 0;
    if (root) plist_to_bin(root, &bytes, &length);
    plist_free(root);
    std::string bin(bytes ? bytes : "", bytes ? length : 0);
    std::free(bytes);
    if (bin.empty()) {
        std::fprintf(stderr, "a list could not be laid out in binary\n");
        std::exit(1);
    }
    return bin;
}

const char* const kXmlHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

// The smallest Info.plist a bundle carries: about 0.6 kB.
std::string SmallInfoPlist()
{
    return std::string(kXmlHead) +
           "<dict>\n\t<key>CFBundleDevelopmentRegion</key>\n\t<string>English</string>\n"
           "\t<key>CFBundleExecutable</key>\n\t<string>Helper</string>\n"
           "\t<key>CFBundleIdentifier</key>\n\t<string>com.example.helper</string>\n"
           "\t<key>CFBundleInfoDictionaryVersion</key>\n\t<string>6.0</string>\n"
           "\t<key>CFBundlePackageType</key>\n\t<string>APPL</string>\n"
           "\t<key>CFBundleShortVersionString</key>\n\t<string>1.2</string>\n"
           "\t<key>CFBundleVersion</key>\n\t<string>120</string>\n"
           "\t<key>LSUIElement</key>\n\t<true/>\n</dict>\n</plist>\n";
}

// An Info.plist of keys pairs (40 to 60 as applications' own hold them): the
// bundle's keys, usage texts, document and URL types, exported types.
std::string KeyedInfoPlist(Numbers& numbers, int index, int keys)
{
    std::string xml = InfoPlist(numbers, index);
    xml.resize(xml.rfind("</dict>"));
    static const char* const kUsage[] = {"Camera", "Microphone",  "Contacts", "Calendars", "Reminders",
                                         "Photos", "AppleEvents", "Location", "Bluetooth", "Desktop"};
    int have = 0;
    for (size_t at = 0; (at = xml.find("\n\t<key>", at)) != std::string::npos; ++at) ++have;
    for (int k = have; k < keys; ++k) {
        const std::string key = k % 3 == 0 ? std::string("NS") + kUsage[k % 10] + "UsageDescription" + std::to_string(k)
                                : k % 3 == 1 ? "LSEnvironment" + Word(numbers, 4) + std::to_string(k)
                                             : "SU" + Word(numbers, 6) + std::to_string(k);
        xml += "\t<key>" + key + "</key>\n\t";
        switch (k % 5) {
            case 0:
                xml += "<string>This application uses it to " + Word(numbers, 6) + " your " + Word(numbers, 7) +
                       ".</string>\n";
                break;
            case 1:
                xml += numbers.Next(2) ? "<true/>\n" : "<false/>\n";
                break;
            case 2:
                xml += "<integer>" + std::to_string(numbers.Next(100000)) + "</integer>\n";
                break;
            case 3:
                xml += "<array>\n\t\t<string>" + Word(numbers, 5) + "</string>\n\t\t<string>" + Word(numbers, 8) +
                       "</string>\n\t</array>\n";
                break;
            default:
                xml += "<string>https://www." + Word(numbers, 8) + ".example/" + Word(numbers, 5) + "</string>\n";
                break;
        }
    }
    return xml + "</dict>\n</plist>\n";
}

// An Info.plist of about bytes bytes: one of many document types.
std::string LargeInfoPlist(int bytes)
{
    Numbers numbers(19);
    std::string xml = InfoPlist(numbers, 40);
    xml.resize(xml.rfind("</dict>"));
    xml += "\t<key>UTExportedTypeDeclarations</key>\n\t<array>\n";
    while (xml.size() + 40 < size_t(bytes)) {
        xml +=
            "\t\t<dict>\n\t\t\t<key>UTTypeConformsTo</key>\n\t\t\t<array>\n\t\t\t\t<string>public.data</string>\n"
            "\t\t\t\t<string>public.content</string>\n\t\t\t</array>\n\t\t\t<key>UTTypeDescription</key>\n"
            "\t\t\t<string>" +
            Word(numbers, 7) + " " + Word(numbers, 5) +
            " Document</string>\n\t\t\t<key>UTTypeIdentifier</key>\n\t\t\t<string>com.example." + Word(numbers, 8) +
            "</string>\n\t\t\t<key>UTTypeTagSpecification</key>\n\t\t\t<dict>\n"
            "\t\t\t\t<key>public.filename-extension</key>\n\t\t\t\t<array>\n\t\t\t\t\t<string>" +
            Word(numbers, 4) + "</string>\n\t\t\t\t</array>\n\t\t\t</dict>\n\t\t</dict>\n";
    }
    return xml + "\t</array>\n</dict>\n</plist>\n";
}

// A launchd job: label, program and arguments, when it runs, its environment.
std::string LaunchdJob(Numbers& numbers, int index)
{
    std::string xml = std::string(kXmlHead) + "<dict>\n\t<key>Label</key>\n\t<string>com." + Word(numbers, 6) +
                      ".agent" + std::to_string(index) + "</string>\n\t<key>ProgramArguments</key>\n\t<array>\n";
    for (int a = 1 + int(numbers.Next(6)); a > 0; --a) xml += "\t\t<string>--" + Word(numbers, 6) + "</string>\n";
    xml += "\t</array>\n\t<key>RunAtLoad</key>\n\t<true/>\n\t<key>StartInterval</key>\n\t<integer>" +
           std::to_string(60 * (1 + numbers.Next(60))) +
           "</integer>\n\t<key>KeepAlive</key>\n\t<dict>\n\t\t<key>SuccessfulExit</key>\n\t\t<false/>\n\t</dict>\n"
           "\t<key>EnvironmentVariables</key>\n\t<dict>\n";
    for (int e = int(numbers.Next(5)); e > 0; --e)
        xml += "\t\t<key>" + Word(numbers, 5) + "</key>\n\t\t<string>/usr/local/" + Word(numbers, 7) + "</string>\n";
    return xml + "\t</dict>\n\t<key>StandardOutPath</key>\n\t<string>/tmp/" + Word(numbers, 6) +
           ".log</string>\n</dict>\n</plist>\n";
}

// Entitlements: switches and lists of group names.
std::string Entitlements(Numbers& numbers)
{
    std::string xml = std::string(kXmlHead) + "<dict>\n";
    static const char* const kRights[] = {
        "app-sandbox",   "network.client", "network.server",          "files.user-selected.read-write",
        "device.camera", "print",          "automation.apple-events", "cs.allow-jit"};
    for (const char* right : kRights)
        if (numbers.Next(3)) xml += std::string("\t<key>com.apple.security.") + right + "</key>\n\t<true/>\n";
    xml += "\t<key>com.apple.security.application-groups</key>\n\t<array>\n";
    for (int g = 1 + int(numbers.Next(3)); g > 0; --g)
        xml += "\t\t<string>ABCDE" + std::to_string(numbers.Next(100000)) + ".com." + Word(numbers, 6) + "</string>\n";
    return xml + "\t</array>\n</dict>\n</plist>\n";
}

// A preference domain of keys settings: texts, numbers, switches, dates, data,
// recent-item lists and window frames.
std::string Settings(Numbers& numbers, int keys)
{
    std::string xml = std::string(kXmlHead) + "<dict>\n";
    for (int i = 0; i < keys; ++i) {
        xml += "\t<key>" + Word(numbers, 3) + std::to_string(i) + Word(numbers, 5) + "</key>\n\t";
        switch (numbers.Next(7)) {
            case 0:
                xml += "<string>NSWindow Frame " + std::to_string(numbers.Next(900)) + " " +
                       std::to_string(numbers.Next(900)) + " 640 480 0 0 1440 877 </string>\n";
                break;
            case 1:
                xml += "<integer>" + std::to_string(numbers.Next(1000000)) + "</integer>\n";
                break;
            case 2:
                xml += numbers.Next(2) ? "<true/>\n" : "<false/>\n";
                break;
            case 3:
                xml += "<date>2013-0" + std::to_string(1 + numbers.Next(9)) + "-1" + std::to_string(numbers.Next(9)) +
                       "T10:2" + std::to_string(numbers.Next(9)) + ":00Z</date>\n";
                break;
            case 4:
                xml += DataElement(numbers, 20 + int(numbers.Next(300))) + "\n";
                break;
            case 5:
                xml += "<array>\n";
                for (int r = int(numbers.Next(8)); r > 0; --r)
                    xml += "\t\t<string>/Users/someone/Documents/" + Word(numbers, 9) + ".txt</string>\n";
                xml += "\t</array>\n";
                break;
            default:
                xml += "<real>" + std::to_string(numbers.Next(1000)) + ".5</real>\n";
                break;
        }
    }
    return xml + "</dict>\n</plist>\n";
}

// A keyed archive as an interface file holds one: $objects, thousands of
// dictionaries of class names, texts, numbers and references (UIDs) to one another.
std::string KeyedArchive(Numbers& numbers, int objects)
{
    using PlistWriter::Item;
    Item list;
    list.kind = Item::Kind::Array;
    list.items.push_back(Item::Text("$null"));
    for (int i = 1; i < objects; ++i) {
        Item object;
        object.kind = Item::Kind::Dictionary;
        object.pairs.emplace_back("$class", Item::Uid(numbers.Next(uint32_t(objects))));
        switch (i % 4) {
            case 0:
                object.pairs.emplace_back("NSString", Item::Text("Label " + Word(numbers, 6)));
                break;
            case 1:
                object.pairs.emplace_back("NSFrame", Item::Text("{{" + std::to_string(numbers.Next(500)) + ", " +
                                                                std::to_string(numbers.Next(500)) + "}, {120, 22}}"));
                object.pairs.emplace_back("NSvFlags", Item::Integer(int64_t(numbers.Next(300))));
                object.pairs.emplace_back("NSSuperview", Item::Uid(numbers.Next(uint32_t(objects))));
                break;
            case 2: {
                Item subviews;
                subviews.kind = Item::Kind::Array;
                for (int k = int(numbers.Next(6)); k > 0; --k)
                    subviews.items.push_back(Item::Uid(numbers.Next(uint32_t(objects))));
                object.pairs.emplace_back("NS.objects", std::move(subviews));
                break;
            }
            default:
                object.pairs.emplace_back("$classname", Item::Text("NS" + Word(numbers, 8)));
                object.pairs.emplace_back("NSEnabled", Item::Boolean(numbers.Next(2) != 0));
                object.pairs.emplace_back("NSAlpha", Item::Real(0.5));
                break;
        }
        list.items.push_back(std::move(object));
    }
    Item top;
    top.kind = Item::Kind::Dictionary;
    top.pairs.emplace_back("IB.objectdata", Item::Uid(1));
    Item root;
    root.kind = Item::Kind::Dictionary;
    root.pairs.emplace_back("$archiver", Item::Text("NSKeyedArchiver"));
    root.pairs.emplace_back("$objects", std::move(list));
    root.pairs.emplace_back("$top", std::move(top));
    root.pairs.emplace_back("$version", Item::Integer(100000));
    std::string bin;
    if (!PlistWriter::Write(root, PlistWriter::Mode::Exact, bin)) std::exit(1);
    return bin;
}

// About 300 lists as a Mac holds them, in the order a scan meets them: Info.plists of
// every size, launchd jobs, entitlements, preference domains small and large, and a
// large interface archive. As found, the preferences and the archive are binary and
// the rest XML; inBinary, every one is binary.
std::vector<std::string> ProgramsLists(bool inBinary)
{
    Numbers numbers(23);
    std::vector<std::string> lists;
    for (int i = 0; i < 300; ++i) {
        std::string xml;
        bool binary = inBinary;
        switch (i % 10) {
            case 0:
            case 1:
            case 2:
            case 3:
                xml = i % 20 == 0 ? LargeInfoPlist(8000 + int(numbers.Next(60000)))
                                  : KeyedInfoPlist(numbers, i, 10 + int(numbers.Next(60)));
                break;
            case 4:
            case 5:
                xml = LaunchdJob(numbers, i);
                break;
            case 6:
                xml = Entitlements(numbers);
                break;
            default:
                xml = Settings(numbers, i % 50 == 7 ? 2000 + int(numbers.Next(4000)) : 5 + int(numbers.Next(80)));
                binary = true;
                break;
        }
        lists.push_back(binary ? Binary(xml) : xml);
        if (i == 150) lists.push_back(KeyedArchive(numbers, 40000));
    }
    return lists;
}

struct Reading {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
    long minorFaults = 0;  // the pages the readings faulted in
    double keptMiB = 0;    // the anonymous memory kept once every tree is freed
    long read = 0;         // the readings that gave a tree
};

long MinorFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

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
    const long anonBefore = bench::StatusKiB("RssAnon");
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
    const long faultsStart = MinorFaults();
    // Each list read times times in a row, list after list.
    for (const QByteArray& bytes : lists) {
        for (int time = 0; time < times; ++time) {
            if (ours) {
                CFObject tree = CFObject::FromData(bytes);
                read += !tree.IsNil();
                if (hold) ourTrees.push_back(std::move(tree));
            } else {
                plist_t root = nullptr;
                plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
                read += root != nullptr;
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
    r.minorFaults = MinorFaults() - faultsStart;
    r.keptMiB = double(bench::StatusKiB("RssAnon") - anonBefore) / 1024.0;
    r.peakMiB = double(bench::StatusKiB("VmHWM") - before - (bench::StatusKiB("RssFile") - filesBefore)) / 1024.0;
    r.read = read;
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
    bool oursRefuses = false;  // a list ours refuses: none of its readings gives a tree
    // Where libplist's side is not run, what its tree would have been instead.
    const char* theirsNotRun = nullptr;
};

// The file of the case's list number index in the folder its runs in processes of
// their own read from.
QString ListFile(const QString& folder, size_t index)
{
    return folder + QStringLiteral("/%1.plist").arg(index, 4, 10, QLatin1Char('0'));
}

// A run of the case in a process of its own (this program, reading the lists in
// folder on one side).
Reading ReadInOwnProcess(const Case& c, const QString& folder, bool ours)
{
    std::string out;
    const bench::ProgramRun run =
        bench::RunProgram({"/proc/self/exe", "--only", c.name, "--side", ours ? "ours" : "libplist", "--rounds", "1",
                           "--dir", folder.toStdString()},
                          &out);
    Reading r;
    if (run.status != 0 || std::sscanf(out.c_str(), "read %lf %lf %lf %ld %lf %ld", &r.seconds, &r.cpuSeconds,
                                       &r.peakMiB, &r.minorFaults, &r.keptMiB, &r.read) != 6) {
        std::fprintf(stderr, "the reading of %s on its own failed\n", c.name.c_str());
        std::exit(1);
    }
    return r;
}

void Report(const Case& c, int rounds)
{
    QTemporaryDir folder;
    for (size_t i = 0; c.ownProcess && i < c.lists.size(); ++i) {
        QFile file(ListFile(folder.path(), i));
        if (!folder.isValid() || !file.open(QIODevice::WriteOnly) || file.write(c.lists[i]) != c.lists[i].size() ||
            !file.flush()) {
            std::fprintf(stderr, "the lists of %s could not be written\n", c.name.c_str());
            std::exit(1);
        }
    }
    std::vector<double> ourTimes, theirTimes, ourPeaks, theirPeaks, ourFaults, theirFaults, ourKept, theirKept;
    // Every reading gives a tree, but ours of a list it refuses.
    bool oursRead = false;
    const auto expect = [&](const Reading& r, bool ours) {
        const long all = long(c.lists.size()) * c.times;
        const long trees = ours && c.oursRefuses ? 0 : all;
        if (ours) oursRead = oursRead || r.read > 0;
        if (r.read != trees)
            std::fprintf(stderr, "%s: %s read %ld of %ld lists\n", c.name.c_str(), ours ? "ours" : "libplist", r.read,
                         all);
    };
    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            const bool ours = (k + round) % 2 == 0;
            if (!ours && c.theirsNotRun) continue;
            if (c.ownProcess) {
                const Reading r = ReadInOwnProcess(c, folder.path(), ours);
                expect(r, ours);
                (ours ? ourTimes : theirTimes).push_back(r.cpuSeconds);
                (ours ? ourPeaks : theirPeaks).push_back(r.peakMiB);
                (ours ? ourFaults : theirFaults).push_back(double(r.minorFaults));
                (ours ? ourKept : theirKept).push_back(r.keptMiB);
                continue;
            }
            const Reading r = Read(c.lists, ours, c.times, false);
            expect(r, ours);
            (ours ? ourTimes : theirTimes).push_back(r.seconds);
            (ours ? ourPeaks : theirPeaks)
                .push_back(c.peakHeld ? Read(c.lists, ours, c.times, true).peakMiB : r.peakMiB);
        }
    }
    const double ourTime = bench::Median(ourTimes), theirTime = bench::Median(theirTimes);
    const double ourPeak = bench::Median(ourPeaks), theirPeak = bench::Median(theirPeaks);
    const char* const refused = oursRead ? "" : ", refused";
    if (c.theirsNotRun) {
        std::printf("  %-44s ours %8.3f s %8.1f MiB%s   libplist not run: %s\n", c.title.c_str(), ourTime, ourPeak,
                    refused, c.theirsNotRun);
        if (c.ownProcess)
            std::printf("  %-44s ours %8.0f faults %6.1f MiB kept\n", "", bench::Median(ourFaults),
                        bench::Median(ourKept));
        std::fflush(stdout);
        return;
    }
    std::printf("  %-44s ours %8.3f s %8.1f MiB%s   libplist %8.3f s %8.1f MiB   time %5.2fx  memory %5.2fx\n",
                c.title.c_str(), ourTime, ourPeak, refused, theirTime, theirPeak, ourTime / theirTime,
                theirPeak > 0 ? ourPeak / theirPeak : 0.0);
    // A program pays for the pages a reading faults in whatever the clock says, and
    // for what the heap keeps once the trees are freed.
    if (c.ownProcess)
        std::printf("  %-44s ours %8.0f faults %6.1f MiB kept   libplist %8.0f faults %6.1f MiB kept\n", "",
                    bench::Median(ourFaults), bench::Median(ourKept), bench::Median(theirFaults),
                    bench::Median(theirKept));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    const bench::Options options = bench::ParseCommon(argc, argv);
    int count = 10000;
    std::string only, side, folder, written;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--count") count = std::max(1, std::atoi(argv[i + 1]));
        if (a == "--only") only = argv[i + 1];
        if (a == "--side") side = argv[i + 1];
        if (a == "--dir") folder = argv[i + 1];
        if (a == "--write") written = argv[i + 1];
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
    // A case of the lists make gives, in their order; in a run in a process of its
    // own, those of the folder given, read from their files as a program reads them.
    const auto addLists = [&](const char* name, const char* what, int times, const auto& make, bool ownProcess) {
        if (!only.empty() && only != name) return;
        std::vector<QByteArray> lists;
        if (!folder.empty()) {
            for (size_t i = 0;; ++i) {
                QFile given(ListFile(QString::fromStdString(folder), i));
                if (!given.open(QIODevice::ReadOnly)) break;
                lists.push_back(given.readAll());
            }
            if (lists.empty()) std::exit(1);
        } else {
            for (const std::string& list : make()) lists.push_back(QByteArray::fromStdString(list));
        }
        size_t bytes = 0;
        for (const QByteArray& list : lists) bytes += size_t(list.size());
        std::snprintf(title, sizeof title, what, double(bytes) / 1e6);
        cases.push_back({name, title, std::move(lists), times, false, ownProcess});
    };
    const auto add = [&](const char* name, const char* what, int times, const auto& make, bool ownProcess = false) {
        addLists(
            name, what, times, [&] { return std::vector<std::string>{make()}; }, ownProcess);
    };
    // Those read in processes of their own.
    const auto addApart = [&](const char* name, const char* what, int times, const auto& make) {
        add(name, what, times, make, true);
    };
    // Several lists in a program's order, read in processes of their own.
    const auto addOrder = [&](const char* name, const char* what, int times, const auto& make) {
        addLists(name, what, times, make, true);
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
    // In a program's order: a small list first, then a large one, each read 5 times;
    // lists of two sizes taking turns; many small binary lists; a mix as a Mac holds
    // them (made here: about 300 lists of the kinds a scan meets).
    addOrder("small-texts-5", "0.6 kB Info.plist, then 10,000 strings of 1 kB, 5 times (%.1f MB)", 5, [] {
        return std::vector<std::string>{SmallInfoPlist(), TextList(10000)};
    });
    addOrder("small-array-5", "0.6 kB Info.plist, then an array of 1e6 and 299 keys, 5 times (%.1f MB)", 5, [] {
        return std::vector<std::string>{SmallInfoPlist(), FirstContainers(300, 1, 1000000)};
    });
    addOrder("small-binary-5", "0.6 kB Info.plist, then binary 60,000 keys, 5 times (%.1f MB)", 5, [] {
        return std::vector<std::string>{SmallInfoPlist(), Binary(WideList(60000))};
    });
    addOrder("info-data-5", "40 kB Info.plist and 14.6 MB of tabbed data in turn, 5 times (%.1f MB)", 5, [] {
        return std::vector<std::string>{LargeInfoPlist(40000), TabbedDataList(1, 10500000)};
    });
    addOrder("binary-info-5", "1,000 binary Info.plists of 40-60 keys, 5 times (%.1f MB)", 5, [] {
        Numbers numbers(29);
        std::vector<std::string> lists;
        for (int i = 0; i < 1000; ++i) lists.push_back(Binary(KeyedInfoPlist(numbers, i, 40 + int(numbers.Next(21)))));
        return lists;
    });
    addOrder("mix-5", "about 300 lists of a Mac, as found, 5 times (%.1f MB)", 5, [] { return ProgramsLists(false); });
    addOrder("mix-binary-5", "about 300 lists of a Mac, in binary, 5 times (%.1f MB)", 5,
             [] { return ProgramsLists(true); });
    // Binary lists whose shared containers are read again: as plistlib writes them,
    // and laid out to cost more than their size allows, which ours refuses.
    using namespace fixtures::bplist;
    const auto laid = [](const QByteArray& list) { return list.toStdString(); };
    addApart("shared-keys", "4,000 dicts sharing 300 keys of 60 chars (%.1f MB)", 1,
             [&] { return laid(DictionariesSharingTheirKeys(4000, 300, 60, false)); });
    addApart("archive-80k", "archive of 80,000 objects, one class (%.1f MB)", 1,
             [&] { return laid(ArchiveSharingItsClass(80000)); });
    addApart("archive-200k", "archive of 200,000 objects, one class (%.1f MB)", 1,
             [&] { return laid(ArchiveSharingItsClass(200000)); });
    addApart("fan-24", "3,000 indices, one array of 3,000 (%.3f MB)", 1,
             [&] { return laid(Fan(3000, 3000, false, 4)); });
    addApart("fan-48", "6,000 indices, one array of 6,000 (%.3f MB)", 1,
             [&] { return laid(Fan(6000, 6000, false, 4)); });
    addApart("overlapping", "247 arrays overlapping one another (%.3f MB)", 1,
             [&] { return laid(OverlappingArrays(247)); });
    for (Case& c : cases) {
        c.oursRefuses = c.name == "fan-24" || c.name == "fan-48" || c.name == "overlapping";
        // 36 million nodes: four times the 24 kB one's, which takes libplist 0.8 GB.
        if (c.name == "fan-48") c.theirsNotRun = "its tree of 36 million nodes would take about 3.4 GB";
    }
    if (!only.empty()) {
        for (const Case& c : cases) {
            if (c.name != only) continue;
            if (!written.empty()) {
                for (size_t i = 0; i < c.lists.size(); ++i) {
                    QFile file(ListFile(QString::fromStdString(written), i));
                    if (!file.open(QIODevice::WriteOnly) || file.write(c.lists[i]) != c.lists[i].size()) return 1;
                }
                continue;
            }
            if (side.empty()) {
                Report(c, options.rounds);
            } else {
                for (int round = 0; round < options.rounds; ++round) {
                    const Reading r = Read(c.lists, side != "libplist", c.times, false);
                    std::printf("read %.6f %.6f %.3f %ld %.3f %ld\n", r.seconds, r.cpuSeconds, r.peakMiB, r.minorFaults,
                                r.keptMiB, r.read);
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
