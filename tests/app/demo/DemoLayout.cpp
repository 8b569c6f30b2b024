// Lays out the demo that scripts/run starts the application on: a home and a system
// root below one folder, with a few applications and the files they keep in the
// home, leftovers of applications that are gone in each of the ten places the
// leftover scan looks, an application that needs a newer system and one built for
// another processor, and the files the stand-in of the maker's server answers with.
// Usage: demo_layout <folder>; the folder must not exist yet. It ends in an error
// unless every file of the demo was written.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/Leftovers.h"

using fixtures::AppBundle;
using fixtures::Leftovers;

namespace {

struct DemoApp {
    const char* fileName;
    const char* identifier;
    const char* name;
    const char* version;
};

// Applications with the files they keep in the home.
const DemoApp kInstalled[] = {
    {"Inkwell.app", "com.northwind.inkwell", "Inkwell", "3.2"},
    {"Tally Sheets.app", "com.northwind.tallysheets", "Tally Sheets", "1.8"},
    {"Harbor Chat.app", "org.harborsoft.harborchat", "Harbor Chat", "5.0.1"},
};

void relatedItems(const QString& home, const DemoApp& app)
{
    const QString id = QLatin1String(app.identifier);
    const QString name = QLatin1String(app.name);
    Leftovers::plist(home + "/Library/Preferences/" + id + ".plist",
                     {{"LastOpened", "today"}, {"WindowWidth", 800}, {"ShowSidebar", true}});
    Leftovers::folder(home + "/Library/Application Support/" + name,
                      {{"Library.db", 2'400'000}, {"Templates/Letter.tpl", 18'000}, {"Templates/Memo.tpl", 9'000}});
    Leftovers::folder(home + "/Library/Caches/" + id, {{"Cache.db", 5'200'000}, {"fsCachedData/0001", 300'000}});
    Leftovers::folder(home + "/Library/Saved Application State/" + id + ".savedState", {{"windows.plist", 4'000}});
    Leftovers::folder(home + "/Library/Logs/" + name, {{"Activity.log", 64'000}});
    Leftovers::folder(home + "/Documents/" + name + " Files", {{"Welcome.txt", 1'200}});
}

// A product that was removed and left its files in every place the scan looks.
void leftovers(const QString& home, const QString& system)
{
    const QString id = QStringLiteral("com.fieldnote.quillpad");
    const QString name = QStringLiteral("Quillpad");
    Leftovers::plist(home + "/Library/Preferences/" + id + ".plist", {{"FontSize", 13}});
    Leftovers::folder(home + "/Library/Application Support/" + name, {{"Notes.sqlite", 3'100'000}});
    Leftovers::folder(home + "/Library/Caches/" + id, {{"Cache.db", 820'000}});
    Leftovers::folder(home + "/Library/Containers/" + id, {{"Data/Library/Preferences/" + id + ".plist", 2'000}});
    Leftovers::plist(home + "/Library/LaunchAgents/" + id + ".helper.plist", {{"Label", id + ".helper"}});
    Leftovers::folder(home + "/Library/Logs/" + name, {{"Sync.log", 150'000}});
    Leftovers::folder(home + "/Library/Saved Application State/" + id + ".savedState", {{"windows.plist", 3'000}});
    Leftovers::folder(home + "/Library/" + name, {{"Plugins/Markdown.bundle/Info", 6'000}});
    Leftovers::folder(home + "/Documents/" + name, {{"Shopping.qnote", 2'000}, {"Ideas.qnote", 5'500}});
    Leftovers::folder(system + "/Users/Shared/" + name, {{"Shared Notes.qnote", 12'000}});
    // A second one, smaller, gone long ago.
    const QString old = QStringLiteral("net.pixelmill.snapframe");
    Leftovers::plist(home + "/Library/Preferences/" + old + ".plist", {{"Grid", false}});
    Leftovers::folder(home + "/Library/Caches/" + old, {{"thumbs.db", 2'600'000}});
    Leftovers::folder(home + "/Library/Application Support/Snapframe", {{"Presets.plist", 7'000}});
}

// What the stand-in of the maker's server answers on the demo: a newer version,
// an announcement, the bug-report postback and the manual page.
void serverFiles(const QString& server)
{
    Leftovers::file(server + "/postback/versioncheck.php", QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<versions>
  <purgelane>
    <version>1.1.0</version>
    <macpath>https://www.brellix.example/downloads/Purgelane-1.1.0.zip</macpath>
    <releasenotes><![CDATA[
<h3>Purgelane 1.1.0</h3>
<p>Faster leftover scans, and the Unsupported pane explains why an application cannot run.</p>
]]></releasenotes>
  </purgelane>
</versions>
)"));
    Leftovers::file(server + "/postback/checkannouncements.php", QByteArray(R"(<?xml version="1.0" encoding="utf-8"?>
<notices>
  <latestnotice>
    <UUID>7</UUID>
    <message><![CDATA[<html><body style="font-family: sans-serif; margin: 16px;">
<h2>Welcome to the Purgelane demo</h2>
<p>This announcement comes from the demo's own stand-in server on this computer.</p>
</body></html>]]></message>
  </latestnotice>
</notices>
)"));
    Leftovers::file(server + "/postback/bugreporter.php", QByteArray("success\n"));
    Leftovers::file(server + "/products/purgelane/index.html",
                    QByteArray("<html><body><h1>Purgelane manual</h1><p>The demo's manual page.</p></body></html>\n"));
    Leftovers::file(server + "/index.html", QByteArray("<html><body><h1>Brellix Software</h1></body></html>\n"));
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: demo_layout <folder>\n");
        return 2;
    }
    const QString root = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    if (QFileInfo::exists(root)) {
        std::fprintf(stderr, "demo_layout: %s exists already\n", argv[1]);
        return 1;
    }
    const QString home = root + "/home";
    const QString system = root + "/system";
    for (const char* folder :
         {"Documents", "Desktop", "Downloads", "Library/Preferences", "Library/Application Support", "Library/Caches",
          "Library/Containers", "Library/LaunchAgents", "Library/Logs", "Library/Saved Application State"})
        Leftovers::folder(home + "/" + folder);
    for (const char* folder :
         {"Applications/Utilities", "Library/PreferencePanes", "System/Library/PreferencePanes", "Users/Shared"})
        Leftovers::folder(system + "/" + folder);
    const QString applications = system + "/Applications";

    for (const DemoApp& a : kInstalled) {
        AppBundle(applications, QLatin1String(a.fileName))
            .identifier(QLatin1String(a.identifier))
            .name(QLatin1String(a.name))
            .shortVersion(QLatin1String(a.version))
            .file("Contents/Resources/Help/index.html", QByteArray(40'000, 'h'))
            .file("Contents/Resources/Artwork.bin", QByteArray(1'500'000, 'a'))
            .create();
        relatedItems(home, a);
    }
    AppBundle(applications + "/Utilities", QStringLiteral("Disk Sweeper.app"))
        .identifier("com.northwind.disksweeper")
        .name("Disk Sweeper")
        .create();
    // Needs a newer system than the one this machine stands for (10.8.5).
    AppBundle(applications, QStringLiteral("Orbit Planner.app"))
        .identifier("com.stellarworks.orbitplanner")
        .name("Orbit Planner")
        .minimumSystemVersion("10.14")
        .file("Contents/Resources/Maps.bin", QByteArray(4'000'000, 'm'))
        .create();
    // Built for another processor only.
    AppBundle(applications, QStringLiteral("Old Reckoner.app"))
        .identifier("com.brightabacus.oldreckoner")
        .name("Old Reckoner")
        .machO(AppBundle::Cpu::PPC)
        .file("Contents/Resources/Tables.bin", QByteArray(900'000, 't'))
        .create();
    relatedItems(home, {"Old Reckoner.app", "com.brightabacus.oldreckoner", "Old Reckoner", "2.0"});
    // A Classic application.
    AppBundle(applications, QStringLiteral("Type Setter Classic.app"))
        .identifier("com.brightabacus.typesetter")
        .name("Type Setter Classic")
        .pef()
        .create();
    leftovers(home, system);
    serverFiles(root + "/server");
    // The fixtures tell of a file they could not write as a test failure; scripts/run
    // takes the folder for the demo only when the layout ended well.
    if (::testing::UnitTest::GetInstance()->Failed()) {
        std::fprintf(stderr, "demo_layout: %s was not laid out whole\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", qPrintable(root));
    return 0;
}
