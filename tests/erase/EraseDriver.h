#pragma once
// Plays the erase pane's part for tests: a QTimer that fires on every pass of the
// event loop serves the worker's requests on the main thread (status refreshes here,
// helper start and output through HelperLauncher) and notices its end.
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "erase/ThreadUniversalOperation.h"
#include "erase/gui/HelperLauncher.h"
#include "records/ConsoleCommandBRX.h"

class EraseDriver {
public:
    EraseDriver();
    ~EraseDriver();

    // Starts the worker (the pane's StartThread) and runs the event loop until it has
    // ended, was stopped, or timeoutMs passed. True when it ended by itself.
    bool Run(const std::shared_ptr<ThreadUniversalOperation>& worker, bool asAdmin, int timeoutMs = 120000);

    // Called each time a request of the worker has been served, while the worker
    // still waits; may call Stop() (the Stop button).
    std::function<void(EraseDriver&)> onTick;
    // Ends the erase as the pane's stop does: timer off, helper closed, rights
    // released, worker killed and dropped.
    void Stop();

    // The statuses the pane would have shown, in order (each change once).
    QStringList shownStatuses;
    int helperOutputPolls = 0;
    bool ended = false;
    std::shared_ptr<ThreadUniversalOperation> worker;
    HelperLauncher launcher;

private:
    void Tick();
    QTimer m_timer;
    bool m_running = false;
};

// An erase command as the panes build them, for erasure mode 0 unless tool and
// arguments are given.
ConsoleCommandBRX EraseCommand(const QString& path, const QString& tool = QStringLiteral("/bin/rm"),
                               const QStringList& modeArgs = {QStringLiteral("-r"), QStringLiteral("-f")});

// A worker holding one erase command per path.
std::shared_ptr<ThreadUniversalOperation> MakeEraseWorker(const QStringList& paths,
                                                          const QString& tool = QStringLiteral("/bin/rm"),
                                                          const QStringList& modeArgs = {QStringLiteral("-r"),
                                                                                         QStringLiteral("-f")});
