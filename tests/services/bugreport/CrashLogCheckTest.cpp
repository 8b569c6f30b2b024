/*
 * Checks which crash log BugReporter::CrashLogCheck() offers at start-up, which ones it deletes
 * and which it leaves alone. The tests lay out a DiagnosticReports folder in a temporary home,
 * give the files creation dates through CrashLogSeams, run the check, and compare the form's text
 * and the entries left in the folder. The seams have to be in place before the check runs, as they
 * replace both the clock and the source of file dates. The last test feeds bytes straight to
 * CrashLogText, with no files involved.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "services/bugreport/BugReporter.h"
#include "services/bugreport/CrashLogText.h"
#include "services/bugreport/SystemFacts.h"
#include "services/bugreport/ccBugReporter.h"
#include "services/bugreport/wndBugReporterFloating.h"
#include "tests/fixtures/TempHome.h"

namespace {

constexpr int64_t kNow = 2000000000;
// 14 * 24 * 60 * 60 seconds.
constexpr int64_t kDays14 = 1209600;

struct Log {
    const char* name;
    std::optional<int64_t> created;  // none: the file has no creation date
    QByteArray text;
    // When set, the entry is made as a folder and text is not used.
    bool folder = false;
};

struct Case {
    const char* what;
    std::vector<Log> logs;
    std::optional<QByteArray> offered;  // the text offered; none: no window
    // Listed in name order, because the comparison is between whole lists and not sets.
    std::vector<const char*> left;      // entries of DiagnosticReports afterwards
};

// Fixture creation dates by file name, and a fixed "now".
class CrashLogSeams {
public:
    // Each setter hands back the source it replaces, which is kept for the destructor. The date
    // lookup captures this object, so it must not stay installed after the object is gone.
    CrashLogSeams()
    {
        m_prevCreated = BugReporter::SetCreationTimeSource([this](const FolderItem& file) -> std::optional<int64_t> {
            // Looks up the bare file name, without its folder. A name that was not entered gives
            // the same answer as a file without a date, so a log left out of the map counts as
            // undated.
            const auto it = created.find(file.name());
            return it == created.end() ? std::nullopt : it->second;
        });
        m_prevClock = BugReporter::SetClockSource([] { return kNow; });
    }
    // Restores both sources even when an ASSERT leaves the test early, so no later test sees the
    // fixed clock.
    ~CrashLogSeams()
    {
        BugReporter::SetCreationTimeSource(std::move(m_prevCreated));
        BugReporter::SetClockSource(std::move(m_prevClock));
    }
    // Read at the time of the check, so tests can fill it after the seams are installed.
    std::map<QString, std::optional<int64_t>> created;

private:
    BugReporter::CreationTimeSource m_prevCreated;
    BugReporter::ClockSource m_prevClock;
};

}  // namespace

TEST(CrashLogCheck, DeletesEveryLogOfTheApplicationAndOffersOnlyTheRightNewest)
{
    // The build number in brackets is not part of the version compared, so this log counts as one
    // of the running version.
    const QByteArray current =
        "Process: Purgelane\nVersion:    " + SystemFactsSource::ShortVersion().toUtf8() + " (100)\nCrashed Thread: 0\n";
    // Some rules show only when cases are read together. A log without a version line is not taken
    // for another version. An undated log ranks behind a dated one, yet is offered when alone, as
    // the age limit needs a date. At the limit, an age of 1209600 seconds is offered and 1209601
    // is not. With equal times the later name wins, q over p.
    const Case cases[] = {
        {"no crash log", {{"Other_app.crash", kNow, "x"}}, std::nullopt, {"Other_app.crash"}},
        {"newest of several offered, all deleted",
         {{"Purgelane_1.crash", kNow - 300, "old one"},
          {"Purgelane_2.crash", kNow - 100, current},
          {"Purgelane_3.crash", kNow - 200, "middle"}},
         current,
         {}},
        {"exactly 14 days old is still offered",
         {{"Purgelane_a.crash", kNow - kDays14, "no version"}},
         "no version",
         {}},
        {"a second older is deleted unseen",
         {{"Purgelane_a.crash", kNow - kDays14 - 1, "no version"}},
         std::nullopt,
         {}},
        {"another version is deleted unseen", {{"Purgelane_a.crash", kNow, "Version: 0.9.1 (90)\n"}}, std::nullopt, {}},
        {"version ends at the line end; line ends become LF",
         {{"Purgelane_a.crash", kNow, "Version: " + SystemFactsSource::ShortVersion().toUtf8() + "\r\nNext"}},
         "Version: " + SystemFactsSource::ShortVersion().toUtf8() + "\nNext",
         {}},
        {"name differing in case counts, folder and other names stay",
         {{"PURGELANE_x.crash", kNow, "found"},
          {"Purgelane Folder", kNow + 10, "", true},
          {"Other.crash", kNow + 20, "other"}},
         "found",
         {"Other.crash", "Purgelane Folder"}},
        {"newest without a creation date is never too old",
         {{"Purgelane_dated.crash", kNow - 5, "dated"}, {"Purgelane_undated.crash", std::nullopt, "undated"}},
         "dated",
         {}},
        {"only an undated log is offered", {{"Purgelane_undated.crash", std::nullopt, "undated"}}, "undated", {}},
        {"an empty log shows nothing", {{"Purgelane_empty.crash", kNow, ""}}, std::nullopt, {}},
        {"equal times keep one, delete the other",
         {{"Purgelane_p.crash", kNow, "first"}, {"Purgelane_q.crash", kNow, "second"}},
         "second",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::TempHome home;
        // New for each case, like the home, so dates from the previous case can't apply to files
        // of the same name.
        CrashLogSeams seams;
        const QString reports = home.makeDir("Library/Logs/DiagnosticReports");
        for (const Log& log : c.logs) {
            // The folder gets a date as well, newer than the log beside it, so it would win if
            // folders were considered.
            if (log.folder)
                home.folder("Library/Logs/DiagnosticReports/" + QString(log.name));
            else
                home.file("Library/Logs/DiagnosticReports/" + QString(log.name), log.text);
            seams.created[log.name] = log.created;
        }
        QPointer<wndBugReporterFloating> window = BugReporter::CrashLogCheck();
        if (c.offered) {
            // Stops on null before the window is used.
            ASSERT_TRUE(window);
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->windowTitle(), "Submit Crash Logs");
            EXPECT_EQ(window->myBugReporter()->ReporterStyle, 1);
            EXPECT_EQ(window->myBugReporter()->TheCrashLog, QString::fromUtf8(*c.offered));
            window->close();
        } else {
            EXPECT_FALSE(window);
        }
        // Folders are listed too; otherwise the one that has to stay could vanish unnoticed.
        QStringList left = QDir(reports).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        QStringList expected;
        for (const char* name : c.left) expected << name;
        EXPECT_EQ(left, expected);
    }
}

// Only the first version line counts, and it is read up to the blank before the bracket. If the
// later "Version: 0.0.1" were used, the log would belong to another version and no window would
// open.
TEST(CrashLogCheck, VersionWithBlanksAndBuildNumberIsReadAlone)
{
    fixtures::TempHome home;
    CrashLogSeams seams;
    home.file("Library/Logs/DiagnosticReports/Purgelane_v.crash",
              "Path: x\nVersion:     " + SystemFactsSource::ShortVersion().toUtf8() + " (100)\nVersion: 0.0.1\n");
    seams.created["Purgelane_v.crash"] = kNow;
    QPointer<wndBugReporterFloating> window = BugReporter::CrashLogCheck();
    ASSERT_TRUE(window);
    window->close();
}

TEST(CrashLogCheck, MissingFoldersShowNothing)
{
    fixtures::TempHome home;
    CrashLogSeams seams;
    EXPECT_FALSE(BugReporter::CrashLogCheck());  // no DiagnosticReports
    home.file("Library/Logs/DiagnosticReports", "a file, not a folder");
    // Here the path exists but can't be listed, which must end the same way as a missing folder.
    EXPECT_FALSE(BugReporter::CrashLogCheck());
}

namespace {

// Gives the bytes that POSIX calls expect for a path. The array lives until the end of the full
// expression, so constData() may be used directly as a call argument.
QByteArray N(const QString& path)
{
    return QFile::encodeName(path);
}

// QDir::System makes Qt list pipes and dangling links as well. Without it a pipe that stayed would
// look deleted.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST(CrashLogCheck, ALinkedFolderLeadsTheCheckNowhereElse)
{
    // With Logs or DiagnosticReports a link, the check once deleted every crash log
    // in the folder it points to and offered the newest of them.
    const QByteArray log = "Version: " + SystemFactsSource::ShortVersion().toUtf8() + "\n";
    for (const char* linked : {"Library/Logs", "Library/Logs/DiagnosticReports"}) {
        SCOPED_TRACE(linked);
        fixtures::TempHome home;
        CrashLogSeams seams;
        // Both cases lead to the same log. Linking Library/Logs to "elsewhere" makes its
        // DiagnosticReports resolve to elsewhere/DiagnosticReports; the second case links to that
        // folder directly.
        const QString target = QString(linked).endsWith("Logs") ? "elsewhere" : "elsewhere/DiagnosticReports";
        home.file("elsewhere/DiagnosticReports/Purgelane_1.crash", log);
        // With a current date and the running version the log would qualify, so only the link can
        // be the reason that nothing is offered.
        seams.created["Purgelane_1.crash"] = kNow;
        home.makeDir(QFileInfo(linked).path());
        // symlink() fails if the name is taken, so whatever stands there goes first; the line
        // before makes sure the parent folder exists.
        QDir(home.at(linked)).removeRecursively();
        ASSERT_EQ(::symlink(N(home.at(target)).constData(), N(home.at(linked)).constData()), 0);
        EXPECT_FALSE(BugReporter::CrashLogCheck());
        EXPECT_EQ(Entries(home.at("elsewhere/DiagnosticReports")), QStringList({"Purgelane_1.crash"}));
    }
}

TEST(CrashLogCheck, OnlyTheUsersOwnFilesAreReadOrDeleted)
{
    // A link in a log's place once put its target's text (a secret) into the report
    // form, which sends it; a pipe there was deleted. Both stay, unread, and so does
    // a log of another user; the user's own log beside them is offered.
    fixtures::TempHome home;
    CrashLogSeams seams;
    const QString reports = home.makeDir("Library/Logs/DiagnosticReports");
    const QString secret = home.file("secret.txt", "the secret");
    ASSERT_EQ(::symlink(N(secret).constData(), N(reports + "/Purgelane_link.crash").constData()), 0);
    // An ordinary open of a pipe for reading waits for a writer, so a check that opened this one
    // could hang start-up.
    ASSERT_EQ(::mkfifo(N(reports + "/Purgelane_pipe.crash").constData(), 0600), 0);
    home.file("Library/Logs/DiagnosticReports/Purgelane_own.crash", "own log");
    QStringList left{"Purgelane_link.crash", "Purgelane_pipe.crash"};
    // The user's own log is the oldest of the four. A choice by date alone would take the link, so
    // the offer proves the others were ruled out first.
    seams.created = {{"Purgelane_link.crash", kNow},
                     {"Purgelane_pipe.crash", kNow - 1},
                     {"Purgelane_other.crash", kNow - 2},
                     {"Purgelane_own.crash", kNow - 10}};
    if (::geteuid() == 0) {  // only root can give a file to another user
        const QString other = home.file("Library/Logs/DiagnosticReports/Purgelane_other.crash", "other's log");
        ASSERT_EQ(::chown(N(other).constData(), 65534, 65534), 0);
        left << "Purgelane_other.crash";
    }
    QPointer<wndBugReporterFloating> window = BugReporter::CrashLogCheck();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->myBugReporter()->TheCrashLog, "own log");
    window->close();
    // The other user's log was appended last but sorts between the link and the pipe.
    left.sort();
    EXPECT_EQ(Entries(reports), left);
    EXPECT_TRUE(QFile::exists(secret));
}

TEST(CrashLogCheck, OnlyTheEndOfALargeLogIsRead)
{
    // A log of 100 MB once took start-up 13 to 19 s and 520 MB.
    fixtures::TempHome home;
    CrashLogSeams seams;
    QByteArray log = "Version: " + SystemFactsSource::ShortVersion().toUtf8() + "\n";
    // The two-byte character at each line's end means that a cut at a fixed byte count can fall
    // inside a character as well as inside a line.
    for (int i = 0; log.size() < 3 * 1024 * 1024; ++i) log += "line " + QByteArray::number(i) + " caf\xc3\xa9\n";
    log += "the last line\n";
    home.file("Library/Logs/DiagnosticReports/Purgelane_big.crash", log);
    seams.created["Purgelane_big.crash"] = kNow;
    QPointer<wndBugReporterFloating> window = BugReporter::CrashLogCheck();
    ASSERT_TRUE(window);
    const QString text = window->myBugReporter()->TheCrashLog;
    window->close();
    EXPECT_LE(text.toUtf8().size(), CrashLogText::kTailBytes);
    // Only the broken first line may be lost. The longest line here is 5 + 6 + 7 = 18 bytes, well
    // within the 100 allowed.
    EXPECT_GT(text.toUtf8().size(), CrashLogText::kTailBytes - 100);
    EXPECT_TRUE(text.startsWith("line ")) << text.left(40).toStdString();  // a whole line
    // The log has LF line ends only, so the text must match its end byte for byte.
    EXPECT_TRUE(log.endsWith(text.toUtf8()));
    EXPECT_TRUE(Entries(home.at("Library/Logs/DiagnosticReports")).isEmpty());
}

TEST(CrashLogText, TextOfTheBytesRead)
{
    // The mark for little-endian UTF-16. Each ASCII character then follows as its own byte and a
    // zero byte, so "V" becomes 56 00.
    QByteArray utf16("\xff\xfe", 2);
    for (const char c : QByteArray("Version: 1\r\nx")) utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    const struct {
        const char* what;
        QByteArray bytes;
        // True when the bytes start somewhere inside the file. The text then begins after the
        // first line end, because what comes before it may be half a line or half a character.
        bool cut;
        QString text;
    } cases[] = {
        {"a whole file; line ends become LF", "a\r\nb\rc\n", false, "a\nb\nc\n"},
        {"a whole file in UTF-16 with its mark", utf16, false, "Version: 1\nx"},
        {"cut inside a character: the next line starts it", "\xa9 rest\nnext caf\xc3\xa9\n", true,
         QString::fromUtf8("next caf\xc3\xa9\n")},
        {"cut with no line end after it: nothing", "no line end", true, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CrashLogText::FromBytes(c.bytes, c.cut), c.text) << c.what;

    // Another version has to be stated to count: no version line gives false. In the next check
    // the first line, read as 1.2 without its build number, decides and the 9 below it is ignored.
    EXPECT_FALSE(CrashLogText::NamesOtherVersion("no version at all", "1.2"));
    EXPECT_FALSE(CrashLogText::NamesOtherVersion("Version:   1.2 (100)\nVersion: 9", "1.2"));
    EXPECT_TRUE(CrashLogText::NamesOtherVersion("Version: 1.3\n", "1.2"));
}
