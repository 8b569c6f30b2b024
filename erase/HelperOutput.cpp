/*
 * Cuts finished messages off the front of a byte buffer and reads whole numbers from text.
 * TakeMessages consumes everything up to the last end delimiter and leaves the unfinished tail in
 * the buffer, so a caller can append more bytes and call again.
 */
#include "erase/HelperOutput.h"

#include <cmath>
#include <limits>

#include "records/HelperMessages.h"
#include "records/HelperPayload.h"

namespace HelperOutput {

namespace {

const QByteArray kNoticeDelimiter(HelperMessages::kNoticeDelimiter);
const QByteArray kEndDelimiter(HelperMessages::kEndDelimiter);

}  // namespace

std::vector<Message> TakeMessages(QByteArray& buffer)
{
    std::vector<Message> messages;
    // One pass from the front: a chunk of many messages costs no more than its size.
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = buffer.indexOf(kEndDelimiter, start);
        if (end < 0) break;
        // The views point into buffer, so it must stay unchanged until the loop is done; each
        // Message holds its own copy.
        const QByteArrayView message(buffer.constData() + start, end - start);
        const qsizetype notice = message.indexOf(kNoticeDelimiter);
        Message m;
        m.kind = QString::fromUtf8(notice < 0 ? message : message.first(notice));
        if (notice >= 0) {
            QByteArrayView payload = message.sliced(notice + kNoticeDelimiter.size());
            // Anything after a second notice delimiter is dropped. Unescaping follows the cut, so
            // a delimiter that appears only in the unescaped text cannot split the payload.
            const qsizetype next = payload.indexOf(kNoticeDelimiter);
            if (next >= 0) payload = payload.first(next);
            m.payload = QString::fromUtf8(HelperPayload::Unescape(payload.toByteArray()));
        }
        messages.push_back(std::move(m));
        start = end + kEndDelimiter.size();
    }
    buffer.remove(0, start);
    return messages;
}

int32_t LeadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    double value = 0;
    bool any = false;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give wrong
    // values.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128) {
        // Summing in a double lets long runs pass without integer overflow: "99999999999" ends as
        // 2147483647.
        value = value * 10 + (text[i].unicode() - '0');
        any = true;
        ++i;
    }
    if (!any) return 0;
    if (negative) value = -value;
    value = std::trunc(value);
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

}  // namespace HelperOutput
