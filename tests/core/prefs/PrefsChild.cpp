/*
 * Re-executes the running test binary as a second process and lets that process work on
 * preferences in a home folder chosen by the parent. The home path and the command list travel in
 * two environment variables, and a gtest filter narrows the child to the one test at the end of
 * the file. That test splits the list, runs the commands in order and prints its answers to
 * standard output. The parent collects that text and the exit code in a Result once the child has
 * ended.
 */
#include "tests/core/prefs/PrefsChild.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QProcessEnvironment>

#include <unistd.h>
#include <iostream>

#include "core/prefs/CFPreferencesMBS.h"
#include "core/prefs/CorePreferences.h"

namespace prefs_child {

namespace {
// The child's test spells both names out as literals, so a rename here has to be made there too.
const char* const kCommandsVariable = "PURGELANE_PREFS_CHILD_COMMANDS";
const char* const kHomeVariable = "PURGELANE_PREFS_CHILD_HOME";
}  // namespace

// Returns without waiting, so several children can run at once on the same home; the caller owns
// the process and passes it to Finish for the result.
std::unique_ptr<QProcess> Start(const QString& home, const QStringList& commands)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kHomeVariable, home);
    // A newline separates commands, so no key or value may contain one. An empty list gives an
    // empty variable, and the child then skips its test.
    environment.insert(kCommandsVariable, commands.join(u'\n'));
    process->setProcessEnvironment(environment);
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments({"--gtest_filter=PrefsChildProcess.Run"});
    process->start();
    return process;
}

// Call it once per process: waitForFinished also returns false for a process already seen to
// finish or one that failed to start, which yields the default Result of -1 and no output.
Result Finish(QProcess& process, int timeoutMs)
{
    Result result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // Waits for the killed child to be gone, so that it does not go on writing to the home
        // folder.
        process.waitForFinished();
        return result;
    }
    // A crash also gives -1, but what the child printed before it is kept, unlike after a timeout.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAllStandardOutput());
    return result;
}

Result Run(const QString& home, const QStringList& commands, int timeoutMs)
{
    const std::unique_ptr<QProcess> process = Start(home, commands);
    return Finish(*process, timeoutMs);
}

Result RunAsNobody(const QString& home, const QString& tmp, const QStringList& commands, int timeoutMs)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kHomeVariable, home);
    environment.insert(kCommandsVariable, commands.join(u'\n'));
    // The child's own scratch folders must be the other user's too.
    environment.insert("TMPDIR", tmp);
    environment.insert("XDG_RUNTIME_DIR", tmp);
    process.setProcessEnvironment(environment);
    process.setProgram("setpriv");
    // setpriv changes the ids and then executes the test binary in its own place, so the exit code
    // is the child's. Clearing the groups drops the supplementary ones inherited from root, which
    // could still grant access to files.
    process.setArguments({"--reuid=65534", "--regid=65534", "--clear-groups", QCoreApplication::applicationFilePath(),
                          "--gtest_filter=PrefsChildProcess.Run"});
    process.start();
    return Finish(process, timeoutMs);
}

}  // namespace prefs_child

// The child's side. In a normal test run it does nothing.
TEST(PrefsChildProcess, Run)
{
    const QString commands = qEnvironmentVariable("PURGELANE_PREFS_CHILD_COMMANDS");
    if (commands.isEmpty()) GTEST_SKIP() << "runs only as the second process of a preference test";
    // The test main gave this process a home of its own; work in the parent's.
    qputenv("HOME", qgetenv("PURGELANE_PREFS_CHILD_HOME"));
    std::cout << "uid=" << ::geteuid() << std::endl;
    CorePreferences::HasInitialized() = true;
    const CFPreferencesMBS prefs;
    const QString user = CFPreferencesMBS::kCFPreferencesCurrentUser();
    const QString host = CFPreferencesMBS::kCFPreferencesAnyHost();
    for (const QString& command : commands.split(u'\n')) {
        const QString verb = command.section(u':', 0, 0);
        if (verb == u"set") {
            const QString domain = command.section(u':', 1, 1);
            const QString assignment = command.section(u':', 2);
            // Only the first '=' splits and later colons stay in the value:
            // "set:com.example.A:Key=a:b=c" stores "a:b=c" under "Key".
            prefs.SetValue(assignment.section(u'=', 0, 0), CFObject::NewString(assignment.section(u'=', 1)), domain,
                           user, host);
            // A failed assertion leaves the test at once, so later commands do not run and the
            // parent sees a nonzero exit code.
            ASSERT_TRUE(prefs.Synchronize(domain, user, host));
        } else if (verb == u"tryset") {
            // Like "set", but a refused write is an answer, not a failure.
            const QString domain = command.section(u':', 1, 1);
            const QString assignment = command.section(u':', 2);
            prefs.SetValue(assignment.section(u'=', 0, 0), CFObject::NewString(assignment.section(u'=', 1)), domain,
                           user, host);
            std::cout << "synchronized=" << (prefs.Synchronize(domain, user, host) ? "true" : "false") << std::endl;
        } else if (verb == u"get") {
            const QString domain = command.section(u':', 1, 1);
            const QString key = command.section(u':', 2);
            const CFObject value = prefs.CopyValue(key, domain, user, host);
            std::cout << key.toStdString() << "=" << (value.IsNil() ? "<nil>" : value.StringValue().toStdString())
                      << std::endl;
        } else if (verb == u"setmany") {
            const QString domain = command.section(u':', 1, 1);
            const QString prefix = command.section(u':', 2, 2);
            // Text that is not a number becomes 0 and writes nothing; "k" with 3 writes k0, k1 and
            // k2.
            const int count = command.section(u':', 3).toInt();
            for (int i = 0; i < count; ++i) {
                prefs.SetValue(prefix + QString::number(i), CFObject::NewInteger(i), domain, user, host);
                ASSERT_TRUE(prefs.Synchronize(domain, user, host));
            }
        } else if (verb == u"prefs-set") {
            // There is no domain field here, so everything after the first colon is the
            // assignment.
            const QString assignment = command.section(u':', 1);
            CorePreferences::SetPrefsValue(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
        } else if (verb == u"prefs-get") {
            const QString key = command.section(u':', 1);
            std::cout << key.toStdString() << "=" << CorePreferences::GetPrefsStrValue(key).toStdString() << std::endl;
        } else {
            FAIL() << "unknown command " << command.toStdString();
        }
    }
}
