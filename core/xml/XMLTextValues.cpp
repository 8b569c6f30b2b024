/*
 * Turns the text of XML nodes into numbers, truth values and decoded text. Numbers take two steps:
 * LeadingNumber reads the numeric prefix as a double, then a narrowing function applies its own
 * range rule. The signed ones hold at their limits, while the unsigned one keeps the low 32 bits.
 * Bad input raises no error in the number and entity readers: text without a number gives 0, and
 * an unknown reference stays as written.
 */
#include "core/xml/XMLTextValues.h"

#include <QByteArray>
#include <QHash>

#include <cmath>
#include <limits>

#include "core/convert/GlobalMethodsCBool.h"
#include "core/convert/UniversalExtension.h"

namespace XMLTextValues {

double LeadingNumber(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n && (bytes[i] == ' ' || bytes[i] == '\t')) ++i;
    const qsizetype start = i;
    if (i < n && (bytes[i] == '+' || bytes[i] == '-')) ++i;
    // Counts digits on both sides of the point, so ".5" is a number while "-" or "." alone reads
    // as 0.
    qsizetype digits = 0;
    while (i < n && bytes[i] >= '0' && bytes[i] <= '9') ++i, ++digits;
    if (i < n && bytes[i] == '.') {
        ++i;
        while (i < n && bytes[i] >= '0' && bytes[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    // An exponent counts only when digits follow it ("2e" reads as 2).
    if (i < n && (bytes[i] == 'e' || bytes[i] == 'E')) {
        // j looks ahead and i moves only once a digit is seen. In "1e+x" the sign is passed, no
        // digit follows, and just "1" is converted.
        qsizetype j = i + 1;
        if (j < n && (bytes[j] == '+' || bytes[j] == '-')) ++j;
        if (j < n && bytes[j] >= '0' && bytes[j] <= '9') {
            while (j < n && bytes[j] >= '0' && bytes[j] <= '9') ++j;
            i = j;
        }
    }
    bool ok = false;
    const double value = bytes.mid(start, i - start).toDouble(&ok);
    return ok ? value : 0.0;
}

int32_t ToInt32(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it. The
    // limits are tested before the cast for the same reason.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(std::trunc(value));
}

int64_t ToInt64(double value)
{
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; anything at or past it is out of range.
    if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(std::trunc(value));
}

uint32_t ToUInt32(double value)
{
    if (!std::isfinite(value)) return 0;
    // Goes through the signed type because casting a negative double straight to an unsigned one
    // is undefined. 4294967297 keeps its low bits and gives 1. Values beyond Int64 are held first,
    // so 1e30 gives 0xFFFFFFFF.
    return static_cast<uint32_t>(static_cast<uint64_t>(ToInt64(value)));
}

QString URLEncode(const QString& text)
{
    // Percent-encoded output is plain ASCII, so reading it as Latin-1 loses nothing; "é" becomes
    // "%C3%A9".
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

namespace {

const QHash<QString, char32_t>& NamedReferences()
{
    // Built once, on the first call, and only read afterwards.
    static const QHash<QString, char32_t> table = [] {
        QHash<QString, char32_t> t;
        // The Latin-1 set, 160 to 255 in order.
        static const char* const latin1[] = {
            "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
            "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
            "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
            "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
            "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
            "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
            "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
            "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
            "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
            "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
        // The code comes from the position in the list: "nbsp" is 160 and "copy", the tenth, is
        // 169. Adding or dropping a name would shift the ones after it. Keys are case-sensitive:
        // "Agrave" is 192, "agrave" 224.
        char32_t code = 160;
        for (const char* name : latin1) t.insert(QString::fromLatin1(name), code++);
        const struct {
            const char* name;
            char32_t code;
        } others[] = {{"quot", 34},     {"amp", 38},      {"apos", 39},     {"lt", 60},       {"gt", 62},
                      {"OElig", 338},   {"oelig", 339},   {"Scaron", 352},  {"scaron", 353},  {"Yuml", 376},
                      {"fnof", 402},    {"circ", 710},    {"tilde", 732},   {"ensp", 8194},   {"emsp", 8195},
                      {"thinsp", 8201}, {"zwnj", 8204},   {"zwj", 8205},    {"lrm", 8206},    {"rlm", 8207},
                      {"ndash", 8211},  {"mdash", 8212},  {"lsquo", 8216},  {"rsquo", 8217},  {"sbquo", 8218},
                      {"ldquo", 8220},  {"rdquo", 8221},  {"bdquo", 8222},  {"dagger", 8224}, {"Dagger", 8225},
                      {"bull", 8226},   {"hellip", 8230}, {"permil", 8240}, {"prime", 8242},  {"Prime", 8243},
                      {"lsaquo", 8249}, {"rsaquo", 8250}, {"euro", 8364},   {"trade", 8482},  {"larr", 8592},
                      {"rarr", 8594},   {"uarr", 8593},   {"darr", 8595},   {"harr", 8596}};
        for (const auto& entry : others) t.insert(QString::fromLatin1(entry.name), entry.code);
        return t;
    }();
    return table;
}

bool ValidCodePoint(qint64 code)
{
    // Rejects surrogates, which are no characters on their own, and 0, which HTMLDecode uses to
    // mean "not recognised".
    return code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

}  // namespace

// Works in one pass and does not rescan its output, so "&amp;lt;" becomes "&lt;" and not "<".
QString HTMLDecode(const QString& text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'&') {
            out.append(c);
            ++i;
            continue;
        }
        const qsizetype semicolon = text.indexOf(u';', i + 1);
        // References are short; a distant ";" belongs to something else.
        if (semicolon < 0 || semicolon - i > 12) {
            out.append(c);
            ++i;
            continue;
        }
        const QString body = text.mid(i + 1, semicolon - i - 1);
        char32_t code = 0;
        // For "&#x41;" the body is "#x41", and "41" in base 16 gives 65, "A". Digits that do not
        // parse, as in "&#x;", leave code at 0.
        if (body.startsWith(u'#')) {
            bool ok = false;
            qint64 value = 0;
            if (body.size() > 1 && (body.at(1) == u'x' || body.at(1) == u'X'))
                value = body.mid(2).toLongLong(&ok, 16);
            else
                value = body.mid(1).toLongLong(&ok, 10);
            if (ok && ValidCodePoint(value)) code = static_cast<char32_t>(value);
        } else {
            code = NamedReferences().value(body, 0);
        }
        // Only the "&" is copied, and scanning resumes right after it, so a reference inside the
        // rejected stretch is still decoded: "&&lt;" gives "&<".
        if (code == 0) {
            out.append(c);
            ++i;
            continue;
        }
        // Codes above 0xFFFF become two QChars here, which a plain QChar append could not do.
        out.append(QString::fromUcs4(&code, 1));
        i = semicolon + 1;
    }
    return out;
}

}  // namespace XMLTextValues

namespace XMLTextValues {

bool TruthOf(const QString& text)
{
    return GlobalMethods::CBool(Variant(text));
}

QString URLDecode(const QString& text, bool useKitDecoder)
{
    // This decoder leaves "+" as it is; only %XX sequences change.
    if (useKitDecoder) return QString::fromUtf8(QByteArray::fromPercentEncoding(text.toUtf8()));
    return UniversalExtension::DecodingFromURLBRX(text);
}

}  // namespace XMLTextValues
