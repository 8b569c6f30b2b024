#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

// True when a name, as the file system's bytes, is valid UTF-8: only such names
// can be shown, compared and handed on as text without losing what they are.
inline bool IsUtf8Name(const QByteArray& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // The decoder only decodes when its result is taken as text.
            const QString text = decoder(bytes);
            return !decoder.hasError();
        }
    return true;
}

// A name or key, as its bytes, read as UTF-8 text the way it is written back:
// QString::fromUtf8 and QFile::decodeName drop a byte-order mark at the start, so
// that "\ufeffabc" would read as "abc", another name.
inline QString DecodeUtf8Name(QByteArrayView bytes)
{
    if (!bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes);
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

// A property-list key, as its bytes, read as text that gives the very same bytes
// back through EncodeKeyName, so that a key of another application's file can be
// listed, found again and removed whatever bytes it holds. UTF-8 reads exactly as
// DecodeUtf8Name reads it. Of bytes that are not UTF-8, each byte that begins no
// valid sequence becomes the lone surrogate U+DC00 + byte (U+DC80 to U+DCFF):
// valid UTF-8 never reads as a lone surrogate, so no two keys read the same. Such
// text is for finding the key again, not for people: ShownKeyName is.
inline QString DecodeKeyName(QByteArrayView bytes)
{
    if (IsUtf8Name(bytes.toByteArray())) return DecodeUtf8Name(bytes);
    const auto at = [&](qsizetype i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
    const auto within = [](unsigned c, unsigned low, unsigned high) { return c >= low && c <= high; };
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const unsigned c = at(i);
        // The length of a well-formed sequence starting here, 0 for none (overlong
        // forms, surrogates and code points past U+10FFFF are not well-formed).
        qsizetype length = 0;
        if (c < 0x80)
            length = 1;
        else if (within(c, 0xC2, 0xDF))
            length = within(at(i + 1), 0x80, 0xBF) ? 2 : 0;
        else if (within(c, 0xE0, 0xEF)) {
            const unsigned low = c == 0xE0 ? 0xA0 : 0x80, high = c == 0xED ? 0x9F : 0xBF;
            length = within(at(i + 1), low, high) && within(at(i + 2), 0x80, 0xBF) ? 3 : 0;
        } else if (within(c, 0xF0, 0xF4)) {
            const unsigned low = c == 0xF0 ? 0x90 : 0x80, high = c == 0xF4 ? 0x8F : 0xBF;
            length =
                within(at(i + 1), low, high) && within(at(i + 2), 0x80, 0xBF) && within(at(i + 3), 0x80, 0xBF) ? 4 : 0;
        }
        if (length == 0) {
            text.append(QChar(char16_t(0xDC00 + c)));
            ++i;
            continue;
        }
        // Decoded here rather than by QString::fromUtf8, which would drop a
        // byte-order mark that stands first in the piece it is given.
        char32_t codePoint = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (qsizetype k = 1; k < length; ++k) codePoint = (codePoint << 6) | (at(i + k) & 0x3F);
        for (const char16_t unit : QChar::fromUcs4(codePoint)) text.append(QChar(unit));
        i += length;
    }
    return text;
}

namespace Utf8NameDetail {

// Whether the unit at index is a low surrogate U+DC80 to U+DCFF without a high
// surrogate before it: a byte DecodeKeyName kept.
inline bool IsKeptByte(QStringView text, qsizetype index)
{
    const char16_t unit = text[index].unicode();
    return unit >= 0xDC80 && unit <= 0xDCFF && (index == 0 || !text[index - 1].isHighSurrogate());
}

}  // namespace Utf8NameDetail

// The bytes of a key as DecodeKeyName read it. Text that holds no byte kept that way
// gives exactly its QString::toUtf8.
inline QByteArray EncodeKeyName(QStringView key)
{
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (!Utf8NameDetail::IsKeptByte(key, i)) continue;
        if (bytes.isEmpty() && start == 0) bytes.reserve(key.size() * 3);
        bytes.append(key.mid(start, i - start).toUtf8());
        bytes.append(char(key[i].unicode() - 0xDC00));
        start = i + 1;
    }
    if (start == 0) return key.toUtf8();
    bytes.append(key.mid(start).toUtf8());
    return bytes;
}

// A key read by DecodeKeyName as people read it: each byte that was not UTF-8 shows
// as U+FFFD.
inline QString ShownKeyName(const QString& key)
{
    QString shown = key;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (Utf8NameDetail::IsKeptByte(key, i)) shown[i] = QChar::ReplacementCharacter;
    return shown;
}
