/*
 * Wraps one SQLite connection and turns Qt values into bound parameters and result rows into plain
 * copies. Both ways of opening go through open, which drops an earlier connection first.
 * SQLExecute and SQLSelect share one path: clear the last error, prepare, bind, step until done,
 * and record an error on failure. The error state therefore describes the latest such call, and
 * has to be read before the next one.
 */
#include "platform/core/db/SQLiteDatabase.h"

#include <sqlite3.h>

#include <memory>

namespace {

// Finalizes the statement on each way out of a function. On failure this happens after takeError
// has read the connection's message.
struct StatementDeleter {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// SQLite counts parameters from 1, the list from 0. A value too many fails the bind and returns
// false; a parameter left without a value counts as NULL.
bool bindAll(sqlite3_stmt* stmt, const QVariantList& params)
{
    for (int i = 0; i < params.size(); ++i) {
        const QVariant& v = params[i];
        const int idx = i + 1;
        int rc = SQLITE_OK;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(stmt, idx);
        } else {
            switch (v.typeId()) {
                case QMetaType::Bool:
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                    rc = sqlite3_bind_int64(stmt, idx, v.toLongLong());
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    rc = sqlite3_bind_double(stmt, idx, v.toDouble());
                    break;
                case QMetaType::QByteArray: {
                    const QByteArray b = v.toByteArray();
                    // SQLITE_TRANSIENT has SQLite take its own copy, needed because b is gone
                    // before the statement is stepped.
                    rc = sqlite3_bind_blob64(stmt, idx, b.constData(), static_cast<sqlite3_uint64>(b.size()),
                                             SQLITE_TRANSIENT);
                    break;
                }
                // Strings and types not named above are bound as their text form; a type that Qt
                // cannot turn into a string becomes empty text.
                default: {
                    const QByteArray t = v.toString().toUtf8();
                    rc = sqlite3_bind_text64(stmt, idx, t.constData(), static_cast<sqlite3_uint64>(t.size()),
                                             SQLITE_TRANSIENT, SQLITE_UTF8);
                    break;
                }
            }
        }
        if (rc != SQLITE_OK) return false;
    }
    return true;
}

}  // namespace

SQLiteDatabase::~SQLiteDatabase()
{
    Close();
}

// A failed open leaves the object closed, even if it was connected before.
bool SQLiteDatabase::open(const QString& path, int flags)
{
    Close();
    clearError();
    sqlite3* db = nullptr;
    const QByteArray p = path.toUtf8();
    const int rc = sqlite3_open_v2(p.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        m_errorCode = rc;
        // A failed open usually still yields a handle that carries the message, so it is read
        // before the handle is closed. Without a handle only the code's general text is left.
        m_errorMessage = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return false;
    }
    // Keeps error codes to the primary ones: a broken UNIQUE rule gives 19 (SQLITE_CONSTRAINT),
    // not 2067.
    sqlite3_extended_result_codes(db, 0);
    // A statement that meets another connection's lock retries for up to 2 seconds before it fails
    // as busy.
    sqlite3_busy_timeout(db, 2000);
    m_db = db;
    return true;
}

bool SQLiteDatabase::Connect(const QString& path, bool readOnly)
{
    return open(path, (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOFOLLOW);
}

bool SQLiteDatabase::CreateDatabaseFile(const QString& path)
{
    return open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW);
}

