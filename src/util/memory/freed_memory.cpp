#include "util/memory/freed_memory.h"

#include "util/threads/global_pool.h"
#include "util/threads/hand_over.h"

#include <QCoreApplication>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tesra {

namespace {

// What a long copy leaves is freed over a moment (its listing, its index merges, the caches emptied after them): the
// return waits for a second without any.
constexpr int kQuietMs = 1'000;

// Mapped apart: a copy's texts and the buffers they are converted through. The pieces the selection reader takes an X
// client's chunks in (a megabyte each from xclip) stay below, on the heap, where the next piece reuses them rather than
// each costing a map, its page faults and an unmap.
constexpr int kLargeBlockBytes = 1024 * 1024;
// glibc's own first value, which it would otherwise raise with the bound: what a heap keeps of its freed top.
constexpr int kKeptTopBytes = 128 * 1024;

} // namespace

void keepLargeBlocksOffTheHeap() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // Setting either at all keeps glibc from moving them.
    mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
#endif
}

void returnFreedMemoryNow() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    static QMutex turns;
    const QMutexLocker locked(&turns);
    malloc_trim(0);
#endif
}

void returnFreedMemorySoon() {
#if defined(__GLIBC__)
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    // Any thread may call; the timer lives on the application's.
    const auto restartTimer = [] {
        static QPointer<QTimer> timer;
        if (!timer) {
            timer = new QTimer(QCoreApplication::instance());
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, [] {
                // The walk over the heap's free blocks takes milliseconds: not on the UI thread.
                QThreadPool::globalInstance()->start([] {
                    returnFreedMemoryNow();
                    threads::globalPoolJobEnded();
                });
            });
        }
        timer->start(kQuietMs);
    };
    QMetaObject::invokeMethod(app, threads::handedOver(restartTimer), Qt::QueuedConnection);
#endif
}

} // namespace tesra
