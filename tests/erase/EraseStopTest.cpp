// Stopping an erase: once the pane has killed the worker and closed the helper's
// output, the helper ends and nothing further is erased.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "core/files/FolderItemExtension.h"
#include "erase/gui/GlobalAuthorization.h"
#include "platform/core/auth/HelperProcess.h"
#include "platform/core/values/CFObject.h"
#include "platform/core/values/SystemLog.h"
#include "tests/erase/EraseDriver.h"
#include "tests/erase/EraseTestSupport.h"

namespace {

// Our children that run the given program name.
QList<pid_t> ChildrenNamed(const QByteArray& name)
{
    QList<pid_t> found;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const pid_t pid = entry.toInt(&ok);
        if (!ok) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QByteArray comm = line.mid(line.indexOf('(') + 1, line.lastIndexOf(')') - line.indexOf('(') - 1);
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (comm == name && rest.size() > 1 && rest[1].toInt() == ::getpid() && rest[0] != "Z") found << pid;
    }
    return found;
}

// Processes of a process group (a stopped helper and the tool it was running).
bool GroupAlive(pid_t group)
{
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 2 && rest[2].toInt() == group && rest[0] != "Z") return true;
    }
    return false;
}

// The state letter of a process: R, S, D, T (stopped), Z; 0 when it is gone.
char StateOf(pid_t pid)
{
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 ? line.at(close + 2) : 0;
}

int Remaining(const QStringList& paths)
{
    int n = 0;
    for (const QString& p : paths) n += Exists(p) ? 1 : 0;
    return n;
}

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QThread::msleep(10);
    return done();
}

// Stops the helper and waits until it has: it begins no further item until it is
// let go (SIGCONT). The tool in hand is left to finish its item, as a stop finds it
// too: stopped between the helper's fork and its exec it would hold the helper
// itself in the fork for good.
bool FreezeHelper(pid_t helper)
{
    return ::kill(helper, SIGSTOP) == 0 && WaitUntil([helper] { return StateOf(helper) == 'T'; }, 60000);
}

QStringList ManyFiles(const SharedTempDir& dir, int count)
{
    QStringList paths;
    const QByteArray data(256 * 1024, 'x');
    for (int i = 0; i < count; ++i) paths << WriteFile(dir(QString("items/file %1").arg(i, 4, 10, QChar('0'))), data);
    return paths;
}

class EraseStop : public ::testing::Test {
protected:
    void SetUp() override { FolderItemExtension::SetApplicationBundleOverride(BundleDir()); }
    void TearDown() override
    {
        GlobalAuthorization::ReleaseSavedAuth();
        FolderItemExtension::SetApplicationBundleOverride({});
    }
    void StopMidway(bool asAdmin)
    {
        // Seven overwrite passes per item keep the helper busy long enough to stop it.
        const QStringList paths = ManyFiles(dir, 150);
        auto worker = MakeEraseWorker(paths, "/usr/bin/srm", {"-r", "-f", "-m"});
        EraseDriver driver;
        bool stopped = false;
        bool frozen = false;
        pid_t helper = 0;
        int atStop = -1;
        driver.onTick = [&](EraseDriver& d) {
            if (!helper && !ChildrenNamed("opsrunner").isEmpty()) helper = ChildrenNamed("opsrunner").first();
            if (!stopped && d.worker->ProgressValue >= 10) {
                stopped = true;
                // Held still while the items are counted and the pane stops, then let go:
                // however far it had got, the count is where the stop found it, but for
                // the item in hand.
                frozen = helper != 0 && FreezeHelper(helper);
                atStop = Remaining(paths);
                d.Stop();
                if (helper != 0) ::kill(helper, SIGCONT);
            }
        };
        EXPECT_FALSE(driver.Run(worker, asAdmin));
        ASSERT_TRUE(stopped) << "the erase ended before it could be stopped";
        EXPECT_FALSE(worker->Finished);
        // The helper is gone, and so is the tool it was running.
        ASSERT_NE(helper, 0);
        ASSERT_TRUE(frozen);
        EXPECT_TRUE(WaitUntil([helper] { return !GroupAlive(helper); }, 60000));
        // The item in hand may have been finished; nothing after it was begun.
        const int after = Remaining(paths);
        EXPECT_GE(after, atStop - 1) << "items were erased after the stop";
        EXPECT_LE(after, atStop);
        QThread::msleep(700);
        EXPECT_EQ(Remaining(paths), after) << "items were erased after the helper was gone";
        EXPECT_GT(atStop, 0) << "the helper had erased every item before the stop";
        EXPECT_LE(atStop, 140);  // ten items were through before it
        EXPECT_FALSE(GlobalAuthorization::SavedAuth());
    }
    SharedTempDir dir;
    SystemLog::Capture log;
};

TEST_F(EraseStop, StoppingAnEraseAsTheUserEndsTheHelper)
{
    StopMidway(false);
}

TEST_F(EraseStop, StoppingAnEraseWithRightsEndsTheHelper)
{
    const ScopedEnv backend(Authorization::kBackendVariable, "unprivileged");
    ASSERT_EQ(GlobalAuthorization::DoStandardAuth("Op", false, true, true, false, "/bin/true", std::nullopt), 0);
    StopMidway(true);
}

TEST_F(EraseStop, ClosingTheOutputAloneEndsTheHelper)
{
    // What stops a helper that runs as root, which we may not signal: its output
    // closes, and its next message ends it.
    const QStringList paths = ManyFiles(dir, 150);
    CFObject commands = CFObject::NewMutableArray();
    for (const QString& p : paths) commands.Append(EraseCommand(p, "/usr/bin/srm", {"-r", "-f", "-m"}).GetDictionary());
    CFObject root = CFObject::NewMutableDictionary();
    root.Set("Commands", commands);
    const QString file = WriteFile(dir("commands.plist"), root.XML());

    HelperProcess helper;
    ASSERT_TRUE(helper.Start(BuiltHelper(), {file}));
    QByteArray seen;
    while (seen.count("End: ") < 10 && !helper.AtEnd()) seen += helper.Read(4096);
    ASSERT_FALSE(helper.AtEnd());
    const pid_t pid = helper.Pid();
    // Held still while the items are counted and the output closes, then let go.
    const bool frozen = FreezeHelper(pid);
    const int atStop = Remaining(paths);
    helper.Close(false);  // no signal, only the pipe
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(frozen);
    // It finishes the item in hand, then its next message ends it.
    EXPECT_TRUE(WaitUntil([pid] { return !GroupAlive(pid); }, 60000));
    const int after = Remaining(paths);
    EXPECT_GE(after, atStop - 1) << "items were erased after the output closed";
    EXPECT_LE(after, atStop);
    QThread::msleep(700);
    EXPECT_EQ(Remaining(paths), after);
    EXPECT_GT(atStop, 0) << "the helper had erased every item before the output closed";
    EXPECT_LE(atStop, 140);  // ten items were through before it
}

}  // namespace
