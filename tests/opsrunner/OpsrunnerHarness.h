#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// Starts the built opsrunner on command files that the tests write by hand, as
// root (the CI user) or as the unprivileged user "nobody", and hands back the
// exact bytes of its standard output with its exit status.
class OpsrunnerHarness {
public:
    static constexpr uid_t kNobody = 65534;

    struct Run {
        QByteArray out;
        int exitCode = -1;  // 0..255 as a parent sees it; -1 when killed by a signal
        int signal = 0;     // the signal that ended it
        QByteArray err;     // opsrunner's standard error (it writes none itself)
    };

    // A fresh folder below /tmp that "nobody" can reach (0755), removed afterwards,
    // with a folder "items" that "nobody" may change.
    OpsrunnerHarness();
    ~OpsrunnerHarness();
    OpsrunnerHarness(const OpsrunnerHarness&) = delete;
    OpsrunnerHarness& operator=(const OpsrunnerHarness&) = delete;

    static QString OpsrunnerPath();
    static bool RunningAsRoot();

    const QString& dir() const { return m_dir; }
    // Writes a file below dir() (mode 0644 unless given); returns its path.
    QString writeFile(const QString& relative, const QByteArray& bytes, mode_t mode = 0644) const;
    // A folder below dir() owned by uid (0755).
    QString makeDir(const QString& relative, uid_t owner = 0) const;
    // A small shell script below dir(), executable.
    QString writeScript(const QString& relative, const QByteArray& body) const;

    // Runs opsrunner with these arguments, from the working folder; asNobody runs it
    // under setpriv as 65534.
    static Run Start(const QList<QByteArray>& arguments, bool asNobody = false, const QStringList& extraEnv = {},
                     const QString& workingDirectory = QStringLiteral("/"));

private:
    QString m_dir;
};

// The bytes of one message of the helper stream, its payload escaped as the helper
// writes it.
QByteArray Msg(const char* kind, const QByteArray& payload);
// The three messages every run begins with, plus the argument report.
QByteArray Launched(const QList<QByteArray>& reportedArguments);

// An XML command file: a root dictionary with "Commands" holding these command
// dictionaries (each the inner XML of a <dict>).
QByteArray CommandFileXML(const QList<QByteArray>& commandDicts, const QByteArray& rootKey = "Commands");
// The inner XML of one command dictionary.
QByteArray CommandDict(const QByteArray& name, const QByteArray& toolPath, const QList<QByteArray>& arguments,
                       bool fatal = false, bool returnResult = true, bool returnToolCode = false,
                       bool onlyIfError = true);
// Escapes text for an XML plist string.
QByteArray XmlEscape(const QByteArray& text);
// The same property list in binary form.
QByteArray ToBinaryPlist(const QByteArray& xml);
