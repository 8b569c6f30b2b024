#include "services/bugreport/BugReportSocket.h"

#include <mutex>

#include "services/HTTPSocketBRX.h"
#include "services/MakerWebServer.h"

namespace {

std::mutex g_mutex;
BugReportSocket::Factory g_factory;

// The report goes through the system's HTTP socket to the server base URL setting:
// TLS with the certificate checked, the user's proxy applied before the request,
// the whole request bounded by the deadline.
class HTTPBugReportSocket : public BugReportSocket {
public:
    HTTPBugReportSocket()
    {
        m_socket.events.PageReceived = [this](const QString& url, int32_t status, const HTTPSocketBRX::Headers&,
                                              const QString& content) {
            if (events.PageReceived) events.PageReceived(url, status, content.toUtf8());
        };
        m_socket.events.Error = [this](int32_t code) {
            if (events.Error) events.Error(code);
        };
    }
    ~HTTPBugReportSocket() override { m_socket.CloseBRX(); }

    void PostForm(const QString& path, const QByteArray& body) override
    {
        m_socket.SetDeadlineBRX(DeadlineSeconds());
        m_socket.SetPostContent(body, QStringLiteral("application/x-www-form-urlencoded"));
        m_socket.Post(MakerWebServer::URLFor(path));
    }
    void CloseBRX() override { m_socket.CloseBRX(); }

private:
    HTTPSocketBRX m_socket;
};

}  // namespace

BugReportSocket::Factory BugReportSocket::SetFactory(Factory factory)
{
    std::lock_guard lock(g_mutex);
    Factory previous = std::move(g_factory);
    g_factory = std::move(factory);
    return previous;
}

std::unique_ptr<BugReportSocket> BugReportSocket::Create()
{
    Factory factory;
    {
        std::lock_guard lock(g_mutex);
        factory = g_factory;
    }
    if (factory) return factory();
    return std::make_unique<HTTPBugReportSocket>();
}
