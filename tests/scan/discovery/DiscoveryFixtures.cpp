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

#include "platform/core/process/ToolPaths.h"
#include "scan/SharedEngine.h"
#include "tests/fixtures/UnprivilegedProbe.h"

namespace discovery {

namespace {

constexpr const char* kSavedVariables[] = {"PURGELANE_SYSTEM_ROOT", "HOME", "PURGELANE_APP_DIR"};

}  // namespace

ScanWorld::ScanWorld()
    : m_root(QStringLiteral("/tmp/pl-scan-root-XXXXXX")), m_home(QStringLiteral("/tmp/pl-scan-home-XXXXXX"))
{
    for (const char* name : kSavedVariables)
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    QDir root(m_root.path());
    for (const char* sub :
         {"Applications/Utilities", "Library/PreferencePanes", "System/Library/PreferencePanes", "Users/Shared"})
        root.mkpath(sub);
    QDir home(m_home.path());
    for (const char* sub :
         {"Documents", "Desktop", "Library/Application Support", "Library/Caches", "Library/Containers",
          "Library/LaunchAgents", "Library/Logs", "Library/Preferences", "Library/Saved Application State"})
        home.mkpath(sub);
    qputenv("PURGELANE_SYSTEM_ROOT", m_root.path().toLocal8Bit());
    qputenv("HOME", m_home.path().toLocal8Bit());
    qputenv("PURGELANE_APP_DIR", PURGELANE_APP_DIR);
    SharedEngine::HomeDirectory() = FolderItem(m_home.path());
}

ScanWorld::~ScanWorld()
{
    for (const auto& [name, value] : m_saved) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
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
    QTimer timer;
    timer.setInterval(10);
    QElapsedTimer clock;
    clock.start();
    worker->Run();
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (worker->State() == ThreadBRX::Suspended && !worker->SuspendReasonFinished) {
            if (worker->SuspendReason == ThreadBRX::kReasonStatusRefresh) {
                run.refreshes.push_back(
                    {worker->LastMajorStatus, worker->LastMinorStatus, worker->ProgressValue, worker->ProgressMaximum});
                if (onRefresh) onRefresh(*worker);
                worker->SuspendReasonFinished = true;
                worker->Resume();
            } else if (worker->SuspendReason == ThreadBRX::kReasonSpotlight) {
                ++run.spotlightTicks;
                worker->HandleSuspendedSpotlight(scope);
            }
        } else if (worker->State() == ThreadBRX::NotRunning) {
            loop.quit();
        }
        if (clock.elapsed() > timeoutMs) {
            ADD_FAILURE() << "the worker did not end in time";
            worker->KillBRX();
            loop.quit();
        }
    });
    timer.start();
    loop.exec();
    timer.stop();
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
