#include "services/HTTPSocketBRX.h"

#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "core/prefs/CorePreferences.h"
#include "platform/core/values/SystemLog.h"
#include "platform/net/HTTPTransport.h"
#include "platform/net/HTTPTransportLoader.h"
#include "services/MakerWebServer.h"

namespace {

QByteArray& TestCertificates()
{
    static QByteArray certificates;
    return certificates;
}

int32_t ToInt32(qint64 value)
{
    return static_cast<int32_t>(std::clamp<qint64>(value, 0, INT32_MAX));
}

}  // namespace

HTTPSocketBRX::HTTPSocketBRX(QObject* parent) : QObject(parent)
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { onTimeout(); });
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { onTimeout(); });
}

HTTPSocketBRX::~HTTPSocketBRX()
{
    if (!WillBeDestroyed) CloseBRX();
}

void HTTPSocketBRX::TrustCertificatesForTesting(const QByteArray& pemCertificates)
{
    TestCertificates() = pemCertificates;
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
    // A preference file may hold any real, a NaN too: it names no port.
    const int32_t port =
        std::isnan(number) ? 0 : static_cast<int32_t>(std::clamp<double>(number, INT32_MIN, INT32_MAX));
    if (address.isEmpty() || port == 0) return;
    HTTPProxyAddress = address;
    HTTPProxyPort = port;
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
    dropRequest();
    stopTimers();
    emit RequestEndedBRX();
}

void HTTPSocketBRX::dropRequest()
{
    if (!m_active) return;
    m_active = false;
    if (m_transport) m_transport->Abort();
}

void HTTPSocketBRX::start(Method method, const QString& url, const FolderItem& file)
{
    dropRequest();
    stopTimers();
    ++m_requestNumber;
    m_url = url;
    m_file = file;
    m_toFile = !file.isNull();
    m_body.clear();
    m_headersSeen = false;
    m_status = 0;
    m_done = false;
    m_succeeded = false;
    if (WillBeDestroyed) return;

    const QUrl target(url, QUrl::StrictMode);
    if (!MakerWebServer::RequestAllowed(target)) {
        SystemLog::WriteSystemLog(QStringLiteral("HTTPSocketBRX: refused to request ") + url);
        return failLater(106);
    }
    // The network libraries load with the first request a socket sends (the
    // loader says in the system log why when they cannot).
    if (!m_transport) m_transport = HTTPTransportLoader::CreateTransport();
    if (!m_transport) return failLater(100);

    HTTPTransport::Request request;
    request.url = target;
    request.post = method == Method::Post;
    if (request.post) {
        request.body = m_postContent;
        request.contentType = m_postType;
    }
    request.headers = m_requestHeaders;
    if (!HTTPProxyAddress.isEmpty() && HTTPProxyPort > 0 && HTTPProxyPort <= 65535) {
        request.proxyHost = HTTPProxyAddress;
        request.proxyPort = static_cast<uint16_t>(HTTPProxyPort);
    }
    request.trustedCertificatesPem = TestCertificates();

    HTTPTransport::Callbacks callbacks;
    callbacks.RequestSent = [this] {
        if (!WillBeDestroyed) Event_Connected();
    };
    callbacks.MetaData = [this](int32_t status, const Headers& headers, int64_t contentLength) {
        onMetaData(status, headers, contentLength);
    };
    callbacks.Data = [this](const QByteArray& data, int64_t contentLength) { onData(data, contentLength); };
    callbacks.UploadProgress = [this](int64_t sent, int64_t total) {
        m_timer->start();
        if (!WillBeDestroyed) Event_SendProgress(ToInt32(sent), ToInt32(total - sent));
    };
    callbacks.Authentication = [this](const Headers& headers, QString& name, QString& password) {
        return !WillBeDestroyed && Event_AuthenticationRequired(headers, name, password);
    };
    callbacks.Finished = [this](int32_t status, const Headers& headers, const QByteArray& rest) {
        onFinished(status, headers, rest);
    };
    callbacks.Failed = [this](int32_t code, const QByteArray& rest) { onFailed(code, rest); };
    m_active = true;
    m_transport->Start(request, std::move(callbacks));
    m_timer->start(static_cast<int>(m_timeoutSeconds * 1000));
    if (m_deadlineSeconds > 0) m_deadline->start(static_cast<int>(m_deadlineSeconds * 1000));
}

void HTTPSocketBRX::failLater(int32_t code)
{
    // Reported from the event loop, as every outcome of a request is.
    QTimer::singleShot(0, this, [this, code, number = m_requestNumber] {
        if (m_requestNumber == number && !m_active) fail(code);
    });
}

bool HTTPSocketBRX::wait(int32_t timeoutSeconds)
{
    QPointer<HTTPSocketBRX> self(this);
    if (!m_done && !WillBeDestroyed) {
        QEventLoop loop;
        connect(this, &HTTPSocketBRX::RequestEndedBRX, &loop, &QEventLoop::quit);
        // A timeout given here counts for this request.
        if (timeoutSeconds > 0 && m_active) m_timer->start(timeoutSeconds * 1000);
        loop.exec();
    }
    return self && m_succeeded;
}

void HTTPSocketBRX::abortWith(int32_t code)
{
    stopTimers();
    dropRequest();
    fail(code);
}

void HTTPSocketBRX::onMetaData(int32_t status, const Headers& headers, int64_t contentLength)
{
    if (!m_active || m_headersSeen) return;
    m_headersSeen = true;
    m_status = status;
    if (contentLength > kMaxReplyBytes) return abortWith(108);
    if (!WillBeDestroyed) Event_HeadersReceived(headers, m_status);
}

void HTTPSocketBRX::onData(const QByteArray& data, int64_t contentLength)
{
    if (!m_active) return;
    m_timer->start();
    if (m_body.size() + data.size() > kMaxReplyBytes) return abortWith(108);
    m_body += data;
    if (!WillBeDestroyed && !data.isEmpty()) Event_ReceiveProgress(ToInt32(data.size()), ToInt32(contentLength), data);
}

void HTTPSocketBRX::stopTimers()
{
    m_timer->stop();
    m_deadline->stop();
}

void HTTPSocketBRX::onTimeout()
{
    if (m_active) abortWith(-1);
}

void HTTPSocketBRX::onFailed(int32_t code, const QByteArray& rest)
{
    if (!m_active) return;
    m_active = false;
    stopTimers();
    // Too much arriving is what the reply ended in, whatever the network said after.
    fail(m_body.size() + rest.size() > kMaxReplyBytes ? 108 : code);
}

void HTTPSocketBRX::onFinished(int32_t status, const Headers& headers, const QByteArray& rest)
{
    if (!m_active) return;
    m_active = false;
    stopTimers();
    if (m_body.size() + rest.size() > kMaxReplyBytes) return fail(108);
    m_body += rest;

    m_status = status;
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
