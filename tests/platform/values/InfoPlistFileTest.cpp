// The one reading of a bundle's Info.plist opens nothing but the regular file it
// looked at, also when another puts something else at the path between its look and
// its open.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ostream>

#include "platform/core/values/CFObject.h"
#include "platform/core/values/InfoPlistFile.h"
#include "tests/fixtures/AppBundle.h"
#include "tests/fixtures/OpenCounter.h"

namespace {

using Status = InfoPlistFile::Status;

// What the look-to-open hook puts at the path: it renames this over it.
QByteArray g_replacement;
int g_swaps = 0;

void SwapInReplacement(const char* path)
{
    if (::rename(g_replacement.constData(), path) == 0) ++g_swaps;
}

class SwapBetweenLookAndOpen {
public:
    explicit SwapBetweenLookAndOpen(const QString& replacement)
    {
        g_replacement = QFile::encodeName(replacement);
        g_swaps = 0;
        InfoPlistFile::SetBetweenLookAndOpenForTesting(&SwapInReplacement);
    }
    ~SwapBetweenLookAndOpen() { InfoPlistFile::SetBetweenLookAndOpenForTesting(nullptr); }
    SwapBetweenLookAndOpen(const SwapBetweenLookAndOpen&) = delete;
    SwapBetweenLookAndOpen& operator=(const SwapBetweenLookAndOpen&) = delete;
};

enum class Put {
    LinkToPipe,    // a link to a named pipe
    Pipe,          // the named pipe itself (another name of it)
    LinkToDevice,  // a link to a character device (as /dev/null); only where one can be made
};

struct SwapCase {
    const char* name;
    Put put;
};

// Test names and failures show the case by its name.
void PrintTo(const SwapCase& c, std::ostream* os)
{
    *os << c.name;
}

class InfoPlistSwappedBeforeTheOpen : public ::testing::TestWithParam<SwapCase> {};

// The regular file looked at is the one read; what took the path's place is never
// opened (a pipe's opening wakes its writer, a device's runs its driver). The special
// file is watched by its own inode, whichever name reaches it.
TEST_P(InfoPlistSwappedBeforeTheOpen, OnlyTheFileLookedAtIsOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString bundle = fixtures::AppBundle(dir.path(), "Knob.app").identifier("com.knob.app").create();
    const QString info = bundle + "/Contents/Info.plist";
    const QString replacement = info + ".next";
    const QString special = dir.path() + "/special";
    const QByteArray nativeSpecial = QFile::encodeName(special);
    switch (GetParam().put) {
        case Put::LinkToPipe:
        case Put::Pipe:
            ASSERT_EQ(::mkfifo(nativeSpecial.constData(), 0600), 0);
            break;
        case Put::LinkToDevice:
            if (::mknod(nativeSpecial.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                GTEST_SKIP() << "this account makes no device (root does, as CI runs it)";
            break;
    }
    if (GetParam().put == Put::Pipe)
        ASSERT_EQ(::link(nativeSpecial.constData(), QFile::encodeName(replacement).constData()), 0);
    else
        ASSERT_EQ(::symlink(nativeSpecial.constData(), QFile::encodeName(replacement).constData()), 0);

    fixtures::OpenCounter opens(special);
    Status status = Status::Missing;
    CFObject read;
    {
        const SwapBetweenLookAndOpen swap(replacement);
        read = CFObject::AdoptNode(InfoPlistFile::ReadDictionary(QFile::encodeName(info).constData(), &status));
        ASSERT_EQ(g_swaps, 1) << "the path was not changed between the look and the open";
    }
    EXPECT_EQ(opens.Opens(), 0) << "what took the path's place was opened";
    EXPECT_EQ(int(status), int(Status::Read));
    EXPECT_EQ(read.Value(QStringLiteral("CFBundleIdentifier")).StringValue().toStdString(), "com.knob.app");
}

INSTANTIATE_TEST_SUITE_P(InfoPlistFile, InfoPlistSwappedBeforeTheOpen,
                         ::testing::Values(SwapCase{"LinkToAPipe", Put::LinkToPipe}, SwapCase{"APipe", Put::Pipe},
                                           SwapCase{"LinkToADevice", Put::LinkToDevice}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
