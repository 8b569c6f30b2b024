#include "platform/core/values/PlistText.h"

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/core/values/CLocale.h"

namespace PlistText {
namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Each byte's value in base64's alphabet; kPadding for "=", kOutside for any other.
constexpr int8_t kOutside = -1;
constexpr int8_t kPadding = -2;
constexpr std::array<int8_t, 256> kBase64Values = [] {
    std::array<int8_t, 256> values{};
    values.fill(kOutside);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(alphabet[i])] = int8_t(i);
    values['='] = kPadding;
    return values;
}();

// The bytes base64 text says, written to out (room for Base64Room of them).
bool Base64(std::string_view text, unsigned char* out, size_t& written)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    size_t n = 0;
    uint32_t bits = 0;
    int count = 0;  // characters of the group being read
    int pads = 0;   // "=" read since its last character
    bool ended = false;
    const auto put = [&](uint32_t byte) { out[n++] = static_cast<unsigned char>(byte); };
    while (p < end) {
        // Between groups, four characters of the alphabet (nearly all of a text)
        // make a group at once.
        if (count == 0 && !ended) {
            while (end - p >= 4) {
                const int a = kBase64Values[p[0]], b = kBase64Values[p[1]], c = kBase64Values[p[2]],
                          d = kBase64Values[p[3]];
                if ((a | b | c | d) < 0) break;
                const uint32_t group = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
                put(group >> 16 & 0xFF);
                put(group >> 8 & 0xFF);
                put(group & 0xFF);
                p += 4;
            }
            if (p == end) break;
        }
        const int v = kBase64Values[*p++];
        if (v == kPadding) {
            // Padding ends the data only where it fills the group up; an "=" inside
            // a group is passed over like any other character outside the alphabet.
            if (!ended && count >= 2 && count + ++pads >= 4) ended = true;
            continue;
        }
        if (v < 0) continue;
        if (ended) return false;  // more data after the padding: which bytes it means is anyone's guess
        pads = 0;
        bits = bits << 6 | uint32_t(v);
        if (++count == 4) {
            put(bits >> 16 & 0xFF);
            put(bits >> 8 & 0xFF);
            put(bits & 0xFF);
            bits = 0;
            count = 0;
        }
    }
    written = n;
    if (count == 1) return false;  // six bits make no byte
    if (count == 2) {
        put(bits >> 4 & 0xFF);
    } else if (count == 3) {
        put(bits >> 10 & 0xFF);
        put(bits >> 2 & 0xFF);
    }
    written = n;
    return true;
}

int DigitValue(char c, bool hex)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Days from 1970-01-01 to the date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468 + (day - 1);
}

// UTF-16 as UTF-8; false for an odd number of bytes or a surrogate without its pair.
bool Utf16ToUtf8(std::string_view text, bool bigEndian, std::string& out)
{
    if (text.size() % 2 != 0) return false;
    out.clear();
    out.reserve(text.size() * 3 / 2);
    const auto unit = [&](size_t i) {
        const auto a = static_cast<unsigned char>(text[i]), b = static_cast<unsigned char>(text[i + 1]);
        return bigEndian ? uint32_t(a) << 8 | b : uint32_t(b) << 8 | a;
    };
    for (size_t i = 0; i < text.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xDC00 && c <= 0xDFFF) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 2 >= text.size()) return false;
            const uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        AppendUtf8(out, c);
    }
    return true;
}

// UTF-32 as UTF-8; false for a length that is no multiple of four, a surrogate or a
// code point past U+10FFFF.
bool Utf32ToUtf8(std::string_view text, bool bigEndian, std::string& out)
{
    if (text.size() % 4 != 0) return false;
    out.clear();
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t c = 0;
        for (int k = 0; k < 4; ++k) c = c << 8 | static_cast<unsigned char>(text[i + size_t(bigEndian ? k : 3 - k)]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        AppendUtf8(out, c);
    }
    return true;
}

// The encoding the XML declaration at the start names, as written; "" for none.
std::string DeclaredEncoding(std::string_view text)
{
    // Only the declaration itself: "<?xml-stylesheet …?>" is another instruction.
    if (text.substr(0, 5) != "<?xml" || text.size() < 6 || !IsSpace(text[5])) return {};
    const size_t end = text.find("?>");
    const std::string_view declaration = text.substr(0, end);
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) return {};
    at += 8;
    while (at < declaration.size() && IsSpace(declaration[at])) ++at;
    if (at >= declaration.size() || declaration[at] != '=') return {};
    ++at;
    while (at < declaration.size() && IsSpace(declaration[at])) ++at;
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return {};
    const char quote = declaration[at++];
    const size_t close = declaration.find(quote, at);
    if (close == std::string_view::npos) return {};
    return std::string(declaration.substr(at, close - at));
}

