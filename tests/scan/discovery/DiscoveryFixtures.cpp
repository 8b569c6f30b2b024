/*
 * Gives the scan tests a small system and home of their own and runs a worker against them as its
 * owner would. ScanWorld points the shared home at its folders, and ToolOverride with Script puts
 * a shell script in the place of a system tool. RunUnderOwner then serves the worker from an event
 * loop until it ends or the deadline kills it, and returns what was seen. The shared home, the
 * overrides and the preferences are global state that the destructors undo, so objects that touch
 * the same state should not overlap.
 */
#include "tests/scan/discovery/DiscoveryFixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include "core/prefs/CorePreferences.h"
#include "core/process/ThreadOwner.h"
#include "platform/core/process/ToolPaths.h"
#include "scan/SharedEngine.h"
#include "tests/fixtures/UnprivilegedProbe.h"

namespace discovery {

ScanWorld::ScanWorld()
    : m_root({QStringLiteral("/tmp"), {}}),
      m_home({QStringLiteral("/tmp"),
              false,
              {"Library/Containers", "Library/LaunchAgents", "Library/Saved Application State"}}),
      m_appDir("PURGELANE_APP_DIR", PURGELANE_APP_DIR)
{
    SharedEngine::HomeDirectory() = FolderItem(m_home.path());
}

ScanWorld::~ScanWorld()
{
    // Resets the shared home to a null item, not to the value it had before, so a second ScanWorld
    // alive at the same time would lose its home here.
    SharedEngine::HomeDirectory() = FolderItem();
}

QStringList ScanWorld::locations() const
{
    QStringList all{usersShared()};
    for (const char* sub :
         {"Documents", "Library", "Library/Application Support", "Library/Caches", "Library/Containers",
          "Library/LaunchAgents", "Library/Logs", "Library/Preferences", "Library/Saved Application State"})
        all << inHome(sub);
    return all;
}

ToolOverride::ToolOverride(const QString& toolPath, const QString& program) : m_toolPath(toolPath)
{
    ToolPaths::SetOverrideForTesting(toolPath, program);
}

ToolOverride::~ToolOverride()
{
    ToolPaths::SetOverrideForTesting(m_toolPath, QString());
}

Script::Script(const QByteArray& body) : m_dir(QStringLiteral("/tmp/pl-scan-tool-XXXXXX"))
{
    QFile f(path());
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body + "\n");
    // The script must be closed before anything runs it: closing writes out the buffered text, and
    // Linux refuses to execute a file that is still open for writing.
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
                     QFile::ReadGroup | QFile::ExeGroup);
    // The folder too, for a probe running as another user.
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                            QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
}

OwnerRun RunUnderOwner(const std::shared_ptr<ThreadBRX>& worker, const QString& scope,
                       const std::function<void(ThreadBRX&)>& onRefresh, int timeoutMs)
{
    OwnerRun run;
    QEventLoop loop;
    ThreadOwner owner(worker);
    owner.SpotlightScope = scope;
    owner.Serve = [&](ThreadBRX& w, int32_t reason) {
        // Other reasons pass through Serve as well, and only status refreshes are recorded.
        if (reason != ThreadBRX::kReasonStatusRefresh) return;
        run.refreshes.push_back({w.LastMajorStatus, w.LastMinorStatus, w.ProgressValue, w.ProgressMaximum});
        if (onRefresh) onRefresh(w);
    };
    owner.Ended = [&] { loop.quit(); };
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        ADD_FAILURE() << "the worker did not end in time";
        // Only the deadline takes this path. The kill asks the worker to go and the loop ends at
        // once, which is why the wait further down, at most 500 times 10 ms, is needed.
        worker->KillBRX();
        loop.quit();
    });
    deadline.start(timeoutMs);
    owner.Start();
    loop.exec();
    owner.Stop();
    run.spotlightTicks = owner.SpotlightTicks();
    // Let a killed worker's thread let go before the test looks at its fields.
    for (int i = 0; i < 500 && worker->State() != ThreadBRX::NotRunning; ++i) QThread::msleep(10);
    run.ended = worker->State() == ThreadBRX::NotRunning;
    run.finished = worker->Finished;
    return run;
}

std::vector<std::string> Sorted(const QSet<QString>& texts)
{
    QStringList list(texts.begin(), texts.end());
    list.sort();
    std::vector<std::string> out;
    for (const QString& t : list) out.push_back(t.toStdString());
    return out;
}

ScopedScanRoad::ScopedScanRoad(bool walk) : m_wasInitialized(CorePreferences::HasInitialized())
{
    CorePreferences::HasInitialized() = true;
    CorePreferences::SetPrefsValue("DebugScanForAppsManually", walk, !walk);
}

ScopedScanRoad::~ScopedScanRoad()
{
    CorePreferences::SetPrefsValue("DebugScanForAppsManually", false, true);
    // The flag goes back last, so that the preference above is still written while the preferences
    // count as initialized.
    CorePreferences::HasInitialized() = m_wasInitialized;
}

bool InProbe()
{
    return fixtures::InUnprivilegedProbe();
}

void RunProbe(const QString& testName)
{
    QProcessEnvironment home;
    home.insert("HOME", "/tmp");
    fixtures::RunTestAsNobody(testName, home);
}

}  // namespace discovery
