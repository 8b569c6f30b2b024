#include "services/HTTPSocketBRX.h"

#include <QAuthenticator>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <algorithm>

#include "core/prefs/CorePreferences.h"
#include "platform/core/values/SystemLog.h"
#include "services/MakerWebServer.h"

namespace {

QList<QSslCertificate>& TestCertificates()
{
    static QList<QSslCertificate> certificates;
    return certificates;
}

int32_t ToInt32(qint64 value)
{
    return static_cast<int32_t>(std::clamp<qint64>(value, 0, INT32_MAX));
}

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

}  // namespace

HTTPSocketBRX::HTTPSocketBRX(QObject* parent) : QObject(parent), m_manager(std::make_unique<QNetworkAccessManager>())
{
    // No proxy until the preferences give one: never the environment's.
    m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(m_manager.get(), &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply* reply, QAuthenticator* authenticator) { onAuthentication(reply, authenticator); });
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { onTimeout(); });
}

HTTPSocketBRX::~HTTPSocketBRX()
{
    if (!WillBeDestroyed) CloseBRX();
}

void HTTPSocketBRX::TrustCertificatesForTesting(const QList<QSslCertificate>& certificates)
{
    TestCertificates() = certificates;
}

void HTTPSocketBRX::Connect()
{
    SetProxyBRX();
}

void HTTPSocketBRX::SetProxyBRX()
{
    if (!CorePreferences::GetPrefsBoolValue(QStringLiteral("ProxyEnabled"))) return;
    const QString address = CorePreferences::GetPrefsStrValue(QStringLiteral("ProxyAddress"));
    const double number = CorePreferences::GetPrefsNumberValue(QStringLiteral("ProxyPort"));
    const int32_t port = static_cast<int32_t>(std::clamp<double>(number, INT32_MIN, INT32_MAX));
    if (address.isEmpty() || port == 0) return;
    HTTPProxyAddress = address;
    HTTPProxyPort = port;
}

void HTTPSocketBRX::applyProxy()
{
    if (HTTPProxyAddress.isEmpty() || HTTPProxyPort <= 0 || HTTPProxyPort > 65535)
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    else
        m_manager->setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, HTTPProxyAddress, static_cast<quint16>(HTTPProxyPort)));
}

void HTTPSocketBRX::Get(const QString& url)
{
    SetProxyBRX();
    start(Method::Get, url, FolderItem());
}

void HTTPSocketBRX::Get(const QString& url, const FolderItem& file)
{
    SetProxyBRX();
    start(Method::Get, url, file);
}

bool HTTPSocketBRX::Get(const QString& url, const FolderItem& file, int32_t timeout)
{
    SetProxyBRX();
    start(Method::Get, url, file);
    return wait(timeout);
}

QString HTTPSocketBRX::Get(const QString& url, int32_t timeout)
{
    SetProxyBRX();
    start(Method::Get, url, FolderItem());
    return wait(timeout) ? QString::fromUtf8(m_body) : QString();
}

void HTTPSocketBRX::Post(const QString& url)
{
    SetProxyBRX();
    start(Method::Post, url, FolderItem());
}

void HTTPSocketBRX::Post(const QString& url, const FolderItem& file)
{
    SetProxyBRX();
    start(Method::Post, url, file);
}

bool HTTPSocketBRX::Post(const QString& url, const FolderItem& file, int32_t timeout)
{
    SetProxyBRX();
    start(Method::Post, url, file);
    return wait(timeout);
}

QString HTTPSocketBRX::Post(const QString& url, int32_t timeout)
{
    SetProxyBRX();
    start(Method::Post, url, FolderItem());
    return wait(timeout) ? QString::fromUtf8(m_body) : QString();
}

void HTTPSocketBRX::SetPostContent(const QByteArray& content, const QString& contentType)
{
    m_postContent = content;
    m_postType = contentType;
}

void HTTPSocketBRX::SetRequestHeader(const QByteArray& name, const QByteArray& value)
{
    m_requestHeaders.append({name, value});
}

