// How opsrunner runs a command's tool: output streams, exit statuses, launch
// failures and arguments, as the ordinary user (any tool may run), and the
// privileged rules as root (only the erase tools run; the command file must come
// from the invoking user).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <string>

#include "tests/opsrunner/OpsrunnerHarness.h"

namespace {

std::string S(const QByteArray& b)
{
    return b.toStdString();
}

QByteArray Begin(const QByteArray& name, const QByteArray& progress = "0/0")
{
    return Msg("GUIStatusUpdate", "Begin:" + name) + Msg("GUIProgress", progress);
}

QByteArray Finish(const QByteArray& progress = "0/0")
{
    return Msg("GUIProgress", progress) + Msg("GUIStatusUpdate", "Success.");
}

struct ToolCase {
    const char* name;
    QByteArray script;  // body of a /bin/sh script; empty: a file that cannot be executed
    QList<QByteArray> arguments;
    bool fatal, returnResult, returnToolCode, onlyIfError;
    QByteArray after;  // expected messages after the launch and argument report
    int exitCode;
};

void PrintTo(const ToolCase& c, std::ostream* os)
{
    *os << c.name;
}

const QByteArray kLaunchFailure =
    Msg("ErrorMessage", "Cannot launch NSTask: launch path not accessible (NSInvalidArgumentException)");

const ToolCase kToolCases[] = {
    {"BothStreamsGiveStandardError",
     "printf 'to out'; printf 'to err' >&2; exit 0",
     {},
     false,
     true,
     false,
     false,
     Begin("t") + Msg("CommandResultMessage", "to err") + Msg("GUIStatusUpdate", "End: t") + Finish(),
     0},
    {"StandardOutputWhenNoError",
     "printf 'to out'",
     {},
     false,
     true,
     false,
     false,
     Begin("t") + Msg("CommandResultMessage", "to out") + Msg("GUIStatusUpdate", "End: t") + Finish(),
     0},
    {"SuccessOutputHiddenWhenOnlyIfError",
     "printf 'to out'",
     {},
     false,
     true,
     false,
     true,
     Begin("t") + Msg("GUIStatusUpdate", "End: t") + Finish(),
     0},
    {"SilentSuccessGivesEmptyResult",
     "exit 0",
     {},
     false,
     true,
     false,
     false,
     Begin("t") + Msg("CommandResultMessage", "") + Msg("GUIStatusUpdate", "End: t") + Finish(),
     0},
    {"SilentExit2", "exit 2", {}, false, true, false, true, Begin("t") + Msg("ErrorMessage", "") + Finish(), 0},
    {"SilentExit2Fatal", "exit 2", {}, true, true, false, true, Begin("t") + Msg("ErrorMessage", ""), 149},
    {"SilentExit2FatalWithToolCode", "exit 2", {}, true, true, true, true, Begin("t") + Msg("ErrorMessage", ""), 2},
    {"FailureWithoutResultShowsNothing",
     "echo oops >&2; exit 3",
     {},
     false,
     false,
     false,
     true,
     Begin("t") + Finish(),
     0},
    {"FatalFailureWithoutResult", "echo oops >&2; exit 3", {}, true, false, false, true, Begin("t"), 149},
    {"NotExecutable", "", {}, false, true, false, true, Begin("t") + kLaunchFailure + Finish(), 0},
    {"NotExecutableFatal", "", {}, true, true, false, true, Begin("t") + kLaunchFailure, 149},
    {"NotExecutableFatalWithToolCode", "", {}, true, true, true, true, Begin("t") + kLaunchFailure, 255},
    {"EndedBySignal", "kill -TERM $$", {}, true, true, true, true, Begin("t") + Msg("ErrorMessage", ""), 15},
    {"LineEndsBecomeNewlines",
     "printf 'a\\r\\nb\\rc\\n' >&2; exit 1",
     {},
     false,
     true,
     false,
     true,
     Begin("t") + Msg("ErrorMessage", "a\nb\nc\n") + Finish(),
     0},
    {"DelimitersInOutputAreEscaped",
     "printf 'x[BRX_ENDOFMSGDEL]y[BRX_NOTICEDEL]z%%5B%%'",
     {},
     false,
     true,
     false,
     false,
     Begin("t") + Msg("CommandResultMessage", "x[BRX_ENDOFMSGDEL]y[BRX_NOTICEDEL]z%5B%") +
         Msg("GUIStatusUpdate", "End: t") + Finish(),
     0},
    {"ArgumentsReachTheToolWithoutAShell",
     "for a in \"$@\"; do printf '<%s>' \"$a\"; done",
     {"a b", "\"q'", "$HOME", ";touch x", "x\ny", "", "-r"},
     false,
     true,
     false,
     false,
     Begin("t") + Msg("CommandResultMessage", "<a b><\"q'><$HOME><;touch x><x\ny><><-r>") +
         Msg("GUIStatusUpdate", "End: t") + Finish(),
     0},
    {"FullStreamsDoNotStall",
     "head -c 300000 /dev/zero | tr '\\0' b >&2; head -c 300000 /dev/zero | tr '\\0' a; exit 1",
     {},
     false,
     true,
     false,
     true,
     Begin("t") + Msg("ErrorMessage", QByteArray(300000, 'b')) + Finish(),
     0},
};

class ToolAsUser : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolAsUser, StreamAndExitCode)
{
    const ToolCase& c = GetParam();
    OpsrunnerHarness h;
    const QString tool =
        c.script.isEmpty() ? h.writeFile("tool", "#!/bin/sh\nexit 0\n", 0644) : h.writeScript("tool", c.script);
    const QByteArray cmd =
        CommandDict("t", tool.toUtf8(), c.arguments, c.fatal, c.returnResult, c.returnToolCode, c.onlyIfError);
    const QByteArray path = h.writeFile("cmd.plist", CommandFileXML({cmd})).toUtf8();
    const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, /*asNobody=*/true);
    EXPECT_EQ(S(run.out), S(Launched({path}) + c.after));
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(S(run.err), "");
}

