#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/process/ThreadBRX.h"
#include "platform/core/fs/FolderItem.h"
#include "records/ConsoleCommandBRX.h"
#include "scan/ErrorMessageBRX.h"

// The worker of an erase. It finds the helper opsrunner, writes the command file,
// has its owner start the helper (reason 1 as the current user, reason 4 with the
// held administrator rights), has the owner hand over the helper's output (reason
// 2, at most every 0.05 s, and only once the helper has written something or ended)
// and turns the message stream into status, progress and log records. It never
// reads or stops the helper itself.
//
// The owner (the erase pane, through HelperLauncher) writes the SuspendResponse
// fields only while the worker is suspended for a reason not yet served.
class ThreadUniversalOperation : public ThreadBRX {
public:
    ThreadUniversalOperation() = default;

    // Set by the worker.
    FolderItem FSuspendCommandTool;      // the opsrunner executable
    FolderItem FSuspendCommandInfoDict;  // the command file: opsrunner's argument
    std::vector<ErrorMessageBRX> ErrorMessages;
    // The worker ended before the helper could erase anything (no helper, no command
    // file, a helper that did not start or never wrote a word); its records say why.
    bool NothingErased = false;

    // Set by the owner while serving reasons 1, 2 and 4. A non-zero error code means
    // the helper did not run (it could not be started, or it ended without writing
    // anything); the worker then records the failure for every command.
    int32_t SuspendResponseErrorCode = 0;
    QString SuspendResponseErrorString;
    QByteArray SuspendResponseCommandResponse;  // the output handed over at one poll
    bool SuspendResponseToolFinished = false;   // the helper's output has ended
    // The descriptor of the helper's output (the owner's, who reads and closes it),
    // which the worker waits on between hand-overs; -1 when there is none to wait on.
    int SuspendResponseOutputFd = -1;

    // Set by the creating pane before the worker runs.
    std::vector<ConsoleCommandBRX> ConsoleCommands;
    QString FinalMessage;
    QString MainMessage;
    // Set by the erase pane before the worker runs.
    bool ExecuteAsAdmin = false;

    // Output received and not yet parsed: the beginning of a message whose end has
    // not arrived. Bytes, so that a character split between two polls stays whole.
    QByteArray CachedToolResponse;

    // Parses every complete message of CachedToolResponse, leaving the rest there.
    virtual void ProcessCachedText();

    // Where the helper lies among the bundle's support files: Tools/opsrunner/opsrunner.
    static QStringList HelperLocation();

    // The worker's fixed texts.
    static const QString kMissingTool;
    static const QString kCannotCreateCommandFile;
    static const QString kCannotWriteCommandFile;
    static const QString kCannotExecute;  // followed by the status in decimal

    // The least time between two hand-overs of the helper's output.
    static constexpr int kHandOverMs = 50;

protected:
    void Event_Run() override;

private:
    // Records the failure once per command, naming it, and ends the worker.
    [[noreturn]] void Fail(const QString& text);
    void AddFailReason(const QString& text, const std::vector<ConsoleCommandBRX>& commands);
    void SetStatus(const QString& text);
    // Returns once the next hand-over is due: at least kHandOverMs after the last one,
    // and once the helper has written something or ended. Unwinds when killed.
    void WaitForOutput(std::chrono::steady_clock::time_point lastHandOver);

    struct EndRun {};
};
