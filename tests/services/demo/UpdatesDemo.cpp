// The update, release-notes and announcement windows, filled from the stand-in
// of the maker's server, for the screenshot script (scripts/screenshots/30-updates.sh).
//
//   updates_demo --show update|hostile|download-failed|notes|notice|settings --screenshot FILE
//
// "hostile" offers the update with release notes as a compromised server could
// write them (scripts, pictures and style sheets of local devices, styles, links
// to scripts, thirty nested tables): the window shows what passes the sanitiser.
// "download-failed" presses Download on a desktop that cannot open the address:
// the message that names it.
//
// It starts the stand-in server over HTTPS with a generated certificate, points the
// server setting at it, runs the check that opens the window and saves a PNG of
// the screen once the window is up.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>

#include "core/files/FolderItemExtension.h"
#include "core/prefs/CorePreferences.h"
#include "core/refs/CorePreferencesLoad.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "platform/core/values/PlatformHooks.h"
#include "services/CoreWhiteLabel.h"
#include "services/HTTPSocketBRX.h"
#include "services/LegacyUpdateEngine.h"
#include "services/MakerWebServer.h"
#include "services/UpdateChecks.h"
#include "services/ccBrellixWideSettings.h"
#include "services/wndUpdateAvailable.h"
#include "tests/fixtures/MakerServer.h"
#include "tests/fixtures/ScreenWhenReady.h"
#include "ui/window/WindowBRX.h"

namespace {

const char* kFeed = R"(<?xml version="1.0" encoding="utf-8"?>
<versions>
  <purgelane>
    <version>1.1.0</version>
    <macpath>https://www.brellix.example/downloads/Purgelane-1.1.0.zip</macpath>
    <releasenotes><![CDATA[
<h3>Purgelane 1.1.0</h3>
<p>This release makes finding leftovers faster and safer.</p>
<ul>
  <li><b>Faster leftover scans</b> of large Library folders.</li>
  <li>The Unsupported pane now explains why an application cannot run.</li>
  <li>Erasing asks for administrator rights only when an item needs them.</li>
  <li>Fixed: the operation log kept an empty line at its end.</li>
</ul>
<p><b>Requirements:</b> Mac OS X 10.7 or later.</p>
<p><a href="https://www.brellix.example/products/purgelane/">Product page</a></p>
]]></releasenotes>
  </purgelane>
</versions>
)";

// Release notes as a compromised server could write them.
QString HostileFeed()
{
    QString tables;
    for (int level = 1; level <= 30; ++level) tables += QStringLiteral("<table border=1><tr><td>Level %1 ").arg(level);
    for (int level = 1; level <= 30; ++level) tables += QStringLiteral("</td></tr></table>");
    const QString notes =
        QStringLiteral(
            "<h3 style='font-size:400px'>Purgelane 1.1.0</h3>"
            "<p onclick='steal()'>This release makes finding leftovers faster and safer.</p>"
            "<script>document.write('<h1>injected</h1>')</script>"
            "<img src='/dev/zero'><link rel='stylesheet' href='/dev/zero'>"
            "<ul><li><b>Faster leftover scans</b> of large Library folders.<li>Fixed: the operation log "
            "kept an empty line at its end.</ul>"
            "<p><a href='javascript:steal()'>Not a web link</a> and the "
            "<a href='https://www.brellix.example/products/purgelane/'>product page</a>.</p>") +
        tables;
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?><versions><purgelane><version>1.1.0</version>"
               "<macpath>https://www.brellix.example/downloads/Purgelane-1.1.0.zip</macpath>"
               "<releasenotes><![CDATA[") +
           notes + QStringLiteral("]]></releasenotes></purgelane></versions>");
}

const char* kNotice = R"(<?xml version="1.0" encoding="utf-8"?>
<notices>
  <latestnotice>
    <UUID>42</UUID>
    <message><![CDATA[
<html><body style="font-family: sans-serif; margin: 16px;">
<h2>Scheduled maintenance this Sunday</h2>
<p>Our update and support servers will be offline on Sunday between 02:00 and 04:00 UTC.</p>
<p>Update checks made during that time will report an error; please try again later.
Your copy of Purgelane keeps working as usual.</p>
<p>Thank you for using Brellix Software.</p>
</body></html>
]]></message>
  </latestnotice>
</notices>
)";

const char* kHistory = R"(<html><head><title>Version History</title></head>
<body style="font-family: sans-serif; margin: 14px;">
<h2>Purgelane Version History</h2>
<h3>1.0.0</h3>
<ul>
  <li>First release: remove applications together with what they leave in your Library.</li>
  <li>Find the leftovers of applications that are already gone.</li>
  <li>List the applications that cannot run on this computer.</li>
  <li>Three erasure modes, from a plain erase to seven overwrite passes.</li>
</ul>
<h3>0.9.0 (beta)</h3>
<ul>
  <li>Public beta.</li>
