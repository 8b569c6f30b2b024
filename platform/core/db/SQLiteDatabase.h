#pragma once
#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

struct sqlite3;

// One field of a query result, copied out of SQLite so it outlives the statement.
struct DatabaseField {
    enum class Kind { Null, Integer, Real, Text, Blob };
    QString name;
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes;  // text (as stored, encoding undeclared) or blob
    bool IsNull() const { return kind == Kind::Null; }
};

using DatabaseRow = std::vector<DatabaseField>;

// A materialised query result.
struct RecordSet {
    std::vector<DatabaseRow> rows;
    bool Empty() const { return rows.empty(); }
};

// The framework's SQLite database class over the sqlite3 C API. Statements take
// their values as bound parameters; identifiers go through QuoteIdentifier. An
// existing database file is opened without the create flag, so pointing it at a
// missing file never leaves an empty database behind.
class SQLiteDatabase {
public:
    SQLiteDatabase() = default;
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // Opens an existing file (read-write, or read-only). False when it cannot.
    bool Connect(const QString& path, bool readOnly = false);
    // Creates the file when missing, then opens it read-write.
    bool CreateDatabaseFile(const QString& path);
    void Close();
    bool IsConnected() const { return m_db != nullptr; }

    // Runs one statement with bound parameters; false on failure (see Error*).
    bool SQLExecute(const QString& sql, const QVariantList& params = {});
    // Runs a query; nothing on failure.
    std::optional<RecordSet> SQLSelect(const QString& sql, const QVariantList& params = {});

    // One row per user table, in the order the schema lists them, with the
    // table's name in the field "TableName".
    std::optional<RecordSet> TableSchema();

    // Commits the open transaction, if there is one.
    bool Commit();
    bool InTransaction() const;

    bool Error() const { return m_errorCode != 0; }
    int ErrorCode() const { return m_errorCode; }
    QString ErrorMessage() const { return m_errorMessage; }

    // "name" with embedded double quotes doubled.
    static QString QuoteIdentifier(const QString& name);
    // `name` with embedded backquotes doubled.
    static QString QuoteIdentifierBackquote(const QString& name);

    sqlite3* handle() const { return m_db; }

private:
    bool open(const QString& path, int flags);
    void clearError();
    void takeError();

    sqlite3* m_db = nullptr;
    int m_errorCode = 0;
    QString m_errorMessage;
};
