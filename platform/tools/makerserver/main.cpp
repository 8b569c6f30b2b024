// makerserver: a stand-in of the maker's web server, for tests and the demo. It
// is no part of the product.
//
//   makerserver --root DIR [--cert FILE --key FILE] [--port N]
//               [--misbehave PATH=MODE]...
//
// It listens on 127.0.0.1 (HTTPS when --cert and --key name a PEM certificate and
// its key, else plain HTTP) and prints the port it got on standard output, alone
// on one line, once it accepts connections. Every connection carries one request
// and is closed after the answer.
//
// What it serves, from the folder DIR:
//   GET PATH      the file DIR/PATH (the query is ignored, so
//                 "/postback/versioncheck.php?type=..." answers with the file
//                 DIR/postback/versioncheck.php); a path ending in "/" answers with
//                 its "index.html". No file: 404. ".." never leaves DIR.
//   POST PATH     records the request, then answers as GET does (DIR/PATH is the
//                 reply file). The raw body goes to DIR/PATH.posted.N and the
//                 request line with its headers to DIR/PATH.posted.N.headers,
//                 N = 1, 2, ... in the order the requests arrived.
//   a proxy's request ("GET http://host:port/path HTTP/1.1") is served like a
//   request for /path, so tests can use one server as a proxy in front of another.
// Every request line is appended to DIR/requests.log.
// The content type is text/xml for a body starting "<?xml", text/html for one
// starting with "<", text/plain otherwise; DIR/PATH.status may hold another
// status code to answer with (e.g. 500).
//
// Misbehaviour for tests, per path: the file DIR/PATH.misbehave (or --misbehave
// PATH=MODE, which wins) holds one of
//   close          close the connection before answering anything
//   headers        send the status line and headers (with the full length), then close
//   partial        send the headers and half of the body, then close
//   nolength       send the whole body without a length, then close (the page
//                  ends where the connection does)
//   delay:MS       wait MS milliseconds, then answer normally
//   trickle:MS     send the headers (with the full length), then the body one
//                  byte every MS milliseconds
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <clocale>
#include <cstdio>
#include <memory>

namespace {

constexpr qsizetype kMaxRequestBytes = 32 * 1024 * 1024;

struct Options {
    QString root;
    QHash<QString, QString> misbehave;  // path -> mode
};

QString SafeRelativePath(const QString& path)
{
    QStringList parts;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..") || part == QLatin1String(".")) return QString();
        parts << part;
    }
    QString rel = parts.join(QLatin1Char('/'));
    if (rel.isEmpty() || path.endsWith(QLatin1Char('/'))) rel += rel.isEmpty() ? "index.html" : "/index.html";
    return rel;
}

QByteArray ContentType(const QByteArray& body)
{
    const QByteArray start = body.trimmed().left(5);
    if (start.startsWith("<?xml")) return "text/xml; charset=utf-8";
    if (start.startsWith("<")) return "text/html; charset=utf-8";
    return "text/plain; charset=utf-8";
}

QByteArray ReadFile(const QString& path, bool* found = nullptr)
{
    QFile file(path);
    const bool ok = QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
    if (found) *found = ok;
    return ok ? file.readAll() : QByteArray();
}

void AppendFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::Append)) file.write(bytes);
}