</ul>
</body></html>
)";

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    QCommandLineOption show(QStringLiteral("show"),
                            QStringLiteral("update, hostile, download-failed, notes, notice or settings"),
                            QStringLiteral("what"));
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save a PNG of the screen."),
                                  QStringLiteral("file"));
    parser.addOption(show);
    parser.addOption(screenshot);
    parser.addHelpOption();
    parser.process(app);

    fixtures::MakerServer server;
    if (!server.started()) {
        std::fprintf(stderr, "updates_demo: %s\n", qPrintable(server.error()));
        return 1;
    }
    server.setFile(QStringLiteral("/postback/versioncheck.php"), kFeed);
    server.setFile(QStringLiteral("/postback/checkannouncements.php"), kNotice);
    server.setFile(QStringLiteral("/purgelane/versionhistory.html"), kHistory);
    qputenv(MakerWebServer::kSettingVariable, server.baseURL().toUtf8());
    EnvironmentTrust::TrustForTesting(true);  // also when the screenshots run as root
    // The demo trusts the certificate it has just generated for its own server.
    HTTPSocketBRX::TrustCertificatesForTesting(server.certificatePem());
    CorePreferences::Load();

    const QString what = parser.value(show);
    // What the picture waits for: a window of the kind on the screen.
    const auto shown = [](const char* kind) {
        return [kind] {
            for (QWidget* w : fixtures::VisibleWindows())
                if (w->inherits(kind)) return true;
            return false;
        };
    };
    std::function<bool()> ready;
    QTemporaryDir bundle;
    HTTPSocketBRX download;
    WindowBRX* settings = nullptr;
    if (what == QLatin1String("update") || what == QLatin1String("hostile")) {
        if (what == QLatin1String("hostile"))
            server.setFile(QStringLiteral("/postback/versioncheck.php"), HostileFeed().toUtf8());
        Startup::StandardInitialize_ConfigureSU(true, false);
        CoreBasicUI::ShowCheckForUpdates(false);
        ready = shown("wndUpdateAvailable");
    } else if (what == QLatin1String("download-failed")) {
        PlatformHooks::SetUrlOpener([](const QString&, const PlatformHooks::OpenDone& done) { done(false); });
        Startup::StandardInitialize_ConfigureSU(true, false);
        CoreBasicUI::ShowCheckForUpdates(false);
        // Pressed as soon as the check has put the window up.
        auto* press = new QTimer(&app);
        QObject::connect(press, &QTimer::timeout, [press] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* update = qobject_cast<wndUpdateAvailable*>(w); update && update->isVisible()) {
                    press->stop();
                    update->btnClose()->click();
                    return;
                }
        });
        press->start(100);
        ready = shown("MessageBoxWindowBRX");
    } else if (what == QLatin1String("notice")) {
        CoreWhiteLabel::CreateWebNoticeChecker();
        CoreWhiteLabel::CheckForWebNotices();
        ready = shown("wndWebNotice");
    } else if (what == QLatin1String("notes")) {
        // The release notes come down from the server into a bundle of the demo's own.
        QDir(bundle.path()).mkpath(QStringLiteral("Purgelane.app/Contents/Resources"));
        FolderItemExtension::SetApplicationBundleOverride(bundle.filePath(QStringLiteral("Purgelane.app")));
        download.events.DownloadComplete = [](const QString&, int32_t, const HTTPSocketBRX::Headers&,
                                              const FolderItem&) { CoreWhiteLabel::ShowReleaseNotes(); };
        download.Get(
            MakerWebServer::URLFor(QStringLiteral("/purgelane/versionhistory.html")),
            FolderItem(bundle.filePath(QStringLiteral("Purgelane.app/Contents/Resources/versionhistory.html"))));
        ready = shown("wndVersionHistory");
    } else if (what == QLatin1String("settings")) {
        // The update pane as the preferences window holds it, while a check runs.
        server.setMisbehaviour(QStringLiteral("/postback/versioncheck.php"), QStringLiteral("delay:60000"));
        Startup::StandardInitialize_ConfigureSU(true, false);
        settings = new WindowBRX();
        settings->setWindowTitle(QStringLiteral("General"));
        auto* content = new QWidget(settings);
        settings->setCentralWidget(content);
        auto* pane = new ccBrellixWideSettings(content);
        pane->setGeometry(16, 10, 449, 62);
        pane->ConfigureControls();
        settings->resize(481, 90);
        settings->move(120, 120);
        settings->Show(true);
        CoreBasicUI::ShowCheckForUpdates(true);
        QPushButton* checkNow = pane->btnCheckNow();
        ready = [checkNow] { return checkNow->text() == QLatin1String("Checking..."); };
    } else {
        std::fprintf(stderr, "updates_demo: --show update|hostile|download-failed|notes|notice|settings\n");
        return 2;
    }

    const QString file = parser.value(screenshot);
    if (file.isEmpty())
        fixtures::WhenReady(
            ready, [] { QApplication::exit(0); }, "the window");
    else
        fixtures::ShootWhenReady(file, ready);
    const int result = app.exec();
    Startup::ReleaseUpdateObjects();
    return result;
}