INSTANTIATE_TEST_SUITE_P(Opsrunner, ToolAsUser, ::testing::ValuesIn(kToolCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A copy of the helper outside any bundle has no srm stand-in: the secure-erase
// tool is reported missing like any other, and nothing runs in its place.
TEST(OpsrunnerOutsideTheBundle, StandInToolIsMissing)
{
    OpsrunnerHarness h;
    const QString copy = h.dir() + "/opsrunner";
    ASSERT_TRUE(QFile::copy(OpsrunnerHarness::OpsrunnerPath(), copy));
    ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0755), 0);
    const QString item = h.writeFile("items/victim", "data");
    const QByteArray path =
        h.writeFile("cmd.plist", CommandFileXML({CommandDict("v", "/usr/bin/srm", {"-r", "-f", item.toUtf8()})}))
            .toUtf8();
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("PURGELANE_APP_DIR");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(h.dir());
    // As the ordinary user, where a missing tool would otherwise be tried.
    if (OpsrunnerHarness::RunningAsRoot())
        process.start("/usr/bin/setpriv",
                      {"--reuid=65534", "--regid=65534", "--clear-groups", copy, QString::fromUtf8(path)});
    else
        process.start(copy, {QString::fromUtf8(path)});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(S(process.readAllStandardOutput()),
              S(Launched({path}) + Begin("v") +
                Msg("ErrorMessage", "Helper tool '/usr/bin/srm' could not be found on this system.") + Finish()));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(item));
}

// Started with child ends ignored (an inherited setting that makes the kernel reap
// children at once): a failing tool is still reported as failed.
TEST(OpsrunnerStart, ChildEndsIgnoredByWhoeverStartedUs)
{
    OpsrunnerHarness h;
    const QString tool = h.writeScript("tool", "echo failed >&2; exit 3");
    const QByteArray path =
        h.writeFile("cmd.plist", CommandFileXML({CommandDict("t", tool.toUtf8(), {}, true, true, false, true)}))
            .toUtf8();
    const QByteArray program = OpsrunnerHarness::OpsrunnerPath().toUtf8();
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGCHLD, SIG_IGN);
        ::dup2(fds[1], STDOUT_FILENO);
        if (OpsrunnerHarness::RunningAsRoot())  // any tool may run only as the ordinary user
            ::execl("/usr/bin/setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                    program.constData(), path.constData(), static_cast<char*>(nullptr));
        else
            ::execl(program.constData(), "opsrunner", path.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    QByteArray out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        ASSERT_GT(n, 0);
        out.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(S(out), S(Launched({path}) + Begin("t") + Msg("ErrorMessage", "failed\n")));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 149) << "status " << status;
}

