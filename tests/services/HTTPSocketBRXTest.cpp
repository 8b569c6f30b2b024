#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <limits>
#include <optional>

#include "platform/core/values/SystemLog.h"
#include "platform/net/HTTPTransportLoader.h"
#include "services/ErrorCodeHandler.h"
#include "services/HTTPSocketBRX.h"
#include "tests/services/ServicesFixture.h"

using fixtures::MakerServer;
using servicestest::ServerHome;
using servicestest::WaitFor;

namespace {

// What one request ended in.
struct Outcome {
    std::optional<int32_t> error;
    std::optional<QString> page;
    int32_t status = 0;
    int connected = 0;
    int headers = 0;
    int32_t progressBytes = 0;
    bool done() const { return error || page; }
};

void Record(HTTPSocketBRX& socket, Outcome& outcome)
{
    socket.events.Error = [&outcome](int32_t code) { outcome.error = code; };
    socket.events.PageReceived = [&outcome](const QString&, int32_t status, const HTTPSocketBRX::Headers&,
                                            const QString& content) {
        outcome.status = status;
        outcome.page = content;
    };
    socket.events.Connected = [&outcome] { ++outcome.connected; };
    socket.events.HeadersReceived = [&outcome](const HTTPSocketBRX::Headers&, int32_t) { ++outcome.headers; };
    socket.events.ReceiveProgress = [&outcome](int32_t bytes, int32_t, const QByteArray&) {
        outcome.progressBytes += bytes;
    };
}

}  // namespace

TEST(ErrorCodeHandlerTest, TextsOfTheCodes)
{
    EXPECT_EQ(ErrorCodeHandler::GetSocketErrorMsg(102), QString());
    EXPECT_EQ(ErrorCodeHandler::GetSocketErrorMsg(101), QString());
    EXPECT_EQ(ErrorCodeHandler::GetSocketErrorMsg(104), QString());
    EXPECT_EQ(ErrorCodeHandler::GetSocketErrorMsg(7), QString("Unknown Socket Error\n\nCode: 7"));
    EXPECT_TRUE(ErrorCodeHandler::GetSocketErrorMsg(-1).endsWith("Code: -1"));
    EXPECT_EQ(ErrorCodeHandler::GetSocketErrorMsg(103),
              QString("NameResolutionError (Code 103)\n\nUnable to resolve the address that was specified. A prime "
                      "example of this would be a mistyped IP address, or a domain name of an unknown or unreachable "
                      "host. This could be casued by a lack of an Internet connection if trying to connect to a web "
                      "site."));
    EXPECT_TRUE(ErrorCodeHandler::GetSocketErrorMsg(108).endsWith(
        "socket requested.\n\nPlease quit other applications to free up system memory and then try again."));
    for (int32_t code : {100, 105, 106, 107})
        EXPECT_TRUE(ErrorCodeHandler::GetSocketErrorMsg(code).contains(QString("(Code %1)\n\n").arg(code))) << code;
}

TEST(HTTPSocketBRXTest, GetsAPageOverTLSAndPostsABody)
{
    ServerHome env;
    ASSERT_TRUE(env.server.started()) << env.server.error().toStdString();
    env.server.setFile("/feed.xml", "<?xml version='1.0'?><r>ok</r>");
    env.server.setFile("/postback/report.php", "thanks");

    HTTPSocketBRX socket;
    Outcome got;
    Record(socket, got);
    socket.Get(MakerWebServer::URLFor("/feed.xml?x=1"));
    EXPECT_TRUE(socket.IsConnected());
    ASSERT_TRUE(WaitFor([&] { return got.done(); }));
    EXPECT_EQ(got.page.value_or("?"), QString("<?xml version='1.0'?><r>ok</r>"));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.connected, 1);
    EXPECT_EQ(got.headers, 1);
    EXPECT_EQ(got.progressBytes, 30);
    EXPECT_FALSE(socket.IsConnected());

    socket.SetPostContent("name=a%2Bb&mail=x", "application/x-www-form-urlencoded");
    EXPECT_EQ(socket.Post(MakerWebServer::URLFor("/postback/report.php"), 10), QString("thanks"));
    ASSERT_EQ(env.server.postedBodies("/postback/report.php").size(), 1);
    EXPECT_EQ(env.server.postedBodies("/postback/report.php").first(), QByteArray("name=a%2Bb&mail=x"));
    EXPECT_TRUE(env.server.postedHeaders("/postback/report.php")
                    .first()
                    .contains("Content-Type: application/x-www-form-urlencoded"));

    // The waiting download into a file.
    const QString target = env.home.tmp() + "/feed-copy.xml";
    EXPECT_TRUE(socket.Get(MakerWebServer::URLFor("/feed.xml"), FolderItem(target), 10));
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("<?xml version='1.0'?><r>ok</r>"));

    // An HTTP error status is a page, not an error.
    Outcome missing;
    Record(socket, missing);
    socket.Get(MakerWebServer::URLFor("/nothing-here"));
    ASSERT_TRUE(WaitFor([&] { return missing.done(); }));
    EXPECT_EQ(missing.status, 404);
    EXPECT_FALSE(missing.error);
}

