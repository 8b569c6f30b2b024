#include "tests/rules/RulesFixtures.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "platform/core/process/ToolPaths.h"
#include "tests/fixtures/BinaryPlist.h"

namespace rulestest {

QString FixturePath(const QString& name)
{
    // The source folder is joined at compile time, so fixtures are found whatever folder the tests
    // run from.
    return QStringLiteral(PURGELANE_SOURCE_DIR "/tests/rules/fixtures/") + name;
}

QByteArray FixtureBytes(const QString& name)
{
    QFile file(FixturePath(name));
    // A fatal assertion cannot be used in a function that returns a value, so the test goes on
    // with what could be read.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

void MakeDatabase(const QString& path, const QString& script, const QString& extraSql)
{
    // SQLite creates a missing file but not its missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    // The line break ends a "--" comment on the script's last line, which would otherwise swallow
    // the extra SQL.
    const QByteArray sql = FixtureBytes(script) + "\n" + extraSql.toUtf8();
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    // The text is copied before it is freed, and the assertion waits until the database is closed,
    // because a failing ASSERT returns at once.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

namespace {

template <class Each>
bool query(const QString& path, const QString& sql, Each each)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must still be closed.
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK;
    while (ok && sqlite3_step(statement) == SQLITE_ROW) each(statement);
    // Finalizing a null statement is allowed, so a failed prepare needs no path of its own.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok;
}

}  // namespace

qint64 QueryNumber(const QString& path, const QString& sql)
{
    // The -1 also stays when the query runs but gives no row.
    qint64 value = -1;
    bool first = true;
    query(path, sql, [&](sqlite3_stmt* s) {
        if (first) value = sqlite3_column_int64(s, 0);
        first = false;
    });
    return value;
}

QStringList QueryColumn(const QString& path, const QString& sql)
{
    QStringList values;
    query(path, sql, [&](sqlite3_stmt* s) {
        // The type is asked first because a null cell has no text to build a string from.
        values << (sqlite3_column_type(s, 0) == SQLITE_NULL
                       ? QStringLiteral("NULL")
                       : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))));
    });
    return values;
}

QStringList Lines(const std::vector<ErrorMessageBRX>& records)
{
    QStringList lines;
    for (const ErrorMessageBRX& r : records)
        lines << QString::number(r.ErrorLevel) + u'|' + r.ErrorMessage + u'|' + r.ErrorDetails + u'|' +
                     QString::number(r.ErrorCode);
    return lines;
}

QByteArray BinaryOfKeys(const QList<std::pair<QByteArray, bool>>& keys)
{
    using namespace fixtures::bplist;
    // Object 0 is the dictionary, keys follow, then values. Two keys give key references 1 and 2
    // and value references 3 and 4, which object 0 receives last, once they are known.
    QList<QByteArray> objects{Marker(0xD, uint64_t(keys.size()))};
    QList<uint64_t> keyRefs, valueRefs;
    for (const auto& [key, utf16] : keys) {
        keyRefs.append(uint64_t(objects.size()));
        if (utf16) {
            const QString text = QString::fromUtf8(key);
            QByteArray units;
            for (const QChar c : text) AppendBE(units, c.unicode(), 2);
            objects.append(Marker(0x6, uint64_t(text.size())) + units);
        } else {
            objects.append(String8(key));
        }
    }
    for (int i = 0; i < keys.size(); ++i) {
        valueRefs.append(uint64_t(objects.size()));
        objects.append(QByteArray("\x10", 1) + char(i + 1));
    }
    // References are one byte wide. The highest is twice the number of keys, so 127 keys are the
    // most that fit.
    objects[0] += Refs(keyRefs, 1) + Refs(valueRefs, 1);
    return List(objects, 1);
}

QString Home()
{
    return QString::fromLocal8Bit(qgetenv("HOME"));
}

QString WriteHomeFile(const QString& relative, const QByteArray& bytes)
{
    const QString path = Home() + u'/' + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
    return path;
}

ToolOverride::ToolOverride(const QString& toolPath, const QString& shellScript) : m_toolPath(toolPath)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/rules-tool-XXXXXX"));
    // The script must outlive this local object; the destructor deletes it.
    file.setAutoRemove(false);
    EXPECT_TRUE(file.open());
    file.write("#!/bin/sh\n" + shellScript.toUtf8() + "\n");
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    m_script = file.fileName();
    file.close();
    ToolPaths::SetOverrideForTesting(toolPath, m_script);
}

ToolOverride::~ToolOverride()
{
    // The override is replaced before the script is deleted, so it never names a file that is
    // gone.
    ToolPaths::SetOverrideForTesting(m_toolPath, QString());
    QFile::remove(m_script);
}

}  // namespace rulestest
