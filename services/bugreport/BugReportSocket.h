#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The one request a bug report makes: a form POST to a path on the maker's server,
// whose answer or failure comes back as events on the main thread. The form talks
// to this narrow face only; the socket behind it is the system's HTTP socket.
class BugReportSocket {
public:
    virtual ~BugReportSocket() = default;

    struct Events {
        // The server answered (any HTTP status); content is the body as received.
        std::function<void(const QString& url, int32_t httpStatus, const QByteArray& content)> PageReceived;
        // The request failed; code is the socket's error code.
        std::function<void(int32_t code)> Error;
    } events;

    // Posts the body, already encoded as "application/x-www-form-urlencoded", to
    // path below the server base URL. Returns at once.
    virtual void PostForm(const QString& path, const QByteArray& body) = 0;
    // No event follows; a request under way is abandoned.
    virtual void CloseBRX() = 0;

    // A report ends at the latest this long after it was posted, with Error -1 as
    // for a silent server: one that sends a byte now and then never falls silent,
    // and the form would stay on its sending page. Setting it applies from the
    // next PostForm on.
    static constexpr double kDeadlineSeconds = 60;
    void SetDeadlineBRX(double seconds) { m_deadlineSeconds = seconds; }
    double DeadlineSeconds() const { return m_deadlineSeconds; }

    // What the form creates. Returns the previous factory; nullptr restores the
    // default (the system's HTTP socket).
    using Factory = std::function<std::unique_ptr<BugReportSocket>()>;
    static Factory SetFactory(Factory factory);
    static std::unique_ptr<BugReportSocket> Create();

private:
    double m_deadlineSeconds = kDeadlineSeconds;
};
