// The helper as it is deployed: inside the bundle's Tools folder, and a console
// program that loads no GUI library (it must run where no display exists).
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

#include "tests/opsrunner/OpsrunnerHarness.h"

namespace {

TEST(OpsrunnerBuild, LivesInTheBundleToolsFolder)
{
    const QFileInfo helper(OpsrunnerHarness::OpsrunnerPath());
    EXPECT_TRUE(helper.isFile());
    EXPECT_TRUE(helper.isExecutable());
    EXPECT_TRUE(helper.absolutePath().endsWith("Purgelane.app/Contents/Resources/Tools/opsrunner"));
}

TEST(OpsrunnerBuild, LoadsNoGuiLibrary)
{
    QProcess ldd;
    ldd.start("/usr/bin/ldd", {OpsrunnerHarness::OpsrunnerPath()});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QByteArray libraries = ldd.readAllStandardOutput();
    ASSERT_TRUE(libraries.contains("libQt6Core")) << libraries.toStdString();
    for (const char* forbidden : {"libQt6Gui", "libQt6Widgets", "libQt6Network", "libQt6DBus", "libQt6Svg"})
        EXPECT_FALSE(libraries.contains(forbidden)) << forbidden;
}

}  // namespace
