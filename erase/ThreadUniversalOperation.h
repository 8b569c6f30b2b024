#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "core/process/ThreadBRX.h"
#include "platform/core/fs/FolderItem.h"
#include "records/ConsoleCommandBRX.h"
#include "scan/ErrorMessageBRX.h"

// The worker of an erase. It finds the helper opsrunner, writes the command file,
// has its owner start the helper (reason 1 as the current user, reason 4 with the
// held administrator rights), polls the helper's output through the owner (reason
// 2, every 0.05 s) and turns the message stream into status, progress and log
// records. It never touches the helper process itself.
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

protected:
    void Event_Run() override;

private:
    // Records the failure once per command, naming it, and ends the worker.
    [[noreturn]] void Fail(const QString& text);
    void AddFailReason(const QString& text, const std::vector<ConsoleCommandBRX>& commands);
    void SetStatus(const QString& text);
    // Sleeps, ready to unwind when the worker is killed.
    void Wait(int milliseconds);

    struct EndRun {};
};
