#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/core/fs/FolderItem.h"

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

class FolderItemFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString at(const QString& rel) const { return dir.path() + "/" + rel; }
    FolderItem item(const QString& rel) const { return FolderItem(at(rel)); }
};

}  // namespace

TEST(FolderItemPath, TidiesAbsolutePathsAndRefusesOthers)
{
    struct Case {
        const char* in;
        const char* path;  // "" = nil
    } cases[] = {
        {"/", "/"},  {"/a/b/", "/a/b"}, {"//a///b", "/a/b"}, {"/a/./b", "/a/b"}, {"/a/b/../c", "/a/c"}, {"/..", "/"},
        {"a/b", ""}, {"", ""},          {"~/x", ""},
    };
    for (const Case& c : cases) {
        const FolderItem f{QString::fromUtf8(c.in)};
        EXPECT_EQ(f.path().toStdString(), c.path) << c.in;
        EXPECT_EQ(f.isNull(), *c.path == 0) << c.in;
    }
}

TEST(FolderItemPath, NameParentAndChild)
{
    const FolderItem f("/Users/alice/Library");
    EXPECT_EQ(f.name(), "Library");
    EXPECT_EQ(f.parent().path(), "/Users/alice");
    EXPECT_EQ(FolderItem("/Users").parent().path(), "/");
    EXPECT_TRUE(FolderItem("/").parent().isNull());
    EXPECT_TRUE(FolderItem().parent().isNull());
    EXPECT_EQ(FolderItem("/").child("tmp").path(), "/tmp");
    EXPECT_EQ(f.child("Logs").path(), "/Users/alice/Library/Logs");
    for (const char* bad : {"", ".", "..", "a/b"}) EXPECT_TRUE(f.child(QString::fromUtf8(bad)).isNull()) << bad;
    EXPECT_TRUE(FolderItem().child("x").isNull());
}

TEST_F(FolderItemFiles, LinksAreAliasesAndAreNotFollowed)
{
    QDir().mkpath(at("real"));
    writeBytes(at("real/data"), "0123456789");
    ASSERT_EQ(::symlink("real", at("link").toLocal8Bit().constData()), 0);
    ASSERT_EQ(::symlink("nowhere", at("dangling").toLocal8Bit().constData()), 0);

    const FolderItem link = item("link");
    EXPECT_TRUE(link.exists());
    EXPECT_TRUE(link.isAlias());
    EXPECT_FALSE(link.isFolder());
    EXPECT_EQ(link.length(), 4);  // the link's own text, "real"
    EXPECT_TRUE(link.children().empty());
    EXPECT_EQ(link.resolved().path(), QDir(at("real")).canonicalPath());
    EXPECT_EQ(FolderItem(dir.path()).childResolved("link").path(), QDir(at("real")).canonicalPath());
    EXPECT_EQ(FolderItem(dir.path()).child("link").path(), at("link"));

    const FolderItem dangling = item("dangling");
    EXPECT_TRUE(dangling.exists());
    EXPECT_TRUE(dangling.isAlias());
    EXPECT_TRUE(dangling.resolved().isNull());
    // A broken link found by the resolving lookup is given as itself.
    EXPECT_EQ(FolderItem(dir.path()).childResolved("dangling").path(), at("dangling"));

    EXPECT_TRUE(item("real").isFolder());
    EXPECT_EQ(item("real/data").length(), 10);
    EXPECT_FALSE(item("missing").exists());
    EXPECT_EQ(item("missing").permissions(), -1);
}

TEST_F(FolderItemFiles, ChildrenAreSortedByNameIgnoringCase)
{
    for (const char* n : {"b", "A", "a", "C", ".hidden"}) writeBytes(at(n), "x");
    QStringList names;
    for (const FolderItem& c : FolderItem(dir.path()).children()) names << c.name();
    EXPECT_EQ(names, (QStringList{".hidden", "A", "a", "b", "C"}));
    EXPECT_EQ(FolderItem(dir.path()).count(), 5);
    EXPECT_EQ(item("b").count(), 0);
}

TEST_F(FolderItemFiles, NamesThatAreNotUtf8SurviveTheRoundTrip)
{
    const QByteArray raw = QFile::encodeName(dir.path()) +
                           "/bad\xff\xfe"
                           "name";
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::vector<FolderItem> kids = FolderItem(dir.path()).children();
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(kids[0].nativePath(), raw);
    EXPECT_TRUE(kids[0].exists());
    EXPECT_TRUE(kids[0].remove());
    EXPECT_FALSE(kids[0].exists());
}

