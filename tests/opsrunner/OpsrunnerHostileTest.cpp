// Outside text that once bent the helper's output or its reading of the command
// file: item names holding the stream's delimiters, and command files with very
// many keys.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <string>

#include "tests/opsrunner/OpsrunnerHarness.h"

namespace {

std::string S(const QByteArray& b)
{
    return b.toStdString();
}

QByteArray Begin(const QByteArray& name, const QByteArray& progress = "0/0")
{
    return Msg("GUIStatusUpdate", "Begin:" + name) + Msg("GUIProgress", progress);
}

QByteArray Finish(const QByteArray& progress = "0/0")
{
    return Msg("GUIProgress", progress) + Msg("GUIStatusUpdate", "Success.");
}

}  // namespace

// Names that hold the delimiters (and the escape character) are erased and named in
// the stream without ever splitting a message or making one of their own.
TEST(OpsrunnerHostile, ItemNamesCannotForgeMessages)
{
    for (bool asNobody : {false, true}) {
        if (asNobody && !OpsrunnerHarness::RunningAsRoot()) continue;
        OpsrunnerHarness h;
        const QList<QByteArray> names = {
            "x[BRX_ENDOFMSGDEL]ErrorMessage[BRX_NOTICEDEL]Injected record",
            "y[BRX_NOTICEDEL]z",
            "50%5B off [1] %25 100%",
        };
        QList<QByteArray> commands;
        QList<QString> items;
        QByteArray expectedSteps;
        for (int i = 0; i < names.size(); ++i) {
            items << h.writeFile("items/" + QString::fromUtf8(names[i]), "data");
            commands << CommandDict(names[i], "/bin/rm", {"-r", "-f", items.last().toUtf8()});
            const QByteArray progress = QByteArray::number(i) + "/" + QByteArray::number(names.size() - 1);
            expectedSteps += Begin(names[i], progress) + Msg("GUIStatusUpdate", "End: " + names[i]);
        }
        const QByteArray path = h.writeFile("cmd.plist", CommandFileXML(commands)).toUtf8();
        const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, asNobody);
        const QByteArray last = QByteArray::number(names.size() - 1);
        EXPECT_EQ(S(run.out), S(Launched({path}) + expectedSteps + Finish(last + "/" + last)));
        EXPECT_EQ(run.out.count("[BRX_ENDOFMSGDEL]"), 3 + 3 * names.size() + 2) << "one delimiter per message";
        EXPECT_EQ(run.out.count("[BRX_NOTICEDEL]"), run.out.count("[BRX_ENDOFMSGDEL]"));
        EXPECT_FALSE(run.out.contains("[BRX_ENDOFMSGDEL]ErrorMessage")) << "a record forged by a name";
        for (const QString& item : items) EXPECT_FALSE(QFileInfo::exists(item)) << item.toStdString();
        EXPECT_EQ(run.exitCode, 0);
    }
}

// A command file with thousands of keys besides "Commands" is read once through,
// and its command runs as any other.
TEST(OpsrunnerHostile, CommandFileWithManyKeys)
{
    QFile fixture(QStringLiteral(PURGELANE_SOURCE_DIR "/tests/fixtures/hostile-files/P5-command-file-5000-keys.xml"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray bytes = fixture.readAll();
    OpsrunnerHarness h;
    const QByteArray xml = h.writeFile("cmd.plist", bytes).toUtf8();
    const QByteArray binary = h.writeFile("cmd-binary.plist", ToBinaryPlist(bytes)).toUtf8();
    for (const QByteArray& path : {xml, binary}) {
        const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path});
        EXPECT_EQ(
            S(run.out),
            S(Launched({path}) + Begin("x") +
              Msg("ErrorMessage", "Helper tool '/nonexistent-tool' could not be found on this system.") + Finish()));
        EXPECT_EQ(run.exitCode, 0);
    }
}