class OpsrunnerAsRoot : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OpsrunnerHarness::RunningAsRoot()) GTEST_SKIP() << "the privileged rules apply to root only";
    }
};

// Only the erase tools run with administrator rights; any other tool is reported
// as missing and never started.
TEST_F(OpsrunnerAsRoot, RunsNoToolButTheEraseTools)
{
    OpsrunnerHarness h;
    const QString marker = h.dir() + "/marker";
    const QString script = h.writeScript("tool", "touch '" + marker.toUtf8() + "'");
    struct {
        QByteArray tool;
        QList<QByteArray> args;
    } refused[] = {
        {script.toUtf8(), {}},
        {"/bin/sh", {"-c", "touch '" + marker.toUtf8() + "'"}},
        {"/usr/bin/touch", {marker.toUtf8()}},  // a tool of the tool table, but no erase tool
    };
    for (const auto& r : refused) {
        const QByteArray path =
            h.writeFile("cmd.plist", CommandFileXML({CommandDict("t", r.tool, r.args, true, true, true, true)}))
                .toUtf8();
        const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path});
        EXPECT_EQ(S(run.out),
                  S(Launched({path}) + Begin("t") +
                    Msg("ErrorMessage", "Helper tool '" + r.tool + "' could not be found on this system.")));
        EXPECT_EQ(run.exitCode, 150) << r.tool.toStdString();
        EXPECT_FALSE(QFileInfo::exists(marker)) << r.tool.toStdString();
    }
}

TEST_F(OpsrunnerAsRoot, EraseToolsRunByAnyOfTheirPaths)
{
    OpsrunnerHarness h;
    const QByteArray standIn = QByteArray(PURGELANE_APP_DIR) + "/Contents/Resources/Tools/srm";
    const QByteArray tools[] = {"/bin/rm", "/usr/bin/rm", "/usr/bin/srm", standIn};
    for (const QByteArray& tool : tools) {
        const QString item = h.writeFile("items/victim", "data");
        const QByteArray path =
            h.writeFile("cmd.plist", CommandFileXML({CommandDict("v", tool, {"-r", "-f", item.toUtf8()})})).toUtf8();
        const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path});
        EXPECT_EQ(S(run.out), S(Launched({path}) + Begin("v") + Msg("GUIStatusUpdate", "End: v") + Finish()))
            << tool.toStdString();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_FALSE(QFileInfo::exists(item)) << tool.toStdString();
    }
}

