#include "opsrunner/MessageStream.h"

#include "records/HelperPayload.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

QByteArray MessageStream::Compose(const char* kind, const QByteArray& payload)
{
    QByteArray message(kind);
    message += kNoticeDelimiter;
    message += HelperPayload::Escape(payload);
    message += kEndDelimiter;
    return message;
}

void MessageStream::Write(const char* kind, const QByteArray& payload) const
{
    const QByteArray message = Compose(kind, payload);
    const char* data = message.constData();
    qsizetype left = message.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // An output handed to us non-blocking: wait until the reader makes room.
                struct pollfd room = {m_fd, POLLOUT, 0};
                ::poll(&room, 1, -1);
                continue;
            }
            // Nobody reads us any more. SIGPIPE normally ends us inside write();
            // should it have been blocked, end the same way rather than go on erasing.
            std::signal(SIGPIPE, SIG_DFL);
            ::raise(SIGPIPE);
            ::_exit(1);
        }
        data += written;
        left -= written;
    }
}
