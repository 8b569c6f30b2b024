/*
 * Supplies text helpers: integer lists, hexadecimal and percent decoding, repair of text in an
 * unknown encoding, number texts and wildcard matching. The byte-based EnsureUTF8EncodingBRX tries
 * strict decoders in a fixed order and ends with a fallback that cannot fail; DecodingFromURLBRX
 * sends its bytes through it. The number functions choose a pattern and leave rounding and
 * separators to NumberFormat. State shared between threads is limited to the system decoder,
 * guarded by a mutex, while the wildcard cache is kept per thread.
 */
#include "core/convert/UniversalExtension.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <cmath>
#include <limits>
#include <mutex>

#include "core/convert/NumberFormat.h"
#include "platform/core/values/SystemLog.h"

namespace UniversalExtension {

// --- integer lists ------------------------------------------------------------

QString JoinIntegerArrayBRX(const QList<int32_t>& integers, const QString& separator)
{
    // An empty list gives the empty text, which SplitIntegerArrayBRX turns back into an empty
    // list.
    QString out;
    for (qsizetype i = 0; i < integers.size(); ++i) {
        if (i > 0) out += separator;
        out += QString::number(integers.at(i));
    }
    return out;
}

namespace {

// The number at the start of a text: blanks, a sign, digits, a fraction and an
// exponent, as the framework's Val reads them; 0 when there is none.
int32_t LeadingInteger(const QString& part)
{
    static const QRegularExpression number(
        QStringLiteral("^[ \\t]*[-+]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    const QRegularExpressionMatch m = number.match(part);
    if (!m.hasMatch()) return 0;
    bool ok = false;
    const double d = m.captured(0).trimmed().toDouble(&ok);
    if (!ok || std::isnan(d)) return 0;
    // Saturates before the cast, which is undefined for a double outside the int32_t range:
    // "9999999999" gives 2147483647.
    if (d >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (d <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(d);  // the fraction is dropped
}

}  // namespace

QList<int32_t> SplitIntegerArrayBRX(const QString& text, const QString& separator)
{
    QList<int32_t> out;
    // Without this return, splitting the empty text would give one empty part and so a list
    // holding a single 0.
    if (text.isEmpty()) return out;
    // Empty parts are kept and read as 0, so positions stay aligned: "1,,3" gives 1, 0, 3. With an
    // empty separator the whole text is one part.
    const QStringList parts =
        separator.isEmpty() ? QStringList{text} : text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
    out.reserve(parts.size());
    for (const QString& p : parts) out.append(LeadingInteger(p));
    return out;
}

// --- truth values, hexadecimal, URLs ---------------------------------------

QString ToEnglishBRX(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Pads to two digits and no further; longer texts and the letter case stay as they are.
QString HexPadBRX(const QString& hex)
{
    if (hex.isEmpty()) return QStringLiteral("00");
    if (hex.size() == 1) return QLatin1Char('0') + hex;
    return hex;
}

QString DecodingFromURLBRX(const QString& percentEncoded)
{
    const QByteArray in = percentEncoded.toUtf8();
    // Bytes are collected before any decoding because one character can span several escapes:
    // "%C3%A4" is two bytes but the single character U+00E4.
    QByteArray out;
    out.reserve(in.size());
    auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        // An incomplete or malformed escape is copied literally, so "100%" and "%zz" stay
        // unchanged.
        if (c == '%' && i + 2 < in.size() && hexValue(in.at(i + 1)) >= 0 && hexValue(in.at(i + 2)) >= 0) {
            out.append(char(hexValue(in.at(i + 1)) * 16 + hexValue(in.at(i + 2))));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return EnsureUTF8EncodingBRX(EncodedText(out));
}

// --- text encodings ----------------------------------------------------------------

namespace {

std::mutex g_decoderMutex;
SystemDecoder g_systemDecoder;

std::optional<QString> DecodeStrict(const QByteArray& bytes, QStringConverter::Encoding encoding)
{
    // The stateless flag makes a sequence cut off at the end count as an error instead of being
    // held back for a next call.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    // Decoding happens on the conversion to QString, so hasError means something only after this
    // line.
    QString s = decoder.decode(bytes);
    if (decoder.hasError()) return std::nullopt;
    return s;
}

// Valid UTF-16 in the given byte order: whole code units, every surrogate paired.
bool IsValidUtf16(const QByteArray& bytes, bool littleEndian)
{
    if (bytes.size() % 2 != 0) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype units = bytes.size() / 2;
    for (qsizetype i = 0; i < units; ++i) {
        const uint16_t u =
            littleEndian ? uint16_t(p[2 * i] | (p[2 * i + 1] << 8)) : uint16_t((p[2 * i] << 8) | p[2 * i + 1]);
        // A high surrogate needs a low one right after it: big-endian D8 3D DE 00 is the pair
        // 0xD83D, 0xDE00. The index then skips the low half, which would otherwise be rejected as
        // unpaired.
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= units) return false;
            const uint16_t v = littleEndian ? uint16_t(p[2 * i + 2] | (p[2 * i + 3] << 8))
                                            : uint16_t((p[2 * i + 2] << 8) | p[2 * i + 3]);
            if (v < 0xDC00 || v > 0xDFFF) return false;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

std::optional<QString> DecodeUtf16(const QByteArray& bytes, bool littleEndian)
{
    if (!IsValidUtf16(bytes, littleEndian)) return std::nullopt;
    return DecodeStrict(bytes, littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
}

std::optional<QString> DecodeSystemDefault(const QByteArray& bytes)
{
    SystemDecoder hook;
    {
        std::lock_guard lock(g_decoderMutex);
        // The decoder is copied under the lock and called after its release, so a slow decoder
        // does not block others and one that sets a new decoder does not deadlock.
        hook = g_systemDecoder;
    }
    if (hook) return hook(bytes);
    return QString::fromLatin1(bytes);
}

QString WithoutNul(QString s)
{
    s.remove(QChar(u'\0'));
    return s;
}

}  // namespace

void SetSystemDefaultDecoderForTesting(SystemDecoder decoder)
{
    std::lock_guard lock(g_decoderMutex);
    g_systemDecoder = std::move(decoder);
}

QString EnsureUTF8EncodingBRX(const QString& text)
{
    // A QString is already decoded, so there is nothing to repair.
    return text;
}

QString EnsureUTF8EncodingBRX(const EncodedText& text)
{
    const QByteArray& bytes = text.Bytes();
    if (const auto declared = text.DeclaredEncoding()) {
        if (*declared == QStringConverter::Utf8) return QString::fromUtf8(bytes);  // unchanged, NUL characters included
        // Declared in another encoding: convert; bytes that do not fit become
        // replacement characters rather than being lost silently.
        QStringDecoder decoder(*declared, QStringConverter::Flag::Stateless);
        return WithoutNul(decoder.decode(bytes));
    }
    // UTF-8 has to be tried first because UTF-16 accepts almost any text of even length: the two
    // ASCII bytes "AB" would be read as one unrelated character.
    std::optional<QString> read = DecodeStrict(bytes, QStringConverter::Utf8);
    if (!read) read = DecodeUtf16(bytes, true);
    if (!read) read = DecodeUtf16(bytes, false);
    if (!read) {
        // UTF-16 of unknown order: the byte-order mark decides, else big-endian.
        const bool le = bytes.size() >= 2 && uchar(bytes.at(0)) == 0xFF && uchar(bytes.at(1)) == 0xFE;
        read = DecodeUtf16(bytes, le);
    }
    if (!read) read = DecodeSystemDefault(bytes);
    // Reached only when an installed system decoder returns nothing, since the built-in Latin-1
    // reading always succeeds. Latin-1 maps every byte to a character, so the function still
    // returns a text.
    if (!read) {
        // Only the start of the text goes to the log: a whole document never should.
        QString shown = QString::fromLatin1(bytes.left(MaxLoggedTextLength));
        SystemLog::WriteSystemLog(QStringLiteral("Failed to convert Text Encoding from Nil: ") + shown);
        read = QString::fromLatin1(bytes);
    }
    // Removing NUL characters also rescues ASCII text stored as UTF-16: the bytes 41 00 42 00 pass
    // as valid UTF-8 with NULs in between and end up as "AB".
    return WithoutNul(*read);
}

// --- numbers ---------------------------------------------------------------------------

namespace {

QString DoubleText(double value, bool groupThousands, int32_t decimals, bool inCLocale)
{
    const auto format = inCLocale ? NumberFormat::FormatInCLocale : NumberFormat::Format;
    // Whole values take the short pattern. NaN is not equal to itself, so it goes on to the
    // general pattern, where the formatter writes "NaN".
    if (decimals == -1 && value == std::floor(value)) return format(value, QStringLiteral("-#"));
    QString decimalPart;
    // With -1 up to two decimals are written as needed, so 10.5 stays "10.5"; a count from 1 up
    // writes exactly that many, so 10.5 with 2 is "10.50". Other counts round to a whole number.
    if (decimals == -1)
        decimalPart = QStringLiteral(".##");
    else if (decimals >= 1)
        decimalPart = QLatin1Char('.') + QString(std::min<int32_t>(decimals, 340), QLatin1Char('0'));
    const QString pattern =
        (groupThousands ? QStringLiteral("-###,###,###,###,###,###,##0") : QStringLiteral("-0")) + decimalPart;
    QString out = format(value, pattern);
    const QString point = inCLocale ? QStringLiteral(".") : NumberFormat::DecimalPoint();
    if (out.endsWith(point)) out.chop(point.size());
    return out;
}

}  // namespace

QString ToStringBRX(double value, bool groupThousands, int32_t decimals)
{
    return DoubleText(value, groupThousands, decimals, false);
}

QString DataTextBRX(double value)
{
    // Uses the C locale without grouping, so the text can be parsed again whatever the user's
    // settings.
    return DoubleText(value, false, -1, true);
}

QString ToStringBRX(int32_t value, bool groupThousands)
{
    return NumberFormat::Format(double(value),
                                groupThousands ? QStringLiteral("-###,###,###,###,###,###,##0") : QStringLiteral("-0"));
}

// --- wildcards -------------------------------------------------------------------------

bool MatchesWildcardBRX(const QString& text, const QString& pattern)
{
    if (pattern.isEmpty() || text.isEmpty()) return false;
    // Every character but "*" stands for itself, escaped so that no character of
    // a name can act as regular-expression syntax.
    QString expression;
    for (const QChar c : pattern)
        expression += (c == QLatin1Char('*')) ? QStringLiteral(".*") : QRegularExpression::escape(QString(c));
    // Keeps the last compiled expression for each thread, so testing many names against one
    // pattern compiles it once and needs no lock.
    thread_local QString cachedPattern;
    thread_local QRegularExpression cached;
    if (cachedPattern != expression || !cached.isValid()) {
        cached = QRegularExpression(expression, QRegularExpression::CaseInsensitiveOption);
        cachedPattern = expression;
    }
    // The expression is not anchored, so a match inside the text is enough: "port*" matches "My
    // Report". Empty matches, which ".*" can produce, do not count.
    QRegularExpressionMatchIterator it = cached.globalMatch(text);
    while (it.hasNext())
        if (it.next().capturedLength() > 0) return true;
    return false;
}

}  // namespace UniversalExtension
