// The reverse-DNS parsing of the leftover scan: names of files and folders (and bare
// identifier texts) turned into identifiers and product parts.
#include <QSet>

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

bool isStrippedTrailingPart(const QString& part)
{
    for (const char* word : {"savedState", "LSSharedFileList", "debug"})
        if (part.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool equalsNoCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

bool ThreadFindOrphans::IsTopLevelDomain(const QString& text)
{
    return !text.isEmpty() && topLevelDomains().contains(text.toUpper());
}

int ThreadFindOrphans::TopLevelDomainCount()
{
    return int(topLevelDomains().size());
}

bool ThreadFindOrphans::GetFileBundleID(const FolderItem& file, const QString& name, QString& identifier,
                                        QString& product)
{
    // The folder test is asked only of names with enough parts to matter.
    const auto isFolder = [&file] { return file.isFolder(); };
    return ParseName(file, name, isFolder, identifier, product);
}

bool ThreadFindOrphans::ParseName(const FolderItem& file, const QString& name, const std::function<bool()>& isFolder,
                                  QString& identifier, QString& product)
{
    identifier.clear();
    product.clear();
    QString strippedSuffix;

    QStringList parts;
    if (!file.isNull()) {
        const QString fileName = file.name();
        if (fileName.count(QLatin1Char('.')) < 3) return false;
        parts = fileName.split(QLatin1Char('.'));
        if (isFolder()) {
            if (FolderItemExtension::IsBundleBRX(file)) strippedSuffix += parts.takeLast();
        } else {
            strippedSuffix += parts.takeLast();
        }
    } else {
        if (name.count(QLatin1Char('.')) < 2) return false;
        parts = name.split(QLatin1Char('.'));
    }

    while (!parts.isEmpty() && isStrippedTrailingPart(parts.last())) strippedSuffix += parts.takeLast();
    // Nothing left once the suffixes are gone: there is no domain to speak of.
    if (parts.isEmpty()) return false;

    QString domain = parts.takeFirst();
    static const QString kWidgetPrefix = QStringLiteral("widget-");
    if (domain.startsWith(kWidgetPrefix, Qt::CaseInsensitive)) domain.remove(0, kWidgetPrefix.size());

    if (!IsTopLevelDomain(domain)) {
        if (!equalsNoCase(strippedSuffix, QStringLiteral("plist"))) return false;
        product = (QStringList{domain} + parts).join(QLatin1Char('.'));
        return true;
    }

    if (!parts.isEmpty() && equalsNoCase(parts.first(), QStringLiteral("co")))
        domain += QLatin1Char('.') + parts.takeFirst();
    // A domain alone ("com" of "com.savedState.debug.plist") names no application;
    // taken as an identifier it would make every "com.*" entry a leftover.
    if (parts.isEmpty()) return false;
    const QString vendor = parts.takeFirst();
    product = parts.join(QLatin1Char('.'));
    QStringList all{domain};
    if (!vendor.isEmpty()) all << vendor;
    all += parts;
    identifier = all.join(QLatin1Char('.'));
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
