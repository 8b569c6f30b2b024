#include "tests/scan/ScanFixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "tests/fixtures/UnprivilegedProbe.h"

namespace scantest {

ScanHome::ScanHome() : m_dir(QStringLiteral("/tmp/scan-home-XXXXXX"))
{
    m_oldHome = qgetenv("HOME");
    QDir home(path());
    for (const char* sub : {"Library/Preferences", "Library/Application Support", "Library/Caches", "Library/Logs",
                            "Documents", "Desktop"})
        home.mkpath(sub);
    qputenv("HOME", path().toLocal8Bit());
}

ScanHome::~ScanHome()
{
    qputenv("HOME", m_oldHome);
}

QString ScanHome::file(const QString& relative, const QByteArray& bytes) const
{
    const QString full = at(relative);
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << full.toStdString();
    f.write(bytes);
    return full;
}

QString ScanHome::folder(const QString& relative) const
{
    const QString full = at(relative);
    EXPECT_TRUE(QDir().mkpath(full)) << full.toStdString();
    return full;
}

ScanSystemRoot::ScanSystemRoot() : m_dir(QStringLiteral("/tmp/scan-root-XXXXXX"))
{
    m_hadOld = qEnvironmentVariableIsSet("PURGELANE_SYSTEM_ROOT");
    m_old = qgetenv("PURGELANE_SYSTEM_ROOT");
    QDir root(path());
    for (const char* sub : {"Applications", "Library/PreferencePanes", "System/Library/PreferencePanes"})
        root.mkpath(sub);
    qputenv("PURGELANE_SYSTEM_ROOT", path().toLocal8Bit());
}

ScanSystemRoot::~ScanSystemRoot()
{
    if (m_hadOld)
        qputenv("PURGELANE_SYSTEM_ROOT", m_old);
    else
        qunsetenv("PURGELANE_SYSTEM_ROOT");
}

void UseBuiltBundle()
{
    qputenv("PURGELANE_APP_DIR", PURGELANE_APP_DIR);
}

bool InProbe()
{
    return fixtures::InUnprivilegedProbe();
}

QByteArray RunProbe(const QString& testName, const QProcessEnvironment& extra)
{
    return fixtures::RunTestAsNobody(testName, extra, 120000);
}

}  // namespace scantest
