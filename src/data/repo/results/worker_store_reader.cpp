#include "data/repo/results/worker_store_reader.h"

#include "data/repo/results/idle_reads.h"
#include "data/sqlite/sql_error.h"
#include "data/store/ranking/connection_state.h"
#include "data/store/ranking/word_rank.h"
#include "data/store/tesra_db.h"
#include "util/threads/hand_over.h"

#include <QCoroFuture>
#include <QDeadlineTimer>
#include <QFuture>
#include <QPromise>
#include <QWaitCondition>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>

namespace tesra::repo {
namespace {

// What idle steps give way to: reads asked for and not started, and the reader going away. Read without the
// lock: SQLite asks while a step runs.
struct Demand {
    std::atomic<int> waiting = 0;
    std::atomic<bool> closing = false;
};

// While it lives, SQLite stops the connection's statement (SQLITE_INTERRUPT) as soon as a read waits or the
// reader goes away, and so does the packing of a prefix the connection just walked. An sqlite3_interrupt sent between
// two statements of a step would be lost, and the read would wait for the whole step.
class GiveWayTo {
public:
    GiveWayTo(sql::Database& db, const Demand& demand) : m_db(db) {
        sqlite3_progress_handler(db.handle(), 256, &stop, const_cast<Demand*>(&demand));
        // Packing the rows a walk gathered runs no statement: it asks on its own.
        store::WordRank::giveWayWhen(db, [&demand] { return waits(demand); });
    }
    ~GiveWayTo() {
        store::WordRank::giveWayWhen(m_db, {});
        sqlite3_progress_handler(m_db.handle(), 0, nullptr, nullptr);
    }
    GiveWayTo(const GiveWayTo&) = delete;
    GiveWayTo& operator=(const GiveWayTo&) = delete;

private:
    static bool waits(const Demand& demand) { return demand.waiting.load() > 0 || demand.closing.load(); }
    static int stop(void* demand) { return waits(*static_cast<const Demand*>(demand)) ? 1 : 0; }
    sql::Database& m_db;
};

// How a read ended: nothing, or the exception it threw. The exception travels beside the future, not in it: a
// QFuture that carries one is cancelled and the awaiting coroutine would never resume, and a value kept in the
// future is freed by whichever holder lets go of it last, at times only Qt's own counters order. The worker marks
// the end of the read, which wrote into the caller's memory and into this, with `handOver`.
struct ReadEnd {
    std::exception_ptr error;
    threads::HandOverKey handOver;
};

QCoro::Task<void> awaitRead(QFuture<void> done, std::shared_ptr<ReadEnd> end) {
    co_await done;
    end->handOver.acquire();
    // Taken out, so the worker's copy of `end`, which may go last, never frees the exception after its catcher.
    if (std::exception_ptr error = std::exchange(end->error, nullptr)) std::rethrow_exception(error);
}

} // namespace

// The worker's connection and what it reads now. The worker sets `running` around each read and the UI thread
// looks at it to interrupt, both under the lock, so an interrupt never reaches the read after (nor an idle step).
struct WorkerStoreReader::Connection {
    std::optional<store::TesraDb> db;
    QMutex lock;
    bool running = false;
    Wanted wanted;
    Demand demand;
    std::unique_ptr<IdleReads> idle;
    // An idle turn waits in the pool; the idle work has steps left (none before the first read).
    bool idleQueued = false;
    bool idleLeft = false;
    // Woken when a read is asked for or the reader goes away: an idle turn waiting for quiet gives way.
    QWaitCondition demandArrived;
    // The store's version as the worker last saw it (none yet), and when it saw it change.
    std::optional<qint64> storeVersion;
    std::optional<std::chrono::steady_clock::time_point> writtenAt;
    // The callers of idleSettled() still waiting.
    QList<std::shared_ptr<QPromise<void>>> settledWaiters;
};

WorkerStoreReader::WorkerStoreReader(QString path, std::unique_ptr<IdleReads> idle,
                                     std::chrono::milliseconds quietAfterWrite, Now now)
    : m_path(std::move(path)), m_quietAfterWrite(quietAfterWrite),
      m_now(now ? std::move(now) : Now([] { return std::chrono::steady_clock::now(); })),
      m_connection(std::make_shared<Connection>()) {
    m_connection->idle = std::move(idle);
    // One thread, kept for the reader's life: reads run in order on a connection only that thread uses.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
}

WorkerStoreReader::~WorkerStoreReader() {
    m_connection->demand.closing = true;
    wakeIdleTurn();
    m_worker.waitForDone();
    const QMutexLocker locked(&m_connection->lock);
    settleIfIdle();
}

void WorkerStoreReader::wakeIdleTurn() {
    const QMutexLocker locked(&m_connection->lock);
    m_connection->demandArrived.wakeAll();
}

void WorkerStoreReader::recheckQuiet() { wakeIdleTurn(); }

void WorkerStoreReader::settleIfIdle() {
    Connection& c = *m_connection;
    const bool done = c.demand.closing || (!c.running && !c.idleQueued && !c.idleLeft && c.demand.waiting.load() == 0);
    if (!done) return;
    for (const auto& waiter : std::exchange(c.settledWaiters, {}))
        waiter->finish();
}

QFuture<void> WorkerStoreReader::idleSettled() {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> settled = promise->future();
    const QMutexLocker locked(&m_connection->lock);
    m_connection->settledWaiters.append(std::move(promise));
    settleIfIdle();
    return settled;
}

bool WorkerStoreReader::storeQuiet() {
    Connection& c = *m_connection;
    for (;;) {
        try {
            const qint64 now = store::ConnectionState::of(c.db->connection()).others;
            // Changes before the worker first looked are long past.
            if (c.storeVersion && *c.storeVersion != now) c.writtenAt = m_now();
            c.storeVersion = now;
        } catch (const sql::SqlError&) {
            // Unknown: the steps go on as if it were quiet.
            return true;
        }
        if (!c.writtenAt) return true;
        const auto quietFor = m_now() - *c.writtenAt;
        if (quietFor >= m_quietAfterWrite) return true;
        const QMutexLocker locked(&c.lock);
        if (c.demand.waiting > 0 || c.demand.closing) return false;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_quietAfterWrite - quietFor);
        threads::mutexGivenUpInside(&c.lock);
        c.demandArrived.wait(&c.lock, QDeadlineTimer(left.count()));
        threads::mutexTakenBackInside(&c.lock);
        if (c.demand.waiting > 0 || c.demand.closing) return false;
    }
}

