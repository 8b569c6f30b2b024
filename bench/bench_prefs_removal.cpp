// What a preference key's removal costs beyond its write. The removal rule makes
// sure the key is gone from disk after it wrote the file; that check must cost
// next to nothing beside the write itself (target: the removal at most 1.1 times
// the write alone), and listing a domain's keys must not copy its values.
//   - one key out of a 5 MB file, XML and binary, as a preference domain (the rule
//     against the store's own removal and synchronisation) and as a file named by
//     its path (the rule against reading, removing and writing the file back);
//   - 50 keys, one after another, out of a domain of 20,000 keys (the rule against
//     the store's removal and synchronisation of each key);
//   - the keys of a 5 MB binary domain listed (CopyKeyList) against one value read
//     from it: time and peak memory.
// Each run starts from the file as generated and an empty cache, but for the 50
// keys, which are removed from a domain the store has read already. On a disk the
// time of fsync varies by a third from one write to the next; with TMPDIR on a
// tmpfs (TMPDIR=/dev/shm) the figures are of the work alone, and the ratios the
// stricter ones (the write alone is then the cheaper).
//   bench_prefs_removal [megabytes] [keys] [--rounds N] [--only file|keys|list]
//   (default 5 MB, 20,000 keys, every part)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "bench/BenchCommon.h"
#include "core/files/FolderItemExtension.h"
#include "core/prefs/CFPreferencesMBS.h"
#include "core/prefs/PreferenceStore.h"
#include "rules/PropertyListFile.h"
#include "rules/TR9RemItem_PrefsKey.h"
#include "scan/ErrorMessageBRX.h"

