// Runs the Acrobat recent-files operation (its presence check, then its cleaner) on
// a preference domain of N numbered entries, each with its recent-files list, and on
// one of four times as many; prints both times, their ratio (about 4 when the work
// grows with the entries, 16 when it grows with their square) and each against a
// plain read and write of the same domain.
//   bench_acrobat [entries] [rounds]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/prefs/CFPreferencesMBS.h"
#include "rules/RemovalRules.h"
#include "rules/TR9RemItem_CustomOperation.h"
#include "scan/ErrorMessageBRX.h"

namespace {

const QString kDomain = QStringLiteral("com.adobe.Reader");

// The domain as tests/fixtures/hostile-files/make_acrobat_domain.py writes it.
QByteArray Domain(int entries)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>";
    for (int i = 0; i < entries; ++i)
        xml += "<key>" + QByteArray::number(i) +
               "</key><dict><key>AVGeneral</key><dict><key>RecentFiles</key><array><string>/a.pdf</string></array>"
               "</dict></dict>";
    return xml + "</dict></plist>";
}

// A fresh home holding the domain, so that nothing is cached from the round before.
QString FreshHome(const QTemporaryDir& dir, int round, const QByteArray& domain)
{
    const QString home = dir.path() + "/home" + QString::number(round);
    QDir().mkpath(home + "/Library/Preferences");
    QFile f(home + "/Library/Preferences/" + kDomain + ".plist");
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(domain);
    qputenv("HOME", QFile::encodeName(home));
    return home;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds of the operation and of a plain read and write of the domain, medians.
std::pair<double, double> Measure(const QTemporaryDir& dir, int entries, int rounds)
{
    const QByteArray domain = Domain(entries);
    std::vector<double> operation, plain;
    static int round = 0;
    for (int r = 0; r < rounds; ++r) {
        FreshHome(dir, ++round, domain);
        QElapsedTimer t;
        t.start();
        auto rule = TR9RemItem_CustomOperation::Create();
        rule->CommandID = QStringLiteral("Acrobat9");
        rule->Resolve();
        std::vector<ErrorMessageBRX> records;
        bool needsAdmin = false;
        for (const TRFoundItemPtr& item : *rule->FoundItems) item->Execute(records, needsAdmin);
        operation.push_back(t.nsecsElapsed() / 1e9);
        if (rule->FoundItems->size() != 1 || !records.empty()) std::fprintf(stderr, "unexpected outcome\n");

        FreshHome(dir, ++round, domain);
        t.restart();
        const CFPreferencesMBS preferences;
        const QString user = CFPreferencesMBS::kCFPreferencesCurrentUser();
        const QString host = CFPreferencesMBS::kCFPreferencesAnyHost();
        const CFObject values = preferences.CopyDictionary(kDomain, user, host);
        preferences.SetMultiple(values, {}, kDomain, user, host);
        preferences.Synchronize(kDomain, user, host);
        plain.push_back(t.nsecsElapsed() / 1e9);
    }
    return {Median(operation), Median(plain)};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int entries = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QTemporaryDir dir;
    RemovalRules::InstallHooks();
    const auto [small, smallPlain] = Measure(dir, entries, rounds);
    const auto [large, largePlain] = Measure(dir, 4 * entries, rounds);
    std::printf("entries %d: operation %.3f s, plain read and write %.3f s, ratio %.2f\n", entries, small, smallPlain,
                small / smallPlain);
    std::printf("entries %d: operation %.3f s, plain read and write %.3f s, ratio %.2f\n", 4 * entries, large,
                largePlain, large / largePlain);
    std::printf("growth for 4x the entries: %.2f (4 linear, 16 quadratic)\n", large / small);
    return 0;
}
