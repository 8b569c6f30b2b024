// The cleaning operations that empty or prune the SQLite databases other
// applications keep in the user's Application Support folder.
#include <QSet>

#include "core/files/FolderItemExtension.h"
#include "core/process/ThreadBRX.h"
#include "core/system/ExtensionDatabase.h"
#include "platform/core/db/SQLiteDatabase.h"
#include "rules/TR9RemItem_CustomOperation.h"
#include "rules/TR9RemItem_FolderItem.h"
#include "scan/ErrorMessageBRX.h"

namespace {

using Records = std::vector<ErrorMessageBRX>;

// The Firefox, Chrome and Skype patterns are each shared by several cleaners below and spelled as
// in the rule's presence check, so that both look at the same files.
const QString kFirefoxPlaces = QStringLiteral("~/Library/Application Support/Firefox/Profiles/*/places.sqlite");
const QString kChromeWebData = QStringLiteral("~/Library/Application Support/Google/Chrome/*/Web Data");
const QString kSkypeMain = QStringLiteral("~/Library/Application Support/Skype/*/main.db");
const QStringList kFormValueTables = {"autofill",
                                      "autofill_dates",
                                      "autofill_profile_emails",
                                      "autofill_profile_names",
                                      "autofill_profile_phones",
                                      "autofill_profiles",
                                      "autofill_profiles_trash"};

// Says what forEachDatabase does once the work on a file is over: commit, compact and close, or
// nothing further because the work has already settled its own changes.
enum class Ending { CommitVacuumClose, LeaveAsIs };

// Steps 3 to 5 of every database operation: a file that may be written and opens.
// False (with its record, where there is one) when the file's turn ends here.
bool openDatabase(const FolderItem& file, SQLiteDatabase& db, Records& errors)
{
    // A file can disappear between the expansion of the pattern and its turn; that is no failure,
    // so no record is made.
    if (file.isNull() || !file.exists()) return false;
    const QString path = FolderItemExtension::UnixPathBRX(file, false);
    if (!file.isWriteable()) {
        errors.emplace_back(1, QStringLiteral("Database not writable."), path, -1);
        return false;
    }
    // A database whose tables cannot even be listed (locked by its application, not
    // a database at all) would otherwise look empty and pass as cleaned.
    if (!db.Connect(path) || !db.TableSchema()) {
        errors.emplace_back(1, QStringLiteral("Could not connect to database."), path, -1);
        return false;
    }
    return true;
}

// Steps 11 and 12.
void commitVacuumClose(SQLiteDatabase& db, Records& errors)
{
    // SQLite refuses VACUUM inside an open transaction, so the deletions are committed first. A
    // vacuum that fails after that does not bring the rows back.
    if (db.InTransaction()) db.Commit();
    if (!ExtensionDatabase::VacuumAllTablesBRX(db))
        errors.emplace_back(1, QStringLiteral("Could not vacuum all tables."), db.ErrorMessage(), -1);
    db.Close();
}

// Empties the tables in order; a failed table is reported with the file's path.
void emptyTables(SQLiteDatabase& db, const QString& path, const QStringList& tables, Records& errors)
{
    for (const QString& table : tables) {
        // An empty text means success. A failure does not end the loop: if web_app_icons cannot be
        // emptied, web_apps still gets its turn.
        const QString problem = ExtensionDatabase::DeleteTableBRX(db, table, true, false);
        if (!problem.isEmpty()) errors.emplace_back(1, problem, path, -1);
        ThreadBRX::YieldCurrent();
    }
}

// The shape of the nine database operations: expand the pattern, report when nothing
// is there, then for each file that opens run the work and end the file's turn.
template <class Work>
void forEachDatabase(const QString& pattern, const QString& nothingFound, Ending ending, Records& errors, Work work)
{
    const std::vector<FolderItem> files = TR9RemItem_CustomOperation::DatabaseFiles(pattern);
    if (files.empty()) {
        // Code 0 marks a notice, unlike the 1 used for failures here. A caller that passes no
        // text, as the Firefox history does, stays silent.
        if (!nothingFound.isEmpty()) errors.emplace_back(0, nothingFound, QString(), -1);
        return;
    }
    for (const FolderItem& file : files) {
        SQLiteDatabase db;
        if (openDatabase(file, db, errors)) {
            work(db, FolderItemExtension::UnixPathBRX(file, false));
            if (ending == Ending::CommitVacuumClose) commitVacuumClose(db, errors);
        }
        ThreadBRX::YieldCurrent();
    }
}

void emptyTablesOfEach(const QString& pattern, const QString& nothingFound, const QStringList& tables, Ending ending,
                       Records& errors)
{
    // The lambda may hold references because forEachDatabase runs it before returning and does not
    // keep it.
    forEachDatabase(pattern, nothingFound, ending, errors,
                    [&](SQLiteDatabase& db, const QString& path) { emptyTables(db, path, tables, errors); });
}

// One pass of the Firefox history: deletes every row of the query whose place id is
// set and not kept. A pass whose query gives no result is left out; failed
// deletions are reported once per pass.
void prunePlaces(SQLiteDatabase& db, const QString& table, const QString& query, const QString& column,
                 const QSet<int32_t>& kept, Records& errors)
{
    const std::optional<RecordSet> rows = db.SQLSelect(query);
    // No result, for instance because this database lacks the table, ends the pass without a
    // record.
    if (!rows) return;
    int failed = 0;
    QString lastProblem;
    // SQLite binds values but not table names, so the name is quoted into the text and the rowid
    // is bound to the placeholder.
    const QString deletion =
        QStringLiteral("DELETE FROM ") + SQLiteDatabase::QuoteIdentifier(table) + QStringLiteral(" WHERE rowid = ?");
    for (const DatabaseRow& row : rows->rows) {
        // Fields are found by name, not by position. A row that lacks either column leaves that
        // pointer null and is not touched.
        const DatabaseField* rowid = nullptr;
        const DatabaseField* place = nullptr;
        for (const DatabaseField& field : row) {
            if (field.name == QLatin1String("pl_rowid")) rowid = &field;
            if (field.name.compare(column, Qt::CaseInsensitive) == 0) place = &field;
        }
        // With kept holding 5, rows whose place ids are 5, 7 and null lose just the one with 7: 5
        // is bookmarked and null belongs to no place.
        if (rowid && place && !place->IsNull() && !kept.contains(int32_t(place->integer))) {
            // A failed deletion is counted and the pass goes on. Three failures give one record
            // that says 3 rows, with the text of the last error.
            if (!db.SQLExecute(deletion, {rowid->integer})) {
                ++failed;
                lastProblem = db.ErrorMessage();
            }
        }
        ThreadBRX::YieldCurrent();
    }
    if (failed > 0)
        errors.emplace_back(1,
                            QStringLiteral("Could not delete ") + QString::number(failed) +
                                QStringLiteral(" rows of `") + table + QStringLiteral("`."),
                            lastProblem, -1);
}

}  // namespace

