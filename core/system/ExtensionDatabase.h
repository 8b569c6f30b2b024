#pragma once
#include <QString>
#include <QStringList>

#include "platform/core/db/SQLiteDatabase.h"

// Helpers on the SQLite database class used by the cleaning operations and by the
// user-identity lookup. They report failures as text or false and never show
// anything.
namespace ExtensionDatabase {

// The database's table names in schema order; empty when it lists none.
QStringList TableNamesBRX(SQLiteDatabase& db);

// Deletes a table's rows (deleteRowsOnly) or drops it, commits and compacts the
// file. "" on success, else the text of the first step that failed.
QString DeleteTableBRX(SQLiteDatabase& db, const QString& tableName, bool deleteRowsOnly, bool reportMissing);

// Compacts the database; true when it worked.
bool VacuumAllTablesBRX(SQLiteDatabase& db);

// A field's value as UTF-8 text; "" for a null value or on any failure.
QString StringValueBRX(const DatabaseField& field);

}  // namespace ExtensionDatabase
