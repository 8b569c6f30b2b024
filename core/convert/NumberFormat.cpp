/*
 * Writes a double as text by a pattern. Format and FormatInCLocale differ only in the separators
 * they pass to FormatWith, which parses the pattern, gets unsigned rounded digits from
 * RoundedDigits and then trims, pads, groups and signs them. The sign comes last because rounding
 * can leave nothing but zeros.
 */
#include "core/convert/NumberFormat.h"

#include <QLocale>
#include <cmath>

namespace NumberFormat {

QString DecimalPoint()
{
    return QLocale().decimalPoint();
}

QString GroupingSeparator()
{
    return QLocale().groupSeparator();
}

namespace {

struct Pattern {
    bool minus = false;
    bool grouping = false;
    int minInteger = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
};

// Only counts matter, not positions: "-###,##0.0#" gives minus, grouping, one integer digit at
// least, and one to two decimals.
Pattern Parse(const QString& text)
{
    Pattern p;
    QString body = text;
    if (body.startsWith(QLatin1Char('-'))) {
        p.minus = true;
        body.remove(0, 1);
    }
    const qsizetype point = body.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? body : body.left(point);
    const QString decimalPart = point < 0 ? QString() : body.mid(point + 1);
    // One comma anywhere in the integer part turns on grouping by threes.
    p.grouping = integerPart.contains(QLatin1Char(','));
    p.minInteger = int(integerPart.count(QLatin1Char('0')));
    p.minDecimals = int(decimalPart.count(QLatin1Char('0')));
    p.maxDecimals = p.minDecimals + int(decimalPart.count(QLatin1Char('#')));
    return p;
}

// The digits of |value| rounded to `decimals` places, halves away from zero, as a
// plain digit string with the point `decimals` places from the right.
void RoundedDigits(double magnitude, int decimals, QString& integerDigits, QString& decimalDigits)
{
    const double scale = std::pow(10.0, decimals);
    const double scaled = magnitude * scale;
    QString all;
    // Below this limit, which is just under 2^53, whole numbers are exact in a double. A scale
    // that overflows to infinity fails the test as well and takes the text path.
    if (scaled < 9.0e15) {
        all = QString::number(qulonglong(std::round(scaled)));
        // Pads so that at least one integer digit is left: 0.05 with two decimals scales to "5",
        // becomes "005" and splits into "0" and "05".
        if (all.size() <= decimals) all = QString(decimals - all.size() + 1, QLatin1Char('0')) + all;
        integerDigits = all.left(all.size() - decimals);
        decimalDigits = all.right(decimals);
    } else {
        // Too large for exact integer scaling: no fraction is representable anyway.
        all = QString::number(magnitude, 'f', decimals);
        const qsizetype point = all.indexOf(QLatin1Char('.'));
        integerDigits = point < 0 ? all : all.left(point);
        decimalDigits = point < 0 ? QString() : all.mid(point + 1);
    }
}

// The digits are ASCII whatever the locale (QString::number); only the two
// separators come from the caller.
QString FormatWith(double value, const QString& patternText, const QString& decimalPoint,
                   const QString& groupingSeparator)
{
    if (std::isnan(value)) return QStringLiteral("NaN");
    if (std::isinf(value)) return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    const Pattern p = Parse(patternText);
    QString integerDigits, decimalDigits;
    RoundedDigits(std::fabs(value), p.maxDecimals, integerDigits, decimalDigits);

    while (decimalDigits.size() > p.minDecimals && decimalDigits.endsWith(QLatin1Char('0'))) decimalDigits.chop(1);
    qsizetype firstNonZero = 0;
    while (firstNonZero < integerDigits.size() && integerDigits.at(firstNonZero) == QLatin1Char('0')) ++firstNonZero;
    // Leading zeros go first and the pattern's minimum is put back next, so 0.5 is ".5" under
    // "-#.##" but "0.5" under "-0.##".
    integerDigits = integerDigits.mid(firstNonZero);
    if (integerDigits.size() < p.minInteger)
        integerDigits = QString(p.minInteger - integerDigits.size(), QLatin1Char('0')) + integerDigits;
    if (integerDigits.isEmpty() && decimalDigits.isEmpty())
        integerDigits = QStringLiteral("0");  // "-#" writes a whole zero as 0, never as nothing

    auto hasNonZero = [](const QString& digits) {
        for (QChar c : digits)
            if (c != QLatin1Char('0')) return true;
        return false;
    };
    // Looks at the digits after rounding, so -0.001 under "-0.##" is written "0", not "-0".
    const bool nonZero = hasNonZero(integerDigits) || hasNonZero(decimalDigits);
    if (p.grouping && integerDigits.size() > 3) {
        const QString& sep = groupingSeparator;
        QString grouped;
        const qsizetype n = integerDigits.size();
        for (qsizetype i = 0; i < n; ++i) {
            // A separator goes wherever a multiple of three digits remains: with seven digits
            // before positions 1 and 4, as in "1,234,567".
            if (i > 0 && (n - i) % 3 == 0) grouped += sep;
            grouped += integerDigits.at(i);
        }
        integerDigits = grouped;
    }
    QString out;
    if (p.minus && value < 0 && nonZero) out += QLatin1Char('-');
    out += integerDigits;
    if (!decimalDigits.isEmpty()) out += decimalPoint + decimalDigits;
    return out;
}

}  // namespace

QString Format(double value, const QString& pattern)
{
    return FormatWith(value, pattern, DecimalPoint(), GroupingSeparator());
}

QString FormatInCLocale(double value, const QString& pattern)
{
    return FormatWith(value, pattern, QStringLiteral("."), QStringLiteral(","));
}

}  // namespace NumberFormat
