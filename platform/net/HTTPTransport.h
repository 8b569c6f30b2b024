#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>

// What the HTTP socket needs of the network: one request at a time on the network
// layer, its answer handed back piece by piece. Only Qt Core types cross this
// line, so the application can start without the network libraries; the
// implementation lives in a module of its own (libpl_http_transport.so, in the
// bundle's Contents/Frameworks) that HTTPTransportLoader opens on the first
// request.
//
// Everything happens on the thread that created the transport, from its event
// loop. Every callback may destroy the transport; the transport touches nothing
// of itself after calling one.
class HTTPTransport {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // Raised when the module and the program were built from different versions
    // of this class; the module then creates nothing.
    static constexpr int kInterfaceVersion = 1;

    struct Request {
        QUrl url;
        bool post = false;
        QByteArray body;      // POST only
        QString contentType;  // POST only; empty: no Content-Type header
        Headers headers;      // sent as they are
        QString proxyHost;    // empty: no proxy (never the environment's)
        uint16_t proxyPort = 0;
        // PEM certificates trusted for https besides the system's (tests only).
        QByteArray trustedCertificatesPem;
    };

    struct Callbacks {
        // The request went out.
        std::function<void()> RequestSent;
        // The status line and the headers arrived; may come more than once.
        // contentLength is 0 when the server did not give one.
        std::function<void(int32_t status, const Headers& headers, int64_t contentLength)> MetaData;
        // Bytes of the body, as they arrive.
        std::function<void(const QByteArray& data, int64_t contentLength)> Data;
        std::function<void(int64_t sent, int64_t total)> UploadProgress;
        // The server asks for a name and password; false: send none.
        std::function<bool(const Headers& headers, QString& name, QString& password)> Authentication;
        // The reply is complete: rest is what Data has not delivered. An HTTP
        // error status is a reply like any other.
        std::function<void(int32_t status, const Headers& headers, const QByteArray& rest)> Finished;
        // The request ended without a complete reply, with the socket's error code
        // (102 refused or closed, 103 name not resolved, -1 timed out, otherwise
        // the network layer's own number). Data delivered before stays delivered;
        // rest is what was still unread.
        std::function<void(int32_t code, const QByteArray& rest)> Failed;
    };

    virtual ~HTTPTransport() = default;

    // Starts a request, dropping one still running (silently).
    virtual void Start(const Request& request, Callbacks callbacks) = 0;
    // Drops the running request; no callback follows.
    virtual void Abort() = 0;
};

// The module's two entry points, looked up by name. Each takes the caller's
// kInterfaceVersion and refuses another one.
extern "C" {
// A new transport with its own connections and proxy, owned by the caller; null
// when the versions differ.
using HTTPTransportCreateFunction = HTTPTransport* (*)(int interfaceVersion);
// 1 when an interface other than loopback is up with an address that is not
// link-local, or when the system cannot tell; 0 when none is; -1 when the
// versions differ. Answers at once: it asks the kernel, no service.
using HTTPTransportReachableFunction = int (*)(int interfaceVersion);
}
inline constexpr const char* kHTTPTransportCreateSymbol = "purgelane_http_transport_create";
inline constexpr const char* kHTTPTransportReachableSymbol = "purgelane_http_transport_network_reachable";
