// The erase as the unprivileged user 65534 (through the probe under setpriv): items
// in folders that user cannot change stay and are named in the records; everything
// else the commands name is gone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <QDir>
#include <QProcess>

#include "tests/erase/EraseTestSupport.h"

namespace {

struct ProbeRun {
    // Stays -1 when the probe does not finish in time, so a check for exit code 0 fails.
    int exitCode = -1;
    QString uid;
    QStringList records;  // "<level>\t<message>\t<details>", with \n for line ends
    bool finished = false;
    QString status;
};

// Starts the probe through setpriv, waits up to two minutes and sorts its output lines by their
// first word. Lines with another beginning are ignored; records keep the order in which they were
// printed.
ProbeRun RunProbe(const SharedTempDir& dir, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test runs as root, so the inherited folders may be closed to user 65534. These lie in
    // the shared folder and were handed to that user in SetUp.
    env.insert("HOME", dir("home"));
    env.insert("TMPDIR", dir("tmp"));
    env.insert("XDG_RUNTIME_DIR", dir("tmp"));
    env.insert("PURGELANE_APP_DIR", BundleDir());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory("/");
    // Changing the user and group numbers alone would leave root's supplementary groups in place,
    // and with them access the test means to be denied.
    p.start("/usr/bin/setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", ERASE_PROBE} + args);
    ProbeRun r;
    if (!p.waitForFinished(120000)) return r;
    r.exitCode = p.exitCode();
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        // Each mid() skips the word and its blank: "uid 65534" gives "65534".
        if (line.startsWith("uid "))
            r.uid = line.mid(4);
        else if (line.startsWith("record "))
            r.records << line.mid(7);
        else if (line.startsWith("finished "))
            r.finished = line.mid(9) == "1";
        else if (line.startsWith("status "))
            r.status = line.mid(7);
    }
    return r;
}

class EraseUnprivileged : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RunningAsRoot()) GTEST_SKIP() << "switching to another user needs root (CI runs as root)";
        for (const char* d : {"home", "tmp", "items"}) {
            QDir().mkpath(dir(d));
            Chown(dir(d), kNobody);
        }
        ::chmod(QFile::encodeName(dir("tmp")).constData(), 0700);
    }
    QString userFile(const QString& rel, const QByteArray& bytes = "x")
    {
        const QString p = WriteFile(dir(rel), bytes);
        // WriteFile runs as root, so the folders it makes are root's. For "items/own
        // folder/deep/x.txt" the walk hands over "deep", then "own folder", and stops at "items",
        // which SetUp has already handed over. A path outside "items" changes no folder.
        for (QString d = QFileInfo(p).path(); d != dir("items") && d.startsWith(dir("items")); d = QFileInfo(d).path())
            Chown(d, kNobody);
        Chown(p, kNobody);
        return p;
    }
    SharedTempDir dir;
};

// Removing an entry takes write permission on the folder that holds it, not on the entry itself.
// The items are chosen around that rule: the user's own, root's file in the user's folder, and
// files in root's folders.
TEST_F(EraseUnprivileged, RecordsHoldExactlyTheItemsTheUserMayNotErase)
{
    const QString own = userFile("items/own file.txt");
    const QString ownFolder = userFile("items/own folder/deep/x.txt");
    // Root's file in the user's folder: the folder decides, so it goes.
    const QString rootsFile = WriteFile(dir("items/root's file.txt"), "r");
    // Root's folder: the user can erase nothing inside it.
    const QString locked = WriteFile(dir("items/locked [root]/file.txt"), "locked");
    // Here the folder is named in the command, not the file. The user owns "items" and could
    // remove an empty folder from it, but cannot empty this one, so the record names the inner
    // file.
    const QString lockedTree = WriteFile(dir("items/locked tree/inner.txt"), "inner");
    // Never passed to the probe: it shows that the erase keeps to the named items.
    const QString untouched = userFile("items/not a command.txt", "keep");

    const ProbeRun r =
        RunProbe(dir, {"erase", own, dir("items/own folder"), rootsFile, locked, dir("items/locked tree")});
    ASSERT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.uid, "65534") << "the erase must really run as the other user";
    EXPECT_TRUE(r.finished);

    // Five items are named and two cannot go. The checks by index below also rely on the records
    // following the order of the arguments.
    ASSERT_EQ(r.records.size(), 2) << r.records.join(" | ").toStdString();
    for (const QString& rec : r.records) {
        EXPECT_TRUE(rec.startsWith("1\t")) << rec.toStdString();
        EXPECT_TRUE(rec.contains("Permission denied")) << rec.toStdString();
        // Details are the last of the three fields, so an empty one leaves the tab at the end.
        EXPECT_TRUE(rec.endsWith("\t")) << "tool output has no details";
    }
    EXPECT_TRUE(r.records[0].contains(locked)) << r.records[0].toStdString();
    EXPECT_TRUE(r.records[1].contains(lockedTree)) << r.records[1].toStdString();

    EXPECT_FALSE(Exists(own));
    EXPECT_FALSE(Exists(dir("items/own folder")));
    EXPECT_FALSE(Exists(rootsFile));
    EXPECT_EQ(ReadFile(locked), "locked");
    EXPECT_EQ(ReadFile(lockedTree), "inner");
    EXPECT_EQ(ReadFile(untouched), "keep");
}

TEST_F(EraseUnprivileged, PreAuthorizationWithoutRootIsNoProof)
{
    // The test back end grants every request without elevation, so whoami answers
    // with the user's own name: that proves nothing and must not count as rights.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir("home"));
    env.insert("TMPDIR", dir("tmp"));
    env.insert("XDG_RUNTIME_DIR", dir("tmp"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("PURGELANE_AUTH_BACKEND", "unprivileged");
    // An inherited simulation could bring about the failure by itself; without it the status has
    // to come from whoami's answer.
    env.remove("PURGELANE_AUTH_SIMULATE");
    p.setProcessEnvironment(env);
    p.setWorkingDirectory("/");
    p.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", ERASE_PROBE, "preauth"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // The line end makes the number match as a whole, so "uid 655341" would not pass.
    EXPECT_TRUE(out.contains("uid 65534\n")) << out.toStdString();
    EXPECT_TRUE(out.contains("status -60005\n")) << out.toStdString();
}

}  // namespace
