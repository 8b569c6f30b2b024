#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/fs/FolderItem.h"

class HTTPTransport;
class QTimer;

// The one HTTP client of the application. Each socket has its own network
// manager, so the proxy that the user's preferences give it is its own; the
// proxy preferences are applied before every request. The network itself is
// behind HTTPTransport, whose module the first request loads
// (HTTPTransportLoader): a program that never sends one never maps the network
// libraries.
//
// One request at a time: a request started while another runs replaces it (the
// first one is dropped silently). Every request goes to an address that
// MakerWebServer::RequestAllowed accepts (TLS with the certificate checked;
// plain http only when the server setting names it); any other ends in Error.
//
// Events reach the owner through `events` and, for subclasses, through the
// virtual Event_* handlers, whose base versions raise `events`. After CloseBRX
// (or destruction) nothing is raised any more, also for data still in flight.
//
// Error codes (Error event, LastErrorCode):
//   102  the connection was refused or closed before the reply was complete
//   103  the host name could not be resolved
//   108  the reply is larger than kMaxReplyBytes
//   -1   no data arrived within the timeout, or the request outlasted its
//        deadline (SetDeadlineBRX)
//   106  the address is not one we send requests to
//   100  the network module could not be loaded (not in the bundle, or from
//        another build)
//   anything else: the network layer's own number (e.g. 6 for a TLS handshake
//   that failed, such as an untrusted certificate)
// An HTTP error status (404, 500 ...) is no error: its page arrives through
// PageReceived with the status.
class HTTPSocketBRX : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static constexpr qint64 kMaxReplyBytes = 10 * 1024 * 1024;
    static constexpr int32_t kDefaultTimeoutSeconds = 30;

    explicit HTTPSocketBRX(QObject* parent = nullptr);
    ~HTTPSocketBRX() override;

    struct Events {
        std::function<bool(const Headers& headers, QString& name, QString& password)> AuthenticationRequired;
        std::function<void()> Connected;
        std::function<void(const QString& url, int32_t status, const Headers& headers, const FolderItem& file)>
            DownloadComplete;
        std::function<void(int32_t code)> Error;
        std::function<void(const Headers& headers, int32_t status)> HeadersReceived;
        std::function<void(const QString& url, int32_t status, const Headers& headers, const QString& content)>
            PageReceived;
        std::function<void(int32_t bytesReceived, int32_t totalBytes, const QByteArray& newData)> ReceiveProgress;
        std::function<bool(int32_t bytesSent, int32_t bytesLeft)> SendProgress;
    } events;

    // --- the framework socket's properties
    QString HTTPProxyAddress;
    int32_t HTTPProxyPort = 0;
    // The framework's "let other threads run while waiting"; kept for callers,
    // every wait here runs the event loop anyway.
    bool Yield = false;

    // Applies the proxy preferences; nothing else (requests connect themselves).
    virtual void Connect();

    // Returns at once; the page arrives through PageReceived.
    void Get(const QString& url);
    // Returns at once; the page is written into file, then DownloadComplete.
    void Get(const QString& url, const FolderItem& file);
    // Waits up to timeout seconds (0: the default); true when the page was written.
    bool Get(const QString& url, const FolderItem& file, int32_t timeout);
    // Waits up to timeout seconds (0: the default); the page, or empty on error.
    QString Get(const QString& url, int32_t timeout);

    // The same four forms for POST, sending the content set with SetPostContent.
    void Post(const QString& url);
    void Post(const QString& url, const FolderItem& file);
    bool Post(const QString& url, const FolderItem& file, int32_t timeout);
    QString Post(const QString& url, int32_t timeout);

    void SetPostContent(const QByteArray& content, const QString& contentType);
    void SetRequestHeader(const QByteArray& name, const QByteArray& value);
    void ClearRequestHeaders();

    // Seconds without data after which an asynchronous request ends with -1.
    void SetTimeoutBRX(double seconds) { m_timeoutSeconds = seconds; }
    // Seconds after its start at which a request ends with -1 even while data
    // keeps arriving (a server sending a byte now and then never falls silent);
    // 0, the default, sets none.
    void SetDeadlineBRX(double seconds) { m_deadlineSeconds = seconds; }

    // Marks the socket as being destroyed, drops a running request and closes.
    void CloseBRX();
    // Applies "ProxyEnabled", "ProxyAddress" and "ProxyPort" to this socket.
    void SetProxyBRX();

    // A request is running.
    bool IsConnected() const { return m_active; }
    int32_t LastErrorCode() const { return m_lastError; }
    int32_t HTTPStatusCode() const { return m_status; }
    bool WillBeDestroyedBRX() const { return WillBeDestroyed; }

    // Tests only: certificates (PEM) trusted besides the system's, for every socket
    // (the stand-in server's generated certificate); empty trusts the system's
    // alone again. Never called by the program.
    static void TrustCertificatesForTesting(const QByteArray& pemCertificates);

signals:
    // A request ended (page, file, error or close); the waiting forms listen for it.
    void RequestEndedBRX();

protected:
    // The events as seen by a subclass; each base version raises `events`.
    virtual bool Event_AuthenticationRequired(const Headers& headers, QString& name, QString& password);
    virtual void Event_Connected();
    virtual void Event_DownloadComplete(const QString& url, int32_t status, const Headers& headers,
                                        const FolderItem& file);
    virtual void Event_Error(int32_t code);
    virtual void Event_HeadersReceived(const Headers& headers, int32_t status);
    virtual void Event_PageReceived(const QString& url, int32_t status, const Headers& headers, const QString& content);
    virtual void Event_ReceiveProgress(int32_t bytesReceived, int32_t totalBytes, const QByteArray& newData);
    virtual bool Event_SendProgress(int32_t bytesSent, int32_t bytesLeft);

private:
    enum class Method { Get, Post };
    void start(Method method, const QString& url, const FolderItem& file);
    bool wait(int32_t timeoutSeconds);
    // Drops the running request; no event follows for it.
    void dropRequest();
    void failLater(int32_t code);
    void abortWith(int32_t code);
    void onData(const QByteArray& data, int64_t contentLength);
    void onMetaData(int32_t status, const Headers& headers, int64_t contentLength);
    void onFinished(int32_t status, const Headers& headers, const QByteArray& rest);
    void onFailed(int32_t code, const QByteArray& rest);
    void onTimeout();
    void stopTimers();
    void fail(int32_t code);

    bool WillBeDestroyed = false;
    // Made by the first request; one per socket, so its connections and proxy
    // are this socket's own.
    std::unique_ptr<HTTPTransport> m_transport;
    bool m_active = false;
    // Counts the requests, so a failure reported later belongs to its own.
    uint64_t m_requestNumber = 0;
    QTimer* m_timer = nullptr;
    double m_timeoutSeconds = kDefaultTimeoutSeconds;
    QTimer* m_deadline = nullptr;
    double m_deadlineSeconds = 0;
    QByteArray m_postContent;
    QString m_postType;
    Headers m_requestHeaders;
    QString m_url;
    FolderItem m_file;
    bool m_toFile = false;
    QByteArray m_body;
    bool m_headersSeen = false;
    int32_t m_lastError = 0;
    int32_t m_status = 0;
    // Set by the events of a finished synchronous request.
    bool m_done = false;
    bool m_succeeded = false;
};
