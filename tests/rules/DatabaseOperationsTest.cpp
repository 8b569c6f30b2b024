/*
 * Runs the browser and Skype operations on real SQLite files, built from SQL scripts below a
 * temporary home, and compares both the records they report and the rows they leave. Most tests
 * are tables of cases passed to one runner that builds the databases, executes the operation and
 * then queries the results. Tests of their own cover SQLite's side files, locks held by another
 * connection and whole folders being deleted. Read-only files are tested in a probe that the last
 * test starts as an unprivileged user, and whose output it searches for a closing line.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "rules/RemovalRules.h"
#include "rules/TR9RemItem_CustomOperation.h"
#include "tests/fixtures/TempHome.h"
#include "tests/fixtures/UnprivilegedProbe.h"
#include "tests/rules/RulesFixtures.h"

using namespace rulestest;

namespace {

// Relative to the home and ending in a slash, so names are appended directly.
const QString kSupport = "Library/Application Support/";

// The extra SQL gives one case its difference from the shared script, such as a dropped table or
// an added trigger.
struct Database {
    QString relative;  // below Application Support
    QString script;
    QString extraSql = {};
};

// The expected list has one string per row of the query's column, so queries returning several
// rows need a fixed order.
struct Check {
    QString relative;
    QString sql;
    QStringList expected;
};

// A case with no databases stands for a program that is not installed. Expected records are
// compared as a whole list, so their order and number count too.
struct Case {
    QString name;
    QString operation;
    std::vector<Database> databases;
    QStringList records;  // "$S" stands for the Application Support folder
    std::vector<Check> checks;
};

// Executes the operation on an item made by hand, without resolving first, so that the reports for
// missing programs can be tested. Execute has to answer true and clear needsAdmin even if parts of
// the work failed; failures show up just in the records.
std::vector<ErrorMessageBRX> run(const QString& operation)
{
    RemovalRules::InstallHooks();
    auto rule = TR9RemItem_CustomOperation::Create();
    rule->CommandID = operation;
    TRFoundItem item;
    item.Type = 3;
    item.SourceCustomCommandUID = operation;
    std::vector<ErrorMessageBRX> records;
    bool needsAdmin = true;
    EXPECT_TRUE(item.Execute(records, needsAdmin)) << qPrintable(operation);
    EXPECT_FALSE(needsAdmin);
    return records;
}

const QString ffA = "Firefox/Profiles/a.default/places.sqlite";
const QString ffB = "Firefox/Profiles/b.work/places.sqlite";
const QString chromeA = "Google/Chrome/Default/Web Data";
const QString chromeB = "Google/Chrome/Profile 1/Web Data";
const QString skypeA = "Skype/someone/main.db";
const QString skypeB = "Skype/other/main.db";
// Leaves out autofill_profiles_trash, which one of the scripts does not create, so the list fits
// both Chrome databases.
const QStringList kFormTables = {"autofill",
                                 "autofill_dates",
                                 "autofill_profile_emails",
                                 "autofill_profile_names",
                                 "autofill_profile_phones",
                                 "autofill_profiles"};

// What a history clean leaves of the script's rows: two of four places with their annotations, and
// one of three input rows tied to a place that stays, plus the one with no place at all. The query
// turns NULL into text so that this row can be seen. Visits and hosts are emptied, while the two
// icons stay, as they belong to another operation.
std::vector<Check> firefoxHistoryCleaned(const QString& db)
{
    return {{db, "select id from moz_places order by id", {"1", "3"}},
            {db, "select id from moz_annos order by id", {"1", "3"}},
            {db, "select ifnull(place_id, 'NULL') from moz_inputhistory order by rowid", {"1", "NULL"}},
            {db, "select count(*) from moz_historyvisits", {"0"}},
            {db, "select count(*) from moz_hosts", {"0"}},
            {db, "select count(*) from moz_favicons", {"2"}}};
}

// The first list is taken by value, so it can grow and be returned while the caller's own stays as
// it was.
std::vector<Check> join(std::vector<Check> a, const std::vector<Check>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With another expected count it proves the opposite, that a table was left alone: passing "1"
// demands that its single row is still there.
std::vector<Check> tablesEmpty(const QString& db, const QStringList& tables, const QString& expected = "0")
{
    std::vector<Check> checks;
    for (const QString& t : tables) checks.push_back({db, "select count(*) from " + t, {expected}});
    return checks;
}

// Each case gets a fresh home, which has to outlive the final queries because the databases lie in
// it.
void runCase(const Case& c)
{
    fixtures::TempHome home;
    const QString support = home.path() + "/" + kSupport;
    for (const Database& d : c.databases) MakeDatabase(support + d.relative, d.script, d.extraSql);
    QStringList expected = c.records;
    // The folder's path is known once the home exists, so records carry a placeholder until now.
    // The path ends in a slash, so "$S" joins directly with a relative name.
    expected.replaceInStrings("$S", support);
    EXPECT_EQ(Lines(run(c.operation)), expected) << qPrintable(c.name);
    for (const Check& check : c.checks)
        EXPECT_EQ(QueryColumn(support + check.relative, check.sql), check.expected)
            << qPrintable(c.name + ": " + check.sql);
}

}  // namespace

TEST(DatabaseOperations, FirefoxAndCamino)
{
    // Bookmarks decide which places may go. When they cannot be read, the places, annotations and
    // input history stay and just the visits are emptied, while the second profile is cleaned as
    // usual. Clearing icons sets favicon_id to empty text and not NULL, hence "text:". With both
    // the icon table and the column gone, the column alone gives a record. A missing Firefox is
    // silent for the history but reported by the other two operations. Camino's backup copy is
    // cleaned like the main file, and the bookmarks stay.
    const std::vector<Case> cases = {
        {"history of two profiles",
         "FireFox3History",
         {{ffA, "firefox_places.sql"}, {ffB, "firefox_places.sql"}},
         {},
         join(firefoxHistoryCleaned(ffA), firefoxHistoryCleaned(ffB))},
        {"history whose bookmarks cannot be read keeps every place",
         "FireFox3History",
         {{ffA, "firefox_places.sql", "DROP TABLE moz_bookmarks;"}, {ffB, "firefox_places.sql"}},
         {"1|Could not read the bookmarks; the history entries were kept.|no such table: moz_bookmarks|-1"},
         join({{ffA, "select count(*) from moz_places", {"4"}},
               {ffA, "select count(*) from moz_annos", {"4"}},
               {ffA, "select count(*) from moz_inputhistory", {"3"}},
               {ffA, "select count(*) from moz_historyvisits", {"0"}}},
              firefoxHistoryCleaned(ffB))},
        {"history without profiles", "FireFox3History", {}, {}, {}},
        {"site icons",
         "FireFox3SiteIcons",
         {{ffA, "firefox_places.sql"}},
         {},
         {{ffA, "select count(*) from moz_favicons", {"0"}},
          {ffA, "select typeof(favicon_id) || ':' || favicon_id from moz_places", {"text:", "text:", "text:", "text:"}},
          {ffA, "select count(*) from moz_historyvisits", {"3"}}}},
        {"site icons of a database without favicons",
         "FireFox3SiteIcons",
         {{ffA, "firefox_places.sql", "DROP TABLE moz_favicons; ALTER TABLE moz_places DROP COLUMN favicon_id;"}},
         {"1|Could not wipe out `favicon_id` values.|no such column: favicon_id|-1"},
         {}},
        {"site icons without profiles", "FireFox3SiteIcons", {}, {"0|No FireFox profiles found.||-1"}, {}},
        {"input history",
         "FireFox3InputHistory",
         {{ffA, "firefox_places.sql"}, {ffB, "firefox_places.sql"}},
         {},
         {{ffA, "select count(*) from moz_inputhistory", {"0"}},
          {ffB, "select count(*) from moz_inputhistory", {"0"}},
          {ffA, "select count(*) from moz_places", {"4"}}}},
        {"input history without profiles", "FireFox3InputHistory", {}, {"0|No FireFox profiles found.||-1"}, {}},
        {"camino and its backup copy",
         "CaminoHistory",
         {{"Camino/places.sqlite", "camino_places.sql"}, {"Camino/places.sqlite.bak", "camino_places.sql"}},
         {},
         join(tablesEmpty("Camino/places.sqlite", {"moz_places", "moz_historyvisits"}),
              join(tablesEmpty("Camino/places.sqlite.bak", {"moz_places", "moz_historyvisits"}),
                   tablesEmpty("Camino/places.sqlite", {"moz_bookmarks"}, "1")))},
        {"camino missing", "CaminoHistory", {}, {"0|No Camino history found.||-1"}, {}},
    };
    for (const Case& c : cases) runCase(c);
}

// The files SQLite keeps beside a database are no databases: a clean of the Camino
// history with them lying there reports nothing, and they alone are no history to
// find and are left alone.
TEST(DatabaseOperations, CaminoSideFilesAreNoDatabases)
{
    const QStringList sideFiles = {"places.sqlite-wal", "places.sqlite-shm", "places.sqlite-journal",
                                   "places.sqlite.bak-journal"};
    // The same side files are laid down with and without the main database, so the expected
    // difference comes from the database alone.
    for (const bool withDatabase : {true, false}) {
        SCOPED_TRACE(withDatabase);
        fixtures::TempHome home;
        const QString camino = home.path() + "/" + kSupport + "Camino/";
        if (withDatabase) MakeDatabase(camino + "places.sqlite", "camino_places.sql");
        // Makes 4096 bytes; the length 4 is given so that the prefix is taken as raw bytes.
        const QByteArray junk = QByteArray("\x37\x7f\x06\x82", 4) + QByteArray(4092, 'x');
        for (const QString& name : sideFiles) WriteHomeFile(kSupport + "Camino/" + name, junk);

        // Resolving comes before the run, since the clean may change what lies in the folder.
        auto rule = TR9RemItem_CustomOperation::Create();
        rule->CommandID = "CaminoHistory";
        rule->Resolve();
        EXPECT_EQ(rule->FoundItems->size(), withDatabase ? 1u : 0u);
        // Side files alone give the same record as a folder with no history, and no complaint
        // about files that cannot be opened.
        EXPECT_EQ(Lines(run("CaminoHistory")),
                  withDatabase ? QStringList() : QStringList{"0|No Camino history found.||-1"});
        if (withDatabase) {
            EXPECT_EQ(QueryColumn(camino + "places.sqlite", "select count(*) from moz_places"), QStringList{"0"});
        }
        // Beside a database they are SQLite's own business when it opens it.
        if (withDatabase) continue;
        for (const QString& name : sideFiles) {
            QFile side(camino + name);
            ASSERT_TRUE(side.open(QIODevice::ReadOnly)) << qPrintable(name);
            // Compared byte for byte, so opening or truncating them by mistake would show.
            EXPECT_EQ(side.readAll(), junk) << qPrintable(name);
        }
    }
}

TEST(DatabaseOperations, ChromeAndOpera)
{
    // The second profile has no trash table and yet no record is expected, so a missing table is
    // passed over. Each operation is also checked for what it must not touch: form values keep the
    // keywords and web apps, and site icons keep the autofill dates.
    const std::vector<Case> cases = {
        {"form values of two profiles, one without the trash table",
         "ChromeFormValuesDB",
         {{chromeA, "chrome_webdata.sql"}, {chromeB, "chrome_webdata_no_trash.sql"}},
         {},
         join(join(tablesEmpty(chromeA, kFormTables + QStringList{"autofill_profiles_trash"}),
                   tablesEmpty(chromeB, kFormTables)),
              tablesEmpty(chromeA, {"keywords", "web_apps"}, "1"))},
        {"site icons",
         "ChromeSiteIconsDB",
         {{chromeA, "chrome_webdata.sql"}},
         {},
         join(tablesEmpty(chromeA, {"web_app_icons", "web_apps"}), tablesEmpty(chromeA, {"autofill_dates"}, "1"))},
        {"chrome form values missing", "ChromeFormValuesDB", {}, {"0|No Chrome web data found.||-1"}, {}},
        {"chrome site icons missing", "ChromeSiteIconsDB", {}, {"0|No Chrome web data found.||-1"}, {}},
        {"opera form values",
         "OperaFormValuesDB",
         {{"com.operasoftware.Opera/Web Data", "chrome_webdata.sql"}},
         {},
         tablesEmpty("com.operasoftware.Opera/Web Data", kFormTables)},
        {"opera missing", "OperaFormValuesDB", {}, {"0|No Opera web data found.||-1"}, {}},
    };
    for (const Case& c : cases) runCase(c);
}

TEST(DatabaseOperations, Skype)
{
    const QStringList history = {"Alerts",        "CallMembers",    "Calls",    "ChatMembers",  "Chats",
                                 "Conversations", "LegacyMessages", "Messages", "Participants", "SMSes",
                                 "Transfers",     "VideoMessages",  "Videos"};
    // The trigger makes SQLite abort the delete on one table. That costs one record, with SQLite's
    // code and message, and the tables after it are still emptied, so one refusal does not end the
    // run. The regular expression drops exactly the name Conversations from the list that must be
    // empty. Accounts and voicemails survive a history clean. All three operations give the same
    // record when there is no Skype.
    const std::vector<Case> cases = {
        {"chat history with a table that refuses in the middle",
         "SkypeChatHistory",
         {{skypeA, "skype_main.sql",
           "CREATE TRIGGER keep BEFORE DELETE ON Conversations BEGIN SELECT RAISE(ABORT, 'kept by trigger'); END;"},
          {skypeB, "skype_main.sql"}},
         {"1|Failed to delete `Conversations` from database. Error (#19): kept by trigger|$S" + skypeA + "|-1"},
         join(join(tablesEmpty(skypeA, QStringList(history).filter(QRegularExpression("^(?!Conversations$)"))),
                   tablesEmpty(skypeB, history)),
              join(tablesEmpty(skypeA, {"Conversations", "Accounts", "Voicemails"}, "1"),
                   tablesEmpty(skypeB, {"Accounts", "Voicemails"}, "1")))},
        {"voicemail",
         "SkypeVoiceMail",
         {{skypeA, "skype_main.sql"}},
         {},
         join(tablesEmpty(skypeA, {"Voicemails"}), tablesEmpty(skypeA, {"Messages"}, "2"))},
        {"chat history missing", "SkypeChatHistory", {}, {"0|No Skype voicemail found.||-1"}, {}},
        {"voicemail missing", "SkypeVoiceMail", {}, {"0|No Skype voicemail found.||-1"}, {}},
        {"accounts missing", "SkypeAccounts", {}, {"0|No Skype voicemail found.||-1"}, {}},
    };
    for (const Case& c : cases) runCase(c);

    // Kept out of the table because this operation deletes the account folders whole, which leaves
    // no database to query.
    fixtures::TempHome home;
    const QString support = home.path() + "/" + kSupport;
    MakeDatabase(support + skypeA, "skype_main.sql");
    MakeDatabase(support + skypeB, "skype_main.sql");
    const QStringList records = Lines(run("SkypeAccounts"));
    EXPECT_EQ(records.size(), 2);
    // Looks each record up by content, so the order in which the folders are visited does not
    // matter.
    EXPECT_TRUE(records.contains("-1|Folder deleted.|" + support + "Skype/someone|-1"))
        << qPrintable(records.join('\n'));
    EXPECT_TRUE(records.contains("-1|Folder deleted.|" + support + "Skype/other|-1"));
    EXPECT_FALSE(QFile::exists(support + "Skype/someone"));
    EXPECT_FALSE(QFile::exists(support + "Skype/other"));
    // The parent folder has to stay; just the accounts inside it go.
    EXPECT_TRUE(QFile::exists(support + "Skype"));
}

// Another program holding the database: a lock for writing makes each table and the
// compaction fail with a record; a lock that keeps even readers out is reported
// like a database that cannot be opened. Nothing passes as cleaned.
TEST(DatabaseOperations, LockedDatabases)
{
    fixtures::TempHome home;
    const QString support = home.path() + "/" + kSupport;
    MakeDatabase(support + chromeA, "chrome_webdata.sql");
    // A second connection in the same process is enough, as SQLite's locks also hold between
    // connections of one process.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(support + chromeA).constData(), &holder), SQLITE_OK);

    // Takes the write lock but still lets readers in, so the operation can connect and fails
    // later, at each statement that writes.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const QStringList writeLocked = Lines(run("ChromeSiteIconsDB"));
    // Two tables and the compaction give three records: a table that fails does not keep the next
    // step from being tried and reported.
    EXPECT_EQ(writeLocked,
              (QStringList{"1|Failed to delete `web_app_icons` from database. Error (#5): database is locked|" +
                               support + chromeA + "|-1",
                           "1|Failed to delete `web_apps` from database. Error (#5): database is locked|" + support +
                               chromeA + "|-1",
                           "1|Could not vacuum all tables.|database is locked|-1"}));
    // Ends the transaction before the next one, since SQLite refuses a BEGIN inside an open
    // transaction.
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

    // An exclusive lock shuts out readers too, so the failure moves forward to connecting and
    // there is a single record instead of three.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(Lines(run("ChromeSiteIconsDB")),
              QStringList{"1|Could not connect to database.|" + support + chromeA + "|-1"});
    ASSERT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);
    // Shows that neither attempt removed the row. The holder is closed first so that its lock
    // cannot disturb this query.
    EXPECT_EQ(QueryColumn(support + chromeA, "select count(*) from web_apps"), QStringList{"1"});

    // Not a database at all.
    QDir().mkpath(support + "com.operasoftware.Opera");
    // SQLite opens a file without looking at its contents, and finds out at the first read that it
    // is no database. The record therefore shows that the operation reads something before it
    // counts as connected.
    WriteHomeFile(kSupport + "com.operasoftware.Opera/Web Data", QByteArray(4096, 'x'));
    EXPECT_EQ(Lines(run("OperaFormValuesDB")),
              QStringList{"1|Could not connect to database.|" + support + "com.operasoftware.Opera/Web Data|-1"});
}

// Runs as an unprivileged user, who cannot write one of two profiles' databases nor
// one of two Skype account folders.
TEST(UnprivilegedProbe, ReadOnlyDatabases)
{
    // An ordinary run may be root, whom permission bits do not stop, so the test is skipped there.
    if (!fixtures::InUnprivilegedProbe()) GTEST_SKIP() << "runs in the probe only";
    fixtures::TempHome home;
    const QString support = home.path() + "/" + kSupport;
    MakeDatabase(support + ffA, "firefox_places.sql");
    MakeDatabase(support + ffB, "firefox_places.sql");
    ::chmod(QFile::encodeName(support + ffA).constData(), 0444);
    // Confirms that the mode really binds this user; without that, the checks below would prove
    // nothing.
    ASSERT_NE(::access(QFile::encodeName(support + ffA).constData(), W_OK), 0);
    // One record for the read-only profile, none for the other, which is cleaned in full.
    EXPECT_EQ(Lines(run("FireFox3History")), QStringList{"1|Database not writable.|" + support + ffA + "|-1"});
    for (const Check& check : firefoxHistoryCleaned(ffB))
        EXPECT_EQ(QueryColumn(support + check.relative, check.sql), check.expected);
    EXPECT_EQ(QueryColumn(support + ffA, "select count(*) from moz_places"), QStringList{"4"});

    MakeDatabase(support + skypeA, "skype_main.sql");
    ::chmod(QFile::encodeName(support + skypeA).constData(), 0444);
    // The chmod was on the database alone and its folder is still writable, yet the account folder
    // is refused whole. The need for administrator rights is told in the record, while the
    // needsAdmin flag checked in run stays false.
    EXPECT_EQ(Lines(run("SkypeAccounts")), QStringList{"1|Failed to delete folder: " + support +
                                                       "Skype/someone|Administrator rights are needed.|-1"});
    EXPECT_TRUE(QFile::exists(support + skypeA));
    // The starting test searches for this line. A failed ASSERT returns before it, so its presence
    // shows that the probe got to the end.
    std::printf("PROBE read-only databases done\n");
}

TEST(DatabaseOperations, ReadOnlyDatabasesAsAnotherUser)
{
    // The name must match the probe's suite and test name. A probe that was skipped or broke off
    // prints no closing line and fails here, with its output as the message.
    const QByteArray out = fixtures::RunTestAsNobody("UnprivilegedProbe.ReadOnlyDatabases");
    EXPECT_TRUE(out.contains("PROBE read-only databases done")) << out.toStdString();
}
