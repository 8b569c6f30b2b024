// The erase worker waits on the helper's output: while the helper works in silence
// nothing is handed over and nobody is woken; what it writes is handed over in
// batches, and its end at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <functional>

#include "core/files/FolderItemExtension.h"
#include "core/process/ThreadOwner.h"
#include "erase/ThreadUniversalOperation.h"
#include "platform/core/process/UniqueFd.h"
#include "records/HelperMessages.h"
#include "tests/erase/EraseDriver.h"
#include "tests/erase/EraseTestSupport.h"

namespace {

QByteArray Msg(const QByteArray& kind, const QByteArray& payload)
{
    return kind + HelperMessages::kNoticeDelimiter + payload + HelperMessages::kEndDelimiter;
}

// Serves the event loop until done() holds or ms have passed.
bool ServeUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return done();
}

void WriteAll(int fd, const QByteArray& bytes)
{
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
}

TEST(HelperOutputWait, ASilentHelperIsNotAskedForItsOutput)
{
    FolderItemExtension::SetApplicationBundleOverride(BundleDir());
    // The helper's output is a pipe of the test's, served as the erase pane serves it.
    UniqueFd readEnd, writeEnd;
    ASSERT_TRUE(UniqueFd::Pipe(readEnd, writeEnd));
    ::fcntl(readEnd.Get(), F_SETFL, O_NONBLOCK);
    auto worker = MakeEraseWorker({"/nonexistent/item"});
    std::atomic<int> handOvers{0};
    bool ended = false;
    ThreadOwner owner(worker, 1);
    owner.Serve = [&](ThreadBRX&, int32_t reason) {
        if (reason == ThreadBRX::kReasonStartHelper) worker->SuspendResponseOutputFd = readEnd.Get();
        if (reason != ThreadBRX::kReasonHelperOutput) return;
        ++handOvers;
        char buffer[4096];
        for (ssize_t n; (n = ::read(readEnd.Get(), buffer, sizeof buffer)) != 0;) {
            if (n < 0) return;  // nothing more for now
            worker->SuspendResponseCommandResponse.append(buffer, n);
        }
        worker->SuspendResponseToolFinished = true;
    };
    owner.Ended = [&] { ended = true; };
    owner.Start();

    WriteAll(writeEnd.Get(), Msg("GUIStatusUpdate", "Begin:first"));
    ASSERT_TRUE(ServeUntil([&] { return worker->LastMajorStatus == "first"; }, 20000));
    // The helper works in silence for a while.
    const int before = handOvers;
    ServeUntil([] { return false; }, 600);
    EXPECT_LE(handOvers - before, 1) << "the worker asked for output that was never written";

    // Then speaks, and ends: everything arrives, and the end is seen.
    WriteAll(writeEnd.Get(), Msg("GUIStatusUpdate", "Begin:second") + Msg("ErrorMessage", "refused"));
    writeEnd.Reset();
    ASSERT_TRUE(ServeUntil([&] { return ended; }, 20000));
    EXPECT_TRUE(worker->Finished);
    ASSERT_EQ(worker->ErrorMessages.size(), 1u);
    EXPECT_EQ(worker->ErrorMessages[0].ErrorMessage, "refused");
    EXPECT_LE(handOvers.load(), 6);
    FolderItemExtension::SetApplicationBundleOverride({});
}

}  // namespace
