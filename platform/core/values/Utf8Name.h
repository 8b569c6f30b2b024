#pragma once
#include <QByteArray>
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