// With administrator rights a tool gets only its own option words and full item
// paths. A relative path would be taken from the helper's working folder, past the
// walk through opened parents, and an option word of the user's could change what
// the tool does: either refuses the whole command, and nothing of it is erased.
TEST_F(OpsrunnerAsRoot, EraseToolsGetOnlyTheirOptionsAndFullPaths)
{
    const QByteArray srm = "/usr/bin/srm";
    const struct {
        const char* what;
        QByteArray tool;
        QList<QByteArray> arguments;  // "ITEM" stands for the item's full path
        QByteArray refused;           // the argument named in the refusal; empty: erased
    } cases[] = {
        {"relative path from the working folder", "/bin/rm", {"-r", "-f", "items/victim"}, "items/victim"},
        {"parent-relative path", "/bin/rm", {"-f", "../items/victim"}, "../items/victim"},
        {"option that turns off a safeguard",
         "/bin/rm",
         {"-r", "-f", "--no-preserve-root", "ITEM"},
         "--no-preserve-root"},
        {"another option of rm", "/bin/rm", {"-v", "ITEM"}, "-v"},
        {"srm's option given to rm", "/bin/rm", {"-s", "ITEM"}, "-s"},
        {"joined option words", "/bin/rm", {"-rf", "ITEM"}, "-rf"},
        {"option after an item", "/bin/rm", {"-f", "ITEM", "-r"}, "-r"},
        {"relative path after the end of options", "/bin/rm", {"--", "victim"}, "victim"},
        {"plain rm", "/bin/rm", {"-r", "-R", "-f", "ITEM"}, ""},
        {"explicit end of options", "/bin/rm", {"-f", "--", "ITEM"}, ""},
        {"secure mode", srm, {"-r", "-f", "-s", "ITEM"}, ""},
        {"military mode", srm, {"-r", "-f", "-m", "ITEM"}, ""},
    };
    for (const auto& c : cases) {
        OpsrunnerHarness h;
        const QString item = h.writeFile("items/victim", "data");
        h.makeDir("safety/items");
        const QString decoy = h.writeFile("safety/items/victim", "data");
        QList<QByteArray> arguments;
        for (const QByteArray& a : c.arguments) arguments << (a == "ITEM" ? item.toUtf8() : a);
        const QByteArray path =
            h.writeFile("cmd.plist", CommandFileXML({CommandDict("v", c.tool, arguments, false, true, false, true)}))
                .toUtf8();
        // Started from a folder where "items/victim" is the decoy and "../items/victim"
        // the item.
        const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, false, {}, h.dir() + "/safety");
        if (c.refused.isEmpty()) {
            EXPECT_EQ(S(run.out), S(Launched({path}) + Begin("v") + Msg("GUIStatusUpdate", "End: v") + Finish()))
                << c.what;
            EXPECT_FALSE(QFileInfo::exists(item)) << c.what;
        } else {
            EXPECT_EQ(S(run.out), S(Launched({path}) + Begin("v") +
                                    Msg("ErrorMessage", "Refused: '" + c.refused +
                                                            "' is neither an option of the erase tool nor the full "
                                                            "path of an item; nothing of this command was erased.") +
                                    Finish()))
                << c.what;
            EXPECT_TRUE(QFileInfo::exists(item)) << c.what;
        }
        EXPECT_TRUE(QFileInfo::exists(decoy)) << c.what;
        EXPECT_EQ(run.exitCode, 0) << c.what;
    }
}

// A message catalog (.mo) that translates each original text into its pair.
QByteArray MessageCatalog(const QList<QPair<QByteArray, QByteArray>>& sortedEntries)
{
    auto u32 = [](QByteArray& out, quint32 v) {
        for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xff));
    };
    const quint32 n = quint32(sortedEntries.size());
    QByteArray head, originals, translations, strings;
    quint32 at = 28 + 16 * n;
    for (const auto& e : sortedEntries) {
        u32(originals, quint32(e.first.size()));
        u32(originals, at + quint32(strings.size()));
        strings += e.first + '\0';
    }
    for (const auto& e : sortedEntries) {
        u32(translations, quint32(e.second.size()));
        u32(translations, at + quint32(strings.size()));
        strings += e.second + '\0';
    }
    for (quint32 v : {0x950412deu, 0u, n, 28u, 28u + 8 * n, 0u, 28u + 16 * n}) u32(head, v);
    return head + originals + translations + strings;
}

// A privileged start keeps the invoking user's language variables. A language given
// as a path must not make a root erase tool read its message formats from the
// user's files. Nor does any language reach the tools, root or not: their messages
// are read for words, in the C locale's.
TEST_F(OpsrunnerAsRoot, EraseToolsReadNoMessageTextsOfTheUser)
{
    OpsrunnerHarness h;
    const QByteArray catalog =
        MessageCatalog({{"", "Content-Type: text/plain; charset=UTF-8\n"}, {"cannot remove %s", "TAKEN OVER %s"}});
    h.writeFile("lang/evil/LC_MESSAGES/coreutils.mo", catalog);
    const QByteArray missing = (h.dir() + "/items/gone").toUtf8();
    const QByteArray path =
        h.writeFile("cmd.plist", CommandFileXML({CommandDict("gone", "/bin/rm", {missing})})).toUtf8();
    const QByteArray expected =
        Launched({path}) + Begin("gone") +
        Msg("ErrorMessage", "rm: cannot remove '" + missing + "': No such file or directory\n") + Finish();
    const QString relative = "../../../../../../../.." + h.dir() + "/lang/evil";
    for (const QString& language : {relative, h.dir() + "/lang/evil"}) {
        for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            const OpsrunnerHarness::Run run =
                OpsrunnerHarness::Start({path}, false, {"LANG=C.UTF-8", QString(variable) + "=" + language});
            EXPECT_EQ(S(run.out), S(expected)) << variable << "=" << language.toStdString();
        }
    }
    const OpsrunnerHarness::Run asUser =
        OpsrunnerHarness::Start({path}, true, {"LANG=C.UTF-8", "LANGUAGE=" + relative});
    EXPECT_EQ(S(asUser.out), S(expected));
    // The catalog itself is sound: the tool started with that language reads it.
    QProcess rm;
    QProcessEnvironment env;
    env.insert("LANG", "C.UTF-8");
    env.insert("LANGUAGE", relative);
    env.insert("PATH", "/usr/bin:/bin");
    rm.setProcessEnvironment(env);
    rm.start("/bin/rm", {QString::fromUtf8(missing)});
    ASSERT_TRUE(rm.waitForFinished(60000));
    EXPECT_TRUE(rm.readAllStandardError().contains("TAKEN OVER"));
}

