#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "rules/VolumeService.h"
#include "scan/ErrorMessageBRX.h"

namespace rulestest {

// A file of tests/rules/fixtures.
QString FixturePath(const QString& name);
QByteArray FixtureBytes(const QString& name);

// Creates a database at path (parents too) from a SQL script of the fixtures, then
// runs the extra statements.
void MakeDatabase(const QString& path, const QString& script, const QString& extraSql = {});
// The first column of the first row of a query, -1 when it fails.
qint64 QueryNumber(const QString& path, const QString& sql);
// The first column of every row of a query, as text ("NULL" for null).
QStringList QueryColumn(const QString& path, const QString& sql);

// Records as "level|message|details|code", one per record.
QStringList Lines(const std::vector<ErrorMessageBRX>& records);

// A binary property list of 8-bit keys (bytes as they are, `utf16` false) and UTF-16
// keys, each holding the integer of its place (1, 2, …): keys no writer of ours makes.
QByteArray BinaryOfKeys(const QList<std::pair<QByteArray, bool>>& keys);

// Creates a file below the current HOME (parents too); returns its path.
QString WriteHomeFile(const QString& relative, const QByteArray& bytes);
QString Home();

// Makes `program` run whenever the code names toolPath, until the object goes.
class ToolOverride {
public:
    ToolOverride(const QString& toolPath, const QString& shellScript);
    ~ToolOverride();

private:
    QString m_toolPath;
    QString m_script;
};

// Mounted volumes as a test says.
class FakeVolumes : public VolumeService {
public:
    QStringList mounted;
    QStringList ejectable;
    int ejectResult = 0;
    QStringList ejected;

    QStringList MountedVolumes() override { return mounted; }
    bool IsEjectable(const QString& mountPoint) override { return ejectable.contains(mountPoint); }
    int EjectForced(const QString& mountPoint) override
    {
        ejected << mountPoint;
        return ejectResult;
    }
};

}  // namespace rulestest
