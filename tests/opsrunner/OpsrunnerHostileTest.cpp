// Outside text that once bent the helper's output or its reading of the command
// file: item names holding the stream's delimiters, command files with very many
// keys, and strings whose bytes are not UTF-8.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <string>

#include "tests/fixtures/BinaryPlist.h"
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

namespace {

// An XML command file that erases items/<argument> with "rm -r -f"; every text is
// put into the file as it stands, references and raw bytes alike.
QByteArray EraseXml(const QByteArray& items, const QByteArray& argument, const QByteArray& name = "erase",
                    const QByteArray& extraPair = {})
{
    QByteArray command = CommandDict("@NAME@", "/bin/rm", {"-r", "-f", "@ITEM@"}, false, true, false, true);
    command.replace("@NAME@", name).replace("@ITEM@", items + argument);
    return CommandFileXML({command + extraPair});
}

// The same command in a binary list laid out by hand, the item's full path being the
// string object given (8-bit or UTF-16).
QByteArray EraseBinary(const QByteArray& itemObject)
{
    namespace bp = fixtures::bplist;
    return bp::List(
        {
            bp::Marker(0xD, 1) + bp::Refs({1}, 1) + bp::Refs({2}, 1),
            bp::String8("Commands"),
            bp::Marker(0xA, 1) + bp::Refs({3}, 1),
            bp::Marker(0xD, 3) + bp::Refs({4, 5, 6}, 1) + bp::Refs({7, 8, 9}, 1),
            bp::String8("ToolPath"),
            bp::String8("Arguments"),
            bp::String8("Name"),
            bp::String8("/bin/rm"),
            bp::Marker(0xA, 3) + bp::Refs({10, 11, 12}, 1),
            bp::String8("erase"),
            bp::String8("-r"),
            bp::String8("-f"),
            itemObject,
        },
        1);
}

// A UTF-16 string object of these code units, as a binary list stores them.
QByteArray Utf16Object(const QByteArray& ascii, const QList<char16_t>& tail)
{
    QByteArray units;
    for (const char c : ascii) fixtures::bplist::AppendBE(units, uint8_t(c), 2);
    for (const char16_t u : tail) fixtures::bplist::AppendBE(units, u, 2);
    return fixtures::bplist::Marker(0x6, uint64_t(units.size() / 2)) + units;
}

struct NameCase {
    const char* what;
    QByteArray item;                              // the bytes of the item the file names (below items/)
    bool runs;                                    // the file is read and the item erased; else nothing runs at all
    QByteArray (*file)(const QByteArray& items);  // the command file, given "<dir>/items/"
};

const NameCase kNameCases[] = {
    {"XML under a UTF-8 declaration, a byte that is not UTF-8", "caf\xE9", false,
     [](const QByteArray& items) { return EraseXml(items, "caf\xE9"); }},
    {"XML, a reference to a lone surrogate", "x\xED\xA0\x80y", false,
     [](const QByteArray& items) { return EraseXml(items, "x&#xD800;y"); }},
    {"XML, an overlong slash", "x\xC0\xAFy", false,
     [](const QByteArray& items) { return EraseXml(items, "x\xC0\xAFy"); }},
    {"XML, a code point past U+10FFFF", "x\xF4\x90\x80\x80y", false,
     [](const QByteArray& items) { return EraseXml(items, "x\xF4\x90\x80\x80y"); }},
    {"binary, an 8-bit string holding 0xE9", "caf\xE9", false,
     [](const QByteArray& items) { return EraseBinary(fixtures::bplist::String8(items + "caf\xE9")); }},
    {"binary, a UTF-16 string holding a lone surrogate", "x\xED\xA0\x80y", false,
     [](const QByteArray& items) {
         return EraseBinary(Utf16Object(items + "x", {0xD800, u'y'}));
     }},
    // The item's name is sound; another string or a key of the file is not.
    {"XML, the command's name not UTF-8", "plain", false,
     [](const QByteArray& items) { return EraseXml(items, "plain", "caf\xE9"); }},
    {"XML, a key not UTF-8", "plain", false,
     [](const QByteArray& items) { return EraseXml(items, "plain", "erase", "<key>caf\xE9</key><true/>"); }},
    // Sound names beyond ASCII run as they are written.
    {"XML, UTF-8 beyond ASCII", "caf\xC3\xA9", true,
     [](const QByteArray& items) { return EraseXml(items, "caf\xC3\xA9"); }},
    {"XML, a character outside the BMP", "tree\xF0\x9F\x8C\xB2", true,
     [](const QByteArray& items) { return EraseXml(items, "tree\xF0\x9F\x8C\xB2"); }},
    {"XML, a byte-order mark starting the name", "\xEF\xBB\xBFmark", true,
     [](const QByteArray& items) { return EraseXml(items, "\xEF\xBB\xBFmark"); }},
    {"binary, a UTF-16 string beyond ASCII and the BMP", "caf\xC3\xA9\xF0\x9F\x8C\xB2", true,
     [](const QByteArray& items) {
         return EraseBinary(Utf16Object(items + "caf", {0xE9, 0xD83C, 0xDF32}));
     }},
};

bool Exists(const QByteArray& path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0;
}

}  // namespace

