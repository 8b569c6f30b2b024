#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>

#include "core/files/FolderItemExtension.h"
#include "platform/core/process/UniqueFd.h"
#include "records/ConsoleCommandBRX.h"
#include "rules/RemovalRules.h"
#include "rules/TR9RemItem_ExternalScript.h"
#include "scan/TRFound_FileInfo.h"
#include "tests/rules/RulesFixtures.h"

using namespace rulestest;

namespace {

// A bundle whose Scripts folder holds the test's scripts, and a marker file each
// script run leaves behind.
class ExternalScriptRule : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString scripts = m_dir.path() + "/Test.app/Contents/Resources/Scripts";
        ASSERT_TRUE(QDir().mkpath(scripts));
        m_marker = m_dir.path() + "/ran";
        write(scripts + "/ok.sh", "echo said something; touch '" + m_marker + "'\n");
        write(scripts + "/fails.sh", "touch '" + m_marker + "'; echo 'went wrong' >&2; exit 7\n");
        write(m_dir.path() + "/Test.app/Contents/Resources/beside.sh", "touch '" + m_marker + "'\n");
        FolderItemExtension::SetApplicationBundleOverride(m_dir.path() + "/Test.app");
        RemovalRules::InstallHooks();
    }
    void TearDown() override { FolderItemExtension::SetApplicationBundleOverride(QString()); }

    static void write(const QString& path, const QString& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());  // no execute permission: the rule runs it with /bin/sh
    }

    QTemporaryDir m_dir;
    QString m_marker;
};

}  // namespace

TEST_F(ExternalScriptRule, Execute)
{
    struct Case {
        QString name;
        bool requiresRoot;
        bool result;
        bool needsAdmin;
        bool ran;
        QStringList records;
    };
    const std::vector<Case> cases = {
        {"ok.sh", false, true, false, true, {}},
        {"ok.sh", true, false, true, false, {}},
        {"fails.sh",
         false,
         false,
         false,
         true,
         {"1|Failed to execute \"Run Script \"fails.sh\"\" due to an error.|went wrong\n|7"}},
        {"missing.sh",
         false,
         false,
         false,
         false,
         {"1|Failed to execute external tool as it was not found.|missing.sh|-1"}},
        {"../beside.sh",
         false,
         false,
         false,
         false,
         {"1|Failed to execute external tool as it was not found.|../beside.sh|-1"}},
        {"..", false, false, false, false, {"1|Failed to execute external tool as it was not found.|..|-1"}},
    };
    for (const Case& c : cases) {
        QFile::remove(m_marker);
        auto rule = TR9RemItem_ExternalScript::Create();
        rule->CommandFileName = c.name;
        rule->RequiresRoot = c.requiresRoot;
        rule->Resolve();
        ASSERT_EQ(rule->FoundItems->size(), 1u);
        TRFoundItem& item = *rule->FoundItems->front();
        EXPECT_EQ(item.Type, 2);
        std::vector<ErrorMessageBRX> records;
        bool needsAdmin = !c.needsAdmin;
        EXPECT_EQ(item.Execute(records, needsAdmin), c.result) << qPrintable(c.name);
        EXPECT_EQ(needsAdmin, c.needsAdmin) << qPrintable(c.name);
        EXPECT_EQ(Lines(records), c.records) << qPrintable(c.name);
        EXPECT_EQ(QFile::exists(m_marker), c.ran) << qPrintable(c.name);
    }
}

TEST_F(ExternalScriptRule, FindExternalToolTakesPlainNamesInsideTheBundleOnly)
{
    EXPECT_FALSE(TR9RemItem_ExternalScript::FindExternalTool("ok.sh").isNull());
    for (const QString& name : {QString("missing.sh"), QString("../beside.sh"), QString("."), QString(""),
                                QString("ok.sh") + QChar(0), QString("/bin/sh")})
        EXPECT_TRUE(TR9RemItem_ExternalScript::FindExternalTool(name).isNull()) << qPrintable(name);
}

namespace {

QString shippedScript()
{
    return QStringLiteral(PURGELANE_APP_DIR "/Contents/Resources/Scripts/truncate_file.sh");
}

}  // namespace

// The built bundle ships the one script the system names, where the lookup finds
// it, ready to be run as a program by the helper.
TEST(ShippedScripts, TheBundleShipsTheTruncateScript)
{
    FolderItemExtension::SetApplicationBundleOverride(PURGELANE_APP_DIR);
    RemovalRules::InstallHooks();
    const FolderItem found = TR9RemItem_ExternalScript::FindExternalTool("truncate_file.sh");
    QTemporaryDir dir;
    const QString log = dir.path() + "/app.log";
    QFile(log).open(QIODevice::WriteOnly);
    const TRFoundItem emptied(FolderItem(log), true, false, false);
    ConsoleCommandBRX command;
    EXPECT_NO_THROW(command.SetDictionary(emptied.SourceFile->GetRootOperation()));
    FolderItemExtension::SetApplicationBundleOverride(QString());
    ASSERT_FALSE(found.isNull());
    EXPECT_EQ(found.path(), shippedScript());
    EXPECT_EQ(command.ToolPath, shippedScript());
    EXPECT_TRUE(QFileInfo(shippedScript()).isExecutable());
}

