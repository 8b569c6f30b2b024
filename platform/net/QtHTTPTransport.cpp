// The HTTP transport module (libpl_http_transport.so): HTTPTransport on Qt's
// network access manager. It links Qt and nothing of the program's own libraries,
// so no second copy of their code or state enters the process with it.
#include <QAuthenticator>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/net/HTTPTransport.h"

#define PL_HTTP_TRANSPORT_EXPORT __attribute__((visibility("default")))

namespace {

// The framework's codes for what went wrong on the way; a reply that carries an
// HTTP status is no transport error and never comes here.
int32_t TransportErrorCode(QNetworkReply::NetworkError error)
{
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyConnectionClosedError:
            return 102;
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::ProxyNotFoundError:
            return 103;
        case QNetworkReply::TimeoutError:
        case QNetworkReply::ProxyTimeoutError:
            return -1;
        default:
            return static_cast<int32_t>(error);
    }
}

// A callback may end the transport that calls it (its socket goes away): it runs
// from a copy, and nothing of the transport is touched after it.
template <typename Callback, typename... Args>
auto Call(const Callback& callback, Args&&... args)
{
    Callback copy = callback;
    if constexpr (std::is_same_v<decltype(copy(std::forward<Args>(args)...)), bool>) {
        return copy ? copy(std::forward<Args>(args)...) : false;
    } else {
        if (copy) copy(std::forward<Args>(args)...);
    }
}

class QtHTTPTransport final : public QObject, public HTTPTransport {
public:
    QtHTTPTransport() : m_manager(std::make_unique<QNetworkAccessManager>())
    {
        // No proxy until the request names one: never the environment's.
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        connect(
            m_manager.get(), &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply* reply, QAuthenticator* authenticator) { onAuthentication(reply, authenticator); });
    }
    ~QtHTTPTransport() override { Abort(); }

    void Start(const Request& request, Callbacks callbacks) override
    {
        Abort();
        m_callbacks = std::move(callbacks);
        if (request.proxyHost.isEmpty())
            m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        else
            m_manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, request.proxyHost, request.proxyPort));

        QNetworkRequest out(request.url);
        // A plain request has no use for the TLS settings, and asking for them
        // loads the TLS library.
        if (request.url.scheme() == QLatin1String("https")) {
            QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
            tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
            if (!request.trustedCertificatesPem.isEmpty())
                tls.addCaCertificates(QSslCertificate::fromData(request.trustedCertificatesPem, QSsl::Pem));
            out.setSslConfiguration(tls);
        }
        out.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        for (const auto& [name, value] : request.headers) out.setRawHeader(name, value);
        QNetworkReply* reply = nullptr;
        if (request.post) {
            if (!request.contentType.isEmpty()) out.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
            reply = m_manager->post(out, request.body);
        } else {
            reply = m_manager->get(out);
        }
        m_reply = reply;
        connect(reply, &QNetworkReply::requestSent, this, [this] { Call(m_callbacks.RequestSent); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { onMetaData(); });
        connect(reply, &QNetworkReply::readyRead, this, [this] { onReadyRead(); });
        connect(reply, &QNetworkReply::uploadProgress, this,
                [this](qint64 sent, qint64 total) { Call(m_callbacks.UploadProgress, sent, total); });
        connect(reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    }

    void Abort() override
    {
        if (QNetworkReply* reply = m_reply.data()) {
            m_reply = nullptr;
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
    }

private:
    static int64_t ContentLength(QNetworkReply* reply)
    {
        return reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    }

    void onMetaData()
    {
        QNetworkReply* reply = m_reply.data();
        if (!reply) return;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) return;
        Call(m_callbacks.MetaData, status.toInt(), reply->rawHeaderPairs(), ContentLength(reply));
    }

    void onReadyRead()
    {
        QNetworkReply* reply = m_reply.data();
        if (!reply) return;
        const QByteArray data = reply->readAll();
        Call(m_callbacks.Data, data, ContentLength(reply));
    }

    void onFinished()
    {
        QNetworkReply* reply = m_reply.data();
        if (!reply) return;
        const QByteArray rest = reply->readAll();
        const QNetworkReply::NetworkError error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const Headers headers = reply->rawHeaderPairs();
        m_reply = nullptr;
        reply->disconnect(this);
        reply->deleteLater();

        // An HTTP status with the whole body is a page, whatever the status says;
        // a transport failure (also one in the middle of the body) is an error.
        const bool transportError = error != QNetworkReply::NoError && (error < 200 || (error >= 300 && error < 400));
        if (transportError || !status.isValid())
            Call(m_callbacks.Failed, TransportErrorCode(error), rest);
        else
            Call(m_callbacks.Finished, status.toInt(), headers, rest);
    }

    void onAuthentication(QNetworkReply* reply, QAuthenticator* authenticator)
    {
        if (!reply || reply != m_reply.data()) return;
        QString name, password;
        const QPointer<QNetworkReply> alive(reply);
        if (Call(m_callbacks.Authentication, reply->rawHeaderPairs(), name, password) && alive &&
            alive == m_reply.data()) {
            authenticator->setUser(name);
            authenticator->setPassword(password);
        }
    }

    std::unique_ptr<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_reply;
    Callbacks m_callbacks;
};

}  // namespace

extern "C" {

// The caller owns the transport (HTTPTransportLoader wraps it at once).
PL_HTTP_TRANSPORT_EXPORT HTTPTransport* purgelane_http_transport_create(int interfaceVersion)
{
    if (interfaceVersion != HTTPTransport::kInterfaceVersion) return nullptr;
    return new QtHTTPTransport;
}

PL_HTTP_TRANSPORT_EXPORT int purgelane_http_transport_network_reachable(int interfaceVersion)
{
    if (interfaceVersion != HTTPTransport::kInterfaceVersion) return -1;
    // The kernel's own list of interfaces, which answers at once. The desktop's
    // network service is asked over the system bus, and a bus that is slow or
    // hung held the asking thread (the user's update check, on the main thread)
    // for as long as it was.
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    if (interfaces.isEmpty()) return 1;  // cannot tell
    for (const QNetworkInterface& interface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (!entry.ip().isLoopback() && !entry.ip().isLinkLocal()) return 1;
    }
    return 0;
}

}  // extern "C"

// The names the loader looks up are these functions'.
static_assert(std::is_same_v<decltype(&purgelane_http_transport_create), HTTPTransportCreateFunction>);
static_assert(std::is_same_v<decltype(&purgelane_http_transport_network_reachable), HTTPTransportReachableFunction>);
