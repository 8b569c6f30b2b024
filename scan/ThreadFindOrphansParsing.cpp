// The reverse-DNS parsing of the leftover scan: names of files and folders (and bare
// identifier texts) turned into identifiers and product parts.
#include <QSet>
#include <QVarLengthArray>

#include <iterator>
#include <string_view>
#include <unordered_set>

#include "core/files/FolderItemExtension.h"
#include "scan/ThreadFindOrphans.h"

namespace {

// Generic names, the country codes (with a few that are not ISO codes but were in use)
// and the internationalised prefix.
const char* const kTopLevelDomains[] = {
    "AERO",   "ARPA", "ASIA", "BIZ", "CAT",  "COM", "COOP", "EDU",    "GOV", "INFO", "INT", "JOBS", "MIL", "MOBI",
    "MUSEUM", "NAME", "NET",  "ORG", "POST", "PRO", "TEL",  "TRAVEL", "XXX", "AC",   "AD",  "AE",   "AF",  "AG",
    "AI",     "AL",   "AM",   "AN",  "AO",   "AQ",  "AR",   "AS",     "AT",  "AU",   "AW",  "AX",   "AZ",  "BA",
    "BB",     "BD",   "BE",   "BF",  "BG",   "BH",  "BI",   "BJ",     "BM",  "BN",   "BO",  "BR",   "BS",  "BT",
    "BV",     "BW",   "BY",   "BZ",  "CA",   "CC",  "CD",   "CF",     "CG",  "CH",   "CI",  "CK",   "CL",  "CM",
    "CN",     "CO",   "CR",   "CU",  "CV",   "CW",  "CX",   "CY",     "CZ",  "DE",   "DJ",  "DK",   "DM",  "DO",
    "DZ",     "EC",   "EE",   "EG",  "ER",   "ES",  "ET",   "EU",     "FI",  "FJ",   "FK",  "FM",   "FO",  "FR",
    "GA",     "GB",   "GD",   "GE",  "GF",   "GG",  "GH",   "GI",     "GL",  "GM",   "GN",  "GP",   "GQ",  "GR",
    "GS",     "GT",   "GU",   "GW",  "GY",   "HK",  "HM",   "HN",     "HR",  "HT",   "HU",  "ID",   "IE",  "IL",
    "IM",     "IN",   "IO",   "IQ",  "IR",   "IS",  "IT",   "JE",     "JM",  "JO",   "JP",  "KE",   "KG",  "KH",
    "KI",     "KM",   "KN",   "KP",  "KR",   "KW",  "KY",   "KZ",     "LA",  "LB",   "LC",  "LI",   "LK",  "LR",
    "LS",     "LT",   "LU",   "LV",  "LY",   "MA",  "MC",   "MD",     "ME",  "MG",   "MH",  "MK",   "ML",  "MM",
    "MN",     "MO",   "MP",   "MQ",  "MR",   "MS",  "MT",   "MU",     "MV",  "MW",   "MX",  "MY",   "MZ",  "NA",
    "NC",     "NE",   "NF",   "NG",  "NI",   "NL",  "NO",   "NP",     "NR",  "NU",   "NZ",  "OM",   "PA",  "PE",
    "PF",     "PG",   "PH",   "PK",  "PL",   "PM",  "PN",   "PR",     "PS",  "PT",   "PW",  "PY",   "QA",  "RE",
    "RO",     "RS",   "RU",   "RW",  "SA",   "SB",  "SC",   "SD",     "SE",  "SG",   "SH",  "SI",   "SJ",  "SK",
    "SL",     "SM",   "SN",   "SO",  "SR",   "ST",  "SU",   "SV",     "SX",  "SY",   "SZ",  "TC",   "TD",  "TF",
    "TG",     "TH",   "TJ",   "TK",  "TL",   "TM",  "TN",   "TO",     "TP",  "TR",   "TT",  "TV",   "TW",  "TZ",
    "UA",     "UG",   "UK",   "US",  "UY",   "UZ",  "VA",   "VC",     "VE",  "VG",   "VI",  "VN",   "VU",  "WF",
    "WS",     "YE",   "YT",   "ZA",  "ZM",   "ZW",  "XN"};

const QSet<QString>& topLevelDomains()
{
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char* d : kTopLevelDomains) s.insert(QString::fromLatin1(d));
        return s;
    }();
    return set;
}

// Every name of the scan is asked about its first part: plain ASCII parts are looked
// up without making a new text.
bool isTopLevelDomain(QStringView text)
{
    static const std::unordered_set<std::string_view> ascii(std::begin(kTopLevelDomains), std::end(kTopLevelDomains));
    constexpr qsizetype kLongest = 6;  // "MUSEUM", "TRAVEL"
    if (text.isEmpty()) return false;
    char upper[kLongest];
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Letters beyond ASCII can upper-case into ASCII ones ("\u017F" gives "S").
        if (c >= 0x80) return topLevelDomains().contains(text.toString().toUpper());
        if (i >= kLongest) return false;
        upper[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c);
    }
    return ascii.count(std::string_view(upper, size_t(text.size()))) != 0;
}

