// Our own variables are followed only where we trust them: a program running as
// root reads none of them, the Resources folder's and the emulated system's alike.
#include "ui/graphics/ProjectPictures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/system/EmulatedSystemVersion.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "tests/fixtures/ScopedEnv.h"

namespace {

TEST(ProjectPictures, TheResourcesVariableAndTheSystemVersionAreNotFollowedAsRoot)
{
    QTemporaryDir resources;
    ASSERT_TRUE(resources.isValid());
    ProjectPictures::SetResourcesFolder(QString());
    const fixtures::ScopedEnv folder("PURGELANE_RESOURCES_DIR", QFile::encodeName(resources.path()));
    const fixtures::ScopedEnv version(EmulatedSystemVersion::kEnvironmentVariable, "10.6.8");

    EXPECT_EQ(ProjectPictures::ResourcesFolder(), resources.path());
    EXPECT_EQ(EmulatedSystemVersion::VersionText(), QStringLiteral("10.6.8"));

    EnvironmentTrust::TrustForTesting(false);
    const QString asRoot = ProjectPictures::ResourcesFolder();
    const QString versionAsRoot = EmulatedSystemVersion::VersionText();
    EnvironmentTrust::TrustForTesting(true);
    EXPECT_NE(asRoot, resources.path());
    EXPECT_EQ(versionAsRoot, QString::fromLatin1(EmulatedSystemVersion::kDefaultVersion));
}

}  // namespace
