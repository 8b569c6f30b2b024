#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QHash>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "opsrunner/MessageStream.h"
#include "platform/core/values/CFObject.h"
#include "records/ConsoleCommandBRX.h"

class OpenedParent;

// The helper tool's application object: reads the command file named by the
// first usable argument, runs every command's tool in turn and reports on
// standard output. The result of Event_Run is the process's exit code.
class App {
public:
    // Exit codes of our own; any other non-zero code is a fatal tool's status.
    enum ExitCode : int32_t {
        kSuccess = 0,
        kNoArguments = -101,
        kInvalidPath = -102,
        kInvalidFormat = -103,
        kNoCommands = -104,
        kNoToolPath = -105,
        kToolNotFound = -106,
        kToolFailed = -107,
    };

    App();
    ~App();

    // arguments: the command line after the program's own path.
    int32_t Event_Run(const QList<QByteArray>& arguments);

    // Runs the tool and collects its output: its standard error when that holds
    // anything, else its standard output. Returns the exit status, or -1 when the
    // tool could not be launched (the output then says why). With
    // eraseThroughParents, every absolute path among the arguments is handed to the
    // tool through its opened parent folder.
    static int32_t DoCommand(const QString& toolPath, const QStringList& arguments, QByteArray& output,
                             bool eraseThroughParents = false);

    MessageStream xOut;
    std::vector<ConsoleCommandBRX> xFinalCommands;

private:
    enum class ToolCheck { Missing, Runnable, EraseTool };
    // Where the command's tool runs from here, and whether we may run it.
    ToolCheck CheckTool(const QString& toolPath, QString& executable) const;
    // The same, worked out once per tool path and run.
    ToolCheck CheckToolOnce(const QString& toolPath, QString& executable);
    // DoCommand; with lastParent, an item whose folder is the last item's reuses
    // that folder's descriptor, and the last item's parent is kept there.
    static int32_t RunCommand(const QString& toolPath, const QStringList& arguments, QByteArray& output,
                              bool eraseThroughParents, std::unique_ptr<OpenedParent>* lastParent);
    // The command file as a dictionary, or nil when it cannot be used.
    CFObject ReadCommandFile(const QByteArray& path) const;

    void Status(const QByteArray& text) const { xOut.Write("GUIStatusUpdate", text); }
    void Progress(qsizetype index, qsizetype last) const;
    void Error(const QByteArray& text) const { xOut.Write("ErrorMessage", text); }

    bool m_asRoot = false;
    QStringList m_eraseTools;   // real paths of the erase tools
    QString m_secureEraseTool;  // real path of our srm
    QHash<QString, std::pair<ToolCheck, QString>> m_toolChecks;
    std::unique_ptr<OpenedParent> m_lastParent;
};
