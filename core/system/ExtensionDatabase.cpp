#include "core/system/ExtensionDatabase.h"

#include "core/convert/UniversalExtension.h"
#include "platform/core/values/EncodedText.h"

namespace ExtensionDatabase {

namespace {

QString errorSuffix(const SQLiteDatabase& db)
{
    return QStringLiteral("Error (#") + QString::number(db.ErrorCode()) + QStringLiteral("): ") + db.ErrorMessage();
}

// The name as the user of the message wrote it.
QString shownName(const QString& tableName)
{
    return QLatin1Char('`') + tableName + QLatin1Char('`');
}

// SQLite's VACUUM compacts the whole file; a name after it would be read as the
// name of an attached database, so the statement carries none.
bool vacuum(SQLiteDatabase& db)
{
    return db.SQLExecute(QStringLiteral("VACUUM"));
}

}  // namespace

QStringList TableNamesBRX(SQLiteDatabase& db)
{
    QStringList names;
    const std::optional<RecordSet> schema = db.TableSchema();
    if (!schema || schema->Empty()) return names;
    for (const DatabaseRow& row : schema->rows)
        for (const DatabaseField& field : row)
            if (field.name.compare(QLatin1String("TableName"), Qt::CaseInsensitive) == 0)
                names << StringValueBRX(field);
    return names;
}

QString DeleteTableBRX(SQLiteDatabase& db, const QString& tableName, bool deleteRowsOnly, bool reportMissing)
{
    if (!TableNamesBRX(db).contains(tableName, Qt::CaseInsensitive)) {
        if (reportMissing)
            return QStringLiteral("Failed to delete ") + shownName(tableName) +
                   QStringLiteral(" from database as it was not found.");
        return QString();
    }

    const QString quoted = SQLiteDatabase::QuoteIdentifierBackquote(tableName);
    // The statement and its commit form one transaction of their own.
    const bool ownTransaction = !db.InTransaction();
    if (ownTransaction && !db.SQLExecute(QStringLiteral("BEGIN")))
        return QStringLiteral("Failed to delete ") + shownName(tableName) + QStringLiteral(" from database. ") +
               errorSuffix(db);
    const QString statement =
        (deleteRowsOnly ? QStringLiteral("DELETE FROM ") : QStringLiteral("DROP TABLE ")) + quoted;
    if (!db.SQLExecute(statement)) {
        const QString message = QStringLiteral("Failed to delete ") + shownName(tableName) +
                                QStringLiteral(" from database. ") + errorSuffix(db);
        if (ownTransaction && db.InTransaction()) db.SQLExecute(QStringLiteral("ROLLBACK"));
        return message;
    }
    if (!db.Commit()) return QStringLiteral("Failed to commit table deletion to disk. ") + errorSuffix(db);
    if (!vacuum(db))
        return QStringLiteral("Failed to vacuum table ") + shownName(tableName) + QStringLiteral(". ") +
               errorSuffix(db);
    return QString();
}

bool VacuumAllTablesBRX(SQLiteDatabase& db)
{
    if (TableNamesBRX(db).isEmpty()) return true;
    // One VACUUM compacts every table at once; repeating it per table would only
    // rewrite the same file again.
    if (!vacuum(db)) return db.ErrorCode() == -1;
    return true;
}

QString StringValueBRX(const DatabaseField& field)
{
    switch (field.kind) {
        case DatabaseField::Kind::Null:
            return QString();
        case DatabaseField::Kind::Integer:
            return QString::number(field.integer);
        case DatabaseField::Kind::Real:
            return QString::number(field.real, 'g', 15);
        case DatabaseField::Kind::Text:
        case DatabaseField::Kind::Blob:
            // SQLite stores whatever bytes it was given; the text may be in any encoding.
            return UniversalExtension::EnsureUTF8EncodingBRX(EncodedText(field.bytes));
    }
    return QString();
}

}  // namespace ExtensionDatabase
