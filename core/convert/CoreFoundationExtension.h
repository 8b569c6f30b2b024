#pragma once
#include <QString>
#include <optional>

#include "platform/core/values/CFObject.h"
#include "platform/core/values/FWDate.h"
#include "platform/core/values/Variant.h"

// Conversions between property-list objects (CFObject) and the framework's values.
// Stateless; safe on any thread. Nothing here raises: what cannot be converted
// gives false, the empty text or nothing.
namespace CoreFoundationExtension {

// Strings by CBool of their text, numbers by CBool of their value (0 is false),
// Booleans as they are; anything else (nil included) is false. With showFailure the
// failure message is shown in the plain message box (console mode: the system log).
bool ToBooleanBRX(const CFObject& object, const QString& name, bool showFailure);

// Strings (repaired to UTF-8); floating-point numbers by UniversalExtension::DataTextBRX
// (console mode: CopiedCommands::DataTextBRX, up to four decimals), so with "." in
// every locale: the text is data (keys, domains, names, command values), never a
// number for the user to read; integer numbers in plain decimal (Int32);
// Booleans "Yes"/"No"; dates as the SQL date-time of their GMT fields; data as
// two-digit hexadecimal pairs joined by blanks. Anything else: "" or, with
// typeNameForUnconvertible, "[" + type description + "]".
QString ToStringBRX(const CFObject& object, const QString& name, bool showFailure, bool typeNameForUnconvertible);

// The native date of a property-list date: its GMT calendar fields with the
// fraction of the second dropped, at GMT offset 0 (console mode: the same fields
// in the local time zone). nullopt for nil and for objects that are no date.
std::optional<FWDate> ToFWDateBRX(const CFObject& date);

// A property-list object as a native value, recursively: strings, numbers (Double
// or Int32), Booleans, dates, data (memory block), URLs (file item), dictionaries
// and arrays of variants. Other kinds (CFNull among them) become nothing with the
// log line "Unhandled FWDictFromCFDict() of type: <type>".
Variant ValueAsFWBRX(const CFObject& object);

// A native value as a property-list object: a held property-list object itself
// (not copied), Boolean, Double, Int32, Single, string, date, arrays (nothing
// elements and elements that convert to nothing left out), memory blocks and
// dictionaries (string keys; nothing values left out; the first of two keys with
// the same text wins). Anything else, nothing included, gives nil.
CFObject ValueAsCFBRX(const Variant& value);

// The property-list date of a native date's wall clock read as GMT (its own GMT
// offset is not applied), whole seconds.
CFObject ValueAsCFDateBRX(const FWDate& date);

// Seconds from 1904-01-01 to 2001-01-01 as a native date counts them.
constexpr int64_t kEpochDifference = 3061152000LL;

}  // namespace CoreFoundationExtension
