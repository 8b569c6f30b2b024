// Permission and write-failure cases: the probe program runs the real operation as
// the unprivileged user 65534 (root can read and write everything, so running
// these as root would prove nothing) or under a file size limit.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Owner and group of everything the fixture gives away. The setpriv arguments in run() and the uid
// checked in asNobody() spell the same number out, so all three must change together.
constexpr uid_t kNobody = 65534;

// What run() read from the probe's output. The exit code stays -1 and the rest stays empty when
// the probe did not start or did not finish in time.
struct ProbeResult {
    int exitCode = -1;
    QString uid;
    QString result;
    QStringList log;
    // Looks inside one log entry at a time. Since run() has restored the line breaks by then, a
    // fragment may span several lines of an entry but not two entries.
    bool logContains(const QString& fragment) const
    {
        for (const QString& l : log)
            if (l.contains(fragment)) return true;
        return false;
    }
};

class Unprivileged : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp returns from it at once and the test body is not run, so no test sees
        // the empty home and tmp paths.
        if (::geteuid() != 0) GTEST_SKIP() << "switching to another user needs root (CI runs as root)";
        ASSERT_TRUE(m_base.isValid());
        // Every folder the probe must reach is traversable by the other user.
        ASSERT_EQ(::chmod(m_base.path().toLocal8Bit().constData(), 0755), 0);
        home = mkdir("home", kNobody, 0755);
        tmp = mkdir("tmp", kNobody, 0700);
    }

    // Only the last folder of the path gets the owner and mode; parents that mkpath creates on the
    // way, such as home/Library, stay root's with the umask's mode. The explicit chmod makes the
    // final mode independent of the umask. A failure is recorded but does not stop the test,
    // because ASSERT needs a void function.
    QString mkdir(const QString& rel, uid_t owner, mode_t mode) const
    {
        const QString p = m_base.path() + "/" + rel;
        EXPECT_TRUE(QDir().mkpath(p));
        EXPECT_EQ(::chown(p.toLocal8Bit().constData(), owner, owner), 0);
        EXPECT_EQ(::chmod(p.toLocal8Bit().constData(), mode), 0);
        return p;
    }
    // Root writes the bytes first and only then hands the file over, so the mode may deny the new
    // owner everything. The folder must exist already, as QFile creates none.
    QString file(const QString& rel, const QByteArray& bytes, uid_t owner, mode_t mode) const
    {
        const QString p = m_base.path() + "/" + rel;
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        EXPECT_EQ(::chown(p.toLocal8Bit().constData(), owner, owner), 0);
        EXPECT_EQ(::chmod(p.toLocal8Bit().constData(), mode), 0);
        return p;
    }
    // Reads as root in the test process, whatever the mode of the file. The marker keeps a file
    // that is gone apart from one that is empty.
    static QByteArray contents(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }

    // Starts the probe with the fixture's HOME and TMPDIR and turns its printed lines into a
    // ProbeResult.
    ProbeResult run(bool asNobody, const QStringList& args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("TMPDIR", tmp);
        p.setProcessEnvironment(env);
        QStringList argv = args;
        if (asNobody) {
            // Built from the back: the probe's path goes before its own arguments, then setpriv's
            // options before that, giving "setpriv --reuid=65534 --regid=65534 --clear-groups
            // PROBE save ...". Without --clear-groups the probe would keep root's supplementary
            // groups and the access they give.
            argv.prepend(FILES_PROBE);
            argv = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + argv;
            p.start("setpriv", argv);
        } else {
            p.start(FILES_PROBE, argv);
        }
        ProbeResult r;
        if (!p.waitForFinished(60000)) return r;
        r.exitCode = p.exitCode();
        // The prefix alone decides where a line goes. The probe writes a line break inside a log
        // entry as a backslash and "n", which keeps each entry on one line; it is turned back here
        // so that tests can look for "\n\n".
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
            if (line.startsWith("uid "))
                r.uid = line.mid(4);
            else if (line.startsWith("result "))
                r.result = line.mid(7);
            else if (line.startsWith("log "))
                r.log << line.mid(4).replace("\\n", "\n");
        }
        return r;
    }
    ProbeResult asNobody(const QStringList& args) const
    {
        ProbeResult r = run(true, args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.uid, "65534") << "the probe must really run as the other user";
        return r;
    }
    // Temporary files a save has left in the folder.
    QStringList leftovers(const QString& folder) const { return QDir(folder).entryList({"BRXTemp-*"}, QDir::Files); }

    QTemporaryDir m_base{"/tmp/purgelane-files-XXXXXX"};
    QString home;
    QString tmp;
};

}  // namespace

