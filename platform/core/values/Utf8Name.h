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
