#pragma once
// Fixtures of the discovery, leftover and unsupported scans: a visible system root and
// home (the process's own temporary folder lies in a hidden ".tmp", below which the
// application filter refuses everything), the built bundle's stand-in tools, tool
// overrides, and an owner that runs a worker under a 10 ms timer as a pane does.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/process/ThreadBRX.h"
#include "tests/fixtures/ScopedEnv.h"
#include "tests/fixtures/SystemRoot.h"
#include "tests/fixtures/TempHome.h"

namespace discovery {

// A fresh system root and home under /tmp. PURGELANE_SYSTEM_ROOT, HOME,
// PURGELANE_APP_DIR (the built bundle) and SharedEngine::HomeDirectory point at them
// for the life of the object.
class ScanWorld {
public:
    ScanWorld();
    ~ScanWorld();
    ScanWorld(const ScanWorld&) = delete;
    ScanWorld& operator=(const ScanWorld&) = delete;

    QString root() const { return m_root.path(); }
    QString applications() const { return root() + "/Applications"; }
    QString home() const { return m_home.path(); }
    QString inHome(const QString& relative) const { return home() + "/" + relative; }
    QString preferences() const { return inHome("Library/Preferences"); }
    QString usersShared() const { return root() + "/Users/Shared"; }
    // The ten scan locations as the leftover scan resolves them.
    QStringList locations() const;

private:
    fixtures::SystemRoot m_root;
    fixtures::TempHome m_home;
    fixtures::ScopedEnv m_appDir;
};

// Runs `program` for a tool path for the life of the object.
class ToolOverride {
public:
    ToolOverride(const QString& toolPath, const QString& program);
    ~ToolOverride();
    ToolOverride(const ToolOverride&) = delete;
    ToolOverride& operator=(const ToolOverride&) = delete;

private:
    QString m_toolPath;
};

// An executable shell script in a private folder: "#!/bin/sh" and the body.
class Script {
public:
    explicit Script(const QByteArray& body);
    QString path() const { return m_dir.path() + "/tool"; }

private:
    QTemporaryDir m_dir;
};

// One status refresh as the owner saw it.
struct Refresh {
    QString major;
    QString minor;
    int32_t progressValue = 0;
    int32_t progressMaximum = 0;
};

struct OwnerRun {
    bool finished = false;  // the worker set Finished
    bool ended = false;     // the worker's thread let go (finished or killed)
    std::vector<Refresh> refreshes;
    int spotlightTicks = 0;
};

// Starts the worker and serves it on the main thread from a 10 ms timer, as the
// panes do: reason -1 records the status (and calls onRefresh), reason -2 calls
// HandleSuspendedSpotlight with the scope. Ends when the worker has ended, or kills it
// after timeoutMs.
OwnerRun RunUnderOwner(const std::shared_ptr<ThreadBRX>& worker, const QString& scope,
                       const std::function<void(ThreadBRX&)>& onRefresh = {}, int timeoutMs = 120000);

// Makes a worker's every status request go through (no 0.25 s throttle), so that
// tests see each one.
template <class Worker>
class Unthrottled : public Worker {
protected:
    double Microseconds() const override { return m_clock += 1e6; }

private:
    mutable double m_clock = 1e9;
};

// The road the scans take for what is installed while it lives: the walk where walk is
// set (the preference "DebugScanForAppsManually" stored on), else the system profile.
// The preference and whether the preferences count as initialized are put back when it
// ends, also where a failed assertion leaves the test early.
class ScopedScanRoad {
public:
    explicit ScopedScanRoad(bool walk);
    ~ScopedScanRoad();
    ScopedScanRoad(const ScopedScanRoad&) = delete;
    ScopedScanRoad& operator=(const ScopedScanRoad&) = delete;

private:
    bool m_wasInitialized;
};

// Readable in test failures: the texts, sorted.
std::vector<std::string> Sorted(const QSet<QString>& texts);

// Runs this test program again with only the given test, as user 65534 when we are
// root (else as ourselves); fails the current test unless the probe passed.
void RunProbe(const QString& testName);
bool InProbe();

}  // namespace discovery