// A command gets every string exactly as its file states it, or the file is
// unreadable and nothing runs: a name whose bytes are not UTF-8 once reached "rm" with
// U+FFFD in their place, erasing a neighbour of that name (or nothing) and ending in
// success. Every run finds the items every case names, and the names they would
// read as with U+FFFD (or without the mark), side by side.
TEST(OpsrunnerHostile, StringsNotUtf8MakeTheCommandFileUnreadable)
{
    QSet<QByteArray> names;
    for (const NameCase& c : kNameCases) names << c.item << QString::fromUtf8(c.item).toUtf8();
    names << "caf\xEF\xBF\xBD";
    for (bool asNobody : {false, true}) {
        if (asNobody && !OpsrunnerHarness::RunningAsRoot()) continue;
        for (const NameCase& c : kNameCases) {
            SCOPED_TRACE(std::string(c.what) + (asNobody ? ", as nobody" : ""));
            OpsrunnerHarness h;
            const QByteArray items = QFile::encodeName(h.dir()) + "/items/";
            for (const QByteArray& name : names) {
                const int fd = ::open((items + name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                ASSERT_GE(fd, 0) << name.toHex().toStdString();
                ::close(fd);
            }
            const QByteArray path = h.writeFile("cmd.plist", c.file(items)).toUtf8();
            const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path}, asNobody);
            if (c.runs) {
                EXPECT_TRUE(run.out.endsWith(Msg("GUIStatusUpdate", "Success."))) << S(run.out);
                EXPECT_EQ(run.exitCode, 0);
            } else {
                EXPECT_EQ(S(run.out),
                          S(Launched({path}) +
                            Msg("ErrorMessage", "Command info file format was invalid or could not be read.")));
                EXPECT_EQ(run.exitCode, 153);
            }
            for (const QByteArray& name : names)
                EXPECT_EQ(Exists(items + name), !(c.runs && name == c.item)) << name.toHex().toStdString();
            EXPECT_TRUE(Exists(path)) << "the command file";
        }
    }
}

// A command file is unreadable only for a value it holds: an argument list written
// twice whose first copy holds an integer no list can hold is replaced by the second,
// and the command runs as that one states it; left out in the copy that counts, it
// makes the file unreadable.
TEST(OpsrunnerHostile, AValueLeftOutCostsOnlyWhereTheFileHoldsIt)
{
    const QByteArray lost = "<key>Arguments</key><array><integer>99999999999999999999</integer></array>";
    for (const bool firstCopyLost : {true, false}) {
        SCOPED_TRACE(firstCopyLost ? "the first copy holds it" : "the last copy holds it");
        OpsrunnerHarness h;
        const QByteArray items = QFile::encodeName(h.dir()) + "/items/";
        const int fd = ::open((items + "plain").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        const QByteArray command = CommandDict("erase", "/bin/rm", {"-r", "-f", items + "plain"});
        const QByteArray path =
            h.writeFile("cmd.plist", CommandFileXML({firstCopyLost ? lost + command : command + lost})).toUtf8();
        const OpsrunnerHarness::Run run = OpsrunnerHarness::Start({path});
        if (firstCopyLost) {
            EXPECT_TRUE(run.out.endsWith(Msg("GUIStatusUpdate", "Success."))) << S(run.out);
            EXPECT_EQ(run.exitCode, 0);
        } else {
            EXPECT_EQ(run.exitCode, 153) << S(run.out);
        }
        EXPECT_EQ(Exists(items + "plain"), !firstCopyLost);
    }
}
