#pragma once
#include <QByteArray>

#include "records/HelperMessages.h"

// opsrunner's standard output: a run of messages, each "kind[BRX_NOTICEDEL]payload
// [BRX_ENDOFMSGDEL]" with nothing between them. Payloads are escaped (HelperPayload)
// so that none can hold a delimiter, whatever name or tool output it carries; the reader
// accepts any chunking, but each message goes out in one write so that a reader
// never waits on half a message we have already finished.
class MessageStream {
public:
    static constexpr const char* kNoticeDelimiter = HelperMessages::kNoticeDelimiter;
    static constexpr const char* kEndDelimiter = HelperMessages::kEndDelimiter;

    explicit MessageStream(int fd = 1) : m_fd(fd) {}

    // Writes one message. When the reader has gone away (the user stopped the
    // erase), SIGPIPE ends the process here, before anything else is erased.
    void Write(const char* kind, const QByteArray& payload) const;

    // The bytes of one message, as Write sends them.
    static QByteArray Compose(const char* kind, const QByteArray& payload);

private:
    int m_fd;
};
