#pragma once
#include <QString>

// The number formatter behind every number shown to the user: the framework's
// pattern formatter with the user's decimal point and grouping separator.
//
// Pattern elements: a leading "-" (a minus sign for negative values, nothing for
// zero and positive ones), "#" (digit shown only when needed), "0" (digit always
// shown), "," between integer digit positions (group by thousands), "." (decimal
// point; the digit positions after it give the most decimals, the value is rounded
// to that many, halves away from zero). A whole zero under "-#" is "0".
// The decimal point is written only when at least one decimal follows it.
namespace NumberFormat {

// The user's decimal point and grouping separator (QLocale() — the system locale
// unless the program or a test set a default locale). Size texts and other number
// texts use these, never a literal "." or ",".
QString DecimalPoint();
QString GroupingSeparator();

// Formats the value by the pattern with the user's separators. NaN gives "NaN",
// infinities "INF" and "-INF": they are never turned into digits.
QString Format(double value, const QString& pattern);

// As Format, with the C locale's "." and "," whatever the user's locale: for number
// texts that code reads again (compares, matches, writes into a file or a request),
// where "10,9" would be another value than "10.9".
QString FormatInCLocale(double value, const QString& pattern);

}  // namespace NumberFormat