TEST(HTTPSocketBRXTest, FailuresEndInTheirErrorCodes)
{
    struct Case {
        const char* mode;
        int32_t code;  // 0: the page arrives
    };
    ServerHome env;
    ASSERT_TRUE(env.server.started()) << env.server.error().toStdString();
    env.server.setFile("/page.html", QByteArray("<html><body>") + QByteArray(2000, 'x') + "</body></html>");
    // The server that falls silent does so for longer than a test waits; the
    // others are given a silence just as long, so that a loaded machine's pause
    // is never taken for theirs.
    for (const Case& c : {Case{"close", 102}, Case{"headers", 102}, Case{"partial", 102}, Case{"nolength", 0},
                          Case{"delay:60000", -1}}) {
        env.server.setMisbehaviour("/page.html", c.mode);
        HTTPSocketBRX socket;
        socket.SetTimeoutBRX(c.code == -1 ? 0.5 : 60);
        Outcome got;
        Record(socket, got);
        socket.Get(MakerWebServer::URLFor("/page.html"));
        ASSERT_TRUE(WaitFor([&] { return got.done(); })) << c.mode;
        if (c.code == 0) {
            EXPECT_FALSE(got.error) << c.mode;
            EXPECT_EQ(got.page.value_or("").size(), 2026) << c.mode;
        } else {
            EXPECT_EQ(got.error.value_or(0), c.code) << c.mode;
            EXPECT_EQ(socket.LastErrorCode(), c.code) << c.mode;
            EXPECT_FALSE(got.page) << c.mode;
        }
    }
}

// A server that sends a byte now and then never falls silent: the deadline ends
// the request all the same, with the silence's code, and the socket is free again.
// The whole reply would take minutes and the socket waits out a silence longer
// than the test waits, so only the deadline can end the request in time.
TEST(HTTPSocketBRXTest, ADeadlineEndsARequestThatNeverFallsSilent)
{
    ServerHome env;
    ASSERT_TRUE(env.server.started()) << env.server.error().toStdString();
    env.server.setFile("/slow.xml", QByteArray(2000, 'x'));
    env.server.setMisbehaviour("/slow.xml", "trickle:100");
    HTTPSocketBRX socket;
    socket.SetTimeoutBRX(60);
    socket.SetDeadlineBRX(1.5);
    Outcome got;
    Record(socket, got);
    socket.Get(MakerWebServer::URLFor("/slow.xml"));
    ASSERT_TRUE(WaitFor([&] { return got.done(); }));
    EXPECT_EQ(got.error.value_or(0), -1);
    EXPECT_LT(got.progressBytes, 2000);
    EXPECT_FALSE(got.page);
    EXPECT_FALSE(socket.IsConnected());

    env.server.setMisbehaviour("/slow.xml", QString());
    Outcome again;
    Record(socket, again);
    socket.Get(MakerWebServer::URLFor("/slow.xml"));
    ASSERT_TRUE(WaitFor([&] { return again.done(); }));
    EXPECT_EQ(again.page.value_or(QString()).size(), 2000);
}

