#include "data/repo/results/worker_store_reader.h"

#include "data/search/query_page.h"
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
    // Reads asked for and not started; a prefix being learnt; the next prefix to learn, none before the first
    // read and after the last prefix; the reader going away.
    int waiting = 0;
    bool learning = false;
    std::optional<int> nextPrefix;
    bool closing = false;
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

WorkerStoreReader::~WorkerStoreReader() {
    {
        const QMutexLocker locked(&m_connection->lock);
        m_connection->closing = true;
        if (m_connection->learning) m_connection->db->connection().interrupt();
    }
    m_worker.waitForDone();
}

void WorkerStoreReader::learnNext() {
    // Below every read's priority: reads asked for while it waits run first.
    m_worker.start(
        [this, connection = m_connection] {
            int prefix = 0;
            {
                const QMutexLocker locked(&connection->lock);
                if (connection->closing || !connection->nextPrefix) return;
                if (connection->waiting > 0) {
                    learnNext();
                    return;
                }
                prefix = *connection->nextPrefix;
                connection->learning = true;
            }
            bool learnt = false;
            try {
                learnt = search::learnFirstKeystroke(*connection->db, prefix);
            } catch (const sql::SqlError& e) {
                // Interrupted for a read, or the store cannot answer now: the prefix is learnt on its first query.
                if (e.isInterrupt()) {
                    const QMutexLocker locked(&connection->lock);
                    connection->learning = false;
                    if (!connection->closing) learnNext();
                    return;
                }
            }
            const QMutexLocker locked(&connection->lock);
            connection->learning = false;
            connection->nextPrefix = learnt ? std::optional(prefix + 1) : std::nullopt;
            if (connection->nextPrefix && !connection->closing) learnNext();
        },
        -1);
}

QCoro::Task<void> WorkerStoreReader::run(Read read, Wanted wanted) {
    auto promise = std::make_shared<QPromise<std::exception_ptr>>();
    QFuture<std::exception_ptr> done = promise->future();
    promise->start();
    {
        const QMutexLocker locked(&m_connection->lock);
        ++m_connection->waiting;
        // A read goes before any prefix being learnt.
        if (m_connection->learning) m_connection->db->connection().interrupt();
    }
    m_worker.start([this, connection = m_connection, path = m_path, promise, read = std::move(read),
                    wanted = std::move(wanted)]() mutable {
        std::exception_ptr error;
        {
            const QMutexLocker locked(&connection->lock);
            --connection->waiting;
        }
        try {
            if (!connection->db) {
                connection->db.emplace(store::TesraDb::openReader(path));
                const QMutexLocker locked(&connection->lock);
                connection->nextPrefix = 0;
                learnNext();
            }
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
