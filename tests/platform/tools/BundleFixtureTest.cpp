// The bundle and leftover fixtures write what their header promises; the scanning
// and erase tests rely on it.
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/Leftovers.h"

namespace {

using fixtures::AppBundle;
using fixtures::ExecutableImage;
using fixtures::Leftovers;
using Cpu = ExecutableImage::Cpu;

// plist_t is a plain void pointer, so unique_ptr needs this deleter to release the whole tree.
// Nodes looked up in the tree belong to it and are valid only while the owning Plist lives.
struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using Plist = std::unique_ptr<void, PlistFree>;

// Reads the XML and the binary form alike, as plist_from_memory tells them apart itself. Data that
// cannot be parsed gives an empty Plist, so callers that go on to use the tree check it first.
Plist ReadPlist(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = f.readAll();
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    return Plist(root);
}

// A missing key or a value of another type gives a marker text, so the comparison fails with a
// readable message instead of reading a null string.
QString StringAt(plist_t dict, const char* key)
{
    plist_t node = plist_dict_get_item(dict, key);
    if (!node || plist_get_node_type(node) != PLIST_STRING) return "<not a string>";
    char* s = nullptr;
    plist_get_string_val(node, &s);
    const QString out = QString::fromUtf8(s);
    free(s);
    return out;
}

// An unreadable file and an empty one both give an empty array; where the difference matters, the
// tests check existence separately.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(BundleFixtureTest, InfoPlistHoldsDefaultsAndGivenKeysInBothForms)
{
    QTemporaryDir dir;
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        // Each form gets its own folder, so the second round cannot pass on files left by the
        // first. The chained calls only describe the bundle; create() writes it.
        const AppBundle bundle = AppBundle(dir.path() + (binary ? "/bin" : "/xml"), "Photo Tool.app")
                                     .identifier("com.example.photo")
                                     .minimumSystemVersion("10.6")
                                     .iconFile("Photo.icns", "icns")
                                     .info("LSRequiresIPhoneOS", true)
                                     .info("Count", 7)
                                     .info("Types", QStringList{"a", "b"})
                                     .removeInfo("CFBundleVersion")
                                     .binaryInfoPlist(binary);
        bundle.create();
        // "bplist00" opens a binary property list, so this one comparison checks both rounds:
        // present for binary, absent for XML.
        EXPECT_EQ(ReadFile(bundle.infoPlistPath()).startsWith("bplist00"), binary);
        const Plist info = ReadPlist(bundle.infoPlistPath());
        ASSERT_TRUE(info);
        EXPECT_EQ(StringAt(info.get(), "CFBundleIdentifier"), "com.example.photo");
        // Neither this name nor the executable's was given: both come from the folder name without
        // its ".app" ending.
        EXPECT_EQ(StringAt(info.get(), "CFBundleName"), "Photo Tool");
        EXPECT_EQ(StringAt(info.get(), "CFBundleExecutable"), "Photo Tool");
        EXPECT_EQ(StringAt(info.get(), "CFBundlePackageType"), "APPL");
        EXPECT_EQ(StringAt(info.get(), "CFBundleShortVersionString"), "1.0");
        EXPECT_EQ(StringAt(info.get(), "LSMinimumSystemVersion"), "10.6");
        EXPECT_EQ(StringAt(info.get(), "CFBundleIconFile"), "Photo.icns");
        EXPECT_EQ(plist_dict_get_item(info.get(), "CFBundleVersion"), nullptr);
        // Types are checked as well as presence, because a boolean written as a number or a string
        // would read differently to a scanner.
        EXPECT_EQ(plist_get_node_type(plist_dict_get_item(info.get(), "LSRequiresIPhoneOS")), PLIST_BOOLEAN);
        EXPECT_EQ(plist_get_node_type(plist_dict_get_item(info.get(), "Count")), PLIST_UINT);
        EXPECT_EQ(plist_array_get_size(plist_dict_get_item(info.get(), "Types")), 2u);
        EXPECT_EQ(ReadFile(bundle.path() + "/Contents/Resources/Photo.icns"), QByteArray("icns"));

        EXPECT_EQ(bundle.executablePath(), bundle.path() + "/Contents/MacOS/Photo Tool");
        // With no executable chosen, the default is a Mach-O image for x86_64.
        EXPECT_EQ(ReadFile(bundle.executablePath()), ExecutableImage::machO(Cpu::X86_64));
        EXPECT_TRUE(QFileInfo(bundle.executablePath()).isExecutable());
    }
}