void WorkerStoreReader::queueIdleTurn() {
    Connection& c = *m_connection;
    if (!c.idle || c.idleQueued || !c.idleLeft || c.demand.closing) return;
    c.idleQueued = true;
    // Below every read's priority: reads asked for while it waits run first.
    m_worker.start(threads::handedOver([this] { idleTurn(); }), -1);
}

void WorkerStoreReader::idleTurn() {
    Connection& c = *m_connection;
    {
        const QMutexLocker locked(&c.lock);
        c.idleQueued = false;
        if (!c.db || !c.idleLeft || c.demand.closing) {
            settleIfIdle();
            return;
        }
        // A read asked for but not yet queued: it restarts the idle work when it is done.
        if (c.demand.waiting > 0) return;
    }
    // A read asked for meanwhile restarts the idle work when it is done.
    if (!storeQuiet()) return;
    bool left = false;
    try {
        const GiveWayTo giveWay(c.db->connection(), c.demand);
        left = c.idle->step(*c.db);
    } catch (const std::exception& e) {
        // A read transaction left open by a stop inside its own unwinding would pin every later read to its
        // snapshot. The handler is gone by now, so this ROLLBACK is not stopped in turn.
        try {
            if (c.db->connection().inTransaction()) c.db->connection().exec(QStringLiteral("ROLLBACK"));
        } catch (const sql::SqlError&) {
            // Nothing was open after all.
        }
        // Stopped for a read: tried again after it. Any other failure: nothing more until the next read.
        const auto* sqlError = dynamic_cast<const sql::SqlError*>(&e);
        left = sqlError && sqlError->isInterrupt();
    }
    const QMutexLocker locked(&c.lock);
    c.idleLeft = left;
    queueIdleTurn();
    settleIfIdle();
}

QCoro::Task<void> WorkerStoreReader::run(Read read, Wanted wanted) {
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    auto end = std::make_shared<ReadEnd>();
    // Counted before it is queued, so an idle step running now gives way at once.
    ++m_connection->demand.waiting;
    wakeIdleTurn();
    m_worker.start(threads::handedOver([this, connection = m_connection, path = m_path, damaged = m_damaged, promise,
                                        end, read = std::move(read), wanted = std::move(wanted)]() mutable {
        --connection->demand.waiting;
        std::exception_ptr error;
        try {
            if (!connection->db) connection->db.emplace(store::TesraDb::openReader(path, std::move(damaged)));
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
            // The read may follow a change to the store: the idle work starts over.
            if (connection->db && connection->idle) {
                connection->idle->restart();
                connection->idleLeft = true;
                queueIdleTurn();
            }
            settleIfIdle();
        }
        end->error = std::move(error);
        end->handOver.release();
        promise->finish();
    }));
    return awaitRead(std::move(done), std::move(end));
}

void WorkerStoreReader::interruptUnwanted() {
    const QMutexLocker locked(&m_connection->lock);
    if (m_connection->running && m_connection->wanted && !m_connection->wanted())
        m_connection->db->connection().interrupt();
}

} // namespace tesra::repo