void HTTPSocketBRX::ClearRequestHeaders()
{
    m_requestHeaders.clear();
}

void HTTPSocketBRX::CloseBRX()
{
    WillBeDestroyed = true;
    dropReply();
    m_timer->stop();
    emit RequestEndedBRX();
}

void HTTPSocketBRX::dropReply()
{
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void HTTPSocketBRX::start(Method method, const QString& url, const FolderItem& file)
{
    dropReply();
    m_timer->stop();
    m_url = url;
    m_file = file;
    m_toFile = !file.isNull();
    m_body.clear();
    m_headersSeen = false;
    m_status = 0;
    m_abortCode = 0;
    m_done = false;
    m_succeeded = false;
    if (WillBeDestroyed) return;

    const QUrl target(url, QUrl::StrictMode);
    if (!MakerWebServer::RequestAllowed(target)) {
        SystemLog::WriteSystemLog(QStringLiteral("HTTPSocketBRX: refused to request ") + url);
        // Reported from the event loop, as every outcome of a request is.
        QTimer::singleShot(0, this, [this, url] {
            if (m_url == url && !m_reply) fail(106);
        });
        return;
    }
    applyProxy();
    QNetworkRequest request(target);
    // A plain request has no use for the TLS settings, and asking for them loads the
    // TLS library.
    if (target.scheme() == QLatin1String("https")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!TestCertificates().isEmpty()) tls.addCaCertificates(TestCertificates());
        request.setSslConfiguration(tls);
    }
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto& [name, value] : m_requestHeaders) request.setRawHeader(name, value);
    if (method == Method::Post) {
        if (!m_postType.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, m_postType);
        m_reply = m_manager->post(request, m_postContent);
    } else {
        m_reply = m_manager->get(request);
    }
    QNetworkReply* reply = m_reply.data();
    connect(reply, &QNetworkReply::requestSent, this, [this] {
        if (!WillBeDestroyed) Event_Connected();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { onMetaData(); });
    connect(reply, &QNetworkReply::readyRead, this, [this] { onReadyRead(); });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        m_timer->start();
        if (!WillBeDestroyed) Event_SendProgress(ToInt32(sent), ToInt32(total - sent));
    });
    connect(reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    m_timer->start(static_cast<int>(m_timeoutSeconds * 1000));
}

bool HTTPSocketBRX::wait(int32_t timeoutSeconds)
{
    QPointer<HTTPSocketBRX> self(this);
    if (!m_done && !WillBeDestroyed) {
        QEventLoop loop;
        connect(this, &HTTPSocketBRX::RequestEndedBRX, &loop, &QEventLoop::quit);
        // A timeout given here counts for this request.
        if (timeoutSeconds > 0 && m_reply) m_timer->start(timeoutSeconds * 1000);
        loop.exec();
    }
    return self && m_succeeded;
}

void HTTPSocketBRX::onMetaData()
{
    QNetworkReply* reply = m_reply.data();
    if (!reply || m_headersSeen) return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    m_headersSeen = true;
    m_status = status.toInt();
    if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxReplyBytes) {
        m_abortCode = 108;
        reply->abort();
        return;
    }
    if (!WillBeDestroyed) Event_HeadersReceived(reply->rawHeaderPairs(), m_status);
}

void HTTPSocketBRX::onReadyRead()
{
    QNetworkReply* reply = m_reply.data();
    if (!reply) return;
    m_timer->start();
    const QByteArray data = reply->readAll();
    if (m_body.size() + data.size() > kMaxReplyBytes) {
        m_abortCode = 108;
        reply->abort();
        return;
    }
    m_body += data;
    const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (!WillBeDestroyed && !data.isEmpty()) Event_ReceiveProgress(ToInt32(data.size()), ToInt32(total), data);
}

void HTTPSocketBRX::onTimeout()
{
    if (QNetworkReply* reply = m_reply.data()) {
        m_abortCode = -1;
        reply->abort();
    }
}

