#pragma once
#include <plist/plist.h>

#include <string>

// Our own writer of XML property lists, in the layout libplist 2.2's writer uses
// (tabs, the same prolog, data in lines of base64). libplist's writer casts every
// real and every date to a 64-bit integer on the way (undefined for an infinite, a
// NaN or a real past 9.2e18), negates the most negative integer, writes the year
// with strftime's %Y (the year 1 as "1", the year 0 as "0") and formats reals in
// the locale of the moment. This one writes every value a list can hold:
//  - a real as C's "%.17g" in the C locale (every bit comes back), an infinite as
//    "+infinity" or "-infinity" and a NaN as "nan", which libplist's reader and the
//    platform's both take back;
//  - an integer signed, or unsigned when it was read as one (past 2^63);
//  - a date as "YYYY-MM-DDTHH:MM:SSZ" with four digits of year, the second it lies
//    in. The form carries the years 0 to 9999 in whole seconds: a date before or
//    after those is written as the nearest date it carries, a NaN as the reference
//    date (2001-01-01).
// Strings and keys are written as their bytes with "<", ">" and "&" escaped, as
// libplist writes them (bytes that are not UTF-8 too: our reader keeps them as they
// stand). Linear in the tree's size.
//
// It uses libplist and the C++ library only (see PlistGuard.h).
namespace PlistXmlWriter {

// Seconds from 2001-01-01 00:00:00 GMT to 0000-01-01 00:00:00 and to
// 9999-12-31 23:59:59: the dates the XML form carries.
constexpr double kEarliestDate = -63145526400.0;
constexpr double kLatestDate = 252423993599.0;

// The tree as an XML property list; exact, when given, tells whether the text reads
// back (through PlistGuard) as exactly this tree: false when a date has a fraction of
// a second or lies outside the years the form carries.
std::string Write(plist_t root, bool* exact = nullptr);

// The text of a date in the form ("0000-12-30T00:00:00Z" for -63114076800).
std::string DateText(double seconds);

// The text of a real in the form ("1.5", "+infinity", "nan").
std::string RealText(double value);

}  // namespace PlistXmlWriter