TEST_F(FolderItemFiles, ANameThatBeginsWithAByteOrderMarkReadsWithIt)
{
    // Read alone, such a name lost its mark ("\ufeffFoo.app" read as "Foo.app"), and
    // the text named another item. Every other name reads as QFile::decodeName reads
    // it, the ones that are not UTF-8 too.
    const QByteArray bom("\xEF\xBB\xBF");
    const QString mark(QChar(0xFEFF));
    const struct {
        QByteArray name;
        QString text;  // what name() gives
    } cases[] = {
        {"Foo.app", "Foo.app"},
        {bom + "Foo.app", mark + "Foo.app"},
        {bom, mark},
        {bom + bom + "x", mark + mark + "x"},
        {"x" + bom + "y", QFile::decodeName("x" + bom + "y")},
        {"Tw\xC3\xB6", QFile::decodeName("Tw\xC3\xB6")},
        {"\xEF\xBBx", QFile::decodeName("\xEF\xBBx")},  // a mark cut short
        {"bad\xff\xfe", QFile::decodeName("bad\xff\xfe")},
        {bom + "\xff", mark + QFile::decodeName("\xff")},
    };
    const FolderItem folder(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toHex(' ').toStdString());
        const FolderItem item = folder.childNative(c.name);
        const int fd = ::open(item.nativePath().constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        EXPECT_EQ(item.name(), c.text);
        EXPECT_EQ(FolderItem::ListedName::Of(c.name).folded, c.text.toCaseFolded());
        // The text names the item again where the bytes are UTF-8, as before.
        const bool utf8 = !c.name.contains("\xff") && !c.name.startsWith("\xEF\xBBx");
        EXPECT_EQ(folder.child(item.name()) == item, utf8);
    }
    // The mark is part of the name in the listing's order too.
    const QTemporaryDir other;
    for (const QByteArray& name : {QByteArray("A"), bom + "B", QByteArray("C")})
        writeBytes(QFile::decodeName(QFile::encodeName(other.path()) + "/" + name), "x");
    QStringList names;
    for (const FolderItem& c : FolderItem(other.path()).children()) names << c.name();
    EXPECT_EQ(names, (QStringList{"A", "C", mark + "B"}));

    // A link is found by its own bytes.
    ASSERT_EQ(::symlink("Foo.app", (QFile::encodeName(dir.path()) + "/" + bom + "link").constData()), 0);
    ASSERT_EQ(::symlink("bad\xff\xfe", (QFile::encodeName(dir.path()) + "/link").constData()), 0);
    EXPECT_EQ(folder.childResolvedNative(bom + "link").nativeName(), "Foo.app");
    EXPECT_EQ(folder.childResolvedNative("link").nativeName(), "bad\xff\xfe");
    EXPECT_EQ(folder.childResolvedNative(bom + "missing"), folder.childNative(bom + "missing"));
}

TEST_F(FolderItemFiles, RemoveTakesFilesLinksAndEmptyFoldersOnly)
{
    QDir().mkpath(at("full/inner"));
    QDir().mkpath(at("empty"));
    writeBytes(at("target"), "keep");
    ASSERT_EQ(::symlink("target", at("link").toLocal8Bit().constData()), 0);

    const FolderItem link = item("link");
    EXPECT_TRUE(link.remove());
    EXPECT_EQ(link.lastErrorCode(), 0);
    EXPECT_TRUE(item("target").exists()) << "removing a link must leave its target";

    EXPECT_TRUE(item("empty").remove());
    const FolderItem full = item("full");
    EXPECT_FALSE(full.remove());
    EXPECT_NE(full.lastErrorCode(), 0);
    EXPECT_TRUE(full.exists());

    const FolderItem missing = item("missing");
    EXPECT_FALSE(missing.remove());
    EXPECT_EQ(missing.lastErrorCode(), FolderItem::FileNotFound);

    EXPECT_TRUE(item("new").createAsFolder());
    EXPECT_TRUE(item("new").isFolder());
    EXPECT_FALSE(item("new").createAsFolder());
}

TEST_F(FolderItemFiles, OwnerGroupAndPermissions)
{
    writeBytes(at("f"), "x");
    ASSERT_EQ(::chmod(at("f").toLocal8Bit().constData(), 0640), 0);
    const FolderItem f = item("f");
    EXPECT_EQ(f.permissions(), 0640);
    EXPECT_EQ(f.ownerId(), ::geteuid());
    EXPECT_EQ(f.groupId(), ::getegid());
    EXPECT_FALSE(f.ownerName().isEmpty());
    EXPECT_FALSE(f.groupName().isEmpty());
    EXPECT_TRUE(f.isReadable());
}

TEST(FolderItemErrors, ErrnoMapsToTheFrameworkCodes)
{
    struct Case {
        int err;
        int32_t code;
    } cases[] = {
        {0, 0},
        {ENOENT, FolderItem::FileNotFound},
        {ENOTDIR, FolderItem::FileNotFound},
        {EACCES, FolderItem::AccessDenied},
        {EPERM, FolderItem::AccessDenied},
        {EROFS, FolderItem::AccessDenied},
        {ENOMEM, FolderItem::NotEnoughMemory},
        {EBUSY, FolderItem::FileInUse},
        {ENAMETOOLONG, FolderItem::InvalidName},
        {ENOSPC, FolderItem::DiskFull},
        {EDQUOT, FolderItem::DiskFull},
        {EMLINK, FolderItem::DirectoryFull},
        {EIO, EIO},
        {ENETDOWN, 10000 + ENETDOWN},  // never confused with the framework's 100
    };
    for (const Case& c : cases) EXPECT_EQ(FolderItem::MapErrno(c.err), c.code) << c.err;
}
