#pragma once

#include "data/repo/results/idle_reads.h"
#include "data/store/store_reader.h"

#include <QFuture>
#include <QMutex>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>

namespace tesra::repo {

// Reads the store file on one background thread over a read-only connection of its own, so the UI loop goes
// on painting while a search runs. The store's writer must keep the file in WAL mode: readers then see every
// committed write and never block it.
//
// Between reads, from the first on, the thread works through `idle` one step per turn, and only while no read
// waits: a read asked for stops the step running at once (a progress handler, checked every few hundred
// SQLite steps) and the step is tried again after it. Idle work is for idle time: while the store is being
// written (a capture, a pull, a restore commit every few milliseconds), the steps wait until it has gone
// `quietAfterWrite` without a write, so they neither compete with the writer nor redo their work after every commit.
class WorkerStoreReader final : public store::StoreReader {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    // `now` tells the time the quiet is measured in; unset: the steady clock.
    explicit WorkerStoreReader(QString path, std::unique_ptr<IdleReads> idle = {},
                               std::chrono::milliseconds quietAfterWrite = std::chrono::milliseconds(200),
                               Now now = {});
    // Waits for the reads already asked for, then closes the connection.
    ~WorkerStoreReader() override;

    QCoro::Task<void> run(Read read, Wanted wanted = {}) override;
    void interruptUnwanted() override;
    // What the connection calls when one of its statements failed on a damaged page (the writer's
    // TesraDb::damageReport()). Set before the first read.
    void setDamageReport(std::function<void()> damaged) { m_damaged = std::move(damaged); }

    // Finished once the idle work has nothing left to do and no read is asked for or running (at once when that
    // is so now), or when the reader goes away: what the idle work learns between reads is then all there.
    [[nodiscard]] QFuture<void> idleSettled();
    // Makes an idle turn that waits for quiet look at the time again (after a clock given as `now` moved).
    void recheckQuiet();

private:
    struct Connection;
    // Queues an idle turn behind every read asked for, unless one is queued or there is nothing to do.
    void queueIdleTurn();
    void idleTurn();
    // Waits until the store has gone a while without a write; false when a read was asked for (or the reader is
    // going away) first. On the worker.
    bool storeQuiet();
    void wakeIdleTurn();
    // Finishes the futures of idleSettled() when the idle work is done. Under the connection's lock.
    void settleIfIdle();
    QString m_path;
    std::function<void()> m_damaged;
    std::chrono::milliseconds m_quietAfterWrite;
    Now m_now;
    std::shared_ptr<Connection> m_connection; // opened on the worker at the first read
    QThreadPool m_worker;                     // after m_connection: stopped before it closes
};

} // namespace tesra::repo
