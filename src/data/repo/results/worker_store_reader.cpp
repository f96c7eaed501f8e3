#include "data/repo/results/worker_store_reader.h"

#include "data/sqlite/sql_error.h"
#include "data/store/tesra_db.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <exception>

namespace tesra::repo {

// The worker's connection and what it reads now. The worker sets `running` around each read and the UI thread
// looks at it to interrupt, both under the lock, so an interrupt never reaches the read after.
struct WorkerStoreReader::Connection {
    std::optional<store::TesraDb> db;
    QMutex lock;
    bool running = false;
    Wanted wanted;
};

namespace {

// What a read left behind: nothing, or the exception it threw. The exception travels as a value, because a
// QFuture that carries one is cancelled and the awaiting coroutine would never resume.
QCoro::Task<void> awaitRead(QFuture<std::exception_ptr> done) {
    const std::exception_ptr error = co_await done;
    if (error) std::rethrow_exception(error);
}

} // namespace

WorkerStoreReader::WorkerStoreReader(QString path)
    : m_path(std::move(path)), m_connection(std::make_shared<Connection>()) {
    // One thread, kept for the reader's life: reads run in order on a connection only that thread uses.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

WorkerStoreReader::~WorkerStoreReader() { m_worker.waitForDone(); }

QCoro::Task<void> WorkerStoreReader::run(Read read, Wanted wanted) {
    auto promise = std::make_shared<QPromise<std::exception_ptr>>();
    QFuture<std::exception_ptr> done = promise->future();
    promise->start();
    m_worker.start([connection = m_connection, path = m_path, promise, read = std::move(read),
                    wanted = std::move(wanted)]() mutable {
        std::exception_ptr error;
        try {
            if (!connection->db) connection->db.emplace(store::TesraDb::openReader(path));
            {
                const QMutexLocker locked(&connection->lock);
                connection->running = true;
                connection->wanted = std::move(wanted);
            }
            read(*connection->db);
        } catch (...) {
            error = std::current_exception();
        }
        {
            const QMutexLocker locked(&connection->lock);
            connection->running = false;
            connection->wanted = {};
        }
        promise->addResult(error);
        promise->finish();
    });
    return awaitRead(std::move(done));
}

void WorkerStoreReader::interruptUnwanted() {
    const QMutexLocker locked(&m_connection->lock);
    if (m_connection->running && m_connection->wanted && !m_connection->wanted())
        m_connection->db->connection().interrupt();
}

} // namespace tesra::repo
