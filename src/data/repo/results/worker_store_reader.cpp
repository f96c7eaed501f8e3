#include "data/repo/results/worker_store_reader.h"

#include "data/search/query_page.h"
#include "data/sqlite/sql_error.h"
#include "data/store/tesra_db.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <sqlite3.h>

#include <atomic>
#include <exception>

namespace tesra::repo {
namespace {

// What the learning of prefixes between reads gives way to: reads asked for and not started, and the reader
// going away. Read without the lock: SQLite asks while a prefix is learnt.
struct Demand {
    std::atomic<int> waiting = 0;
    std::atomic<bool> closing = false;
};

// While it lives, SQLite stops the connection's statement (SQLITE_INTERRUPT) as soon as a read waits or the
// reader goes away, checked every few hundred steps: an interrupt sent before the statement began would be
// lost, and a read would wait for a whole prefix.
class GiveWayTo {
public:
    GiveWayTo(sqlite3* db, const Demand& demand) : m_db(db) {
        sqlite3_progress_handler(db, 256, &stop, const_cast<Demand*>(&demand));
    }
    ~GiveWayTo() { sqlite3_progress_handler(m_db, 0, nullptr, nullptr); }
    GiveWayTo(const GiveWayTo&) = delete;
    GiveWayTo& operator=(const GiveWayTo&) = delete;

private:
    static int stop(void* demand) {
        const auto* d = static_cast<const Demand*>(demand);
        return d->waiting.load() > 0 || d->closing.load() ? 1 : 0;
    }
    sqlite3* m_db;
};

} // namespace

// The worker's connection and what it reads now. The worker sets `running` around each read and the UI thread
// looks at it to interrupt, both under the lock, so an interrupt never reaches the read after.
struct WorkerStoreReader::Connection {
    std::optional<store::TesraDb> db;
    QMutex lock;
    bool running = false;
    Wanted wanted;
    Demand demand;
    // The next prefix to learn: none before the first read and after the last prefix.
    std::optional<int> nextPrefix;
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
    m_connection->demand.closing = true;
    m_worker.waitForDone();
}

void WorkerStoreReader::learnNext() {
    // Below every read's priority: reads asked for while it waits run first.
    m_worker.start(
        [this, connection = m_connection] {
            Demand& demand = connection->demand;
            int prefix = 0;
            {
                const QMutexLocker locked(&connection->lock);
                if (demand.closing || !connection->nextPrefix) return;
                prefix = *connection->nextPrefix;
            }
            if (demand.waiting > 0) {
                learnNext();
                return;
            }
            bool learnt = false;
            try {
                const GiveWayTo giveWay(connection->db->connection().handle(), demand);
                learnt = search::learnFirstKeystroke(*connection->db, prefix);
            } catch (const sql::SqlError& e) {
                // A read transaction left open by a stop inside its own unwinding would pin every later read
                // to this snapshot.
                try {
                    if (connection->db->connection().inTransaction())
                        connection->db->connection().exec(QStringLiteral("ROLLBACK"));
                } catch (const sql::SqlError&) {
                    // Nothing was open after all.
                }
                // Stopped for a read: learnt again after it. Any other error: the prefix is learnt on its first
                // query, and no further one is tried now.
                if (e.isInterrupt()) {
                    if (!demand.closing) learnNext();
                    return;
                }
            }
            const QMutexLocker locked(&connection->lock);
            connection->nextPrefix = learnt ? std::optional(prefix + 1) : std::nullopt;
            if (connection->nextPrefix && !demand.closing) learnNext();
        },
        -1);
}

QCoro::Task<void> WorkerStoreReader::run(Read read, Wanted wanted) {
    auto promise = std::make_shared<QPromise<std::exception_ptr>>();
    QFuture<std::exception_ptr> done = promise->future();
    promise->start();
    // A read goes before any prefix being learnt.
    ++m_connection->demand.waiting;
    m_worker.start([this, connection = m_connection, path = m_path, promise, read = std::move(read),
                    wanted = std::move(wanted)]() mutable {
        std::exception_ptr error;
        --connection->demand.waiting;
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
