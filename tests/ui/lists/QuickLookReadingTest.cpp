// How the preview window reads an item: one opening that neither blocks nor follows
// a link, only a regular file read, and only so much of it.
#include "tests/fixtures/TempHome.h"
#include "ui/lists/QuickLookPanel.h"
#include "ui/lists/SharedEngineQuickLook.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QFile>
#include <QImage>

#include <atomic>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

QByteArray N(const QString& path)
{
    return QFile::encodeName(path);
}

QByteArray Png(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

QByteArray ReadSmall(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

// Whether a thread of ours sleeps inside an open call: the only open that sleeps
// is one of a pipe that has no writer.
bool SleepsOpening(pid_t tid)
{
    const QByteArray stat = ReadSmall(QString("/proc/self/task/%1/stat").arg(tid));
    const qsizetype end = stat.lastIndexOf(") ");
    if (end < 0 || stat.size() < end + 3 || stat.at(end + 2) != 'S') return false;
    const QByteArray call = ReadSmall(QString("/proc/self/task/%1/syscall").arg(tid)).split(' ').value(0);
    return call == QByteArray::number(SYS_openat) || call == QByteArray::number(SYS_open);
}

class QuickLookReadingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SharedEngine::xQuickLook().reset();
        if (QuickLookPanel::Exists()) QuickLookPanel::Shared().hide();
    }
    void TearDown() override { SetUp(); }
    fixtures::TempHome home;
};

}  // namespace

TEST_F(QuickLookReadingTest, AnItemSwappedForAPipeNeverStallsThePanel)
{
    // Another user keeps exchanging a previewed file with a pipe of the same name.
    // The panel once looked at the name and then opened it again by name: when the
    // pipe came in between, the window waited for a writer that never came.
    const QString path = home.writeFile("shared/picture.png", Png(20, 10));
    const QString spare = home.path() + "/shared/spare";
    ASSERT_EQ(::mkfifo(N(spare).constData(), 0666), 0);
    const QString other = home.writeFile("shared/notes.txt", "notes");
    SharedEngine::QuickLookFilesBRX({FolderItem(path), FolderItem(other)}, false);
    QuickLookPanel& panel = QuickLookPanel::Shared();

    const pid_t mainThread = ::gettid();
    std::atomic<bool> done{false};
    std::atomic<int> exchanges{0};
    std::atomic<int> stalls{0};
    std::thread swapper([&] {
        while (!done) {
            ::renameat2(AT_FDCWD, N(path).constData(), AT_FDCWD, N(spare).constData(), RENAME_EXCHANGE);
            ++exchanges;
            if (!SleepsOpening(mainThread)) continue;
            // The window waits on the pipe: count it, and let it go by opening the
            // pipe's other end once, whichever name it has now.
            ++stalls;
            for (const QString& name : {path, spare}) {
                struct stat st {};
                if (::lstat(N(name).constData(), &st) != 0 || !S_ISFIFO(st.st_mode)) continue;
                const int writer = ::open(N(name).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0) ::close(writer);
            }
        }
    });
    for (int i = 0; i < 400; ++i) panel.SetCurrentIndex(i % 2);
    done = true;
    swapper.join();
    EXPECT_GT(exchanges.load(), 400);
    EXPECT_EQ(stalls.load(), 0) << "the panel waited on the pipe";
}

TEST_F(QuickLookReadingTest, OnlyARegularFileIsReadAndOnlySoMuch)
{
    const QString picture = home.writeFile("picture.png", Png(30, 20));
    const QString link = home.path() + "/link to picture.png";
    ASSERT_EQ(::symlink(N(picture).constData(), N(link).constData()), 0);
    const QString pipe = home.path() + "/pipe.txt";
    ASSERT_EQ(::mkfifo(N(pipe).constData(), 0600), 0);
    // A picture's reader stops at its end: what follows it is only there to make
    // the file larger than the panel reads.
    QByteArray large = Png(30, 20);
    large.append(QByteArray(QuickLookPanel::kImagePreviewBytes + 1 - large.size(), '\0'));
    const QString largePicture = home.writeFile("large.png", large);
    QByteArray fitting = Png(30, 20);
    fitting.append(QByteArray(QuickLookPanel::kImagePreviewBytes - fitting.size(), '\0'));
    const QString fittingPicture = home.writeFile("fitting.png", fitting);

    const struct {
        QString path;
        QuickLookPanel::Kind kind;
        const char* shows;
    } cases[] = {
        {picture, QuickLookPanel::Kind::Image, ""},
        {link, QuickLookPanel::Kind::Info, "Alias"},  // the link itself, never its target
        {pipe, QuickLookPanel::Kind::Info, "pipe.txt"},
        {largePicture, QuickLookPanel::Kind::Info, "large.png"},
        {fittingPicture, QuickLookPanel::Kind::Image, ""},
    };
    std::vector<FolderItem> files;
    for (const auto& c : cases) files.emplace_back(c.path);
    SharedEngine::QuickLookFilesBRX(files, false);
    QuickLookPanel& panel = QuickLookPanel::Shared();
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].path.toStdString());
        panel.SetCurrentIndex(i);
        EXPECT_EQ(panel.CurrentKind(), cases[i].kind);
        EXPECT_TRUE(panel.ShownText().contains(cases[i].shows)) << panel.ShownText().toStdString();
    }
}
