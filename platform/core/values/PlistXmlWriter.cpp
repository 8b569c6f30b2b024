/*
 * Turns a libplist tree into XML text by walking it twice. The first walk gathers the nodes whose
 * value the plain getters can't settle, PlistWriter::ExactValues looks them all up in one batch,
 * and the second walk appends the text to one string, taking those values back by position alone.
 * Nothing ties a value to its node except this order, so both walks must visit the same nodes in
 * the same sequence and agree on which ones were gathered. Whether the text loses anything is
 * noted during the second walk and is known only when that walk has ended.
 */
#include "platform/core/values/PlistXmlWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/core/values/PlistGuard.h"
#include "platform/core/values/PlistWriter.h"

namespace PlistXmlWriter {

namespace {

constexpr std::string_view kProlog =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
constexpr std::string_view kEpilog = "</plist>\n";

// Seconds from 1970-01-01 to 2001-01-01.
constexpr int64_t kReferenceDate = 978307200;

void Indent(std::string& out, uint32_t depth)
{
    out.append(size_t(depth), '\t');
}

// Copies runs of plain bytes in one append and breaks only at a character to escape. For "a<b" the
// loop appends "a" and "&lt;" and moves start to 2, and the append after the loop adds "b". Quotes
// stay as they are, since the text goes between tags and not into attributes.
void AppendEscaped(std::string& out, const char* bytes, size_t length)
{
    size_t start = 0;
    for (size_t i = 0; i < length; ++i) {
        const char* entity = nullptr;
        switch (bytes[i]) {
            case '<':
                entity = "&lt;";
                break;
            case '>':
                entity = "&gt;";
                break;
            case '&':
                entity = "&amp;";
                break;
            default:
                continue;
        }
        out.append(bytes + start, i - start);
        out.append(entity);
        start = i + 1;
    }
    out.append(bytes + start, length - start);
}

// Three bytes make four digits; bytes missing from the last group count as 0 and their digits
// become "=". The single byte 0x4D gives "TQ==". Padding ends every call with an incomplete group,
// so a caller that splits its data must pass multiples of three in all calls but the last.
void AppendBase64(std::string& out, const unsigned char* bytes, size_t length)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < length; i += 3) {
        const uint32_t b0 = bytes[i];
        const uint32_t b1 = i + 1 < length ? bytes[i + 1] : 0;
        const uint32_t b2 = i + 2 < length ? bytes[i + 2] : 0;
        const uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
        out.push_back(kDigits[(triple >> 18) & 0x3F]);
        out.push_back(kDigits[(triple >> 12) & 0x3F]);
        out.push_back(i + 1 < length ? kDigits[(triple >> 6) & 0x3F] : '=');
        out.push_back(i + 2 < length ? kDigits[triple & 0x3F] : '=');
    }
}

