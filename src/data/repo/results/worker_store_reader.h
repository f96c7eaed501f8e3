#pragma once

#include "data/repo/results/store_reader.h"

#include <QMutex>
#include <QString>
#include <QThreadPool>

#include <memory>

namespace tesra::repo {

// Reads the store file on one background thread over a read-only connection of its own, so the UI loop goes
// on painting while a search runs. The store's writer must keep the file in WAL mode: readers then see every
// committed write and never block it.
class WorkerStoreReader final : public StoreReader {
public:
    explicit WorkerStoreReader(QString path);
    // Waits for the reads already asked for, then closes the connection.
    ~WorkerStoreReader() override;

    QCoro::Task<void> run(Read read, Wanted wanted = {}) override;
    void interruptUnwanted() override;

private:
    struct Connection;
    QString m_path;
    std::shared_ptr<Connection> m_connection; // opened on the worker at the first read
    QThreadPool m_worker;                     // after m_connection: stopped before it closes
};

} // namespace tesra::repo
