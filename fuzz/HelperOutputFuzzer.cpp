// The erase worker's reader of the helper's output, fed in chunks as the polls hand
// it over; and the payload escape, which must round-trip and never leave a
// delimiter in a payload.
#include <cstddef>
#include <cstdint>

#include "erase/HelperOutput.h"
#include "records/HelperPayload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // Chunks of 1 to 4081 bytes, chosen by the input's first byte.
    const qsizetype chunk = size > 0 ? qsizetype(data[0]) * 16 + 1 : 1;
    QByteArray buffer;
    size_t messages = 0;
    for (qsizetype at = 0; at < input.size(); at += chunk) {
        buffer += input.mid(at, chunk);
        for (const HelperOutput::Message& m : HelperOutput::TakeMessages(buffer)) {
            (void)HelperOutput::LeadingNumber(m.payload);
            ++messages;
        }
    }
    if (messages != size_t(input.count("[BRX_ENDOFMSGDEL]"))) __builtin_trap();

    const QByteArray escaped = HelperPayload::Escape(input);
    if (escaped.contains("[BRX_") || HelperPayload::Unescape(escaped) != input) __builtin_trap();
    QByteArray message = "ErrorMessage[BRX_NOTICEDEL]" + escaped + "[BRX_ENDOFMSGDEL]";
    const std::vector<HelperOutput::Message> one = HelperOutput::TakeMessages(message);
    if (one.size() != 1 || one[0].payload != QString::fromUtf8(input) || !message.isEmpty()) __builtin_trap();
    return 0;
}
