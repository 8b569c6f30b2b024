/*
 * Points the process at the build's bundle through an environment variable, which stays set
 * afterwards, and hands both probe calls on to the shared test fixtures.
 */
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
