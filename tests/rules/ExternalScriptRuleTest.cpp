#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/files/FolderItemExtension.h"
#include "rules/RemovalRules.h"
#include "rules/TR9RemItem_ExternalScript.h"
#include "tests/rules/RulesFixtures.h"

using namespace rulestest;

namespace {

// A bundle whose Scripts folder holds the test's scripts, and a marker file each
// script run leaves behind.
class ExternalScriptRule : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString scripts = m_dir.path() + "/Test.app/Contents/Resources/Scripts";
        ASSERT_TRUE(QDir().mkpath(scripts));
        m_marker = m_dir.path() + "/ran";
        write(scripts + "/ok.sh", "echo said something; touch '" + m_marker + "'\n");
        write(scripts + "/fails.sh", "touch '" + m_marker + "'; echo 'went wrong' >&2; exit 7\n");
        write(m_dir.path() + "/Test.app/Contents/Resources/beside.sh", "touch '" + m_marker + "'\n");
        FolderItemExtension::SetApplicationBundleOverride(m_dir.path() + "/Test.app");
        RemovalRules::InstallHooks();
    }
    void TearDown() override { FolderItemExtension::SetApplicationBundleOverride(QString()); }

    static void write(const QString& path, const QString& text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());  // no execute permission: the rule runs it with /bin/sh
    }

    QTemporaryDir m_dir;
    QString m_marker;
};

}  // namespace

TEST_F(ExternalScriptRule, Execute)
{
    struct Case {
        QString name;
        bool requiresRoot;
        bool result;
        bool needsAdmin;
        bool ran;
        QStringList records;
    };
    const std::vector<Case> cases = {
        {"ok.sh", false, true, false, true, {}},
        {"ok.sh", true, false, true, false, {}},
        {"fails.sh",
         false,
         false,
         false,
         true,
         {"1|Failed to execute \"Run Script \"fails.sh\"\" due to an error.|went wrong\n|7"}},
        {"missing.sh",
         false,
         false,
         false,
         false,
         {"1|Failed to execute external tool as it was not found.|missing.sh|-1"}},
        {"../beside.sh",
         false,
         false,
         false,
         false,
         {"1|Failed to execute external tool as it was not found.|../beside.sh|-1"}},
        {"..", false, false, false, false, {"1|Failed to execute external tool as it was not found.|..|-1"}},
    };
    for (const Case& c : cases) {
        QFile::remove(m_marker);
        auto rule = TR9RemItem_ExternalScript::Create();
        rule->CommandFileName = c.name;
        rule->RequiresRoot = c.requiresRoot;
        rule->Resolve();
        ASSERT_EQ(rule->FoundItems->size(), 1u);
        TRFoundItem& item = *rule->FoundItems->front();
        EXPECT_EQ(item.Type, 2);
        std::vector<ErrorMessageBRX> records;
        bool needsAdmin = !c.needsAdmin;
        EXPECT_EQ(item.Execute(records, needsAdmin), c.result) << qPrintable(c.name);
        EXPECT_EQ(needsAdmin, c.needsAdmin) << qPrintable(c.name);
        EXPECT_EQ(Lines(records), c.records) << qPrintable(c.name);
        EXPECT_EQ(QFile::exists(m_marker), c.ran) << qPrintable(c.name);
    }
}

TEST_F(ExternalScriptRule, FindExternalToolTakesPlainNamesInsideTheBundleOnly)
{
    EXPECT_FALSE(TR9RemItem_ExternalScript::FindExternalTool("ok.sh").isNull());
    for (const QString& name : {QString("missing.sh"), QString("../beside.sh"), QString("."), QString(""),
                                QString("ok.sh") + QChar(0), QString("/bin/sh")})
        EXPECT_TRUE(TR9RemItem_ExternalScript::FindExternalTool(name).isNull()) << qPrintable(name);
}