void HTTPSocketBRX::onFinished()
{
    QNetworkReply* reply = m_reply.data();
    if (!reply) return;
    m_timer->stop();
    if (m_abortCode == 0) {
        const QByteArray rest = reply->readAll();
        if (m_body.size() + rest.size() > kMaxReplyBytes)
            m_abortCode = 108;
        else
            m_body += rest;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const Headers headers = reply->rawHeaderPairs();
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();

    // An HTTP status with the whole body is a page, whatever the status says;
    // a transport failure (also one in the middle of the body) is an error.
    const bool transportError = error != QNetworkReply::NoError && (error < 200 || (error >= 300 && error < 400));
    if (m_abortCode != 0) return fail(m_abortCode);
    if (transportError || !status.isValid()) return fail(TransportErrorCode(error));

    m_status = status.toInt();
    m_lastError = 0;
    if (m_toFile) {
        QFile out(m_file.path());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(m_body) != m_body.size())
            return fail(106);
        out.close();
        m_done = true;
        m_succeeded = true;
        QPointer<HTTPSocketBRX> self(this);
        if (!WillBeDestroyed) Event_DownloadComplete(m_url, m_status, headers, m_file);
        if (self) emit RequestEndedBRX();
        return;
    }
    m_done = true;
    m_succeeded = true;
    QPointer<HTTPSocketBRX> self(this);
    if (!WillBeDestroyed) Event_PageReceived(m_url, m_status, headers, QString::fromUtf8(m_body));
    if (self) emit RequestEndedBRX();
}

void HTTPSocketBRX::fail(int32_t code)
{
    m_lastError = code;
    m_body.clear();
    m_done = true;
    m_succeeded = false;
    QPointer<HTTPSocketBRX> self(this);
    if (!WillBeDestroyed) Event_Error(code);
    if (self) emit RequestEndedBRX();
}

void HTTPSocketBRX::onAuthentication(QNetworkReply* reply, QAuthenticator* authenticator)
{
    if (reply != m_reply.data() || WillBeDestroyed) return;
    QString name, password;
    if (Event_AuthenticationRequired(reply->rawHeaderPairs(), name, password)) {
        authenticator->setUser(name);
        authenticator->setPassword(password);
    }
}

bool HTTPSocketBRX::Event_AuthenticationRequired(const Headers& headers, QString& name, QString& password)
{
    if (WillBeDestroyed || !events.AuthenticationRequired) return false;
    return events.AuthenticationRequired(headers, name, password);
}

void HTTPSocketBRX::Event_Connected()
{
    if (!WillBeDestroyed && events.Connected) events.Connected();
}

void HTTPSocketBRX::Event_DownloadComplete(const QString& url, int32_t status, const Headers& headers,
                                           const FolderItem& file)
{
    if (!WillBeDestroyed && events.DownloadComplete) events.DownloadComplete(url, status, headers, file);
}

void HTTPSocketBRX::Event_Error(int32_t code)
{
    if (!WillBeDestroyed && events.Error) events.Error(code);
}

void HTTPSocketBRX::Event_HeadersReceived(const Headers& headers, int32_t status)
{
    if (!WillBeDestroyed && events.HeadersReceived) events.HeadersReceived(headers, status);
}

void HTTPSocketBRX::Event_PageReceived(const QString& url, int32_t status, const Headers& headers,
                                       const QString& content)
{
    if (!WillBeDestroyed && events.PageReceived) events.PageReceived(url, status, headers, content);
}

void HTTPSocketBRX::Event_ReceiveProgress(int32_t bytesReceived, int32_t totalBytes, const QByteArray& newData)
{
    if (!WillBeDestroyed && events.ReceiveProgress) events.ReceiveProgress(bytesReceived, totalBytes, newData);
}

bool HTTPSocketBRX::Event_SendProgress(int32_t bytesSent, int32_t bytesLeft)
{
    if (WillBeDestroyed || !events.SendProgress) return false;
    return events.SendProgress(bytesSent, bytesLeft);
}
