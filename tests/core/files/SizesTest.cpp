#include <gtest/gtest.h>
#include <QLocale>

#include <sys/xattr.h>
#include <unistd.h>
#include <atomic>

#include "core/files/FolderItemExtension.h"
#include "tests/fixtures/TempHome.h"

using namespace FolderItemExtension;

namespace {

class LocaleScope {
public:
    explicit LocaleScope(const QLocale& l) : m_old(QLocale()) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(m_old); }

private:
    QLocale m_old;
};

}  // namespace

TEST(SizeBRX, ItemsFilesAndFolders)
{
    fixtures::TempHome home;
    EXPECT_EQ(SizeBRX(FolderItem(), true), 0);
    EXPECT_EQ(SizeBRX(FolderItem(home.path() + "/missing"), true), 0);
    EXPECT_EQ(SizeBRX(FolderItem(home.path() + "/Documents"), true), 0);

    const QString file = home.writeFile("App.app/Contents/MacOS/App", QByteArray(1000, 'x'));
    home.writeFile("App.app/Contents/Info.plist", QByteArray(200, 'x'));
    const QByteArray fork(300, 'r');
    ASSERT_EQ(::lsetxattr(file.toLocal8Bit().constData(), "user.com.apple.ResourceFork", fork.constData(),
                          size_t(fork.size()), 0),
              0);
    ASSERT_EQ(::symlink("/usr", (home.path() + "/App.app/Contents/usr").toLocal8Bit().constData()), 0);

    EXPECT_EQ(SizeBRX(FolderItem(file), false), 1300);
    EXPECT_EQ(SizeBRX(FolderItem(home.path() + "/App.app"), true), 1000 + 300 + 200 + 4);
    // A link is measured as itself, never as what it points to.
    EXPECT_EQ(SizeBRX(FolderItem(home.path() + "/App.app/Contents/usr"), true), 4);
}

TEST(SizeBRX, StopRequestGivesZero)
{
    fixtures::TempHome home;
    for (int i = 0; i < 20; ++i) home.writeFile(QString("big/%1/f").arg(i), QByteArray(10, 'x'));
    std::atomic<bool> kill{false};
    const FolderItem big(home.path() + "/big");
    EXPECT_EQ(SizeBRX(big, true, [&] { return kill.load(); }), 200);
    kill = true;
    EXPECT_EQ(SizeBRX(big, true, [&] { return kill.load(); }), 0);
}

TEST(FormatFileSize, DecimalAutomaticMode)
{
    LocaleScope en(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        double size;
        const char* kept;
        const char* dropped;
    } cases[] = {
        {0, "0 bytes", "0 bytes"},       {1, "1 byte", "1 byte"},          {2, "2 bytes", "2 bytes"},
        {999, "999 bytes", "999 bytes"}, {1000, "1 KB", "1 KB"},           {1400, "1 KB", "1 KB"},
        {1600, "2 KB", "2 KB"},          {999999, "1,000 KB", "1,000 KB"}, {1e6, "1 MB", "1 MB"},
        {1.26e6, "1.3 MB", "1 MB"},      {1.96e6, "2 MB", "2 MB"},         {2.5e9, "2.5 GB", "2 GB"},
        {5e15, "5,000 TB", "5,000 TB"},  {-2048, "2 KB", "2 KB"},          {-1, "--", "--"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFileSize(c.size, 0, true), c.kept) << c.size;
        EXPECT_EQ(FormatFileSize(c.size, 0, false), c.dropped) << c.size;
    }
}

TEST(FormatFileSize, BinaryAndFixedModes)
{
    LocaleScope en(QLocale(QLocale::English, QLocale::UnitedStates));
    const double KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024, TiB = GiB * 1024;
    struct Case {
        double size;
        int mode;
        const char* kept;
        const char* dropped;
    } cases[] = {
        {1023, -1, "1,023 bytes", "1,023 bytes"},
        {1024, -1, "1 KiB", "1 KiB"},
        {MiB, -1, "1 MiB", "1 MiB"},
        {GiB, -1, "1 GiB", "1 GiB"},
        {TiB, -1, "1 TiB", "1 TiB"},
        {1.5 * GiB, -1, "1.5 GiB", "1 GiB"},
        {1234567, 1, "1,234,567 bytes", "1,234,567 bytes"},
        {1234567, 2, "1,235 KB", "1,235 KB"},
        {1234567, 3, "1,206 KiB", "1,206 KiB"},
        {1234567, 4, "1.2 MB", "1 MB"},
        {1234567, 5, "1.2 MiB", "1 MiB"},
        {3e9, 6, "3 GB", "3 GB"},
        {3 * GiB, 7, "3 GiB", "3 GiB"},
        {4.25e12, 8, "4.3 TB", "4 TB"},
        {2 * TiB, 9, "2 TiB", "2 TiB"},
        {1234567, 10, "", ""},
        {-1, 10, "--", "--"},
        {-1, 1, "--", "--"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFileSize(c.size, c.mode, true), c.kept) << c.size << " mode " << c.mode;
        EXPECT_EQ(FormatFileSize(c.size, c.mode, false), c.dropped) << c.size << " mode " << c.mode;
    }
}

TEST(FormatFileSize, UsersSeparatorsAreNeverConfused)
{
    // Grouping "." and decimal ",": 1.234 KB must not be cut at its grouping point.
    LocaleScope de(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatFileSize(1234000, 2, false), "1.234 KB");
    EXPECT_EQ(FormatFileSize(1.26e6, 0, true), "1,3 MB");
    EXPECT_EQ(FormatFileSize(1.26e6, 0, false), "1 MB");
    EXPECT_EQ(FormatFileSize(1e6, 0, true), "1 MB");
    EXPECT_EQ(FormatFileSize(5e15, 0, true), "5.000 TB");
}
