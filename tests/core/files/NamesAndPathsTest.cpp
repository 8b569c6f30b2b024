#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <memory>

#include "core/files/FolderItemExtension.h"
#include "platform/core/values/SystemLog.h"
#include "tests/fixtures/TempHome.h"

using namespace FolderItemExtension;

TEST(FileNames, ExtensionsTable)
{
    struct Case {
        const char* name;
        const char* extension;
        const char* without;
    } cases[] = {
        {"", "", ""},
        {"README", "", "README"},
        {".profile", "", ".profile"},
        {".", "", "."},
        {"a.b.c", ".c", "a.b"},
        {"file.", ".", "file"},
        {"..x", ".x", "."},
        {"archive.tar.gz", ".gz", "archive.tar"},
        {".config.json", ".json", ".config"},
        {"com.example.app.plist", ".plist", "com.example.app"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileExtension(c.name), c.extension) << c.name;
        EXPECT_EQ(FileNameWithoutExtension(c.name), c.without) << c.name;
    }
}

TEST(FileNames, NewExtensionKeepsTheNameWithin255Characters)
{
    const QString longName(300, QChar(0x00E9));  // counted in characters, not bytes
    const QString made = FileNameWithNewExtension(longName, ".plist");
    EXPECT_EQ(made.size(), 255);
    EXPECT_EQ(made, QString(249, QChar(0x00E9)) + ".plist");
    EXPECT_EQ(FileNameWithNewExtension("notes.txt", ".log"), "notes.log");
    EXPECT_EQ(FileNameWithNewExtension(".profile", ".bak"), ".profile.bak");
    EXPECT_EQ(FileNameWithNewExtension("BRXTemp-abc", ".plist"), "BRXTemp-abc.plist");
}

TEST(FileNames, CleanFileName)
{
    EXPECT_EQ(CleanFileName("a/b:c\\d"), "a_b_c_d");
    EXPECT_EQ(CleanFileName("<>|?"), "<>|?");
    EXPECT_EQ(CleanFileName(""), "");
}

