// The reverse-DNS parsing of the leftover scan: names of files and folders (and bare
// identifier texts) turned into identifiers and product parts.
#include <QSet>
#include <QVarLengthArray>

#include <iterator>
#include <string>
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

const std::unordered_set<std::string_view>& asciiTopLevelDomains()
{
    static const std::unordered_set<std::string_view> set(std::begin(kTopLevelDomains), std::end(kTopLevelDomains));
    return set;
}

constexpr size_t kLongestDomain = 6;  // "MUSEUM", "TRAVEL"

char asciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Letter case ignored, as text compares ASCII letters.
bool asciiEqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

bool isAsciiTopLevelDomain(std::string_view text)
{
    if (text.empty() || text.size() > kLongestDomain) return false;
    char upper[kLongestDomain];
    for (size_t i = 0; i < text.size(); ++i) upper[i] = asciiUpper(text[i]);
    return asciiTopLevelDomains().count(std::string_view(upper, text.size())) != 0;
}

// Every name of the scan is asked about its first part: plain ASCII parts are looked
// up without making a new text.
bool isTopLevelDomain(QStringView text)
{
    if (text.isEmpty()) return false;
    char ascii[kLongestDomain];
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // Letters beyond ASCII can upper-case into ASCII ones ("\u017F" gives "S").
        if (c >= 0x80) return topLevelDomains().contains(text.toString().toUpper());
        if (size_t(i) >= kLongestDomain) return false;
        ascii[i] = char(c);
    }
    return isAsciiTopLevelDomain(std::string_view(ascii, size_t(text.size())));
}

bool isAsciiStrippedTrailingPart(std::string_view part)
{
    for (std::string_view word :
         {std::string_view("savedState"), std::string_view("LSSharedFileList"), std::string_view("debug")})
        if (asciiEqualsNoCase(part, word)) return true;
    return false;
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

std::string ThreadFindOrphans::AsciiParts::Identifier() const
{
    std::string text(identifierHead);
    if (hasTail) {
        text += '.';
        text += identifierTail;
    }
    return text;
}

bool ThreadFindOrphans::ParseAsciiName(std::string_view name, bool item,
                                       const std::function<bool()>& lastPartIsExtension, AsciiParts& parts)
{
    // ParseName step by step, on the name's bytes: every part is a slice of the name,
    // and so are the texts made of neighbouring parts.
    parts = AsciiParts();
    QVarLengthArray<size_t, 32> dots;
    for (size_t i = 0; i < name.size(); ++i)
        if (name[i] == '.') dots.append(i);
    if (size_t(dots.size()) < (item ? 3u : 2u)) return false;
    // Part i is [begin(i), end(i)).
    const auto begin = [&](size_t i) { return i == 0 ? size_t(0) : dots[qsizetype(i - 1)] + 1; };
    const auto end = [&](size_t i) { return i < size_t(dots.size()) ? dots[qsizetype(i)] : name.size(); };
    const auto part = [&](size_t i) { return name.substr(begin(i), end(i) - begin(i)); };
    const auto span = [&](size_t from, size_t to) { return name.substr(from, to - from); };

    // The parts still to be read: [first, last).
    size_t first = 0;
    size_t last = size_t(dots.size()) + 1;
    bool extensionIsPlist = false;
    bool strippedWords = false;
    // A last part that is one of the trailing words goes whether it is taken for an
    // extension or for a word: the parts left are the same, and neither leaves the
    // stripped suffix "plist". The item is asked only when that is not so.
    if (item && !isAsciiStrippedTrailingPart(part(last - 1)) && lastPartIsExtension()) {
        extensionIsPlist = asciiEqualsNoCase(part(last - 1), "plist");
        --last;
    }
    while (last != first && isAsciiStrippedTrailingPart(part(last - 1))) {
        --last;
        strippedWords = true;
    }
    if (last == first) return false;

    size_t domainBegin = begin(first);
    const size_t domainEnd = end(first);
    ++first;
    constexpr std::string_view kWidgetPrefix = "widget-";
    if (domainEnd - domainBegin >= kWidgetPrefix.size() &&
        asciiEqualsNoCase(name.substr(domainBegin, kWidgetPrefix.size()), kWidgetPrefix))
        domainBegin += kWidgetPrefix.size();

    if (!isAsciiTopLevelDomain(span(domainBegin, domainEnd))) {
        if (strippedWords || !extensionIsPlist) return false;
        // The domain and the parts left, joined: the name up to its last part left.
        parts.product = span(domainBegin, first != last ? end(last - 1) : domainEnd);
        return true;
    }

    size_t headEnd = domainEnd;
    if (first != last && asciiEqualsNoCase(part(first), "co")) headEnd = end(first++);
    if (first == last) return false;
    const size_t vendorEnd = end(first);
    const bool vendorEmpty = begin(first) == vendorEnd;
    ++first;
    if (first != last) parts.product = span(begin(first), end(last - 1));
    // An empty vendor is left out of the identifier.
    if (!vendorEmpty) headEnd = vendorEnd;
    parts.identifierHead = span(domainBegin, headEnd);
    if (first != last) {
        parts.hasTail = true;
        parts.identifierTail = parts.product;
    }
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