void TR9RemItem_CustomOperation::Execute_CustomFireFoxHistory(TRFoundItem&, Records& errors)
{
    forEachDatabase(
        kFirefoxPlaces, QString(), Ending::CommitVacuumClose, errors, [&](SQLiteDatabase& db, const QString&) {
            // Places that bookmarks point to are kept with what belongs to them.
            const std::optional<RecordSet> bookmarks = db.SQLSelect(QStringLiteral("select fk from moz_bookmarks"));
            // An absent result is not the same as an empty one. If the table can be read but has
            // no rows, kept stays empty and the passes below try to delete each row that has a
            // place id.
            if (!bookmarks) {
                // Without the bookmarks every place would look unkept.
                errors.emplace_back(1, QStringLiteral("Could not read the bookmarks; the history entries were kept."),
                                    db.ErrorMessage(), -1);
            } else {
                QSet<int32_t> kept;
                for (const DatabaseRow& row : bookmarks->rows) {
                    // Bookmark rows with a null fk, as folders have, point to no place and add
                    // nothing to the set.
                    for (const DatabaseField& field : row)
                        if (field.name.compare(QLatin1String("fk"), Qt::CaseInsensitive) == 0 && !field.IsNull())
                            kept.insert(int32_t(field.integer));
                    ThreadBRX::YieldCurrent();
                }
                // One transaction around the three passes spares SQLite a commit for each row. The
                // test avoids a BEGIN inside a running transaction, which SQLite refuses;
                // commitVacuumClose commits what is still open.
                if (!db.InTransaction()) db.SQLExecute(QStringLiteral("BEGIN"));
                prunePlaces(db, QStringLiteral("moz_annos"),
                            QStringLiteral("select rowid as pl_rowid,id,place_id from moz_annos"),
                            QStringLiteral("place_id"), kept, errors);
                prunePlaces(db, QStringLiteral("moz_inputhistory"),
                            QStringLiteral("select rowid as pl_rowid,place_id from moz_inputhistory"),
                            QStringLiteral("place_id"), kept, errors);
                // Here the row is the place itself, so its own id is compared, where the two
                // passes before compare a reference to a place.
                prunePlaces(db, QStringLiteral("moz_places"),
                            QStringLiteral("select rowid as pl_rowid,id from moz_places"), QStringLiteral("id"), kept,
                            errors);
            }
            // Both tables are emptied whole, with no regard to kept, so the visits of bookmarked
            // places go as well.
            for (const QString& table : {QStringLiteral("moz_historyvisits"), QStringLiteral("moz_hosts")}) {
                const QString problem = ExtensionDatabase::DeleteTableBRX(db, table, true, false);
                if (!problem.isEmpty()) errors.emplace_back(1, problem, db.ErrorMessage(), -1);
            }
        });
}

