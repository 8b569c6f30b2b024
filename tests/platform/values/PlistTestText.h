#pragma once
#include <QByteArray>
#include <QString>

// Texts of property lists as other encoders write them, for the readers' tests.
namespace plisttest {

// The text in UTF-16, without a mark.
inline QByteArray Utf16(const QString& text, bool bigEndian)
{
    QByteArray out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (bigEndian)
            out += char(u >> 8), out += char(u & 0xFF);
        else
            out += char(u & 0xFF), out += char(u >> 8);
    }
    return out;
}

// The text in UTF-32, without a mark.
inline QByteArray Utf32(const QString& text, bool bigEndian)
{
    QByteArray out;
    for (const uint c : text.toUcs4()) {
        for (int k = 0; k < 4; ++k) out += char(c >> (8 * (bigEndian ? 3 - k : k)) & 0xFF);
    }
    return out;
}

// A one-byte integer object of a binary list.
inline QByteArray Int(int value)
{
    return QByteArray(1, char(0x10)) + char(value);
}

}  // namespace plisttest
