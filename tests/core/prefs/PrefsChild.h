#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

// Runs this test program again as a second process that works on the same home
// folder: the child runs only the test PrefsChildProcess.Run, which performs the
// given commands and prints what it read.
namespace prefs_child {

struct Result {
    int exitCode = -1;
    QString output;  // the child's standard output
};

// Commands, run in order:
//   "set:<domain>:<key>=<text>"        store a string and synchronise
//   "tryset:<domain>:<key>=<text>"     store a string, print "synchronized=true" or "…=false"
//   "get:<domain>:<key>"               print "<key>=<text>" or "<key>=<nil>"
//   "setmany:<domain>:<prefix>:<n>"    n keys <prefix>0… each in its own synchronised write
//   "prefs-set:<key>=<text>"           the typed module, our own domain
//   "prefs-get:<key>"                  print "<key>=<text>" through the typed getter
std::unique_ptr<QProcess> Start(const QString& home, const QStringList& commands);
Result Finish(QProcess& process, int timeoutMs = 60000);
Result Run(const QString& home, const QStringList& commands, int timeoutMs = 60000);
// The same as the unprivileged user 65534 (needs root): tmp is a folder that user
// may write, for the child's own scratch files.
Result RunAsNobody(const QString& home, const QString& tmp, const QStringList& commands, int timeoutMs = 60000);

}  // namespace prefs_child
