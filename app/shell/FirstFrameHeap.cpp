#include "app/shell/FirstFrameHeap.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <cstdlib>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

namespace FirstFrameHeap {

namespace {

bool g_prepared = false;

// glibc's own starting value, given back with the trimming.
constexpr int kDefaultTrimThreshold = 128 * 1024;

class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            // After the frame is out, not in the middle of drawing it.
            QTimer::singleShot(0, [] { Release(); });
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

bool Prepare()
{
#if defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
    if (g_prepared) return true;
    // The unused top stays until Release, and blocks below the limit come from it.
    if (mallopt(M_TRIM_THRESHOLD, int(kPreparedBytes * 2)) == 0) return false;
    if (mallopt(M_MMAP_THRESHOLD, int(kHeapBufferLimit)) == 0) return false;
    // One block the size of the prepared part grows the heap's top by as much;
    // freed, it is the top again, from which the next blocks are cut.
    void* block = std::malloc(kPreparedBytes);
    if (!block) return false;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + kPreparedBytes) & ~(page - 1);
    std::free(block);
    // Making pages present writes nothing into them, so the free block's header is safe.
    if (to <= from || madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0) return false;
    g_prepared = true;
    return true;
#else
    return false;
#endif
}

void ReleaseAfterFirstPaint(QWidget* window)
{
    if (!g_prepared || !window) return;
    new FirstPaintWatcher(window);
}

void Release()
{
#if defined(__GLIBC__)
    if (!g_prepared) return;
    g_prepared = false;
    mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
    malloc_trim(0);
#endif
}

}  // namespace FirstFrameHeap