TEST(Paths, TildeFormsAgainstTheHomeFolder)
{
    fixtures::TempHome home;
    const QString h = home.path();
    struct Case {
        QString path;
        QString relative;  // PathToRelativeBRX and UnixPathBRX(~ form)
    } cases[] = {
        {h, "~"},
        {h + "/Library/Logs", "~/Library/Logs"},
        {h.toUpper() + "/Library", "~/Library"},  // the prefix test ignores case
        {h + "x/Library", h + "x/Library"},       // a sibling whose name begins with the home's
        {"/tmp/x", "/tmp/x"},
        {"/", "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathToRelativeBRX(c.path), c.relative) << c.path.toStdString();
        EXPECT_EQ(UnixPathBRX(FolderItem(c.path), true), c.relative) << c.path.toStdString();
        EXPECT_EQ(UnixPathBRX(FolderItem(c.path), false), FolderItem(c.path).path());
    }
    EXPECT_EQ(PathToAbsoluteBRX("~"), h);
    EXPECT_EQ(PathToAbsoluteBRX("~/Library"), h + "/Library");
    EXPECT_EQ(PathToAbsoluteBRX("/tmp/x"), "/tmp/x");
    EXPECT_EQ(PathToAbsoluteBRX(""), "");
    EXPECT_EQ(PathToAbsoluteBRX("a~b"), "a~b");
    EXPECT_EQ(PathToFolderItemBRX("~/Library").path(), h + "/Library");
    EXPECT_EQ(PathToFolderItemBRX("~/not/there").path(), h + "/not/there");
    EXPECT_TRUE(PathToFolderItemBRX("relative/path").isNull());
    EXPECT_TRUE(PathToFolderItemBRX("").isNull());
}

TEST(Paths, UnixPathWithoutHomeAndOfNil)
{
    fixtures::TempHome home;
    const QString item = home.path() + "/Library";
    qputenv("HOME", "/nonexistent-home-for-test");
    EXPECT_EQ(UnixPathBRX(FolderItem(item), true), item);  // home folder missing: plain path
    EXPECT_EQ(PathToAbsoluteBRX("~/x"), "~/x");            // nothing to expand it with
    qputenv("HOME", home.path().toLocal8Bit());

    SystemLog::Capture log;
    EXPECT_EQ(UnixPathBRX(FolderItem(), false), "");
    EXPECT_TRUE(log.contains("Failed to get UNIX path for file: "));
}

TEST(Paths, IsSameFileComparesPathsIgnoringCaseWithoutResolving)
{
    fixtures::TempHome home;
    home.writeFile("target", "x");
    ASSERT_EQ(::symlink("target", (home.path() + "/alias").toLocal8Bit().constData()), 0);
    EXPECT_TRUE(IsSameFileBRX(FolderItem("/Users/A/x"), FolderItem("/users/a/X")));
    EXPECT_FALSE(IsSameFileBRX(FolderItem(home.path() + "/alias"), FolderItem(home.path() + "/target")));
    EXPECT_FALSE(IsSameFileBRX(FolderItem(), FolderItem("/x")));
    EXPECT_FALSE(IsSameFileBRX(FolderItem("/x"), FolderItem()));
    EXPECT_FALSE(IsSameFileBRX(FolderItem(), FolderItem()));
}

TEST(Paths, GetSubFolderItemWalksAndFollowsLinks)
{
    fixtures::TempHome home;
    home.makeDir("real/inner");
    home.writeFile("real/inner/file", "x");
    ASSERT_EQ(::symlink("real", (home.path() + "/link").toLocal8Bit().constData()), 0);
    const FolderItem start(home.path());
    const QString real = QDir(home.path() + "/real").canonicalPath();

    EXPECT_TRUE(GetSubFolderItem(FolderItem(), {"Library"}).isNull());
    EXPECT_EQ(GetSubFolderItem(start, {"Library", "Logs"}).path(), home.path() + "/Library/Logs");
    // The last name need not exist; its parent must.
    EXPECT_EQ(GetSubFolderItem(start, {"Library", "nothing"}).path(), home.path() + "/Library/nothing");
    EXPECT_TRUE(GetSubFolderItem(start, {"missing", "nothing"}).isNull());
    EXPECT_TRUE(GetSubFolderItem(start, {"missing", "deeper", "file"}).isNull());
    // A link in the middle is followed to its target.
    EXPECT_EQ(GetSubFolderItem(start, {"link", "inner", "file"}).path(), real + "/inner/file");
    // No names: the start itself, when its parent exists.
    EXPECT_EQ(GetSubFolderItem(start, {}).path(), home.path());
    EXPECT_TRUE(GetSubFolderItem(FolderItem("/"), {}).isNull());
    EXPECT_TRUE(GetSubFolderItem(start, {"a/b"}).isNull());
}

TEST(Paths, ResolveAlias)
{
    fixtures::TempHome home;
    home.writeFile("target", "x");
    ASSERT_EQ(::symlink("target", (home.path() + "/alias").toLocal8Bit().constData()), 0);
    const FolderItem plain(home.path() + "/target");
    EXPECT_EQ(ResolveAliasBRX(FolderItem(home.path() + "/alias")).path(), QFileInfo(plain.path()).canonicalFilePath());
    EXPECT_EQ(ResolveAliasBRX(plain), plain);
    EXPECT_EQ(ResolveAliasBRX(FolderItem(home.path() + "/missing")).path(), home.path() + "/missing");
    EXPECT_EQ(ResolveAliasBRX(FolderItem("/")).path(), "/");
}

TEST(Paths, ANameThatBeginsWithAByteOrderMarkNamesNoOtherItem)
{
    // Read as text alone, "\ufeffnote.txt" lost its mark and named "note.txt": an
    // alias resolved to another link's target, and a file written in place of one
    // was handed back as another file. Names are taken as their bytes, so one that is
    // not UTF-8 is found too.
    fixtures::TempHome home;
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray at = QFile::encodeName(home.makeDir("Names")) + "/";
    const QString mark(QChar(0xFEFF));
    home.makeDir("Names/Foo.app");
    home.makeDir("Names/" + mark + "Sub");
    home.writeFile("Names/note.txt", "someone else's");
    ASSERT_EQ(::symlink("Foo.app", (at + "Foo.lnk").constData()), 0);
    ASSERT_EQ(::symlink(bom + "Sub", (at + bom + "Foo.lnk").constData()), 0);
    ASSERT_EQ(::symlink(bom + "Sub", (at + "odd\xff.lnk").constData()), 0);
    const std::shared_ptr<void> removeOdd(nullptr, [&](void*) { ::unlink((at + "odd\xff.lnk").constData()); });

    const struct {
        QByteArray alias;
        QByteArray resolved;  // the name of what it resolves to
    } aliases[] = {
        {"Foo.lnk", "Foo.app"},
        {bom + "Foo.lnk", bom + "Sub"},
        {"odd\xff.lnk", bom + "Sub"},
        {bom + "Sub", bom + "Sub"},  // no alias: itself
    };
    for (const auto& c : aliases)
        EXPECT_EQ(ResolveAliasBRX(FolderItem::FromNativePath(at + c.alias)).nativeName(), c.resolved)
            << c.alias.toHex(' ').toStdString();

    for (const QByteArray& name : {bom + "note.txt", QByteArray("odd\xfe.txt")}) {
        FolderItem destination = FolderItem::FromNativePath(at + name);
        const std::shared_ptr<void> remove(nullptr, [&](void*) { ::unlink((at + name).constData()); });
        ASSERT_TRUE(SaveInfoToFileBRX(destination, QString("mine"), false)) << name.toHex(' ').toStdString();
        EXPECT_EQ(destination.nativePath(), at + name);
        EXPECT_EQ(destination.length(), 4);
    }
    QFile other(home.path() + "/Names/note.txt");
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "someone else's");
}
