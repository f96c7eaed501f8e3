#include "util/threads/chunked_map.h"

#include "util/threads/global_pool.h"
#include "util/threads/hand_over.h"

#include <QException>
#include <QThreadPool>

#include <algorithm>

namespace tesra::threads::detail {
namespace {

// Chunks per thread that can run them: enough that one slow chunk near the end leaves the others busy, few
// enough that taking one (an atomic increment) costs nothing next to its items.
constexpr qsizetype kChunksPerThread = 16;

qsizetype chunkSizeFor(qsizetype count) {
    const qsizetype threads = std::max(QThreadPool::globalInstance()->maxThreadCount(), 1) + 1;
    return std::max<qsizetype>(1, (count + threads * kChunksPerThread - 1) / (threads * kChunksPerThread));
}

} // namespace

ChunkedRun::ChunkedRun(qsizetype count)
    : m_count(count), m_chunkSize(chunkSizeFor(count)), m_chunks((count + m_chunkSize - 1) / m_chunkSize) {}

ChunkedRun::~ChunkedRun() = default;

void ChunkedRun::start(bool queueOne) {
    QThreadPool* pool = QThreadPool::globalInstance();
    // The calling thread takes chunks too when it waits, so a blocking map leaves one chunk to it.
    qsizetype jobs = std::min<qsizetype>(queueOne ? m_chunks : m_chunks - 1, pool->maxThreadCount());
    const auto job = [run = shared_from_this()] {
        run->work();
        // The function may use static objects (tag detection's patterns).
        globalPoolJobEnded();
    };
    if (queueOne && jobs > 0) {
        pool->start(handedOver(job));
        --jobs;
    }
    for (; jobs > 0; --jobs) {
        if (!pool->tryStart(handedOver(job))) break;
    }
}

void ChunkedRun::work() {
    {
        const std::lock_guard lock(m_mutex);
        ++m_busy;
    }
    while (!m_stopped.load(std::memory_order_relaxed)) {
        const qsizetype chunk = m_nextChunk.fetch_add(1, std::memory_order_relaxed);
        if (chunk >= m_chunks) break;
        const qsizetype begin = chunk * m_chunkSize;
        try {
            runRange(begin, std::min(m_count, begin + m_chunkSize));
        } catch (...) {
            failed();
            break;
        }
    }
    // Taken by the waiting thread before it returns: what this thread wrote, and its last use of the caller's
    // data, come before whatever the caller does next.
    const std::lock_guard lock(m_mutex);
    if (--m_busy == 0) m_idle.notify_all();
}

void ChunkedRun::failed() {
    std::unique_ptr<QException> error;
    try {
        throw;
    } catch (const QException& e) {
        error.reset(e.clone());
    } catch (...) {
        error = std::make_unique<QUnhandledException>(std::current_exception());
    }
    const std::lock_guard lock(m_mutex);
    if (!m_error) m_error = std::move(error);
    m_stopped.store(true);
}

void ChunkedRun::stop() { m_stopped.store(true); }

void ChunkedRun::wait(bool help) {
    if (help) work();
    std::unique_lock lock(m_mutex);
    // A job the pool starts later finds no chunk left (or the run stopped) and touches none of the caller's data.
    m_idle.wait(lock, [this] { return m_busy == 0; });
    // The waiting thread takes the exception over: the last owner of the run may be a pool thread, and the
    // reference counts of a standard exception's message live in the uninstrumented C++ library, so its freeing
    // there would look to ThreadSanitizer like a race with the catcher's reading.
    if (m_error) {
        const std::unique_ptr<QException> error = std::move(m_error);
        lock.unlock();
        error->raise();
    }
}

} // namespace tesra::threads::detail
