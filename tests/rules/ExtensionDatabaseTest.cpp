#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "core/system/ExtensionDatabase.h"

using namespace ExtensionDatabase;

namespace {

class ExtensionDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("app.db");
        SQLiteDatabase maker;
        ASSERT_TRUE(maker.CreateDatabaseFile(m_path));
        // A table whose name has upper-case letters, one with quotes in its name,
        // and enough rows that a vacuum has something to give back.
        ASSERT_TRUE(maker.SQLExecute("CREATE TABLE Calls (id INTEGER PRIMARY KEY, who TEXT)"));
        ASSERT_TRUE(maker.SQLExecute("CREATE TABLE \"odd`na\"\"me\" (x)"));
        ASSERT_TRUE(maker.SQLExecute("CREATE TABLE keep (x)"));
        ASSERT_TRUE(maker.SQLExecute("BEGIN"));
        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE(maker.SQLExecute("INSERT INTO Calls (who) VALUES (?)", {QString(200, QChar('a' + i % 26))}));
        ASSERT_TRUE(maker.SQLExecute("INSERT INTO keep VALUES (1)"));
        ASSERT_TRUE(maker.SQLExecute("INSERT INTO \"odd`na\"\"me\" VALUES (1)"));
        ASSERT_TRUE(maker.Commit());
        maker.Close();
        ASSERT_TRUE(m_db.Connect(m_path));
    }

    qint64 count(const QString& table)
    {
        auto rs = m_db.SQLSelect("SELECT count(*) FROM " + SQLiteDatabase::QuoteIdentifier(table));
        if (!rs || rs->Empty()) return -1;
        return rs->rows[0][0].integer;
    }
    qint64 pragma(const char* name)
    {
        auto rs = m_db.SQLSelect(QString("PRAGMA ") + name);
        return rs && !rs->Empty() ? rs->rows[0][0].integer : -1;
    }

    QTemporaryDir m_dir;
    QString m_path;
    SQLiteDatabase m_db;
};

}  // namespace

TEST_F(ExtensionDatabaseTest, TableNamesInSchemaOrderWithoutInternalTables)
{
    ASSERT_TRUE(m_db.SQLExecute("CREATE TABLE seq (id INTEGER PRIMARY KEY AUTOINCREMENT)"));
    EXPECT_EQ(TableNamesBRX(m_db), (QStringList{"Calls", "odd`na\"me", "keep", "seq"}));
}

TEST_F(ExtensionDatabaseTest, DeleteRowsCommitsAndCompacts)
{
    EXPECT_EQ(DeleteTableBRX(m_db, "calls", true, false), QString());
    EXPECT_EQ(count("Calls"), 0);
    EXPECT_EQ(count("keep"), 1);
    EXPECT_FALSE(m_db.InTransaction());
    EXPECT_EQ(pragma("freelist_count"), 0);

    // The change is on disk, not only in this connection.
    SQLiteDatabase other;
    ASSERT_TRUE(other.Connect(m_path, true));
    auto rs = other.SQLSelect("SELECT count(*) FROM Calls");
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->rows[0][0].integer, 0);
}

TEST_F(ExtensionDatabaseTest, DropTableAndMissingTables)
{
    EXPECT_EQ(DeleteTableBRX(m_db, "keep", false, true), QString());
    EXPECT_FALSE(TableNamesBRX(m_db).contains("keep"));

    EXPECT_EQ(DeleteTableBRX(m_db, "Nowhere", true, false), QString());
    EXPECT_EQ(DeleteTableBRX(m_db, "Nowhere", true, true),
              QString("Failed to delete `Nowhere` from database as it was not found."));
    EXPECT_FALSE(m_db.Error());
}

TEST_F(ExtensionDatabaseTest, QuotesInTableNamesAreDataNotSyntax)
{
    EXPECT_EQ(DeleteTableBRX(m_db, "odd`na\"me", true, false), QString());
    EXPECT_EQ(count("odd`na\"me"), 0);
    // A name built to break out of the quotes matches no table and runs nothing.
    EXPECT_EQ(DeleteTableBRX(m_db, "keep`; DROP TABLE Calls; --", false, true),
              QString("Failed to delete `keep`; DROP TABLE Calls; --` from database as it was not found."));
    EXPECT_EQ(count("Calls"), 2000);
}

TEST_F(ExtensionDatabaseTest, FailedStatementIsReportedWithCodeAndRolledBack)
{
    ASSERT_TRUE(
        m_db.SQLExecute("CREATE TRIGGER no_delete BEFORE DELETE ON keep BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    const QString err = DeleteTableBRX(m_db, "keep", true, false);
    EXPECT_EQ(err, QString("Failed to delete `keep` from database. Error (#19): kept"));
    EXPECT_FALSE(m_db.InTransaction());
    EXPECT_EQ(count("keep"), 1);
}

TEST_F(ExtensionDatabaseTest, VacuumAll)
{
    ASSERT_TRUE(m_db.SQLExecute("DELETE FROM Calls"));
    EXPECT_GT(pragma("freelist_count"), 0);
    EXPECT_TRUE(VacuumAllTablesBRX(m_db));
    EXPECT_EQ(pragma("freelist_count"), 0);

    SQLiteDatabase empty;
    ASSERT_TRUE(empty.CreateDatabaseFile(m_dir.filePath("empty.db")));
    EXPECT_TRUE(VacuumAllTablesBRX(empty));

    // Inside an open transaction SQLite refuses to vacuum: reported as false.
    ASSERT_TRUE(m_db.SQLExecute("BEGIN"));
    EXPECT_FALSE(VacuumAllTablesBRX(m_db));
    EXPECT_TRUE(m_db.Error());
}

TEST_F(ExtensionDatabaseTest, StringValues)
{
    ASSERT_TRUE(m_db.SQLExecute("CREATE TABLE v (a, b, c, d)"));
    ASSERT_TRUE(m_db.SQLExecute("INSERT INTO v VALUES (NULL, 42, 'Zoë', ?)", {QByteArray("caf\xe9s", 5)}));
    auto rs = m_db.SQLSelect("SELECT a, b, c, d FROM v");
    ASSERT_TRUE(rs && rs->rows.size() == 1);
    const DatabaseRow& row = rs->rows[0];
    EXPECT_EQ(StringValueBRX(row[0]), QString());
    EXPECT_EQ(StringValueBRX(row[1]), QString("42"));
    EXPECT_EQ(StringValueBRX(row[2]), QString::fromUtf8("Zoë"));
    // Bytes in another encoding come back as valid text, not as replacement marks.
    const QString d = StringValueBRX(row[3]);
    EXPECT_EQ(d.left(3), QString("caf"));
    EXPECT_EQ(d.size(), 5);
    EXPECT_FALSE(d.contains(QChar::ReplacementCharacter));
}

TEST(SQLiteDatabase, ConnectNeverCreatesAMissingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("missing.db");
    SQLiteDatabase db;
    EXPECT_FALSE(db.Connect(path));
    EXPECT_TRUE(db.Error());
    EXPECT_FALSE(QFileInfo::exists(path));
}
