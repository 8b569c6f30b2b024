#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The texts of an XML property list's values, read as the form has them and as every
// other reader of the form reads them, in every locale: what libplist's reader does
// instead (an integer read with strtoull in base 0, so that "010" was 8 and "+-5" a
// number; a real with the locale's decimal point; "<integer/>" as 0) is what a file
// written by another program does not say. A text that holds no value of its kind
// is reported as such, for the reader to leave that value out rather than read
// another in its place.
//
// It uses the C library only (see PlistGuard.h).
namespace PlistText {

enum class Integer {
    Signed,      // value holds it (-2^63 to 2^63-1)
    Unsigned,    // unsignedValue holds it (2^63 to 2^64-1)
    OutOfRange,  // a number the form's integers cannot hold
    NoNumber,    // no integer at all
};

// An <integer>'s decoded text: an optional sign, then decimal digits (leading zeros
// and all: "010" is 10) or "0x" and hexadecimal digits, with white space around it at
// most.
Integer ReadInteger(std::string_view text, int64_t& value, uint64_t& unsignedValue);

// A <real>'s decoded text: a number as C writes one, in the C locale ("1.5", "1e3",
// "nan", "+infinity"), with white space around it at most.
bool ReadReal(std::string_view text, double& value);

// A <date>'s decoded text, "YYYY-MM-DDTHH:MM:SSZ", as seconds since 2001-01-01
// 00:00:00 GMT. False for anything else, and for a date no calendar has (the 31st
// of February, a 60th second): read as the moment after it, it would be written back
// as another date.
bool ReadDate(std::string_view text, double& seconds);

// A <data>'s bytes, from base64 text: characters outside its alphabet passed over (as
// every reader of the form takes it), the data ending at the padding that fills its
// last group. Base64Room is the most bytes a text of its length can say.
// Base64Decode writes the bytes the text says to out, which has room for that many,
// and gives their number in size; false where the text says no bytes for certain:
// data after that padding, or a last group of one character. Decoded as it is
// checked, so that a value is written once, into the buffer that keeps it.
// Base64Size is the number of bytes a text that Base64Decode takes says, counted
// from its characters of the alphabet alone: a buffer of that size is the value's
// own, with no room to give back.
size_t Base64Room(std::string_view text);
size_t Base64Size(std::string_view text);
bool Base64Decode(std::string_view text, char* out, size_t& size);

// The code point in UTF-8's form (a surrogate too, in its three-byte form, as our
// readers keep a lone one).
void AppendUtf8(std::string& out, uint32_t code);

// The length of the byte-order mark the bytes begin with (UTF-8, UTF-16 or UTF-32 in
// either order), or 0.
size_t MarkLength(std::string_view bytes);

// An XML document as UTF-8 in out (pointing into text or into converted): a
// byte-order mark says UTF-8, UTF-16 or UTF-32 in either order, and wins over a
// declaration; without one, NULs among the first four bytes tell UTF-16 or UTF-32;
// otherwise the declaration's encoding (only "<?xml" itself names one), UTF-8 where
// it names none. Any other encoding the C library converts (ISO-8859-1,
// Windows-1252, MacRoman, …) is converted. False for an encoding the C library does
// not know and for bytes that are not of the encoding (UTF-16 with a lone surrogate
// or an odd number of bytes, a byte past 127 in a text declared ASCII). UTF-8
// itself is taken as its bytes stand, so that a string holding bytes that are not
// UTF-8 keeps them.
bool ToUtf8(std::string_view text, std::string& converted, std::string_view& out);

}  // namespace PlistText