std::vector<FolderItem> TR9RemItem_CustomOperation::DatabaseFiles(const QString& pattern)
{
    std::vector<FolderItem> files = FolderItemExtension::PopulateDynamicPathsOSX(pattern);
    // A pattern with a trailing star also matches side files: of places.sqlite and
    // places.sqlite-wal, just the first stays. If nothing but side files match, the list is empty
    // and the operation counts as not present.
    std::erase_if(files, [](const FolderItem& file) {
        const QString name = file.name();
        return name.endsWith(QLatin1String("-journal")) || name.endsWith(QLatin1String("-wal")) ||
               name.endsWith(QLatin1String("-shm"));
    });
    return files;
}

void TR9RemItem_CustomOperation::Execute_CustomCaminoHistory(TRFoundItem&, Records& errors)
{
    // Each table's deletion is committed and compacted on its own; the file needs no
    // ending of its own.
    emptyTablesOfEach(QStringLiteral("~/Library/Application Support/Camino/places.sqlite*"),
                      QStringLiteral("No Camino history found."),
                      {QStringLiteral("moz_places"), QStringLiteral("moz_historyvisits")}, Ending::LeaveAsIs, errors);
}

void TR9RemItem_CustomOperation::Execute_CustomFireFoxSiteIcons(TRFoundItem&, Records& errors)
{
    forEachDatabase(kFirefoxPlaces, QStringLiteral("No FireFox profiles found."), Ending::CommitVacuumClose, errors,
                    [&](SQLiteDatabase& db, const QString& path) {
                        // The icons go first, then the references to them in moz_places, which
                        // would otherwise name icons that no longer exist. The update runs even
                        // when emptying the table failed.
                        emptyTables(db, path, {QStringLiteral("moz_favicons")}, errors);
                        if (!db.SQLExecute(QStringLiteral("UPDATE `moz_places` SET `favicon_id` = ''")))
                            errors.emplace_back(1, QStringLiteral("Could not wipe out `favicon_id` values."),
                                                db.ErrorMessage(), -1);
                    });
}

