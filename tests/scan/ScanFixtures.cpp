#include "tests/scan/ScanFixtures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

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
    return qEnvironmentVariableIsSet("SCAN_PROBE");
}

QByteArray RunProbe(const QString& testName, const QProcessEnvironment& extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
    env.insert("SCAN_PROBE", "1");
    env.insert("TMPDIR", "/tmp");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess p;
    p.setProcessEnvironment(env);
    const QString self = QCoreApplication::applicationFilePath();
    const QStringList testArgs{"--gtest_filter=" + testName};
    if (::geteuid() == 0)
        p.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", self} + testArgs);
    else
        p.start(self, testArgs);
    if (!p.waitForFinished(120000)) {
        ADD_FAILURE() << "probe did not finish";
        p.kill();
        p.waitForFinished();
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    return out;
}

}  // namespace scantest
