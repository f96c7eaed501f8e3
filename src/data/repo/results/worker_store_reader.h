#pragma once

#include "data/repo/results/idle_reads.h"
#include "data/repo/results/store_reader.h"

#include <QMutex>
#include <QString>
#include <QThreadPool>

#include <chrono>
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
class WorkerStoreReader final : public StoreReader {
public:
    explicit WorkerStoreReader(QString path, std::unique_ptr<IdleReads> idle = {},
                               std::chrono::milliseconds quietAfterWrite = std::chrono::milliseconds(200));
    // Waits for the reads already asked for, then closes the connection.
    ~WorkerStoreReader() override;

    QCoro::Task<void> run(Read read, Wanted wanted = {}) override;
    void interruptUnwanted() override;

private:
    struct Connection;
    // Queues an idle turn behind every read asked for, unless one is queued or there is nothing to do.
    void queueIdleTurn();
    void idleTurn();
    // Waits until the store has gone a while without a write; false when a read was asked for (or the reader is
    // going away) first. On the worker.
    bool storeQuiet();
    void wakeIdleTurn();
    QString m_path;
    std::chrono::milliseconds m_quietAfterWrite;
    std::shared_ptr<Connection> m_connection; // opened on the worker at the first read
    QThreadPool m_worker;                     // after m_connection: stopped before it closes
};

} // namespace tesra::repo