std::string Upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

// The bytes in the named encoding as UTF-8, through the C library's converters.
bool Converted(std::string_view text, const std::string& encoding, std::string& out)
{
    const iconv_t converter = ::iconv_open("UTF-8", encoding.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    out.resize(text.size() * 4 + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* to = out.data();
    size_t toLeft = out.size();
    const size_t result = ::iconv(converter, &in, &inLeft, &to, &toLeft);
    const bool ok =
        result != size_t(-1) && inLeft == 0 && ::iconv(converter, nullptr, nullptr, &to, &toLeft) != size_t(-1);
    ::iconv_close(converter);
    if (!ok) return false;
    out.resize(out.size() - toLeft);
    return true;
}

}  // namespace

void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | code >> 6);
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | code >> 12);
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | code >> 18);
        out += char(0x80 | (code >> 12 & 0x3F));
        out += char(0x80 | (code >> 6 & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

Integer ReadInteger(std::string_view text, int64_t& value, uint64_t& unsignedValue)
{
    value = 0;
    unsignedValue = 0;
    // Most integers are a few decimal digits alone, which no check below refuses
    // and none can make too large.
    if (!text.empty() && text.size() <= 18) {
        int64_t digits = 0;
        size_t i = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) digits = digits * 10 + (text[i] - '0');
        if (i == text.size()) {
            value = digits;
            return Integer::Signed;
        }
    }
    std::string_view t = Trimmed(text);
    bool negative = false;
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    const bool hex = t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    if (hex) t.remove_prefix(2);
    if (t.empty()) return Integer::NoNumber;
    uint64_t magnitude = 0;
    bool tooLarge = false;
    const uint64_t base = hex ? 16 : 10;
    for (const char c : t) {
        const int digit = DigitValue(c, hex);
        if (digit < 0) return Integer::NoNumber;
        tooLarge = tooLarge || __builtin_mul_overflow(magnitude, base, &magnitude) ||
                   __builtin_add_overflow(magnitude, uint64_t(digit), &magnitude);
    }
    if (tooLarge) return Integer::OutOfRange;
    if (negative) {
        if (magnitude > uint64_t(1) << 63) return Integer::OutOfRange;
        value = magnitude == uint64_t(1) << 63 ? INT64_MIN : -int64_t(magnitude);
        return Integer::Signed;
    }
    if (magnitude >> 63) {
        unsignedValue = magnitude;
        return Integer::Unsigned;
    }
    value = int64_t(magnitude);
    return Integer::Signed;
}

bool ReadReal(std::string_view text, double& value)
{
    value = 0;
    // Most reals are written as plain decimals ("-12.25"), which from_chars reads to
    // the value strtod gives (both round correctly) without a copy or a locale; any
    // other form, and a number out of range, goes to strtod in the C locale.
    const std::string_view plain = Trimmed(text);
    const size_t digitsFrom = !plain.empty() && plain.front() == '-' ? 1 : 0;
    if (plain.size() > digitsFrom && plain.find_first_not_of("0123456789.", digitsFrom) == std::string_view::npos) {
        double read = 0;
        const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), read);
        if (error == std::errc() && end == plain.data() + plain.size()) {
            value = read;
            return true;
        }
    }
    const std::string t(Trimmed(text));
    if (t.empty() || IsSpace(t.front())) return false;
    const locale_t c = CLocale::Handle();
    if (!c) return false;
    char* end = nullptr;
    const double read = ::strtod_l(t.c_str(), &end, c);
    if (end != t.c_str() + t.size()) return false;
    value = read;
    return true;
}

bool ReadDate(std::string_view text, double& seconds)
{
    seconds = 0;
    const std::string_view t = Trimmed(text);
    if (t.size() != 20 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != 'Z')
        return false;
    const auto number = [&](size_t at, size_t digits, int& out) {
        out = 0;
        for (size_t i = at; i < at + digits; ++i) {
            if (t[i] < '0' || t[i] > '9') return false;
            out = out * 10 + (t[i] - '0');
        }
        return true;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, day) || !number(11, 2, hour) ||
        !number(14, 2, minute) || !number(17, 2, second))
        return false;
    // A day past its month's end or a leap second names no moment the form can
    // give back: read as the next day or minute, it would be written back as one.
    static constexpr int kDaysIn[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leapYear = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (month < 1 || month > 12 || day < 1 || day > kDaysIn[month - 1] + (month == 2 && leapYear ? 1 : 0) ||
        hour > 23 || minute > 59 || second > 59)
        return false;
    const int64_t days = DaysFromCivil(year, month, day) - DaysFromCivil(2001, 1, 1);
    seconds = double(days * 86400 + hour * 3600 + minute * 60 + second);
    return true;
}