namespace {

const QString kDomain = QStringLiteral("com.example.bench.removal");

QString User()
{
    return CFPreferencesMBS::kCFPreferencesCurrentUser();
}

QString Host()
{
    return CFPreferencesMBS::kCFPreferencesAnyHost();
}

QByteArray KeyName(int i)
{
    return "key" + QByteArray::number(i).rightJustified(6, '0');
}

// An entry as an application keeps one: a name, a number, a date, some data and a
// short list; `padding` bytes of text and data make it larger.
CFObject Entry(int i, int padding)
{
    std::vector<std::pair<QByteArray, CFObject>> values;
    values.emplace_back("Name", CFObject::NewString(QString("entry %1 ").arg(i) + QString(padding, u'n')));
    values.emplace_back("Size", CFObject::NewInteger(int64_t(i) * 4096));
    values.emplace_back("When", CFObject::NewDate(331383845.0 + i));
    values.emplace_back("Blob", CFObject::NewData(QByteArray(padding, char(i))));
    CFObject flags = CFObject::NewMutableArray();
    for (int k = 0; k < 3; ++k) flags.Append(CFObject::NewInteger(i + k));
    values.emplace_back("Flags", flags);
    return CFObject::NewDictionary(values);
}

QByteArray Domain(int entries, int padding, bool binary)
{
    std::vector<std::pair<QByteArray, CFObject>> pairs;
    pairs.reserve(size_t(entries));
    for (int i = 0; i < entries; ++i) pairs.emplace_back(KeyName(i), Entry(i, padding));
    const CFObject dictionary = CFObject::NewDictionary(pairs);
    return binary ? dictionary.Binary() : dictionary.XML();
}

// A domain of many keys with a short text each.
QByteArray SmallDomain(int keys, bool binary)
{
    std::vector<std::pair<QByteArray, CFObject>> pairs;
    pairs.reserve(size_t(keys));
    for (int i = 0; i < keys; ++i) pairs.emplace_back(KeyName(i), CFObject::NewString(QString("value %1").arg(i)));
    const CFObject dictionary = CFObject::NewDictionary(pairs);
    return binary ? dictionary.Binary() : dictionary.XML();
}

// A domain of about `bytes` in the form asked for.
QByteArray DomainOfSize(qint64 bytes, bool binary, int& entries)
{
    const int padding = 300;
    const qint64 sample = Domain(1000, padding, binary).size();
    entries = int(std::max<qint64>(1, 1000 * bytes / sample));
    return Domain(entries, padding, binary);
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Fails the bench when a side did not do its work: its figure would be of nothing.
void Require(bool done, const std::string& what)
{
    if (!done) throw bench::NothingMeasured(what);
}

bool RuleRemoves(const QString& domainOrPath, const QByteArray& key, bool asPath)
{
    TRFoundItem item(domainOrPath, QString::fromUtf8(key), asPath);
    std::vector<ErrorMessageBRX> records;
    return TR9RemItem_PrefsKey::Execute(item, records) && records.empty();
}

bool StoreRemoves(const QByteArray& key)
{
    const CFPreferencesMBS preferences;
    preferences.SetValue(QString::fromUtf8(key), CFObject(), kDomain, User(), Host());
    return preferences.Synchronize(kDomain, User(), Host());
}

// What the path form did before it checked the disk: read, remove, write back.
bool FileRemoves(const QString& path, const QByteArray& key)
{
    FolderItem file(path);
    CFObject values = FolderItemExtension::ReadCFFileBRX(file);
    if (!values.HasKey(QString::fromUtf8(key))) return false;
    values.Remove(QString::fromUtf8(key));
    return PropertyListFile::WriteInOriginalFormat(file, values);
}

void OneKeyOutOfALargeFile(const QString& home, qint64 bytes, bool binary, int rounds)
{
    int entries = 0;
    const QByteArray original = DomainOfSize(bytes, binary, entries);
    const QString domainFile = home + "/Library/Preferences/" + kDomain + ".plist";
    const QString pathFile = home + "/Configs/" + kDomain + ".plist";
    const QByteArray key = KeyName(entries / 2);
    const auto fresh = [&](const QString& path) {
        WriteFile(path, original);
        PreferenceStore::Instance().ResetForTesting();
    };
    const auto side = [&](const QString& path, const std::function<bool()>& removal, const std::string& what) {
        return [=] {
            fresh(path);
            bool done = false;
            const bench::Figure f = bench::MeasureHere([&] { done = removal(); });
            Require(done, what);
            return f;
        };
    };
    const std::string form = binary ? "binary" : "XML";
    const bench::Comparison c = bench::Compare(
        "One key out of a " + std::to_string(original.size() / 1024) + " KiB " + form + " file of " +
            std::to_string(entries) + " entries",
        {{"domain: the rule's removal", side(
                                            domainFile, [&] { return RuleRemoves(kDomain, key, false); }, "rule")},
         {"domain: the store's write alone", side(
                                                 domainFile, [&] { return StoreRemoves(key); }, "store")},
         {"path: the rule's removal", side(
                                          pathFile, [&] { return RuleRemoves(pathFile, key, true); }, "rule (path)")},
         {"path: read, remove, write alone", side(
                                                 pathFile, [&] { return FileRemoves(pathFile, key); }, "file")}},
        rounds);
    bench::PrintRatio("domain: removal / write alone", c.medians[0], c.medians[1], "at most 1.1x");
    bench::PrintRatio("path: removal / write alone", c.medians[2], c.medians[3], "at most 1.1x");
}

void KeysOneAfterAnother(const QString& home, int keys, bool binary, int rounds)
{
    const int removed = 50;
    const QByteArray original = SmallDomain(keys, binary);
    const QString domainFile = home + "/Library/Preferences/" + kDomain + ".plist";
    const auto side = [&](bool throughRule) {
        return [=] {
            WriteFile(domainFile, original);
            PreferenceStore::Instance().ResetForTesting();
            // The domain is read once before, as a removal of many keys finds it.
            CFPreferencesMBS().CopyValue(QString::fromUtf8(KeyName(0)), kDomain, User(), Host());
            bool done = true;
            bench::Figure f = bench::MeasureHere([&] {
                for (int i = 0; i < removed; ++i) {
                    const QByteArray key = KeyName(i * (keys / removed));
                    done = (throughRule ? RuleRemoves(kDomain, key, false) : StoreRemoves(key)) && done;
                }
            });
            Require(done, throughRule ? "rule, one key after another" : "store, one key after another");
            f.wall /= removed;
            f.cpu /= removed;
            return f;
        };
    };
    const bench::Comparison c = bench::Compare(
        std::to_string(removed) + " keys one after another out of a domain of " + std::to_string(keys) + " keys (" +
            std::to_string(original.size() / 1024) + " KiB " + (binary ? "binary" : "XML") + "), each key's figure",
        {{"the rule's removal", side(true)}, {"the store's write alone", side(false)}}, rounds);
    bench::PrintRatio("removal / write alone", c.medians[0], c.medians[1], "at most 1.1x");
}

// Runs in a process of its own, so that its peak memory is its own: lists the keys
// of the domain, or reads one value, and prints the seconds, CPU seconds and peak
// KiB of that alone.
int ListingChild(bool list)
{
    const bench::Figure f = bench::MeasureHere([&] {
        const CFPreferencesMBS preferences;
        const int found = list ? preferences.CopyKeyList(kDomain, User(), Host()).Count()
                               : preferences.CopyValue(QString::fromUtf8(KeyName(1)), kDomain, User(), Host()).Count();
        std::fprintf(stderr, "found %d\n", found);
    });
    std::printf("%.6f %.6f %ld\n", f.wall, f.cpu, bench::StatusKiB("VmHWM"));
    return 0;
}

void ListingTheKeys(const QString& home, qint64 bytes, int rounds)
{
    int entries = 0;
    const QByteArray original = DomainOfSize(bytes, true, entries);
    WriteFile(home + "/Library/Preferences/" + kDomain + ".plist", original);
    const auto side = [&](bool list) {
        return [=] {
            std::string out;
            const bench::ProgramRun run =
                bench::RunProgram({"/proc/self/exe", list ? "--child-list" : "--child-value"}, &out);
            bench::Figure f;
            long peakKiB = 0;
            Require(run.status == 0 && std::sscanf(out.c_str(), "%lf %lf %ld", &f.wall, &f.cpu, &peakKiB) == 3,
                    "the listing's process");
            f.threads = f.threadsSeen = 1;
            f.peakMiB = double(peakKiB) / 1024.0;
            f.load = bench::LoadAverage();
            return f;
        };
    };
    const bench::Comparison c = bench::Compare(
        "The keys of a " + std::to_string(original.size() / 1024) + " KiB binary domain of " + std::to_string(entries) +
            " entries, each side in a process of its own (peak: the whole process)",
        {{"CopyKeyList", side(true)}, {"one value read", side(false)}}, rounds);
    bench::PrintRatio("listing / one value", c.medians[0], c.medians[1], "about 1x, no more memory");
    std::printf("  %-44s %+.1f MiB\n", "listing's peak beyond the read's", c.medians[0].peakMiB - c.medians[1].peakMiB);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && (std::strcmp(argv[1], "--child-list") == 0 || std::strcmp(argv[1], "--child-value") == 0))
        return ListingChild(std::strcmp(argv[1], "--child-list") == 0);
    const bench::Options options = bench::ParseCommon(argc, argv);
    QString only;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--only") == 0) {
            only = QString::fromLocal8Bit(argv[i + 1]);
            for (int k = i + 2; k <= argc; ++k) argv[k - 2] = argv[k];
            argc -= 2;
            break;
        }
    const auto runs = [&](const char* part) { return only.isEmpty() || only == QLatin1String(part); };
    const qint64 megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int keys = argc > 2 ? std::max(100, std::atoi(argv[2])) : 20000;
    QTemporaryDir dir;
    const QString home = dir.path();
    QDir().mkpath(home + "/Library/Preferences");
    QDir().mkpath(home + "/Configs");
    qputenv("HOME", QFile::encodeName(home));
    return bench::RefuseEmptyRuns(argv[0], [&] {
        if (runs("file"))
            for (const bool binary : {false, true})
                OneKeyOutOfALargeFile(home, megabytes * 1024 * 1024, binary, options.rounds);
        if (runs("keys"))
            for (const bool binary : {false, true}) KeysOneAfterAnother(home, keys, binary, options.rounds);
        if (runs("list")) ListingTheKeys(home, megabytes * 1024 * 1024, options.rounds);
        return 0;
    });
}
