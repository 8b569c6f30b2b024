// Names the program is started with, as their bytes: a screenshot path on the command
// line, the system root and the home in the environment. A name that is not UTF-8 is
// carried as it is or refused, never read as the neighbour whose name has U+FFFD in
// place of its bytes, and a home or root that cannot be used never becomes "/".
#include <ftw.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "tests/app/RealStart.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/FileSizeLimit.h"
#include "tests/fixtures/Leftovers.h"

namespace {

using realstart::RunAsUserWithBytes;

QByteArray ReadAll(const QByteArray& path)
{
    if (::access(path.constData(), F_OK) != 0) return "<missing>";
    // Read by bytes: the path may not be text.
    FILE* file = std::fopen(path.constData(), "rb");
    if (!file) return "<unreadable>";
    QByteArray bytes;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, qsizetype(n));
    std::fclose(file);
    return bytes;
}

void Write(const QByteArray& path, const QByteArray& bytes)
{
    FILE* file = std::fopen(path.constData(), "wb");
    ASSERT_NE(file, nullptr) << path.constData();
    ASSERT_EQ(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file), size_t(bytes.size()));
    ASSERT_EQ(std::fclose(file), 0);
}

int RemoveOne(const char* path, const struct stat*, int, FTW*)
{
    return ::remove(path);
}

uid_t g_owner = 0;

int GiveOne(const char* path, const struct stat*, int, FTW*)
{
    return ::lchown(path, g_owner, realstart::GroupOf(g_owner) == gid_t(-1) ? g_owner : realstart::GroupOf(g_owner));
}

