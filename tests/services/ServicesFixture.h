#pragma once
// What the services' tests share: a fresh home with loaded preferences, the
// stand-in server (HTTPS with its certificate trusted unless a test asks for plain
// HTTP) named by the server setting, a stand-in of the preferences window, and a
// wait on the event loop.
#include <gtest/gtest.h>
#include <QTest>

#include <functional>
#include <memory>

#include "core/prefs/CorePreferences.h"
#include "core/refs/CorePreferencesLoad.h"
#include "services/HTTPSocketBRX.h"
#include "services/MakerWebServer.h"
#include "services/ccBrellixWideSettings.h"
#include "tests/fixtures/MakerServer.h"
#include "tests/fixtures/ScopedEnv.h"
#include "tests/fixtures/SystemRoot.h"
#include "tests/fixtures/TempHome.h"
#include "ui/window/WindowBRX.h"

namespace servicestest {

class ServerHome {
public:
    explicit ServerHome(fixtures::MakerServer::Scheme scheme = fixtures::MakerServer::Scheme::Https,
                        const QStringList& serverArgs = {})
        : server(scheme, serverArgs), m_env(MakerWebServer::kSettingVariable, server.baseURL().toUtf8())
    {
        CorePreferences::HasInitialized() = false;
        CorePreferences::Load();
        HTTPSocketBRX::TrustCertificatesForTesting(server.certificatePem());
    }
    ~ServerHome()
    {
        HTTPSocketBRX::TrustCertificatesForTesting({});
        CorePreferences::HasInitialized() = false;
    }

    fixtures::TempHome home;
    fixtures::SystemRoot root;
    fixtures::MakerServer server;

private:
    fixtures::ScopedEnv m_env;
};

// A stand-in of the preferences window: any window that holds the update pane.
struct SettingsWindow {
    SettingsWindow() : window(new WindowBRX()), pane(new ccBrellixWideSettings(window))
    {
        window->setCentralWidget(pane);
        pane->ConfigureControls();
        window->show();
    }
    WindowBRX* window;
    ccBrellixWideSettings* pane;
};

// Runs the event loop until the condition holds (or a generous limit passes).
inline bool WaitFor(const std::function<bool()>& condition)
{
    return QTest::qWaitFor(condition, 20000);
}

}  // namespace servicestest