size_t Base64Room(std::string_view text)
{
    // Four characters of the alphabet make three bytes; the last two or three make
    // one or two.
    return text.size() / 4 * 3 + 2;
}

size_t Base64Size(std::string_view text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    size_t letters = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: A-Z, a-z, 0-9, "+" and "/", as signed bytes in ranges.
    const auto in = [](__m128i bytes, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(char(low - 1))),
                             _mm_cmplt_epi8(bytes, _mm_set1_epi8(char(high + 1))));
    };
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i alphabet =
            _mm_or_si128(_mm_or_si128(in(bytes, 'A', 'Z'), in(bytes, 'a', 'z')),
                         _mm_or_si128(in(bytes, '0', '9'), _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')),
                                                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')))));
        letters += size_t(__builtin_popcount(unsigned(_mm_movemask_epi8(alphabet))));
    }
#endif
    for (; p < end; ++p) letters += kBase64Values[*p] >= 0;
    return letters / 4 * 3 + (letters % 4 >= 2 ? letters % 4 - 1 : 0);
}

bool Base64Decode(std::string_view text, char* out, size_t& size)
{
    size = 0;
    return Base64(text, reinterpret_cast<unsigned char*>(out), size);
}

size_t MarkLength(std::string_view bytes)
{
    // UTF-32's little-endian mark begins as UTF-16's does.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return 3;
    if (bytes.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4) ||
        bytes.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4))
        return 4;
    if (bytes.substr(0, 2) == "\xFE\xFF" || bytes.substr(0, 2) == "\xFF\xFE") return 2;
    return 0;
}

bool ToUtf8(std::string_view text, std::string& converted, std::string_view& out)
{
    out = text;
    // A mark wins over whatever the declaration names. UTF-32's little-endian mark
    // begins as UTF-16's does; a NUL after it is no character of an XML text.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        out.remove_prefix(3);
        return true;
    }
    const auto marked32 = [&](bool bigEndian) {
        if (!Utf32ToUtf8(text.substr(4), bigEndian, converted)) return false;
        out = converted;
        return true;
    };
    if (text.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4)) return marked32(true);
    if (text.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4)) return marked32(false);
    const bool bigEndianMark = text.substr(0, 2) == "\xFE\xFF";
    if (bigEndianMark || text.substr(0, 2) == "\xFF\xFE") {
        if (!Utf16ToUtf8(text.substr(2), bigEndianMark, converted)) return false;
        out = converted;
        return true;
    }
    // Without a mark, a NUL among the first bytes tells UTF-32 or UTF-16 and their
    // order (an XML text in UTF-8 or a single-byte encoding holds none).
    if (text.size() >= 4 && (text[0] == '\0' || text[1] == '\0')) {
        const bool zero[4] = {text[0] == '\0', text[1] == '\0', text[2] == '\0', text[3] == '\0'};
        bool ok = false;
        if (zero[0] && zero[1] && zero[2] && !zero[3])
            ok = Utf32ToUtf8(text, true, converted);
        else if (!zero[0] && zero[1] && zero[2] && zero[3])
            ok = Utf32ToUtf8(text, false, converted);
        else if (zero[0] && !zero[1])
            ok = Utf16ToUtf8(text, true, converted);
        else if (!zero[0] && zero[1])
            ok = Utf16ToUtf8(text, false, converted);
        if (!ok) return false;
        out = converted;
        return true;
    }
    // A declaration read as ASCII: the text is of an encoding of single bytes or
    // UTF-8, whatever it names (one naming UTF-16 or UTF-32 here is mistaken, and
    // its bytes are read as they are).
    const std::string encoding = Upper(DeclaredEncoding(text));
    if (encoding == "US-ASCII" || encoding == "ASCII") {
        // Bytes past 127 are of no ASCII text: read as UTF-8 or as Latin-1 they
        // would be a guess, and written back under UTF-8 a file no reader takes.
        for (const char c : text)
            if (static_cast<unsigned char>(c) > 0x7F) return false;
        return true;
    }
    if (encoding.empty() || encoding == "UTF-8" || encoding == "UTF8" || encoding.rfind("UTF-16", 0) == 0 ||
        encoding.rfind("UTF-32", 0) == 0 || encoding == "UTF16" || encoding == "UTF32" || encoding == "UCS-2" ||
        encoding == "UCS-4")
        return true;
    if (!Converted(text, encoding, converted)) return false;
    out = converted;
    return true;
}

}  // namespace PlistText