TEST_F(Unprivileged, SaveIntoAFolderWeMayNotWriteChangesNothing)
{
    // Folder mode 0755 lets the other user reach report.txt but not create a file beside it. The
    // file's own 0666 would allow a plain overwrite, so the denial can only come from the folder.
    const QString locked = mkdir("locked", 0, 0755);
    const QString dest = file("locked/report.txt", "old content", 0, 0666);  // the file itself is writable
    const ProbeResult denied = asNobody({"save", dest, "new content"});
    EXPECT_EQ(denied.result, "false");
    // Error 13 is EACCES, permission denied.
    EXPECT_TRUE(denied.logContains("There was en error writing to the destination file.\n\nError Number: 13\n"))
        << denied.log.join('|').toStdString();
    EXPECT_EQ(contents(dest), "old content");
    EXPECT_TRUE(leftovers(locked).isEmpty());

    // The same save where the user may write succeeds: the failure above is the folder's.
    const QString own = mkdir("own", kNobody, 0755);
    const QString ownDest = file("own/report.txt", "old content", kNobody, 0640);
    const ProbeResult allowed = asNobody({"save", ownDest, "new content"});
    EXPECT_EQ(allowed.result, "true") << allowed.log.join('|').toStdString();
    EXPECT_EQ(contents(ownDest), "new content");
    struct stat st;
    ASSERT_EQ(::stat(ownDest.toLocal8Bit().constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    // A save that swaps in a new file has to carry 0640 over from the old one.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_TRUE(leftovers(own).isEmpty());
}

// In a sticky folder only the owner of an entry, the owner of the folder or root may rename over
// it. Writing the temporary file therefore works and the last step, replacing root's notes.txt, is
// refused.
TEST_F(Unprivileged, AFailedSwapKeepsTheOldFileAndNamesTheNewContent)
{
    // A shared sticky folder: we may add files, but not replace one of root's.
    const QString shared = mkdir("shared", 0, 01777);
    const QString dest = file("shared/notes.txt", "old content", 0, 0666);
    const ProbeResult r = asNobody({"save", dest, "new content"});
    EXPECT_EQ(r.result, "false");
    EXPECT_TRUE(r.logContains("Failed to copy temporary file to destination file.\n\nAccessDenied (Code 102)."))
        << r.log.join('|').toStdString();
    EXPECT_TRUE(r.logContains("To: " + dest));
    EXPECT_EQ(contents(dest), "old content");
    const QStringList kept = leftovers(shared);
    ASSERT_EQ(kept.size(), 1) << "the new content stays where the message says";
    EXPECT_TRUE(r.logContains("From: " + shared + "/" + kept.first()));
    EXPECT_EQ(contents(shared + "/" + kept.first()), "new content");
}

TEST_F(Unprivileged, AWriteThatFailsHalfWayLeavesTheOldContentWhole)
{
    const QString own = mkdir("own", kNobody, 0755);
    const QString dest = file("own/com.brellix.Purgelane.log", "the old log, whole", kNobody, 0600);
    // 100,000 bytes against a limit of 4,096: the write fails in the middle.
    for (bool nobody : {false, true}) {
        // The probe looks for --fsize in first place only, so it must come before the operation.
        // The limit binds root as well, which is why both rounds must fail alike.
        QStringList args{"--fsize", "4096", "save", dest, "--bytes", "100000"};
        const ProbeResult r = nobody ? asNobody(args) : run(false, args);
        EXPECT_EQ(r.result, "false") << nobody;
        EXPECT_TRUE(r.logContains("There was en error writing to the destination file.")) << nobody;
        EXPECT_EQ(contents(dest), "the old log, whole") << nobody;
        EXPECT_TRUE(leftovers(own).isEmpty()) << nobody;
    }
    // Within the limit the same save goes through.
    const ProbeResult ok = run(false, {"--fsize", "4096", "save", dest, "--bytes", "1000"});
    EXPECT_EQ(ok.result, "true");
    EXPECT_EQ(contents(dest), QByteArray(1000, 'n'));
}

TEST_F(Unprivileged, SizesCountWhatCanBeReached)
{
    const QString root = mkdir("size", kNobody, 0755);
    file("size/a", QByteArray(10, 'a'), kNobody, 0644);
    file("size/private", QByteArray(50, 'p'), 0, 0600);  // unreadable, but its size is known
    mkdir("size/locked", 0, 0700);
    file("size/locked/b", QByteArray(1000, 'b'), 0, 0644);
    const ProbeResult r = asNobody({"size", root});
    // 10 + 50 = 60: a file's size needs only search permission on its folder. The 1,000 bytes in
    // "locked" are left out since that folder cannot be entered, while root below gets 10 + 50 +
    // 1000 = 1060.
    EXPECT_EQ(r.result, "60");
    EXPECT_EQ(run(false, {"size", root}).result, "1060");
    EXPECT_EQ(asNobody({"size", root + "/locked"}).result, "0");
}

TEST_F(Unprivileged, WildcardsDoNotListUnreadableFolders)
{
    mkdir("home/Library/Open", kNobody, 0755);
    mkdir("home/Library/Locked", 0, 0700);
    file("home/Library/Open/x.log", "", kNobody, 0644);
    file("home/Library/Locked/x.log", "", 0, 0644);
    EXPECT_EQ(asNobody({"expand", "~/Library/*/x.log"}).result, home + "/Library/Open/x.log");
    // A folder that cannot be listed gives no matches, not an error: asNobody() also expects exit
    // code 0.
    EXPECT_EQ(asNobody({"expand", "~/Library/Locked/*"}).result, "");
    EXPECT_EQ(run(false, {"expand", "~/Library/*/x.log"}).result,
              home + "/Library/Locked/x.log|" + home + "/Library/Open/x.log");
}

TEST_F(Unprivileged, ReadingAFileWeMayNotRead)
{
    const QString secret = file("home/secret.txt", "secret", 0, 0600);
    const ProbeResult r = asNobody({"read", secret});
    // The probe prints the outcome, a space and then the text, so the trailing space means that no
    // text came back.
    EXPECT_EQ(r.result, "false ");
    EXPECT_TRUE(r.logContains("ReadContentsSmartBRX() failed as the file was not found or readable."));
    EXPECT_EQ(run(false, {"read", secret}).result, "true secret");
}
