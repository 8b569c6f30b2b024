#pragma once
#include <QString>

#include <cstdint>

// How the XML reader turns the text of a node into typed values, and the plain
// percent and entity codecs it applies to that text.
namespace XMLTextValues {

// The number at the start of the text, as the framework's Val reads it: leading
// blanks skipped, an optional sign, digits, an optional fraction and exponent.
// Text that does not start with a number reads as 0.
double LeadingNumber(const QString& text);

// A number as Int32: the fraction is dropped (toward zero), values beyond the
// range are held at its ends, and NaN gives 0.
int32_t ToInt32(double value);

// A number as UInt32, the way the framework narrows a Double: toward zero, then
// the low 32 bits (so -1 gives &hFFFFFFFF). NaN and infinities give 0.
uint32_t ToUInt32(double value);

// A number as Int64: toward zero, held at the range; NaN gives 0.
int64_t ToInt64(double value);

// The truth value of a node's text, by the system's rule for loosely typed values.
bool TruthOf(const QString& text);

// Percent-decoding: the plain decoder reads the bytes as UTF-8; the other one
// repairs the bytes' encoding the way the rest of the system does.
QString URLDecode(const QString& text, bool useKitDecoder);

// Percent-encoding of the text's UTF-8 bytes; only the unreserved characters of
// RFC 3986 stay as they are.
QString URLEncode(const QString& text);

// Decodes HTML character references: numeric ones (decimal and hexadecimal) and
// the named ones of HTML's Latin-1, symbol and special sets that feeds use.
// Unknown references stay as written.
QString HTMLDecode(const QString& text);

}  // namespace XMLTextValues
