#include <gtest/gtest.h>
#include <QDir>
#include <QPointer>

#include <map>

#include "services/bugreport/BugReporter.h"
#include "services/bugreport/SystemFacts.h"
#include "services/bugreport/ccBugReporter.h"
#include "services/bugreport/wndBugReporterFloating.h"
#include "tests/fixtures/TempHome.h"

namespace {

constexpr int64_t kNow = 2000000000;
constexpr int64_t kDays14 = 1209600;

struct Log {
    const char* name;
    std::optional<int64_t> created;  // none: the file has no creation date
    QByteArray text;
    bool folder = false;
};

struct Case {
    const char* what;
    std::vector<Log> logs;
    std::optional<QByteArray> offered;  // the text offered; none: no window
    std::vector<const char*> left;      // entries of DiagnosticReports afterwards
};

// Fixture creation dates by file name, and a fixed "now".
class CrashLogSeams {
public:
    CrashLogSeams()
    {
        m_prevCreated = BugReporter::SetCreationTimeSource([this](const FolderItem& file) -> std::optional<int64_t> {
            const auto it = created.find(file.name());
            return it == created.end() ? std::nullopt : it->second;
        });
        m_prevClock = BugReporter::SetClockSource([] { return kNow; });
    }
    ~CrashLogSeams()
    {
        BugReporter::SetCreationTimeSource(std::move(m_prevCreated));
        BugReporter::SetClockSource(std::move(m_prevClock));
    }
    std::map<QString, std::optional<int64_t>> created;

private:
    BugReporter::CreationTimeSource m_prevCreated;
    BugReporter::ClockSource m_prevClock;
};

}  // namespace

TEST(CrashLogCheck, DeletesEveryLogOfTheApplicationAndOffersOnlyTheRightNewest)
{
    const QByteArray current =
        "Process: Purgelane\nVersion:    " + SystemFactsSource::ShortVersion().toUtf8() + " (100)\nCrashed Thread: 0\n";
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
        CrashLogSeams seams;
        const QString reports = home.makeDir("Library/Logs/DiagnosticReports");
        for (const Log& log : c.logs) {
            if (log.folder)
                home.folder("Library/Logs/DiagnosticReports/" + QString(log.name));
            else
                home.file("Library/Logs/DiagnosticReports/" + QString(log.name), log.text);
            seams.created[log.name] = log.created;
        }
        QPointer<wndBugReporterFloating> window = BugReporter::CrashLogCheck();
        if (c.offered) {
            ASSERT_TRUE(window);
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->windowTitle(), "Submit Crash Logs");
            EXPECT_EQ(window->myBugReporter()->ReporterStyle, 1);
            EXPECT_EQ(window->myBugReporter()->TheCrashLog, QString::fromUtf8(*c.offered));
            window->close();
        } else {
            EXPECT_FALSE(window);
        }
        QStringList left = QDir(reports).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        QStringList expected;
        for (const char* name : c.left) expected << name;
        EXPECT_EQ(left, expected);
    }
}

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
    EXPECT_FALSE(BugReporter::CrashLogCheck());
}
