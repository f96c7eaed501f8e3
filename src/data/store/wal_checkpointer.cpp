#include "data/store/wal_checkpointer.h"

#include "data/sqlite/database.h"

#include <QThreadPool>

#include <sqlite3.h>

#include <atomic>
#include <optional>

namespace tesra::store {

struct WalCheckpointer::Worker {
    QString path;
    QThreadPool thread;
    std::optional<sql::Database> db; // used only on the thread
    std::atomic<bool> pending = false;

    void checkpoint() {
        try {
            if (!db) {
                db.emplace(sql::Database::open(path));
                // A connection knows the file is in WAL mode only once it has read it.
                db->exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            }
            // PASSIVE copies what no reader still needs and never waits for anyone.
            sqlite3_wal_checkpoint_v2(db->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        } catch (const sql::SqlError&) {
            // The file cannot be opened now; the next commit past the threshold tries again.
        }
        pending = false;
    }
};

WalCheckpointer::WalCheckpointer(sql::Database& writer, QString path)
    : m_writer(writer.handle()), m_worker(std::make_unique<Worker>()) {
    m_worker->path = std::move(path);
    m_worker->thread.setMaxThreadCount(1);
    // Replaces the writer's own automatic checkpoint, which is a hook of the same kind.
    sqlite3_wal_hook(m_writer, &WalCheckpointer::afterCommit, m_worker.get());
}

WalCheckpointer::~WalCheckpointer() {
    sqlite3_wal_autocheckpoint(m_writer, kPages);
    m_worker->thread.waitForDone();
}

int WalCheckpointer::afterCommit(void* self, sqlite3*, const char*, int pages) {
    auto* worker = static_cast<Worker*>(self);
    if (pages >= kPages && !worker->pending.exchange(true)) worker->thread.start([worker] { worker->checkpoint(); });
    return SQLITE_OK;
}

} // namespace tesra::store
