// This program links the services but not the network module, and runs from a
// bundle of its own (Probe.app) whose Contents/Frameworks is the application
// bundle's: it reaches the network exactly as the application does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "core/prefs/CorePreferences.h"
#include "core/refs/CorePreferencesLoad.h"
#include "platform/net/HTTPTransportLoader.h"
#include "services/HTTPSocketBRX.h"
#include "services/MakerWebServer.h"
#include "services/UpdateChecks.h"
#include "tests/fixtures/MakerServer.h"
#include "tests/fixtures/ScopedEnv.h"

namespace {

const char* const kQtNetwork = "libQt6Network.so.6";

bool InProcess(const QString& library)
{
    void* handle = ::dlopen(QFile::encodeName(library).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

QString OwnModulePath()
{
    return HTTPTransportLoader::ModulePathFor(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
}

}  // namespace

TEST(HTTPTransportLoading, TheFirstRequestOpensTheModuleFromTheBundle)
{
    ASSERT_TRUE(OwnModulePath().endsWith("/Probe.app/Contents/Frameworks/libpl_http_transport.so"))
        << OwnModulePath().toStdString();
    // Nothing of the network before the first request.
    ASSERT_FALSE(InProcess(kQtNetwork));
    ASSERT_FALSE(InProcess(OwnModulePath()));
    ASSERT_EQ(::dlsym(RTLD_DEFAULT, kHTTPTransportCreateSymbol), nullptr);

    fixtures::MakerServer server;
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    server.setFile("/feed.xml", "feed");
    server.setFile("/postback/report.php", "thanks");
    fixtures::ScopedEnv serverSetting(MakerWebServer::kSettingVariable, server.baseURL().toUtf8());
    // Where the module comes from is no one's to say from outside: a bundle named in
    // the environment (trusted in tests, for the tools) does not count.
    fixtures::ScopedEnv otherBundle("PURGELANE_APP_DIR", "/nonexistent/Purgelane.app");
    CorePreferences::HasInitialized() = false;
    CorePreferences::Load();
    HTTPSocketBRX::TrustCertificatesForTesting(server.certificatePem());

    HTTPSocketBRX socket;
    EXPECT_FALSE(InProcess(kQtNetwork));
    EXPECT_EQ(socket.Get(MakerWebServer::URLFor("/feed.xml"), 20), QString("feed"));
    EXPECT_EQ(socket.LastErrorCode(), 0);
    socket.SetPostContent("a=b", "application/x-www-form-urlencoded");
    EXPECT_EQ(socket.Post(MakerWebServer::URLFor("/postback/report.php"), 20), QString("thanks"));
    EXPECT_EQ(server.postedBodies("/postback/report.php"), QList<QByteArray>{"a=b"});

    EXPECT_TRUE(InProcess(OwnModulePath()));
    EXPECT_TRUE(InProcess(HTTP_TRANSPORT_MODULE));  // the build's own file, through the bundle link
    EXPECT_TRUE(InProcess(kQtNetwork));
    // Opened for the loader alone, not into the program's global names.
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, kHTTPTransportCreateSymbol), nullptr);

    HTTPSocketBRX::TrustCertificatesForTesting({});
    CorePreferences::HasInitialized() = false;
}

TEST(HTTPTransportLoading, AskingWhetherTheNetworkIsThereOpensTheModule)
{
    ASSERT_FALSE(InProcess(OwnModulePath()));
    CoreBasicUI::SetNetworkCheck(nullptr);
    // Whatever this machine reports; only that the answer came through the module.
    (void)CoreBasicUI::NetworkAvailable();
    EXPECT_TRUE(InProcess(OwnModulePath()));
}

TEST(HTTPTransportLoading, TheApplicationStartsWithoutTheNetworkLibraries)
{
    // The module lies where the application program looks for it.
    const QFileInfo expected(HTTPTransportLoader::ModulePathFor(PURGELANE_PROGRAM));
    EXPECT_TRUE(expected.isFile()) << expected.filePath().toStdString();
    EXPECT_EQ(expected.canonicalFilePath(), QFileInfo(HTTP_TRANSPORT_MODULE).canonicalFilePath());

    QProcess ldd;
    ldd.start("ldd", {PURGELANE_PROGRAM});
    ASSERT_TRUE(ldd.waitForFinished(60000));
    ASSERT_EQ(ldd.exitCode(), 0);
    const QString libraries = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(libraries.contains("libQt6Widgets")) << libraries.toStdString();
    // (Brotli stays: the font library needs it too.)
    for (const char* network : {"Network", "krb5", "gssapi", "libproxy", "keyutils"})
        EXPECT_FALSE(libraries.contains(network, Qt::CaseInsensitive)) << network << "\n" << libraries.toStdString();
}
