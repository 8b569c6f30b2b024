#pragma once
#include <QByteArray>

// The payloads of the helper's message stream carry names of items and the tools'
// own output, any bytes at all. A payload holding a delimiter of the stream would
// split its message or forge another, so the helper writes every payload escaped
// and the erase worker reads it back: "%" becomes "%25" and "[" becomes "%5B". An
// escaped payload holds no "[" and so no delimiter; the escape is undone exactly.
namespace HelperPayload {

inline QByteArray Escape(const QByteArray& payload)
{
    if (!payload.contains('[') && !payload.contains('%')) return payload;
    QByteArray out;
    out.reserve(payload.size() + 16);
    for (const char c : payload) {
        if (c == '%')
            out += "%25";
        else if (c == '[')
            out += "%5B";
        else
            out += c;
    }
    return out;
}

// Undoes Escape. A "%" that starts neither escape stays as it is.
inline QByteArray Unescape(const QByteArray& payload)
{
    if (!payload.contains('%')) return payload;
    QByteArray out;
    out.reserve(payload.size());
    for (qsizetype i = 0; i < payload.size(); ++i) {
        const char c = payload[i];
        if (c == '%' && i + 2 < payload.size() && payload[i + 1] == '2' && payload[i + 2] == '5') {
            out += '%';
            i += 2;
        } else if (c == '%' && i + 2 < payload.size() && payload[i + 1] == '5' &&
                   (payload[i + 2] == 'B' || payload[i + 2] == 'b')) {
            out += '[';
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace HelperPayload