// Run as root on a path someone else handed over, the script empties a regular file
// in place and nothing else: not through a link, not in a folder another user may
// change, not a file with a second name, not what is no regular file.
TEST(ShippedScripts, TruncateScriptEmptiesOnlyARegularFileNoOtherUserCanSwap)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, as CI runs";
    QTemporaryDir base(QStringLiteral("/tmp/truncate-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    const QString root = base.path();
    const auto native = [](const QString& path) { return QFile::encodeName(path); };
    const auto write = [&](const QString& relative, uid_t owner, mode_t mode) {
        const QString path = root + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("content");
        f.close();
        EXPECT_EQ(::chown(native(path).constData(), owner, owner), 0);
        EXPECT_EQ(::chmod(native(path).constData(), mode), 0);
        return path;
    };
    const auto folder = [&](const QString& relative, uid_t owner, mode_t mode) {
        const QString path = root + "/" + relative;
        QDir().mkpath(path);
        EXPECT_EQ(::chown(native(path).constData(), owner, owner), 0);
        EXPECT_EQ(::chmod(native(path).constData(), mode), 0);
        return path;
    };
    folder("root", 0, 0755);
    const QString victim = write("root/victim", 0, 0600);
    const QString plain = write("root/plain.log", 65534, 0640);
    folder("theirs", 65534, 0755);
    const QString theirsOwn = write("theirs/own.log", 65534, 0600);
    const QString rootsInTheirs = write("theirs/roots.log", 0, 0600);
    // A file of theirs with a second name elsewhere: emptying it empties that too.
    const QString linked = write("theirs/linked.log", 65534, 0600);
    ASSERT_EQ(::link(native(linked).constData(), native(root + "/root/linked.log").constData()), 0);
    folder("shared", 0, 01777);
    const QString inShared = write("shared/x.log", 0, 0600);
    folder("group", 0, 0775);
    const QString inGroup = write("group/x.log", 0, 0600);
    const QString link = root + "/root/link.log";
    ASSERT_EQ(::symlink(native(victim).constData(), native(link).constData()), 0);
    ASSERT_EQ(::symlink(native(root + "/root").constData(), native(root + "/theirs/hop").constData()), 0);
    ASSERT_EQ(::lchown(native(root + "/theirs/hop").constData(), 65534, 65534), 0);
    ASSERT_EQ(::mkfifo(native(root + "/root/fifo").constData(), 0600), 0);

    struct Case {
        QStringList arguments;
        QString error;  // empty: emptied, status 0
        QString emptied;
    };
    const std::vector<Case> cases = {
        {{plain, "nobody", "nogroup", "640"}, "", plain},
        {{theirsOwn}, "", theirsOwn},
        {{link}, "'" + link + "' is a symbolic link.", ""},
        {{root + "/theirs/hop/victim"},
         "a folder on the path of '" + root + "/theirs/hop/victim' is a symbolic link.",
         ""},
        {{rootsInTheirs}, "the folder of '" + rootsInTheirs + "' can be changed by another user.", ""},
        {{linked}, "'" + linked + "' has more than one hard link.", ""},
        {{inShared}, "the folder of '" + inShared + "' can be changed by another user.", ""},
        {{inGroup}, "the folder of '" + inGroup + "' can be changed by another user.", ""},
        {{root + "/root/fifo"}, "'" + root + "/root/fifo' is not a regular file.", ""},
        {{root + "/root"}, "'" + root + "/root' is not a regular file.", ""},
        {{root + "/root/"}, "'" + root + "/root/' names a folder, not a file.", ""},
        {{root + "/root/missing"}, "'" + root + "/root/missing' does not exist.", ""},
        {{root + "/theirs/../root/victim"}, "'" + root + "/theirs/../root/victim' is not a plain full path.", ""},
        {{"root/victim"}, "'root/victim' is not a full path.", ""},
        {{}, "usage: truncate_file.sh PATH [OWNER GROUP MODE]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.arguments.join(' ')));
        QProcess run;
        run.start(shippedScript(), c.arguments);
        ASSERT_TRUE(run.waitForFinished(30000));
        const QString error = QString::fromUtf8(run.readAllStandardError()).trimmed();
        if (c.error.isEmpty()) {
            EXPECT_EQ(run.exitCode(), 0) << qPrintable(error);
            EXPECT_TRUE(error.isEmpty());
        } else {
            EXPECT_EQ(run.exitCode(), 1);
            EXPECT_EQ(error,
                      (c.arguments.isEmpty() ? "truncate_file.sh: " : "truncate_file.sh: not emptied: ") + c.error);
        }
        for (const QString& file : {victim, plain, theirsOwn, rootsInTheirs, linked, inShared, inGroup})
            EXPECT_EQ(QFileInfo(file).size(), file == c.emptied ? 0 : 7) << qPrintable(file);
        // An emptied file keeps its owner, group and mode; the rest stay as they were.
        if (!c.emptied.isEmpty()) {
            struct stat st {};
            ASSERT_EQ(::lstat(native(c.emptied).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65534u);
            EXPECT_EQ(st.st_mode & 07777, c.emptied == plain ? 0640u : 0600u);
            write(c.emptied.mid(root.size() + 1), 65534, c.emptied == plain ? 0640 : 0600);
        }
    }
}

// The owner of the folder swaps the name, again and again while the script runs,
// between their own file and a second link to a file of root's that only root may
// write. Whatever the script finds, it empties the file it checked or nothing.
TEST(ShippedScripts, TruncateScriptEmptiesTheFileItCheckedWhileTheNameIsSwapped)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the script as root and the swapper as another user";
    QTemporaryDir base(QStringLiteral("/tmp/truncate-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    const QByteArray root = QFile::encodeName(base.path());
    const QByteArray theirs = root + "/theirs";
    const QByteArray kept = root + "/kept";
    const QByteArray own = theirs + "/own.log";
    const QByteArray spare = theirs + "/spare.log";
    const QByteArray secret = kept + "/secret";
    ASSERT_EQ(::chmod(root.constData(), 0755), 0);
    ASSERT_EQ(::mkdir(theirs.constData(), 0755), 0);
    ASSERT_EQ(::chown(theirs.constData(), 65534, 65534), 0);
    ASSERT_EQ(::mkdir(kept.constData(), 0755), 0);
    const auto create = [](const QByteArray& path, uid_t owner, const QByteArray& content) {
        UniqueFd fd(::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        EXPECT_TRUE(fd.IsOpen());
        EXPECT_EQ(::write(fd.Get(), content.constData(), content.size()), content.size());
        EXPECT_EQ(::fchown(fd.Get(), owner, owner), 0);
        return fd;
    };
    const QByteArray content = "content";
    const QByteArray secretContent = "root's own";
    const UniqueFd ownFd = create(own, 65534, content);
    const UniqueFd secretFd = create(secret, 0, secretContent);
    // Made by root: the user may not be allowed to link a file of root's himself,
    // but could have done so while it was still his to write.
    ASSERT_EQ(::link(secret.constData(), spare.constData()), 0);

    // The swapper ends at the first swap that fails, which the end of the test
    // reports ("the swapper ended early"). Its loop needs that way out: GCC 12 at -O3
    // compiled the endless loop it was into one that swapped "" for ever (it split the
    // loop on constData()'s test of the data pointer, then dropped the test together
    // with the copy for a non-null pointer), so no name was swapped and no run refused.
    const char* const ownName = own.constData();
    const char* const spareName = spare.constData();
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        while (::renameat2(AT_FDCWD, ownName, AT_FDCWD, spareName, RENAME_EXCHANGE) == 0 || errno == EINTR) {
        }
        ::_exit(3);
    }
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } reaper{swapper};

    int emptied = 0;
    int refused = 0;
    for (int run = 0; run < 200; ++run) {
        QProcess script;
        script.start(shippedScript(), {QFile::decodeName(own)});
        ASSERT_TRUE(script.waitForFinished(30000)) << "run " << run;
        struct stat ownNow {};
        struct stat secretNow {};
        ASSERT_EQ(::fstat(ownFd.Get(), &ownNow), 0);
        ASSERT_EQ(::fstat(secretFd.Get(), &secretNow), 0);
        ASSERT_EQ(secretNow.st_size, secretContent.size()) << "run " << run << ": root's file was emptied";
        if (script.exitCode() == 0) {
            ASSERT_EQ(ownNow.st_size, 0) << "run " << run;
            ++emptied;
            ASSERT_EQ(::pwrite(ownFd.Get(), content.constData(), content.size(), 0), content.size());
        } else {
            ASSERT_EQ(script.exitCode(), 1) << "run " << run;
            ASSERT_EQ(ownNow.st_size, content.size()) << "run " << run << ": a refused run changed the file";
            ++refused;
        }
    }
    ASSERT_EQ(::waitpid(swapper, nullptr, WNOHANG), 0) << "the swapper ended early";
    // Both outcomes came up, so the swapper was at work while the script ran, and
    // the script still empties a file that stands still long enough.
    EXPECT_GT(emptied, 0);
    EXPECT_GT(refused, 0);
}
