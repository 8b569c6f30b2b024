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

// Once the top is trimmed, what stays unused at the top before it goes back: twice
// the largest buffer the heap gives, where glibc's own threshold settles after such
// a buffer (it stops adjusting it once we have set it). At its starting 128 KB every
// buffer of a few megabytes (the layout of a long paragraph, laid out anew at each
// key) went back to the system when freed and was faulted in page by page again.
constexpr int kSettledTrimThreshold = int(kHeapBufferLimit * 2);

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
    malloc_trim(0);
    mallopt(M_TRIM_THRESHOLD, kSettledTrimThreshold);
#endif
}

}  // namespace FirstFrameHeap