void TR9RemItem_CustomOperation::Execute_CustomFireFoxInputHistory(TRFoundItem&, Records& errors)
{
    // Empties the table whole, unlike the history cleaner, which keeps the rows of bookmarked
    // places.
    emptyTablesOfEach(kFirefoxPlaces, QStringLiteral("No FireFox profiles found."),
                      {QStringLiteral("moz_inputhistory")}, Ending::CommitVacuumClose, errors);
}

void TR9RemItem_CustomOperation::Execute_CustomOperaFormValues(TRFoundItem&, Records& errors)
{
    emptyTablesOfEach(QStringLiteral("~/Library/Application Support/com.operasoftware.Opera/Web Data"),
                      QStringLiteral("No Opera web data found."), kFormValueTables, Ending::CommitVacuumClose, errors);
}

void TR9RemItem_CustomOperation::Execute_CustomChromeSiteIcons(TRFoundItem&, Records& errors)
{
    emptyTablesOfEach(kChromeWebData, QStringLiteral("No Chrome web data found."),
                      {QStringLiteral("web_app_icons"), QStringLiteral("web_apps")}, Ending::CommitVacuumClose, errors);
}

void TR9RemItem_CustomOperation::Execute_CustomChromeFormValues(TRFoundItem&, Records& errors)
{
    // Works on the same files as the site icon cleaner but on other tables, so either can run
    // without the other.
    emptyTablesOfEach(kChromeWebData, QStringLiteral("No Chrome web data found."), kFormValueTables,
                      Ending::CommitVacuumClose, errors);
}

void TR9RemItem_CustomOperation::Execute_CustomSkypeChatHistory(TRFoundItem&, Records& errors)
{
    // Voicemails is not among these tables because it has an operation of its own on the same
    // file.
    emptyTablesOfEach(kSkypeMain, QStringLiteral("No Skype voicemail found."),
                      {"Alerts", "CallMembers", "Calls", "ChatMembers", "Chats", "Conversations", "LegacyMessages",
                       "Messages", "Participants", "SMSes", "Transfers", "VideoMessages", "Videos"},
                      Ending::CommitVacuumClose, errors);
}

void TR9RemItem_CustomOperation::Execute_CustomSkypeVoiceMails(TRFoundItem&, Records& errors)
{
    emptyTablesOfEach(kSkypeMain, QStringLiteral("No Skype voicemail found."), {QStringLiteral("Voicemails")},
                      Ending::CommitVacuumClose, errors);
}

void TR9RemItem_CustomOperation::Execute_CustomSkypeAccounts(TRFoundItem&, Records& errors)
{
    // No database is opened here. Each main.db serves to find an account, and the folder around it
    // is what gets deleted.
    const std::vector<FolderItem> files = FolderItemExtension::PopulateDynamicPathsOSX(kSkypeMain);
    if (files.empty()) {
        errors.emplace_back(0, QStringLiteral("No Skype voicemail found."), QString(), -1);
        return;
    }
    for (const FolderItem& file : files) {
        if (file.isNull() || !file.exists()) continue;
        // The database's own writability is the first guess at whether rights are missing. The
        // executor gets the flag by reference, so the check after the call sees the value it left.
        bool needsAdministrator = !file.isWriteable();
        // For Skype/someone/main.db this is Skype/someone, so the chats and voicemails in that
        // database go with the account.
        const FolderItem account = file.parent();
        TRFoundItem item(account, false, needsAdministrator, true);
        TR9RemItem_FolderItem::Execute(item, errors, needsAdministrator);
        // An account folder left for want of rights is not passed over in silence.
        if (needsAdministrator)
            errors.emplace_back(1, QStringLiteral("Failed to delete folder: ") + item.SourceFile->UnixPath(),
                                QStringLiteral("Administrator rights are needed."), -1);
        ThreadBRX::YieldCurrent();
    }
}