class Connection : public QObject {
public:
    Connection(QTcpSocket* socket, const Options& options) : QObject(socket), m_socket(socket), m_options(options)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this] { onReadyRead(); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void onReadyRead()
    {
        if (m_answered) return;
        m_buffer += m_socket->readAll();
        if (m_buffer.size() > kMaxRequestBytes) return finish();
        const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) return;
        const QByteArray head = m_buffer.left(headerEnd);
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        qsizetype length = 0;
        for (const QByteArray& line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        if (length < 0 || length > kMaxRequestBytes) return finish();
        if (m_buffer.size() < headerEnd + 4 + length) return;
        m_answered = true;
        answer(requestLine.value(0), requestLine.value(1), head, m_buffer.mid(headerEnd + 4, length));
    }

    void answer(const QByteArray& method, const QByteArray& target, const QByteArray& head, const QByteArray& body)
    {
        const QDir root(m_options.root);
        AppendFile(root.filePath("requests.log"), method + ' ' + target + '\n');
        QUrl url = QUrl::fromEncoded(target);
        QString path = url.path();
        if (path.isEmpty()) path = QStringLiteral("/");
        const QString rel = SafeRelativePath(path);
        if (rel.isEmpty()) return send(400, "bad path\n", QString());
        const QString file = root.filePath(rel);

        if (method == "POST") {
            int n = 1;
            while (QFileInfo::exists(file + ".posted." + QString::number(n))) ++n;
            const QString posted = file + ".posted." + QString::number(n);
            QDir().mkpath(QFileInfo(file).absolutePath());
            AppendFile(posted + ".headers", head + "\r\n");
            AppendFile(posted, body);
        }

        QString mode = QString::fromUtf8(ReadFile(file + ".misbehave")).trimmed();
        if (m_options.misbehave.contains(path)) mode = m_options.misbehave.value(path);
        if (mode.startsWith(QLatin1String("delay:"))) {
            const int ms = mode.mid(6).toInt();
            QPointer<Connection> self(this);
            QTimer::singleShot(ms, this, [self, file] {
                if (self) self->sendFile(file, QString());
            });
            return;
        }
        sendFile(file, mode);
    }

    void sendFile(const QString& file, const QString& mode)
    {
        bool found = false;
        const QByteArray body = ReadFile(file, &found);
        int status = found ? 200 : 404;
        const QByteArray statusText = ReadFile(file + ".status").trimmed();
        if (found && !statusText.isEmpty()) status = statusText.toInt();
        send(status, found ? body : QByteArray("not found\n"), mode);
    }

    void send(int status, const QByteArray& body, const QString& mode)
    {
        if (mode == QLatin1String("close")) return finish();
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + (status < 400 ? " OK" : " Error") + "\r\n";
        head += "Content-Type: " + ContentType(body) + "\r\n";
        if (mode != QLatin1String("nolength")) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);
        if (mode == QLatin1String("headers")) return finish();
        if (mode == QLatin1String("partial")) {
            m_socket->write(body.left(body.size() / 2));
            return finish();
        }
        if (mode.startsWith(QLatin1String("trickle:"))) return trickle(body, mode.mid(8).toInt());
        m_socket->write(body);
        finish();
    }

    void trickle(const QByteArray& body, int intervalMs)
    {
        m_socket->flush();
        if (body.isEmpty()) return finish();
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [this, timer, body, sent = qsizetype(0)]() mutable {
            m_socket->write(body.mid(sent++, 1));
            m_socket->flush();
            if (sent < body.size()) return;
            timer->stop();
            finish();
        });
        timer->start(intervalMs);
    }

    void finish()
    {
        m_answered = true;
        m_socket->flush();
        m_socket->disconnectFromHost();
    }

    QTcpSocket* m_socket;
    const Options& m_options;
    QByteArray m_buffer;
    bool m_answered = false;
};

int Fail(const char* text)
{
    std::fprintf(stderr, "makerserver: %s\n", text);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The application object took the user's locale for the C library as well: the
    // numbers we read and write stay in the C locale's form.
    std::setlocale(LC_NUMERIC, "C");
    Options options;
    QString certPath, keyPath;
    quint16 port = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const QString value = args.value(i + 1);
        if (a == QLatin1String("--root")) {
            options.root = value;
            ++i;
        } else if (a == QLatin1String("--cert")) {
            certPath = value;
            ++i;
        } else if (a == QLatin1String("--key")) {
            keyPath = value;
            ++i;
        } else if (a == QLatin1String("--port")) {
            port = static_cast<quint16>(value.toUInt());
            ++i;
        } else if (a == QLatin1String("--misbehave")) {
            const qsizetype eq = value.indexOf(QLatin1Char('='));
            if (eq <= 0) return Fail("--misbehave takes PATH=MODE");
            options.misbehave.insert(value.left(eq), value.mid(eq + 1));
            ++i;
        } else {
            return Fail("usage: makerserver --root DIR [--cert FILE --key FILE] [--port N] [--misbehave PATH=MODE]");
        }
    }
    if (options.root.isEmpty() || !QFileInfo(options.root).isDir()) return Fail("--root must name a folder");

    std::unique_ptr<QTcpServer> server;
    if (!certPath.isEmpty() || !keyPath.isEmpty()) {
        const QList<QSslCertificate> chain = QSslCertificate::fromPath(certPath, QSsl::Pem);
        QFile keyFile(keyPath);
        if (chain.isEmpty() || !keyFile.open(QIODevice::ReadOnly)) return Fail("cannot read --cert or --key");
        const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        if (key.isNull()) return Fail("--key is no RSA key in PEM form");
        auto sslServer = std::make_unique<QSslServer>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificateChain(chain);
        config.setPrivateKey(key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        sslServer->setSslConfiguration(config);
        server = std::move(sslServer);
    } else {
        server = std::make_unique<QTcpServer>();
    }
    QObject::connect(server.get(), &QTcpServer::pendingConnectionAvailable, server.get(), [&server, &options] {
        while (QTcpSocket* socket = server->nextPendingConnection()) new Connection(socket, options);
    });
    if (!server->listen(QHostAddress::LocalHost, port)) return Fail("cannot listen on 127.0.0.1");
    std::printf("%u\n", static_cast<unsigned>(server->serverPort()));
    std::fflush(stdout);
    return app.exec();
}