// Days since 1970-01-01 as a proleptic Gregorian year, month and day.
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day)
{
    // Moves day 0 to 0000-03-01. With years starting in March, the leap day is the last day of its
    // year and disturbs no month's offset.
    days += 719468;
    // An era is 400 years, or 146097 days. Division truncates towards zero, so negative days are
    // shifted first to round down: -1 belongs to era -1, which keeps dayOfEra between 0 and
    // 146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives a year from 0 to 399.
    // The last day of an era, 146096, gives 145999 / 365 = 399, not 400.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months counted from March as 0, by the 153 days that each run of five months from March
    // holds. Day 31 gives 157 / 153 = 1, which is April, and the day below comes to 31 - 31 + 1 =
    // 1.
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    // January and February end a year that began in March, so they belong to the next calendar
    // year.
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// Serves one tree: Write neither empties m_pending nor sets m_next back.
class Writer {
public:
    std::string Write(plist_t root)
    {
        Collect(root, 0);
        m_exact = PlistWriter::ExactValues(m_pending);
        std::string out(kProlog);
        Emit(out, root, 0);
        out.append(kEpilog);
        return out;
    }

private:
    // The nodes whose exact value only libplist's binary writer gives, in the order
    // Emit meets them.
    void Collect(plist_t node, int depth)
    {
        // The same limit as in Emit. If the two differed, a date gathered by only one walk would
        // shift every exact value after it.
        if (depth > PlistGuard::MaxDepth) return;
        switch (plist_get_node_type(node)) {
            case PLIST_ARRAY:
                PlistGuard::ForEachNodeItem(node, [&](plist_t item) {
                    Collect(item, depth + 1);
                    return true;
                });
                break;
            case PLIST_DICT:
                PlistGuard::ForEachNodePair(node, [&](const char*, plist_t value) {
                    Collect(value, depth + 1);
                    return true;
                });
                break;
            case PLIST_DATE:
                m_pending.push_back(node);
                break;
            case PLIST_UINT: {
                uint64_t value = 0;
                plist_get_uint_val(node, &value);
                // Below 2^63 the signed and unsigned readings agree. With the top bit set, the
                // same 64 bits may mean -1 or 18446744073709551615, so the node has to be looked
                // up.
                if (value >> 63) m_pending.push_back(node);
                break;
            }
            default:
                break;
        }
    }

    // Must be called once for each node Collect gathered, in that order.
    const PlistWriter::ExactValue& NextExact() { return m_exact[m_next++]; }

    void Emit(std::string& out, plist_t node, uint32_t depth)
    {
        if (depth > uint32_t(PlistGuard::MaxDepth)) return;
        Indent(out, depth);
        switch (plist_get_node_type(node)) {
            case PLIST_BOOLEAN: {
                uint8_t value = 0;
                plist_get_bool_val(node, &value);
                out.append(value ? "<true/>" : "<false/>");
                break;
            }
            case PLIST_UINT: {
                uint64_t value = 0;
                plist_get_uint_val(node, &value);
                // The top bit is tested first so that NextExact runs only for integers Collect
                // gathered; swapping the operands would use up a value belonging to a later node.
                const bool isUnsigned = (value >> 63) && NextExact().isUnsigned;
                out.append("<integer>")
                    .append(isUnsigned ? std::to_string(value) : std::to_string(int64_t(value)))
                    .append("</integer>");
                break;
            }
            case PLIST_REAL: {
                double value = 0;
                plist_get_real_val(node, &value);
                out.append("<real>").append(RealText(value)).append("</real>");
                break;
            }
            case PLIST_DATE: {
                const double seconds = NextExact().seconds;
                // Written as a negated range test so that a NaN, which fails every comparison,
                // counts as inexact too. 1.5 also does, as its floor is 1.
                if (!(seconds >= kEarliestDate && seconds <= kLatestDate && std::floor(seconds) == seconds))
                    m_keepsEverything = false;
                out.append("<date>").append(DateText(seconds)).append("</date>");
                break;
            }
            case PLIST_STRING:
            case PLIST_KEY: {
                const bool isKey = plist_get_node_type(node) == PLIST_KEY;
                out.append(isKey ? "<key>" : "<string>");
                uint64_t length = 0;
                if (const char* bytes = plist_get_string_ptr(node, &length)) {
                    AppendEscaped(out, bytes, size_t(length));
                } else {
                    // Where no string pointer is given, the text comes as an allocated copy that
                    // has to be freed here.
                    char* key = nullptr;
                    plist_get_key_val(node, &key);
                    if (key) AppendEscaped(out, key, std::strlen(key));
                    std::free(key);
                }
                out.append(isKey ? "</key>" : "</string>");
                break;
            }
            case PLIST_DATA: {
                uint64_t length = 0;
                const char* bytes = plist_get_data_ptr(node, &length);
                out.append("<data>\n");
                // As many bytes a line as libplist puts there: 76 columns less the
                // indent (at most 8 tabs, counted 8 wide).
                const uint32_t indent = depth > 8 ? 8 : depth;
                // A multiple of three, so "=" can appear only on the last line: 57 bytes (76
                // digits) at depth 0, 9 bytes (12 digits) from depth 8 on. Without the cap on
                // indent, 76 - 80 at depth 10 would wrap round as unsigned.
                const size_t perLine = size_t(((76 - (indent << 3)) >> 2) * 3);
                for (size_t done = 0; bytes && done < length;) {
                    const size_t count = std::min<size_t>(perLine, size_t(length) - done);
                    Indent(out, indent);
                    AppendBase64(out, reinterpret_cast<const unsigned char*>(bytes) + done, count);
                    out.push_back('\n');
                    done += count;
                }
                // The closing tag takes the full depth, while the data lines stop at 8 tabs.
                Indent(out, depth);
                out.append("</data>");
                break;
            }
            case PLIST_ARRAY:
            case PLIST_DICT: {
                const bool isArray = plist_get_node_type(node) == PLIST_ARRAY;
                const uint32_t size = isArray ? plist_array_get_size(node) : plist_dict_get_size(node);
                if (size == 0) {
                    out.append(isArray ? "<array/>" : "<dict/>");
                    break;
                }
                out.append(isArray ? "<array>\n" : "<dict>\n");
                if (isArray) {
                    PlistGuard::ForEachNodeItem(node, [&](plist_t item) {
                        Emit(out, item, depth + 1);
                        return true;
                    });
                } else {
                    PlistGuard::ForEachNodePair(node, [&](const char* key, plist_t value) {
                        Indent(out, depth + 1);
                        out.append("<key>");
                        AppendEscaped(out, key, std::strlen(key));
                        out.append("</key>\n");
                        // Emit puts the value on its own line, with its indent and line end, so
                        // the key's line is finished before it.
                        Emit(out, value, depth + 1);
                        return true;
                    });
                }
                Indent(out, depth);
                out.append(isArray ? "</array>" : "</dict>");
                break;
            }
            case PLIST_UID: {
                uint64_t value = 0;
                plist_get_uid_val(node, &value);
                // A UID is written as a dictionary with the one key CF$UID.
                out.append("<dict>\n");
                Indent(out, depth + 1);
                out.append("<key>CF$UID</key>\n");
                Indent(out, depth + 1);
                out.append("<integer>").append(std::to_string(int64_t(value))).append("</integer>\n");
                Indent(out, depth);
                out.append("</dict>");
                break;
            }
            default:
                return;
        }
        out.push_back('\n');
    }

public:
    // Whether every value written reads back as it is (after Write).
    bool KeepsEverything() const { return m_keepsEverything; }

private:
    std::vector<plist_t> m_pending;
    std::vector<PlistWriter::ExactValue> m_exact;
    size_t m_next = 0;
    bool m_keepsEverything = true;
};

}  // namespace