TEST(HTTPSocketBRXTest, RefusesUntrustedCertificatesPlainHttpAndOversizedReplies)
{
    ServerHome env;
    ASSERT_TRUE(env.server.started()) << env.server.error().toStdString();
    env.server.setFile("/big", QByteArray(HTTPSocketBRX::kMaxReplyBytes + 1, 'a'));
    env.server.setFile("/small", "small");
    HTTPSocketBRX socket;
    {
        Outcome got;
        Record(socket, got);
        socket.Get(MakerWebServer::URLFor("/big"));
        ASSERT_TRUE(WaitFor([&] { return got.done(); }));
        EXPECT_EQ(got.error.value_or(0), 108);
    }
    {
        // The server's address over plain http, while the setting says https.
        Outcome got;
        Record(socket, got);
        socket.Get(QString("http://127.0.0.1:%1/small").arg(env.server.port()));
        ASSERT_TRUE(WaitFor([&] { return got.done(); }));
        EXPECT_EQ(got.error.value_or(0), 106);
        got = Outcome();
        socket.Get(QString("file:///etc/passwd"));
        EXPECT_FALSE(socket.IsConnected());
        ASSERT_TRUE(WaitFor([&] { return got.done(); }));
        EXPECT_EQ(got.error.value_or(0), 106);
    }
    {
        // A new socket: nothing of the trusted connections before carries over.
        HTTPSocketBRX::TrustCertificatesForTesting({});
        HTTPSocketBRX untrusting;
        Outcome got;
        Record(untrusting, got);
        untrusting.Get(MakerWebServer::URLFor("/small"));
        ASSERT_TRUE(WaitFor([&] { return got.done(); }));
        EXPECT_EQ(got.error.value_or(0), 6);  // the TLS handshake failed
        EXPECT_FALSE(got.page);
    }
    EXPECT_EQ(env.server.requests().size(), 1);  // only /big reached the server
}