void SQLiteDatabase::Close()
{
    if (m_db) {
        // With statements still open on the handle, the v2 form defers the release until they are
        // finalized, where sqlite3_close would refuse. A transaction not committed by then is
        // rolled back.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void SQLiteDatabase::clearError()
{
    m_errorCode = 0;
    m_errorMessage.clear();
}

// Must run straight after the failing call, since another call on the connection may replace its
// code and message.
void SQLiteDatabase::takeError()
{
    if (!m_db) {
        m_errorCode = SQLITE_MISUSE;
        m_errorMessage = QStringLiteral("database is not open");
        return;
    }
    m_errorCode = sqlite3_errcode(m_db);
    // Some failures leave no code on the connection, such as stepping the null statement that
    // empty SQL prepares to. Error() must still be true then.
    if (m_errorCode == SQLITE_OK) m_errorCode = SQLITE_ERROR;
    m_errorMessage = QString::fromUtf8(sqlite3_errmsg(m_db));
}

bool SQLiteDatabase::SQLExecute(const QString& sql, const QVariantList& params)
{
    clearError();
    if (!m_db) {
        takeError();
        return false;
    }
    const QByteArray s = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    // No tail pointer is passed, so of "A; B" just A is compiled and run.
    if (sqlite3_prepare_v2(m_db, s.constData(), static_cast<int>(s.size()), &raw, nullptr) != SQLITE_OK) {
        takeError();
        return false;
    }
    Statement stmt(raw);
    if (!bindAll(raw, params)) {
        takeError();
        return false;
    }
    int rc;
    // Rows are discarded, but stepping goes on to the end so that a statement which returns rows
    // also completes.
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        takeError();
        return false;
    }
    return true;
}

std::optional<RecordSet> SQLiteDatabase::SQLSelect(const QString& sql, const QVariantList& params)
{
    clearError();
    if (!m_db) {
        takeError();
        return std::nullopt;
    }
    const QByteArray s = sql.toUtf8();
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(m_db, s.constData(), static_cast<int>(s.size()), &raw, nullptr) != SQLITE_OK) {
        takeError();
        return std::nullopt;
    }
    Statement stmt(raw);
    if (!bindAll(raw, params)) {
        takeError();
        return std::nullopt;
    }
    // A query without matches returns an empty RecordSet. An error part way through returns
    // nullopt and drops the rows gathered so far.
    RecordSet result;
    const int columns = sqlite3_column_count(raw);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        DatabaseRow row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            DatabaseField f;
            f.name = QString::fromUtf8(sqlite3_column_name(raw, c));
            switch (sqlite3_column_type(raw, c)) {
                case SQLITE_INTEGER:
                    f.kind = DatabaseField::Kind::Integer;
                    f.integer = sqlite3_column_int64(raw, c);
                    break;
                case SQLITE_FLOAT:
                    f.kind = DatabaseField::Kind::Real;
                    f.real = sqlite3_column_double(raw, c);
                    break;
                case SQLITE_TEXT: {
                    f.kind = DatabaseField::Kind::Text;
                    // The text is fetched before its length because the fetch may convert the
                    // value to UTF-8, which changes the byte count.
                    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
                    f.bytes = QByteArray(t, sqlite3_column_bytes(raw, c));
                    break;
                }
                case SQLITE_BLOB: {
                    f.kind = DatabaseField::Kind::Blob;
                    const auto* b = static_cast<const char*>(sqlite3_column_blob(raw, c));
                    f.bytes = QByteArray(b, sqlite3_column_bytes(raw, c));
                    break;
                }
                // SQL NULL keeps the field's default kind, which sets it apart from empty text or
                // an empty blob.
                default:
                    break;
            }
            row.push_back(std::move(f));
        }
        result.rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        takeError();
        return std::nullopt;
    }
    return result;
}

// A bare underscore in LIKE matches any one character. Escaped, it leaves out "sqlite_sequence"
// but still lists a table named "sqlitex".
std::optional<RecordSet> SQLiteDatabase::TableSchema()
{
    // SQLite's own bookkeeping tables are not the application's data: leave them out.
    return SQLSelect(
        QStringLiteral("SELECT name AS TableName FROM sqlite_master "
                       "WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                       "ORDER BY rowid"));
}

// Asks SQLite rather than keeping a flag, because some errors make it roll back by itself.
// Autocommit is off (0) while a transaction is open.
bool SQLiteDatabase::InTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

bool SQLiteDatabase::Commit()
{
    clearError();
    if (!m_db) {
        takeError();
        return false;
    }
    // COMMIT outside a transaction is an error in SQLite; there is nothing to commit then.
    if (!InTransaction()) return true;
    // A COMMIT that fails as busy leaves the transaction open, so it can be tried again.
    return SQLExecute(QStringLiteral("COMMIT"));
}

// For example, a"b becomes "a""b", which SQLite reads back as the one name a"b.
QString SQLiteDatabase::QuoteIdentifier(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString SQLiteDatabase::QuoteIdentifierBackquote(const QString& name)
{
    QString q = name;
    q.replace(QLatin1Char('`'), QStringLiteral("``"));
    return QLatin1Char('`') + q + QLatin1Char('`');
}
