#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/core/values/CFObject.h"
#include "platform/core/values/Dictionary.h"
#include "platform/core/values/EncodedText.h"
#include "platform/core/values/TypedArray.h"
#include "platform/core/values/Variant.h"

// The shared text, number and variant helpers. None keeps state; all run on any
// thread. Only EnsureUTF8EncodingBRX and ArrayValueBRX can write a log line.
namespace UniversalExtension {

// --- integer lists as text -------------------------------------------------------

// Plain decimal digits (independent of the user's settings) joined by the separator.
QString JoinIntegerArrayBRX(const QList<int32_t>& integers, const QString& separator);
// Splits at every separator (n separators, n + 1 parts, empty parts included); each
// part gives the number at its start (leading blanks and a sign allowed, fraction
// dropped, saturated to the Int32 range), 0 when it does not start with one. An
// empty text gives an empty list.
QList<int32_t> SplitIntegerArrayBRX(const QString& text, const QString& separator);

// --- truth values, hexadecimal, URLs -------------------------------------------

// "Yes" or "No".
QString ToEnglishBRX(bool value);
// "" gives "00", one character c gives "0c", longer texts come back unchanged.
QString HexPadBRX(const QString& hex);
// Percent-decoding: "%" with two hexadecimal digits becomes that byte; a "%" without
// them and "+" stay as they are. The bytes are then repaired as undeclared text.
QString DecodingFromURLBRX(const QString& percentEncoded);

// --- text encodings ------------------------------------------------------------------

// The one repair of text into UTF-8:
//  1. text declared UTF-8 comes back unchanged (NUL characters stay);
//  2. undeclared bytes are tried as UTF-8, UTF-16LE, UTF-16BE, UTF-16 (by its byte-order
//     mark, else big-endian) and the system's default encoding, in this order, and read
//     in the first that accepts them;
//  3. text declared in another encoding is converted from it;
//  4. when nothing accepts the bytes, one line "Failed to convert Text Encoding from
//     Nil: " with the start of the text (never more than MaxLoggedTextLength characters)
//     goes to the system log, and the bytes are read as Latin-1 so nothing is dropped;
//  5. every NUL character is removed (except in case 1).
// The system's default encoding here is Latin-1, an 8-bit encoding that accepts every
// byte as the Mac's default did; so an odd number of bytes that is not UTF-8 reads as
// Latin-1, and an even number reads as UTF-16LE when that is valid.
QString EnsureUTF8EncodingBRX(const EncodedText& text);
// A QString is text declared UTF-8: it comes back unchanged.
QString EnsureUTF8EncodingBRX(const QString& text);

constexpr int MaxLoggedTextLength = 300;

// Test seam: replaces the system default encoding's decoder. The decoder returns
// nullopt when it does not accept the bytes. Pass nullptr to restore Latin-1.
using SystemDecoder = std::function<std::optional<QString>(const QByteArray&)>;
void SetSystemDefaultDecoderForTesting(SystemDecoder decoder);

// --- numbers as text ---------------------------------------------------------------

// A Double as text. Decimals -1 means automatic: a whole value gives its digits only
// (never grouped), any other value up to two decimals; decimals >= 1 gives exactly that
// many; 0 or any other value none. Grouping uses the user's separator, the decimal point
// is the user's; a point that no decimal follows is dropped.
QString ToStringBRX(double value, bool groupThousands, int32_t decimals);
// An Int32 as text, grouped or plain. The digits are ASCII in every locale (Arabic
// too, where Qt's own text would use Arabic-Indic digits), so plain text is data;
// grouped text has the user's separator.
QString ToStringBRX(int32_t value, bool groupThousands);
// Guards against a Double silently taking the Int32 overload.
QString ToStringBRX(double value, bool groupThousands) = delete;

// A Double as text that code reads again: a version, an identifier, a key, a value
// written into a file or a request. The digits of ToStringBRX(value, false, -1),
// with "." for the point whatever the user's locale, never grouped: in German the
// display text of 10.9 is "10,9", which a version comparison reads as 10.
QString DataTextBRX(double value);

// --- wildcard names ------------------------------------------------------------------

// True when some part of the text has the pattern's form: "*" stands for any run of
// characters except a line break, every other character for itself without regard to
// case. Not anchored; an empty match does not count (so "" matches nothing, and "*"
// matches every non-empty text).
bool MatchesWildcardBRX(const QString& text, const QString& pattern);

// --- variants and arrays -------------------------------------------------------------

// The property-list array in the text's bytes; nil when the text is no property list
// or its top object is not an array.
CFObject ToCFArrayBRX(const QString& text);
CFObject ToCFArrayBRX(const QByteArray& bytes);

// Any array held in a variant as a new array of variants (element type Variant).
// Values that hold no array, and arrays of currency, give an empty array; nested
// arrays of variants become nested arrays of variants (deeper than
// CFObject::MaxDepth they become nothing). An array of one of the program's own
// classes is logged as "Failed to convert variant to correct type." and gives an
// empty array.
TypedArray ArrayValueBRX(const Variant& value);
// The framework's text of each element of ArrayValueBRX; elements without a text
// (objects, arrays) are left out.
QStringList ArrayValueAsStringBRX(const Variant& value);
// The display text of any variant (see the table in the source). Strings are never
// trimmed; trim applies only to the text of a memory block.
QString StringValueBRX(const Variant& value, bool trim);
// StringValueBRX for text that code reads again (see DataTextBRX): numbers in the
// C locale's form, never the user's. Every other kind gives what StringValueBRX gives.
QString DataStringValueBRX(const Variant& value, bool trim);
// The value under the key, nothing when the key or the dictionary is missing.
Variant LookupVariantBRX(const Dictionary* dictionary, const QString& key);
Variant LookupVariantBRX(const Dictionary& dictionary, const QString& key);

}  // namespace UniversalExtension
