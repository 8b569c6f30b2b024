/*
 * Listens on a loopback port as an X display and records the authorization each connecting client
 * offers. The constructor binds a port and only then starts a thread running Serve, which accepts
 * one client at a time and passes it to Hear to parse the setup, store the offer and, unless the
 * answer is Never, write a refusal. The mutex covers only the list of offers, which the thread
 * appends to while Offers copies it out. The destructor wakes the thread through a pipe and joins
 * it before closing descriptors. XAuthorityEntry stands apart and builds the bytes of a client's
 * authority file entry.
 */
#include "tests/app/FakeXServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QtGlobal>
#include <random>

namespace realstart {

namespace {

constexpr int kBasePort = 6000;
// This bounds each wait, not the whole read, and the stop pipe is not watched meanwhile, so a
// silent client can delay the destructor's join by this long.
constexpr int kReadBoundMs = 10000;

// Reads exactly size bytes, waiting at most kReadBoundMs for each part.
bool ReadExactly(int fd, char* into, size_t size)
{
    size_t got = 0;
    while (got < size) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kReadBoundMs) <= 0) return false;
        const ssize_t n = ::read(fd, into + got, size - got);
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

size_t Padded(size_t n)
{
    // Rounds up to a multiple of four: 18 gives 21 & ~3 = 20, while 0 and 20 stay as they are.
    return (n + 3) & ~size_t(3);
}

QByteArray BigEndian16(int value)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char((value >> 8) & 0xff);
    bytes[1] = char(value & 0xff);
    return bytes;
}

}  // namespace

FakeXServer::FakeXServer(Answer answer) : m_answer(answer)
{
    // A display number whose port is free now; binding it is what reserves it.
    std::mt19937 random(std::random_device{}());
    const int first = 100 + int(random() % 800);
    for (int i = 0; i < 800 && m_listener < 0; ++i) {
        // Wraps within 100 to 899 so that each number is tried once: with first 850 and i 100, 850
        // % 800 gives display 150.
        const int display = 100 + (first - 100 + i) % 800;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(kBasePort + display));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 8) == 0) {
            m_listener = fd;
            m_display = display;
        } else {
            ::close(fd);
        }
    }
    if (m_listener < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) return;
    m_thread = std::thread([this] { Serve(); });
}

FakeXServer::~FakeXServer()
{
    if (m_thread.joinable()) {
        const char stop = 's';
        (void)!::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    // After the join no other thread uses these descriptors or m_held, so no lock is needed.
    for (int fd : {m_listener, m_wake[0], m_wake[1]})
        if (fd >= 0) ::close(fd);
    for (int fd : m_held) ::close(fd);
}

QString FakeXServer::DisplayName() const
{
    return QStringLiteral("127.0.0.1:") + QString::number(m_display);
}

QList<FakeXServer::Offer> FakeXServer::Offers() const
{
    std::lock_guard lock(m_mutex);
    return m_offers;
}

void FakeXServer::Serve()
{
    for (;;) {
        pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        // The stop is checked before the listener, so a waiting connection cannot put off the end.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Hear(client);
        if (m_answer == Answer::Never)
            m_held.append(client);
        else
            ::close(client);
    }
}

void FakeXServer::Hear(int client)
{
    // The connection setup: byte order, unused, protocol major and minor, the
    // lengths of the authorization's name and data, unused; then both, each padded
    // to four bytes.
    char head[12];
    if (!ReadExactly(client, head, sizeof head)) return;
    const bool little = head[0] == 'l';
    // Reads two bytes in the client's order: 0x12 0x00 from a little-endian client is 18.
    const auto number = [little](const char* at) {
        const auto lo = uint8_t(at[little ? 0 : 1]);
        const auto hi = uint8_t(at[little ? 1 : 0]);
        return size_t(hi) << 8 | lo;
    };
    const size_t nameSize = number(head + 6);
    const size_t dataSize = number(head + 8);
    QByteArray name(qsizetype(Padded(nameSize)), '\0');
    QByteArray data(qsizetype(Padded(dataSize)), '\0');
    if (!ReadExactly(client, name.data(), size_t(name.size())) ||
        !ReadExactly(client, data.data(), size_t(data.size())))
        return;
    {
        // Stored before the reply, so a client that has read its refusal finds its offer already
        // listed.
        std::lock_guard lock(m_mutex);
        m_offers.append({name.left(qsizetype(nameSize)), data.left(qsizetype(dataSize))});
    }
    if (m_answer == Answer::Never) return;
    // Refused: failed, the reason's length, the protocol 11.0, the reason's length in
    // four-byte units, the reason.
    const QByteArray reason("No protocol specified\0\0\0", 24);
    QByteArray reply;
    reply.append(char(0));
    reply.append(char(21));
    const auto word = [little](int value) {
        QByteArray bytes = BigEndian16(value);
        if (little) std::swap(bytes[0], bytes[1]);
        return bytes;
    };
    reply.append(word(11));
    reply.append(word(0));
    reply.append(word(int(reason.size() / 4)));
    reply.append(reason);
    (void)!::write(client, reply.constData(), size_t(reply.size()));
}

QByteArray XAuthorityEntry(int display, const QByteArray& cookie)
{
    const QByteArray number = QByteArray::number(display);
    const QByteArray name("MIT-MAGIC-COOKIE-1");
    // Lengths here are big-endian and the fields unpadded, unlike the connection setup: display
    // 105 is written as 0x00 0x03 and then "105".
    return QByteArray("\xff\xff", 2) + BigEndian16(0) + BigEndian16(int(number.size())) + number +
           BigEndian16(int(name.size())) + name + BigEndian16(int(cookie.size())) + cookie;
}

}  // namespace realstart