std::string DateText(double seconds)
{
    // A NaN would pass through clamp unchanged, and converting it to an integer is undefined.
    if (std::isnan(seconds)) seconds = 0;
    // Clamping comes before the conversion, so the integer always fits. Floor picks the second the
    // date lies in, also before 2001: -0.5 becomes -1, written as 2000-12-31T23:59:59Z.
    seconds = std::floor(std::clamp(seconds, kEarliestDate, kLatestDate));
    const int64_t unixSeconds = int64_t(seconds) + kReferenceDate;
    int64_t days = unixSeconds / 86400;
    int64_t rest = unixSeconds % 86400;
    // Division truncates towards zero, so times before 1970 leave a negative rest. -1 gives day 0
    // and rest -1, corrected to day -1 and 86399, which is 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02dT%02d:%02d:%02dZ", static_cast<long long>(year), month, day,
                  int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
    return text;
}

std::string RealText(double value)
{
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "+infinity" : "-infinity";
    // The general format would give "0" or "-0" here. The sign needs signbit, because -0.0 == 0 is
    // true.
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    // "%.17g", but in the C locale whatever the program's locale is.
    char text[64];
    // 17 significant digits are enough to bring back every double: 0.1 becomes
    // "0.10000000000000001".
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
    return error == std::errc() ? std::string(text, end) : std::string("0.0");
}

std::string Write(plist_t root, bool* exact)
{
    // Set before the early return, so a null root gives an empty text and exact as false.
    if (exact) *exact = false;
    if (!root) return {};
    Writer writer;
    std::string out = writer.Write(root);
    if (exact) *exact = writer.KeepsEverything();
    return out;
}

}  // namespace PlistXmlWriter
