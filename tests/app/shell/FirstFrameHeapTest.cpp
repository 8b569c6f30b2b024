// The heap made ready for the main window's first frame, and given back after it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "app/shell/FirstFrameHeap.h"

namespace {

// The share of the block's whole pages that are present, without touching them.
double PresentShare(const void* block, size_t size)
{
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    std::vector<unsigned char> present((to - from) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, present.data()) != 0) return -1;
    size_t count = 0;
    for (unsigned char p : present) count += p & 1;
    return double(count) / double(present.size());
}

// Counts the paints of the object it watches.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(int& paints) : m_paints(paints) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++m_paints;
        return false;
    }

private:
    int& m_paints;
};

// A back buffer of the main window's size, four bytes a pixel.
constexpr size_t kBackBuffer = size_t(600) * 580 * 4;

TEST(FirstFrameHeap, TheFirstFrameFindsItsMemoryPresentAndTheRestGoesBackAfterIt)
{
    if (!FirstFrameHeap::Prepare()) GTEST_SKIP() << "this system cannot make pages present ahead";

    void* early = std::malloc(kBackBuffer);
    ASSERT_NE(early, nullptr);
    EXPECT_GT(PresentShare(early, kBackBuffer), 0.99) << "a block of the prepared part still faults in page by page";
    std::free(early);

    QWidget window;
    window.resize(600, 580);
    FirstFrameHeap::ReleaseAfterFirstPaint(&window);
    // The first frame; the release is queued while it is painted.
    int paints = 0;
    PaintCounter counter(paints);
    window.installEventFilter(&counter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return paints > 0; }, 30000)) << "the window was never painted";
    // A call queued now runs after the release queued before it.
    bool behindTheRelease = false;
    QMetaObject::invokeMethod(
        &window, [&] { behindTheRelease = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return behindTheRelease; }, 30000));

    // Given back: a block made now is new memory again, not held pages.
    void* later = std::malloc(kBackBuffer);
    ASSERT_NE(later, nullptr);
    EXPECT_LT(PresentShare(later, kBackBuffer), 0.1) << "the unused top was kept after the first frame";
    std::free(later);
}

}  // namespace