TEST(HTTPSocketBRXTest, CloseSilencesTheSocket)
{
    ServerHome env;
    ASSERT_TRUE(env.server.started()) << env.server.error().toStdString();
    env.server.setFile("/slow", "late");
    env.server.setMisbehaviour("/slow", "delay:300");
    Outcome got;
    {
        HTTPSocketBRX socket;
        Record(socket, got);
        socket.Get(MakerWebServer::URLFor("/slow"));
        socket.CloseBRX();
        EXPECT_FALSE(socket.IsConnected());
    }
    auto destroyed = std::make_unique<HTTPSocketBRX>();
    Record(*destroyed, got);
    destroyed->Get(MakerWebServer::URLFor("/slow"));
    destroyed.reset();
    // The same slow answer asked for once more and received: the server has
    // answered every request before it by then.
    HTTPSocketBRX later;
    Outcome after;
    Record(later, after);
    later.Get(MakerWebServer::URLFor("/slow"));
    ASSERT_TRUE(WaitFor([&] { return after.done(); }));
    EXPECT_EQ(after.page.value_or("?"), QString("late"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(got.done());
    EXPECT_EQ(got.connected + got.headers, 0);
}

TEST(HTTPSocketBRXTest, ProxyPreferencesReachTheSocket)
{
    struct Case {
        const char* name;
        bool enabled;
        const char* address;         // "proxy": the proxy server's address
        std::optional<double> port;  // nullopt: not stored (80); -1: the proxy's port
        bool throughProxy;
    };
    ServerHome env(MakerServer::Scheme::Http);
    MakerServer proxy(MakerServer::Scheme::Http);
    ASSERT_TRUE(env.server.started() && proxy.started());
    env.server.setFile("/page", "direct");
    proxy.setFile("/page", "proxied");
    for (const Case& c : {Case{"off", false, "proxy", -1, false}, Case{"on", true, "proxy", -1, true},
                          Case{"no address", true, "", -1, false}, Case{"port 0", true, "proxy", 0, false},
                          Case{"port NaN", true, "proxy", std::numeric_limits<double>::quiet_NaN(), false}}) {
        CorePreferences::SetPrefsValue("ProxyEnabled", c.enabled, false);
        CorePreferences::SetPrefsValue("ProxyAddress",
                                       QString(c.address) == "proxy" ? QString("127.0.0.1") : QString(c.address));
        if (c.port) CorePreferences::SetPrefsValue("ProxyPort", *c.port == -1 ? double(proxy.port()) : *c.port, false);
        HTTPSocketBRX socket;
        Outcome got;
        Record(socket, got);
        socket.Get(MakerWebServer::URLFor("/page"));
        ASSERT_TRUE(WaitFor([&] { return got.done(); })) << c.name;
        EXPECT_EQ(got.page.value_or("?"), QString(c.throughProxy ? "proxied" : "direct")) << c.name;
    }
    EXPECT_EQ(proxy.requests(), QStringList{QString("GET %1/page").arg(env.server.baseURL())});

    // Without a stored port an enabled proxy uses port 80; switching the proxy off
    // later leaves what an earlier request set on the same socket.
    CorePreferences::SetPrefsValue("ProxyPort", 0.0, true);
    CorePreferences::SetPrefsValue("ProxyEnabled", true, false);
    HTTPSocketBRX socket;
    socket.SetProxyBRX();
    EXPECT_EQ(socket.HTTPProxyAddress, QString("127.0.0.1"));
    EXPECT_EQ(socket.HTTPProxyPort, 80);
    CorePreferences::SetPrefsValue("ProxyEnabled", false, false);
    socket.SetProxyBRX();
    EXPECT_EQ(socket.HTTPProxyPort, 80);
}

TEST(HTTPSocketBRXTest, ANetworkModuleThatCannotBeLoadedEndsTheRequestInError100)
{
    ServerHome env;
    ASSERT_TRUE(env.server.started()) << env.server.error().toStdString();
    env.server.setFile("/page", "served");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString notALibrary = dir.filePath("libpl_http_transport.so");
    {
        QFile text(notALibrary);
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("not a library\n");
    }
    // A library that opens but has no transport in it: Qt Core, already in the process.
    Dl_info qtCore{};
    ASSERT_NE(::dladdr(reinterpret_cast<void*>(&QCoreApplication::applicationName), &qtCore), 0);

    struct Case {
        QString path;
        QString logged;
    };
    for (const Case& c : {Case{dir.filePath("missing/libpl_http_transport.so"), "cannot open the network module"},
                          Case{notALibrary, "cannot open the network module"},
                          Case{QString::fromLocal8Bit(qtCore.dli_fname), "lacks its entry points"}}) {
        SCOPED_TRACE(c.path.toStdString());
        HTTPTransportLoader::SetModulePathForTesting(c.path);
        SystemLog::Capture log;
        HTTPSocketBRX socket;
        Outcome got;
        Record(socket, got);
        socket.Get(MakerWebServer::URLFor("/page"));
        EXPECT_FALSE(socket.IsConnected());
        ASSERT_TRUE(WaitFor([&] { return got.done(); }));
        EXPECT_EQ(got.error.value_or(0), 100);
        EXPECT_FALSE(got.page);
        EXPECT_TRUE(log.contains(c.logged)) << log.lines().join("\n").toStdString();
        // The waiting forms end the same way instead of waiting for their timeout.
        socket.SetPostContent("a=b", "application/x-www-form-urlencoded");
        EXPECT_EQ(socket.Post(MakerWebServer::URLFor("/page"), 30), QString());
        EXPECT_EQ(socket.LastErrorCode(), 100);
        EXPECT_FALSE(socket.Get(MakerWebServer::URLFor("/page"), FolderItem(env.home.tmp() + "/copy"), 30));
        EXPECT_FALSE(QFile::exists(env.home.tmp() + "/copy"));
        // Without the module nobody can tell: the network counts as there.
        EXPECT_TRUE(HTTPTransportLoader::NetworkReachable());
    }
    EXPECT_TRUE(env.server.requests().isEmpty());
    EXPECT_EQ(ErrorCodeHandler::GetSocketErrorMsg(100).left(27), QString("OpenDriverError (Code 100)\n"));

    // The module linked into this test serves again once the look-up is the normal one.
    HTTPTransportLoader::SetModulePathForTesting(QString());
    HTTPSocketBRX socket;
    EXPECT_EQ(socket.Get(MakerWebServer::URLFor("/page"), 10), QString("served"));
}