bool Exists(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A start that is refused ends at once; only one that went on runs until this.
constexpr int kRefusalBoundMs = 60000;

class PlacesStart : public ::testing::Test {
protected:
    // Names that are not text are beyond QTemporaryDir's own removal.
    void TearDown() override { ::nftw(dir().constData(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS); }

    void SetUp() override
    {
        ASSERT_TRUE(scratch.isValid());
        for (const char* folder : {"home", "root", "tmp", "run"}) ASSERT_TRUE(QDir(scratch.path()).mkpath(folder));
        ::chmod((dir() + "/run").constData(), 0700);
    }

    // The folders of the run are the user's own, as his home would be.
    void GiveTo(uid_t user)
    {
        if (::geteuid() != 0) return;
        for (const QByteArray& path : {dir(), dir() + "/home", dir() + "/root", dir() + "/tmp", dir() + "/run"}) {
            ASSERT_EQ(::chown(path.constData(), user, user), 0);
        }
    }

    QByteArray dir() const { return QFile::encodeName(scratch.path()); }

    // What the program needs to start offscreen on an empty home and system root,
    // with a closed port for the maker's server; `more` replaces what it names.
    QList<QByteArray> Environment(const QList<QByteArray>& more = {}) const
    {
        QList<QByteArray> env{"PATH=/usr/sbin:/usr/bin:/sbin:/bin",       "HOME=" + dir() + "/home",
                              "PURGELANE_SYSTEM_ROOT=" + dir() + "/root", "TMPDIR=" + dir() + "/tmp",
                              "XDG_RUNTIME_DIR=" + dir() + "/run",        "QT_QPA_PLATFORM=offscreen",
                              "PURGELANE_MAKER_SERVER=http://127.0.0.1:9"};
        for (const QByteArray& entry : more) {
            const QByteArray name = entry.left(entry.indexOf('=') + 1);
            env.removeIf([&](const QByteArray& e) { return e.startsWith(name); });
            env << entry;
        }
        return env;
    }

    QTemporaryDir scratch{QStringLiteral("/tmp/purgelane-places-XXXXXX")};
};

// The picture goes to the file the command line names by its bytes; the neighbour
// whose name reads the same stays as it was.
TEST_F(PlacesStart, AScreenshotGoesWhereTheBytesOfItsPathSay)
{
    GiveTo(realstart::kOtherUser);
    for (const QByteArray& name : {QByteArray("sh\xE9.png"), QByteArray("sh\xFF.png")}) {
        SCOPED_TRACE(name.toPercentEncoding().constData());
        const QByteArray shot = dir() + "/" + name;
        const QByteArray neighbour = dir() + "/" + QString::fromUtf8(name).toUtf8();
        Write(neighbour, "the neighbour's");
        QByteArray out;
        EXPECT_EQ(RunAsUserWithBytes(QFile::encodeName(realstart::ProgramPath()), {"--screenshot", shot}, Environment(),
                                     &out),
                  0)
            << out.constData();
        EXPECT_TRUE(ReadAll(shot).startsWith("\x89PNG\r\n\x1a\n")) << out.constData();
        EXPECT_EQ(ReadAll(neighbour), "the neighbour's");
        ::unlink(shot.constData());
    }
}

// A picture that is not written ends the program with a status other than 0 and a
// word why, so that the screenshot script does not name a picture that is not there:
// a device takes or refuses the bytes and keeps no picture, and a FIFO with no reader
// held the program in its open for ever. Nothing that is not a regular file is
// opened for writing.
TEST_F(PlacesStart, AScreenshotThatIsNotWrittenEndsTheProgramWithWhy)
{
    ASSERT_EQ(::mkdir((dir() + "/readonly").constData(), 0555), 0);
    ASSERT_EQ(::mkfifo((dir() + "/fifo").constData(), 0666), 0);
    GiveTo(realstart::kOtherUser);
    if (::geteuid() == 0) {
        for (const char* made : {"/readonly", "/fifo"})
            ASSERT_EQ(::chown((dir() + made).constData(), realstart::kOtherUser, realstart::kOtherUser), 0);
    }
    const struct {
        QByteArray file;
        QByteArray why;
        rlim_t sizeLimit;  // 0 for none
    } cases[] = {
        {"/dev/full", "it is not a regular file", 0},
        {"/dev/null", "it is not a regular file", 0},
        {dir() + "/fifo", "it is not a regular file", 0},
        {dir() + "/missing/shot.png", "No such file or directory", 0},
        {dir() + "/readonly/shot.png", "Permission denied", 0},
        {dir() + "/tmp/shot.png", "File too large", 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.constData());
        std::optional<fixtures::FileSizeLimit> limit;
        if (c.sizeLimit) {
            limit.emplace(c.sizeLimit);
            ASSERT_TRUE(limit->ok());
        }
        QByteArray out;
        EXPECT_EQ(RunAsUserWithBytes(QFile::encodeName(realstart::ProgramPath()), {"--screenshot", c.file},
                                     Environment(), &out, realstart::kOtherUser, kRefusalBoundMs),
                  1)
            << out.constData();
        limit.reset();
        EXPECT_TRUE(out.contains("Purgelane: the screenshot could not be saved to " + c.file + ": " + c.why + "\n"))
            << out.constData();
    }
}

// The picture holds what the windows drew, each where it stands, on a plain ground:
// under the offscreen platform the screen's own picture held junk in the rows no
// window covers, other at every run.
TEST_F(PlacesStart, AScreenshotHoldsOnlyWhatTheWindowsDrew)
{
    GiveTo(realstart::kOtherUser);
    const QByteArray shot = dir() + "/tmp/shot.png";
    QByteArray out;
    ASSERT_EQ(
        RunAsUserWithBytes(QFile::encodeName(realstart::ProgramPath()), {"--screenshot", shot}, Environment(), &out), 0)
        << out.constData();
    QImage picture;
    ASSERT_TRUE(picture.loadFromData(ReadAll(shot), "PNG"));
    // The main window stands below the top rows of the screen.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < picture.width(); ++x) ASSERT_EQ(picture.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
    EXPECT_NE(picture.pixel(picture.width() / 2, picture.height() / 2), qRgb(0, 0, 0)) << "no window was drawn";
}

// A system root whose bytes are not text stops the start with a word why: the program
// neither works in the neighbour root nor in "/".
TEST_F(PlacesStart, ASystemRootThatIsNotTextStopsTheStart)
{
    GiveTo(realstart::kOtherUser);
    const QByteArray root = dir() + "/R\xE9";
    const QByteArray neighbour = dir() + "/R\xEF\xBF\xBD";
    for (const QByteArray& folder : {root, neighbour})
        for (const QByteArray& path : {folder, folder + "/Library", folder + "/Library/Preferences"}) {
            ASSERT_EQ(::mkdir(path.constData(), 0777), 0) << path.constData();
            ASSERT_EQ(::chmod(path.constData(), 0777), 0);
        }
    QByteArray out;
    EXPECT_EQ(RunAsUserWithBytes(QFile::encodeName(realstart::ProgramPath()), {},
                                 Environment({"PURGELANE_SYSTEM_ROOT=" + root}), &out, realstart::kOtherUser,
                                 kRefusalBoundMs),
              1)
        << out.constData();
    EXPECT_TRUE(out.contains("Purgelane: PURGELANE_SYSTEM_ROOT is not valid UTF-8 text")) << out.constData();
    EXPECT_TRUE(QDir(QFile::decodeName(neighbour + "/Library/Preferences")).isEmpty());
    EXPECT_FALSE(QDir(QFile::decodeName(dir() + "/home/Library")).exists()) << "the program went on to start";
}

// An account with no home of its own, started with a HOME that is not text: no home
// can be used, and the program says so and does not start, where it used to take ""
// and write its preferences, log and crash reports below the machine's /Library.
TEST_F(PlacesStart, NoHomeThatCanBeUsedStopsTheStart)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to start as an account that has no home";
    constexpr uid_t kNoAccount = 54321;
    if (::getpwuid(kNoAccount)) GTEST_SKIP() << "uid " << kNoAccount << " has an account here";
    GiveTo(kNoAccount);
    const QByteArray home = dir() + "/H\xE9";
    const QByteArray neighbour = dir() + "/H\xEF\xBF\xBD";
    for (const QByteArray& folder : {home, neighbour}) {
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        ASSERT_EQ(::chown(folder.constData(), kNoAccount, kNoAccount), 0);
    }
    QByteArray out;
    EXPECT_EQ(RunAsUserWithBytes(QFile::encodeName(realstart::ProgramPath()), {}, Environment({"HOME=" + home}), &out,
                                 kNoAccount, kRefusalBoundMs),
              1)
        << out.constData();
    EXPECT_TRUE(out.contains("Purgelane: No home folder can be used")) << out.constData();
    EXPECT_TRUE(QDir(QFile::decodeName(neighbour)).isEmpty());
}

// The system root and the home are the folders the kernel reaches for their text,
// for the program and for the tools it starts alike: a relative root or home is the
// working folder's, and a ".." after a link is where the link leads, never where the text
// would be cleaned to. One through /proc (/proc/self/cwd, or a link to it), which names
// another folder in every process, is the folder the program reaches there: the
// helper, which works from "/", looked for the leftovers of /proc/self/cwd below "/".
// An installed application (Knob) whose preference file the Leftovers pane would
// otherwise offer, checked, for erasing keeps it; a real leftover beside it goes;
// and the program's own preferences are written in the home the scan walks.
TEST_F(PlacesStart, TheRootAndTheHomeAreTheFoldersTheKernelReaches)
{
    const QString t = QFile::decodeName(dir());
    const struct {
        const char* name;
        QByteArray root;  // as the environment gives it
        QByteArray home;
        QString systemRoot;  // where the kernel finds them
        QString homeFolder;
        QString decoyHome;        // where the text, cleaned, would lead; "" for none
        QByteArray working = {};  // where the program starts; "" for dir()
    } cases[] = {
        {"a relative root", "root", dir() + "/home", t + "/root", t + "/home", {}},
        {"a relative root from .", "./root", dir() + "/home", t + "/root", t + "/home", {}},
        {"a root through a link and ..", dir() + "/lnk/../root", dir() + "/home", t + "/sub/root", t + "/home", {}},
        {"a home through a link and ..", dir() + "/root", dir() + "/hl/../home", t + "/root", t + "/x/home",
         t + "/home"},
        // Not the account's home of the password database.
        {"a relative home", dir() + "/root", "rel/home", t + "/root", t + "/rel/home", {}},
        {"a home from .", dir() + "/root", ".", t + "/root", t, {}},
        {"a home through /proc", dir() + "/root", "/proc/self/cwd", t + "/root", t + "/home", {}, dir() + "/home"},
        {"a home through a link to /proc",
         dir() + "/root",
         dir() + "/cwd",
         t + "/root",
         t + "/home",
         {},
         dir() + "/home"},
        {"a root through /proc", "/proc/self/cwd", dir() + "/home", t + "/root", t + "/home", {}, dir() + "/root"},
        {"a root and a home through /proc",
         "/proc/self/cwd/root",
         "/proc/thread-self/cwd/home",
         t + "/root",
         t + "/home",
         {},
         dir()},
    };
    ASSERT_TRUE(QDir(t).mkpath("rel/home"));
    ASSERT_TRUE(QDir(t).mkpath("sub/deeper"));
    ASSERT_TRUE(QDir(t).mkpath("x/y"));
    fixtures::Leftovers::symlink(t + "/lnk", t + "/sub/deeper");
    fixtures::Leftovers::symlink(t + "/hl", t + "/x/y");
    fixtures::Leftovers::symlink(t + "/cwd", QStringLiteral("/proc/self/cwd"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString knob =
            fixtures::AppBundle(c.systemRoot + "/Applications", "Knob.app").identifier("com.example.knob").create();
        const QString preferences = c.homeFolder + "/Library/Preferences";
        const QString knobsOwn = fixtures::Leftovers::plist(preferences + "/com.example.knob.plist", {{"Size", 3}});
        const QString leftover = fixtures::Leftovers::plist(preferences + "/com.example.gone.plist", {{"Size", 4}});
        const QString decoy = c.decoyHome.isEmpty()
                                  ? QString()
                                  : fixtures::Leftovers::plist(
                                        c.decoyHome + "/Library/Preferences/com.example.gone.plist", {{"Size", 5}});
        const QString script = t + "/script.txt";
        const QString listed = t + "/listed.txt";
        ::unlink(QFile::encodeName(listed).constData());
        Write(QFile::encodeName(script), ("pane 2\nreport " + listed + "\nclick btnErase\nquit\n").toUtf8());
        if (::geteuid() == 0) {
            g_owner = realstart::kOtherUser;
            ASSERT_EQ(::nftw(dir().constData(), GiveOne, 16, FTW_PHYS), 0);
        }
        QByteArray out;
        EXPECT_EQ(RunAsUserWithBytes(QFile::encodeName(realstart::ProgramPath()), {},
                                     Environment({"PURGELANE_SYSTEM_ROOT=" + c.root, "HOME=" + c.home,
                                                  "PURGELANE_DRIVE_SCRIPT=" + QFile::encodeName(script)}),
                                     &out, realstart::kOtherUser, realstart::kHangBoundMs,
                                     c.working.isEmpty() ? dir() : c.working),
                  0)
            << out.constData();
        const QByteArray rows = ReadAll(QFile::encodeName(listed));
        EXPECT_TRUE(rows.contains("leftovers-row\t1\t" + QFile::encodeName(leftover) + "\n")) << rows.constData();
        EXPECT_FALSE(rows.contains("com.example.knob")) << rows.constData();
        EXPECT_FALSE(Exists(leftover));
        EXPECT_TRUE(Exists(knobsOwn));
        EXPECT_TRUE(Exists(knob + "/Contents/Info.plist"));
        EXPECT_TRUE(Exists(preferences + "/com.brellix.Purgelane.plist")) << "the program's own preferences";
        if (!decoy.isEmpty()) {
            EXPECT_TRUE(Exists(decoy));
            EXPECT_FALSE(Exists(c.decoyHome + "/Library/Preferences/com.brellix.Purgelane.plist"));
        }
        for (const QString& made : {c.systemRoot + "/Applications", c.homeFolder + "/Library", c.decoyHome})
            if (!made.isEmpty()) QDir(made).removeRecursively();
    }
}

// A root or home whose text leads to no folder stops the start with a word why: no
// other folder is taken in its place.
TEST_F(PlacesStart, ARootOrHomeThatLeadsNowhereStopsTheStart)
{
    GiveTo(realstart::kOtherUser);
    const QByteArray missing = dir() + "/missing/../home";
    for (const QByteArray& variable : {QByteArray("PURGELANE_SYSTEM_ROOT"), QByteArray("HOME")}) {
        SCOPED_TRACE(variable.constData());
        QByteArray out;
        EXPECT_EQ(
            RunAsUserWithBytes(QFile::encodeName(realstart::ProgramPath()), {}, Environment({variable + "=" + missing}),
                               &out, realstart::kOtherUser, kRefusalBoundMs),
            1)
            << out.constData();
        EXPECT_TRUE(out.contains("Purgelane: " + variable + " names no folder that can be reached (\"" + dir() +
                                 "/missing/..\": No such file or directory)"))
            << out.constData();
        EXPECT_FALSE(QDir(QFile::decodeName(dir() + "/home/Library")).exists()) << "the program went on to start";
    }
}

// A root or home that is no folder the kernel reaches (missing, as a misspelt one
// is, a file, a link that leads nowhere) stops the start with a word why, and nothing
// is made in its place: a misspelt root had the Leftovers pane offer every installed
// application's files, and a missing home was made anew with the program's files.
TEST_F(PlacesStart, ARootOrHomeThatIsNoFolderStopsTheStart)
{
    Write(dir() + "/file", "a file");
    ASSERT_EQ(::symlink((dir() + "/nowhere").constData(), (dir() + "/dangling").constData()), 0);
    GiveTo(realstart::kOtherUser);
    const struct {
        QByteArray variable;
        QByteArray path;
        const char* error;
    } cases[] = {
        {"PURGELANE_SYSTEM_ROOT", dir() + "/missing", "No such file or directory"},
        {"PURGELANE_SYSTEM_ROOT", dir() + "/file", "Not a directory"},
        {"PURGELANE_SYSTEM_ROOT", dir() + "/dangling", "No such file or directory"},
        {"HOME", dir() + "/missing", "No such file or directory"},
        {"HOME", dir() + "/file", "Not a directory"},
        {"HOME", dir() + "/dangling", "No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.variable + "=" + c.path).constData());
        QByteArray out;
        EXPECT_EQ(
            RunAsUserWithBytes(QFile::encodeName(realstart::ProgramPath()), {},
                               Environment({c.variable + "=" + c.path}), &out, realstart::kOtherUser, kRefusalBoundMs),
            1)
            << out.constData();
        EXPECT_TRUE(out.contains("Purgelane: " + c.variable + " names no folder that can be reached (\"" + c.path +
                                 "\": " + c.error + ")"))
            << out.constData();
        for (const char* made : {"/missing", "/nowhere", "/home/Library", "/file/Library"})
            EXPECT_FALSE(Exists(QFile::decodeName(dir() + made))) << made;
        EXPECT_EQ(ReadAll(dir() + "/file"), "a file");
    }
}

// A root or home the account may not enter (no search right: a home of mode 0644 of
// its own, a root of mode 0700 of another account's) stops the start as a missing one
// does, and nothing is made: the program started, and its scan called a home it never
// read done, with nothing found. Root may enter any folder: the program runs as an
// ordinary user.
TEST_F(PlacesStart, ARootOrHomeTheAccountCannotEnterStopsTheStart)
{
    const uid_t user = ::geteuid() == 0 ? realstart::kOtherUser : ::geteuid();
    GiveTo(user);
    const struct {
        QByteArray variable;
        QByteArray folder;  // below dir()
        mode_t mode;
        bool others;  // of root's, where the program runs as another account
    } cases[] = {
        {"HOME", "/closed-home", 0644, false},
        {"HOME", "/private-home", 0600, false},
        {"PURGELANE_SYSTEM_ROOT", "/closed-root", 0600, false},
        {"PURGELANE_SYSTEM_ROOT", "/others-root", 0700, true},
    };
    for (const auto& c : cases) {
        if (c.others && ::geteuid() != 0) continue;  // no other account's folder to be had as an ordinary user
        const QByteArray path = dir() + c.folder;
        SCOPED_TRACE((c.variable + "=" + path).constData());
        ASSERT_EQ(::mkdir(path.constData(), 0755), 0);
        if (!c.others && ::geteuid() == 0) {
            ASSERT_EQ(::chown(path.constData(), user, user), 0);
        }
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        QByteArray out;
        EXPECT_EQ(RunAsUserWithBytes(QFile::encodeName(realstart::ProgramPath()), {},
                                     Environment({c.variable + "=" + path}), &out, user, kRefusalBoundMs),
                  1)
            << out.constData();
        EXPECT_TRUE(out.contains("Purgelane: " + c.variable + " names no folder that can be reached (\"" + path +
                                 "\": Permission denied), and no other folder may be taken in its place."))
            << out.constData();
        ASSERT_EQ(::chmod(path.constData(), 0755), 0);
        EXPECT_TRUE(QDir(QFile::decodeName(path)).isEmpty()) << "something was made in it";
        EXPECT_FALSE(Exists(QFile::decodeName(dir() + "/home/Library"))) << "the program went on to start";
    }
}

// A bundle in a folder whose name is not text stops the start with a word why: its
// helper, tools, network module and pictures would be read from the neighbour
// bundle whose path has U+FFFD in place of the byte.
TEST_F(PlacesStart, ABundleInAFolderThatIsNotTextStopsTheStart)
{
    GiveTo(realstart::kOtherUser);
    const QByteArray macOS = dir() + "/B\xE9/Purgelane.app/Contents/MacOS";
    std::error_code error;
    std::filesystem::create_directories(macOS.toStdString(), error);
    ASSERT_FALSE(error) << error.message();
    const QByteArray program = macOS + "/Purgelane";
    std::filesystem::copy_file(QFile::encodeName(realstart::ProgramPath()).toStdString(), program.toStdString(), error);
    ASSERT_FALSE(error) << error.message();
    QByteArray out;
    EXPECT_EQ(RunAsUserWithBytes(program, {}, Environment(), &out, realstart::kOtherUser, kRefusalBoundMs), 1)
        << out.constData();
    EXPECT_TRUE(out.contains("Purgelane: The path of the folder Purgelane is in is not valid UTF-8 text"))
        << out.constData();
}

// Where the kernel does not say the program's own path (no /proc), it could only be
// taken from how the program was started, read as text: a copy in a folder whose name
// is not text would take the neighbour bundle's pictures, plug-in folders and tools.
// The start stops with a word why, whatever the path.
TEST_F(PlacesStart, AProgramThatCannotLearnItsOwnPathDoesNotStart)
{
    GiveTo(realstart::kOtherUser);
    for (const QByteArray& folder : {QByteArray("P\xE9"), QByteArray("Plain")}) {
        SCOPED_TRACE(folder.toPercentEncoding().constData());
        const QByteArray macOS = dir() + "/" + folder + "/Purgelane.app/Contents/MacOS";
        std::error_code error;
        std::filesystem::create_directories(macOS.toStdString(), error);
        ASSERT_FALSE(error) << error.message();
        const QByteArray program = macOS + "/Purgelane";
        std::filesystem::copy_file(QFile::encodeName(realstart::ProgramPath()).toStdString(), program.toStdString(),
                                   error);
        ASSERT_FALSE(error) << error.message();
        QByteArray out;
        const int code = realstart::RunWithoutProc(program, {}, Environment(), &out, kRefusalBoundMs);
        if (code == realstart::kNoPrivateRootHome) GTEST_SKIP() << "no mount namespace of our own here";
        EXPECT_EQ(code, 1) << out.constData();
        EXPECT_TRUE(
            out.contains("Purgelane: The path of the folder Purgelane is in cannot be learnt (/proc/self/exe: No such "
                         "file or directory)"))
            << out.constData();
        EXPECT_FALSE(QDir(QFile::decodeName(dir() + "/home/Library")).exists()) << "the program went on to start";
    }
}

}  // namespace