bool isStrippedTrailingPart(QStringView part)
{
    for (const char* word : {"savedState", "LSSharedFileList", "debug"})
        if (part.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool equalsNoCase(QStringView a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The parts joined with ".".
QString joined(const QStringView* begin, const QStringView* end)
{
    QString text;
    qsizetype length = 0;
    for (const QStringView* p = begin; p != end; ++p) length += p->size() + 1;
    text.reserve(length);
    for (const QStringView* p = begin; p != end; ++p) {
        if (p != begin) text += QLatin1Char('.');
        text += *p;
    }
    return text;
}

}  // namespace

bool ThreadFindOrphans::IsTopLevelDomain(const QString& text)
{
    return isTopLevelDomain(text);
}

int ThreadFindOrphans::TopLevelDomainCount()
{
    return int(topLevelDomains().size());
}

bool ThreadFindOrphans::GetFileBundleID(const FolderItem& file, const QString& name, QString& identifier,
                                        QString& product)
{
    const auto lastPartIsExtension = [&file] { return !file.isFolder() || FolderItemExtension::IsBundleBRX(file); };
    return ParseName(file, name, lastPartIsExtension, identifier, product);
}

bool ThreadFindOrphans::ParseName(const FolderItem& file, const QString& name,
                                  const std::function<bool()>& lastPartIsExtension, QString& identifier,
                                  QString& product)
{
    identifier.clear();
    product.clear();
    // The stripped suffix (the extension, then any trailing words) matters only as the
    // test "it is exactly plist": that holds when the extension is "plist" and no word
    // followed it, as no trailing word can be part of "plist".
    QStringView extension;
    bool strippedWords = false;

    const QString text = file.isNull() ? name : file.name();
    if (text.count(QLatin1Char('.')) < (file.isNull() ? 2 : 3)) return false;
    const QList<QStringView> split = QStringView(text).split(QLatin1Char('.'));
    // The parts still to be read: [first, last).
    const QStringView* first = split.constData();
    const QStringView* last = first + split.size();
    if (!file.isNull()) {
        if (lastPartIsExtension()) extension = *--last;
    }

    while (last != first && isStrippedTrailingPart(last[-1])) {
        --last;
        strippedWords = true;
    }
    // Nothing left once the suffixes are gone: there is no domain to speak of.
    if (last == first) return false;

    QStringView domain = *first++;
    static const QString kWidgetPrefix = QStringLiteral("widget-");
    if (domain.startsWith(kWidgetPrefix, Qt::CaseInsensitive)) domain = domain.mid(kWidgetPrefix.size());

    // The texts are put together from views of the name, each in one piece.
    QVarLengthArray<QStringView, 16> kept;
    kept.append(domain);
    if (!isTopLevelDomain(domain)) {
        if (strippedWords || !equalsNoCase(extension, "plist")) return false;
        kept.append(first, last - first);
        product = joined(kept.cbegin(), kept.cend());
        return true;
    }

    if (first != last && equalsNoCase(*first, "co")) kept.append(*first++);
    // A domain alone ("com" of "com.savedState.debug.plist") names no application;
    // taken as an identifier it would make every "com.*" entry a leftover.
    if (first == last) return false;
    const QStringView vendor = *first++;
    product = joined(first, last);
    if (!vendor.isEmpty()) kept.append(vendor);
    kept.append(first, last - first);
    identifier = joined(kept.cbegin(), kept.cend());
    return true;
}

void ThreadFindOrphans::PopulateExtraInstalled(QStringList& installedIdentifiers, QStringList& installedNames)
{
    if (installedIdentifiers.contains(QStringLiteral("com.parallels.desktop.console"), Qt::CaseInsensitive)) {
        installedIdentifiers << QStringLiteral("com.parallels.Parallels");
        installedNames << QStringLiteral("Parallels");
    }
    if (installedIdentifiers.contains(QStringLiteral("com.macpaw.CleanMyMac2"), Qt::CaseInsensitive)) {
        installedIdentifiers << QStringLiteral("com.macpaw.CleanMyMac2.KnowledgeBase");
        installedNames << QStringLiteral("CleanMyMac2..KnowledgeBase");
    }
    if (installedIdentifiers.contains(QStringLiteral("com.macpaw.CleanMyMac2"), Qt::CaseInsensitive)) {
        installedIdentifiers << QStringLiteral("com.macpaw.CleanMyMac2Helper.scheduledScan");
        installedNames << QStringLiteral("CleanMyMac2.CleanMyMac2Helper.scheduledScan");
    }
}