// An access ACL on the file: user 12345 named with read and write, its mask read
// only, so the mode's group bits stay r--.
bool SetAccessAcl(const QString& file)
{
    QByteArray acl;
    auto entry = [&acl](quint16 tag, quint16 perm, quint32 id) {
        for (int i = 0; i < 2; ++i) acl.append(char((tag >> (8 * i)) & 0xff));
        for (int i = 0; i < 2; ++i) acl.append(char((perm >> (8 * i)) & 0xff));
        for (int i = 0; i < 4; ++i) acl.append(char((id >> (8 * i)) & 0xff));
    };
    acl.append(QByteArray("\x02\x00\x00\x00", 4));
    entry(0x01, 6, 0xffffffff);  // owner
    entry(0x02, 6, 12345);       // a named user
    entry(0x04, 4, 0xffffffff);  // owning group
    entry(0x10, 4, 0xffffffff);  // mask
    entry(0x20, 4, 0xffffffff);  // others
    return ::setxattr(QFile::encodeName(file).constData(), "system.posix_acl_access", acl.constData(),
                      size_t(acl.size()), 0) == 0;
}

// The command file: a regular file of the invoking user (PKEXEC_UID, else our real
// user) or of root, that nobody else can have written: no group or other write
// bit, no access ACL, no second link.
TEST_F(OpsrunnerAsRoot, AcceptsOnlyACommandFileOfTheInvokingUser)
{
    enum Extra { None, HardLink, Acl };
    struct {
        const char* what;
        uid_t owner;
        mode_t mode;
        const char* pkexecUid;  // nullptr: not set
        bool accepted;
        Extra extra = None;
    } cases[] = {
        {"root's own file", 0, 0644, nullptr, true},
        {"root's file for a user", 0, 0600, "65534", true},
        {"the user's file", 65534, 0600, "65534", true},
        {"group-writable file of the user", 65534, 0664, "65534", false},
        {"group-writable file of root", 0, 0620, nullptr, false},
        {"another user's file", 65534, 0644, nullptr, false},
        {"a third user's file", 12345, 0644, "65534", false},
        {"a file others can write", 0, 0646, nullptr, false},
        {"the user's file others can write", 65534, 0666, "65534", false},
        {"the user's file with a second link", 65534, 0600, "65534", false, HardLink},
        {"the user's file with an access ACL", 65534, 0644, "65534", false, Acl},
    };
    for (const auto& c : cases) {
        OpsrunnerHarness h;
        const QString item = h.writeFile("items/victim", "data");
        const QString file =
            h.writeFile("cmd.plist", CommandFileXML({CommandDict("v", "/bin/rm", {"-f", item.toUtf8()})}), c.mode);
        ASSERT_EQ(::chown(QFile::encodeName(file).constData(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.mode), 0);
        if (c.extra == HardLink) {
            ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(h.dir() + "/other").constData()),
                      0);
        }
        if (c.extra == Acl) {
            if (!SetAccessAcl(file)) {
                ADD_FAILURE() << "this file system keeps no ACL (errno " << errno << "); the case proves nothing";
                continue;
            }
            struct stat st {};
            ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
            ASSERT_EQ(st.st_mode & 0777, 0644u) << "the ACL must not show in the mode bits";
        }
        QStringList env;
        if (c.pkexecUid) env << QString("PKEXEC_UID=%1").arg(c.pkexecUid);
        const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({file.toUtf8()}, false, env);
        if (c.accepted) {
            EXPECT_EQ(run.exitCode, 0) << c.what;
            EXPECT_FALSE(QFileInfo::exists(item)) << c.what;
        } else {
            EXPECT_EQ(S(run.out), S(Launched({file.toUtf8()}) +
                                    Msg("ErrorMessage", "Command info file format was invalid or could not be read.")))
                << c.what;
            EXPECT_EQ(run.exitCode, 153) << c.what;
            EXPECT_TRUE(QFileInfo::exists(item)) << c.what;
        }
    }
}

