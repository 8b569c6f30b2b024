#include <gtest/gtest.h>
#include <plist/plist.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <memory>

#include "erase/ThreadUniversalOperation.h"
#include "platform/core/process/ToolPaths.h"
#include "platform/net/HTTPTransportLoader.h"

namespace {

QString contents()
{
    return QStringLiteral(PURGELANE_APP_DIR) + "/Contents";
}

std::string plistString(plist_t dict, const char* key)
{
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return {};
    char* s = nullptr;
    plist_get_string_val(node, &s);
    std::string out = s ? s : "";
    free(s);
    return out;
}

// What the build tool runs to build one target from nothing, whatever is built
// already: every command of the target and of all it depends on.
QString CommandsToBuild(const QString& target)
{
    QProcess ninja;
    ninja.setProcessChannelMode(QProcess::SeparateChannels);
    ninja.start(QStringLiteral(PURGELANE_MAKE_PROGRAM),
                {"-C", QStringLiteral(PURGELANE_BINARY_DIR), "-t", "commands", target});
    if (!ninja.waitForFinished(60000) || ninja.exitCode() != 0) return {};
    return QString::fromUtf8(ninja.readAllStandardOutput());
}

// The build tool knows the file as something a command makes.
bool BuiltByACommand(const QString& relative)
{
    QProcess ninja;
    ninja.start(QStringLiteral(PURGELANE_MAKE_PROGRAM),
                {"-C", QStringLiteral(PURGELANE_BINARY_DIR), "-t", "query", relative});
    return ninja.waitForFinished(60000) && ninja.exitCode() == 0;
}

}  // namespace

// scripts/run builds the application's target alone: whatever the program starts or
// opens from its bundle must be made by that target, not only by a build of
// everything (which the tests run, and which once hid a bundle without its helper).
TEST(BundleLayout, TheApplicationsTargetMakesEveryProgramAndResourceItUses)
{
    if (QStringLiteral(PURGELANE_GENERATOR) != QLatin1String("Ninja")) GTEST_SKIP() << "asks Ninja";
    const QString commands = CommandsToBuild("Purgelane");
    ASSERT_FALSE(commands.isEmpty());
    const QString bundle = QStringLiteral("Purgelane.app/Contents/");
    QStringList programs;
    for (const QString& tool : ToolPaths::BundledToolNames()) programs << bundle + "Resources/Tools/" + tool;
    programs << bundle + "Resources/" + ThreadUniversalOperation::HelperLocation().join(u'/');
    programs << bundle + "Frameworks/" + QLatin1String(HTTPTransportLoader::kModuleFileName);
    ASSERT_GE(programs.size(), 5);
    for (const QString& program : programs) {
        const QRegularExpression linked(QStringLiteral("-o (\\S*/)?") + QRegularExpression::escape(program) +
                                        QStringLiteral("(\\s|$)"));
        EXPECT_TRUE(commands.contains(linked)) << program.toStdString() << " is not made by the Purgelane target";
    }

    // Every picture and file of the inventory: made by one of those commands, or
    // written when the build was configured (and so there without any build).
    QFile inv(contents() + "/Resources/ResourceInventory.txt");
    ASSERT_TRUE(inv.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList names = QString::fromUtf8(inv.readAll()).split('\n', Qt::SkipEmptyParts);
    for (const QString& name : names) {
        const QString relative = bundle + "Resources/" + name;
        const QRegularExpression made(QRegularExpression::escape(relative) + QStringLiteral("(\\s|\"|$)"));
        EXPECT_TRUE(commands.contains(made) || !BuiltByACommand(relative))
            << name.toStdString() << " is not made by the Purgelane target";
    }
}

TEST(BundleLayout, InfoPlistNamesTheApplication)
{
    QFile f(contents() + "/Info.plist");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    plist_t root = nullptr;
    plist_from_xml(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    ASSERT_NE(root, nullptr);
    std::unique_ptr<void, void (*)(plist_t)> guard(root, plist_free);
    EXPECT_EQ(plistString(root, "CFBundleIdentifier"), "com.brellix.Purgelane");
    EXPECT_EQ(plistString(root, "CFBundleName"), "Purgelane");
    EXPECT_EQ(plistString(root, "CFBundleExecutable"), "Purgelane");
    EXPECT_FALSE(plistString(root, "CFBundleShortVersionString").empty());
    EXPECT_TRUE(QFileInfo(contents() + "/MacOS/Purgelane").isExecutable());
}

TEST(BundleLayout, EveryInventoryEntryIsInstalledAtBothScales)
{
    QFile inv(contents() + "/Resources/ResourceInventory.txt");
    ASSERT_TRUE(inv.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList names = QString::fromUtf8(inv.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(names.isEmpty());
    EXPECT_TRUE(names.contains("picAppIcon.png"));
    EXPECT_TRUE(names.contains("picAppIcon@2x.png"));
    for (const QString& n : names) {
        QFileInfo fi(contents() + "/Resources/" + n);
        EXPECT_TRUE(fi.isFile() && fi.size() > 0) << n.toStdString();
    }
}