TEST(BundleFixtureTest, ExecutableVariantsAndMissingParts)
{
    QTemporaryDir dir;
    const AppBundle pane = AppBundle(dir.path(), "Pane.prefPane").executableName("PaneExe").pef();
    pane.create();
    // The temporary Plist lives until the end of the full expression, so the raw pointer stays
    // valid inside StringAt, which returns a copy. A folder that does not end in ".app" gets the
    // type BNDL in place of APPL.
    EXPECT_EQ(StringAt(ReadPlist(pane.infoPlistPath()).get(), "CFBundlePackageType"), "BNDL");
    EXPECT_TRUE(ReadFile(pane.executablePath()).startsWith("Joy!peffpwpc"));
    EXPECT_EQ(QFileInfo(pane.executablePath()).fileName(), "PaneExe");

    const AppBundle bare = AppBundle(dir.path(), "Bare.app").noInfoPlist().noExecutable();
    bare.create();
    // Leaving out the executable still leaves its folder, so a scan meets an empty MacOS folder
    // and not a missing one.
    EXPECT_TRUE(QFileInfo(bare.path() + "/Contents/MacOS").isDir());
    EXPECT_FALSE(QFileInfo::exists(bare.infoPlistPath()));
    EXPECT_TRUE(QDir(bare.path() + "/Contents/MacOS").isEmpty());

    const AppBundle empty = AppBundle(dir.path(), "Empty.app").emptyExecutable();
    empty.create();
    // Existence is checked apart from size because QFileInfo reports size 0 for a missing file
    // too.
    EXPECT_TRUE(QFileInfo::exists(empty.executablePath()));
    EXPECT_EQ(QFileInfo(empty.executablePath()).size(), 0);

    // The text is cut off in the middle of a key and must reach the disk unchanged, so that
    // readers can be tried on a damaged list.
    const AppBundle damaged = AppBundle(dir.path(), "Damaged.app").rawInfoPlist("<plist><dict><key>");
    damaged.create();
    EXPECT_EQ(ReadFile(damaged.infoPlistPath()), QByteArray("<plist><dict><key>"));

    const QByteArray fat = ExecutableImage::fat({Cpu::I386, Cpu::PPC});
    // One page of 4096 bytes for the header and one for each image, 12288 in all: i386 starts at
    // 4096 and ppc at 8192.
    EXPECT_EQ(fat.size(), 3 * 4096);
    // The length is given because the bytes contain zeros; without it the array would end after
    // the first four. They are the magic number and a big-endian count of 2.
    EXPECT_TRUE(fat.startsWith(QByteArray("\xCA\xFE\xBA\xBE\x00\x00\x00\x02", 8)));
    EXPECT_TRUE(fat.mid(4096).startsWith(QByteArray("\xCE\xFA\xED\xFE", 4)));      // i386, little-endian
    EXPECT_TRUE(fat.mid(2 * 4096).startsWith(QByteArray("\xFE\xED\xFA\xCE", 4)));  // ppc, big-endian
}

TEST(BundleFixtureTest, LeftoversHaveTheirSizes)
{
    QTemporaryDir dir;
    const QString big = Leftovers::file(dir.path() + "/Caches/com.example.foo/blob", 200 * 1024 + 3);
    EXPECT_EQ(QFileInfo(big).size(), 200 * 1024 + 3);
    // A trailing slash makes a folder instead of a file, so "empty/" adds nothing and the sum is
    // 100 + 23 = 123.
    const QString folder =
        Leftovers::folder(dir.path() + "/Support/Foo", {{"a.db", 100}, {"sub/b.log", 23}, {"empty/", 0}});
    EXPECT_EQ(Leftovers::sizeOf(folder), 123);
    EXPECT_TRUE(QFileInfo(folder + "/empty").isDir());
    // The link leads to the file of 204803 bytes; following it would raise the sum from 123 to
    // 204926.
    Leftovers::symlink(folder + "/link", big);  // links are not counted
    EXPECT_EQ(Leftovers::sizeOf(folder), 123);
    // A missing path gives -1, which no real sum of sizes can be.
    EXPECT_EQ(Leftovers::sizeOf(dir.path() + "/nothing"), -1);

    const QString prefs = Leftovers::plist(dir.path() + "/Preferences/com.example.foo.plist", {{"Key", "Value"}}, true);
    EXPECT_EQ(StringAt(ReadPlist(prefs).get(), "Key"), "Value");
}

}  // namespace