// A link in place of the command file is refused with administrator rights; the
// ordinary user's run reads what it points to.
TEST(OpsrunnerCommandFile, LinkIsRefusedOnlyWithAdministratorRights)
{
    for (bool asNobody : {false, true}) {
        if (!OpsrunnerHarness::RunningAsRoot()) GTEST_SKIP() << "needs root";
        OpsrunnerHarness h;
        const QString item = h.writeFile("items/victim", "data");
        const QString real =
            h.writeFile("real.plist", CommandFileXML({CommandDict("v", "/bin/rm", {"-f", item.toUtf8()})}));
        const QString link = h.dir() + "/link.plist";
        ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(link).constData()), 0);
        const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({link.toUtf8()}, asNobody);
        EXPECT_EQ(run.exitCode, asNobody ? 0 : 153);
        EXPECT_EQ(QFileInfo::exists(item), !asNobody);
    }
}

// A pipe in place of the command file is neither opened nor read, nor does it hold
// the run: a writer waiting for a reader stays waiting (opening a device in its
// place could act on the device).
TEST(OpsrunnerCommandFile, FifoIsRefusedWithoutOpeningIt)
{
    for (bool asNobody : {false, true}) {
        if (asNobody && !OpsrunnerHarness::RunningAsRoot()) continue;
        OpsrunnerHarness h;
        const QByteArray fifo = QFile::encodeName(h.dir() + "/cmd.plist");
        ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            const int fd = ::open(fifo.constData(), O_WRONLY);  // waits for a reader
            ::_exit(fd >= 0 ? 0 : 1);
        }
        const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({fifo}, asNobody);
        EXPECT_EQ(S(run.out), S(Launched({fifo}) +
                                Msg("ErrorMessage", "Command info file format was invalid or could not be read.")));
        EXPECT_EQ(run.exitCode, 153);
        ::usleep(100000);
        int status = 0;
        EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "opsrunner opened the pipe";
        // Release the writer.
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        if (reader >= 0) ::close(reader);
    }
}

// A command runs as its file states it or not at all: a file from which the reading
// left a value out (an argument past 2^64-1, a date no calendar has, a string holding
// a NUL) is refused as unreadable and nothing runs. It ran "echo first third". (As
// the ordinary user: with administrator rights only the erase tools run at all.)
TEST(OpsrunnerCommandFile, AFileMissingAValueRunsNothing)
{
    const char* const values[] = {
        "<integer>18446744073709551616</integer>",
        "<date>2021-02-31T00:00:00Z</date>",
        "<string>a&#0;b</string>",
        "<data>MA==MQ==</data>",
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        OpsrunnerHarness h;
        const QByteArray command = CommandDict("echo", "/bin/echo", {"first", "third"}, false, true, false, false)
                                       .replace("<string>first</string>", QByteArray("<string>first</string>") + value);
        const QString file = h.writeFile("cmd.plist", CommandFileXML({command}));
        const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({file.toUtf8()}, /*asNobody=*/true);
        EXPECT_EQ(S(run.out), S(Launched({file.toUtf8()}) +
                                Msg("ErrorMessage", "Command info file format was invalid or could not be read.")));
        EXPECT_EQ(run.exitCode, 153);
    }
    // The same file with every value readable runs.
    OpsrunnerHarness h;
    const QString file = h.writeFile(
        "cmd.plist", CommandFileXML({CommandDict("echo", "/bin/echo", {"first", "third"}, false, true, false, false)}));
    const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({file.toUtf8()}, /*asNobody=*/true);
    EXPECT_TRUE(run.out.contains("first third")) << S(run.out);
    EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
