#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

#include "platform/core/values/EncodedText.h"

// Runs a command-line tool as a child process and hands back its exit status and
// captured output. Each call of a shared Run makes its own NSTaskBRX, so every run
// captures only its own child's output, however many runs overlap.
//
// The tool is started directly from an argument vector, never through a shell; the
// path is the literal macOS path the system names, mapped through the tool table
// (platform/core/process/ToolPaths.h). Both output streams are read as they arrive,
// so a tool that fills one pipe while we wait on the other cannot stall; the exit
// status is read only once the child has exited. The tool gets no descriptor of ours
// besides its standard input, output and error.
//
// The tool runs in the C locale (LC_ALL=C.UTF-8, no LANGUAGE): its callers read its output
// for words and numbers, which must not change with the user's language. In a
// program running as root the tool gets a clean environment (a fixed search path,
// the home folder and the locale), never the variables of whoever started us.
//
// Waiting:
//  - on the main thread (with a QCoreApplication), a local event loop keeps the
//    interface live: timers, painting, sockets and the workers' hand-shakes go on.
//    User input is held back until the tool ends, so a click cannot re-enter a
//    half-finished handler; it is delivered right after.
//  - on a worker (ThreadBRX), the wait is a yield point: a KillBRX of the worker
//    kills the child (and its process group), reaps it and unwinds the worker.
//  - on any other thread, a plain blocking wait.
class NSTaskBRX {
public:
    // Runs toolPath with args; output receives the tool's standard output, or its
    // standard error when the status is not 0 and the standard output is empty, or
    // the failure text when the tool did not start. Returns the exit status, or -1
    // when the tool did not start.
    // convertText: the output is UTF-8 text whose line ends (CR, LF, CR LF) become the
    // platform line end; otherwise the bytes stay exactly as read.
    static int32_t Run(const QString& toolPath, const QStringList& args, QByteArray& output, bool convertText);
    // The same, with the output as text: declared UTF-8 with convertText, else bytes of
    // no declared encoding (EnsureUTF8EncodingBRX makes them text).
    static int32_t Run(const QString& toolPath, const QStringList& args, EncodedText& output, bool convertText);
    // The same, decoding the output as UTF-8 (what every caller with convertText wants).
    static int32_t Run(const QString& toolPath, const QStringList& args, QString& output, bool convertText);
    // The same without the output.
    static int32_t Run(const QString& toolPath, const QStringList& args, bool convertText);

    // The platform line end that convertText writes.
    static constexpr char kLineEnd = '\n';

    // Runs the tool to its end; afterwards Result, ErrorCode and HadError hold the outcome.
    void RunTool(const QString& toolPath, const QStringList& args, bool convertText);

    QByteArray Result;      // the captured output, or the failure text
    bool HadError = false;  // true when the tool did not start
    int32_t ErrorCode = 0;  // the exit status, or -1 when the tool did not start

private:
    void Fail(const QString& text);

    QString ToolPath;
    QStringList ToolArgs;
};
