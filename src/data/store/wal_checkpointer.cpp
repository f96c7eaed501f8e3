#include "data/store/wal_checkpointer.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"

#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace tesra::store {

using Clock = std::chrono::steady_clock;

// What the writer's thread, the holds and the background thread share.
struct WalCheckpointer::Hold::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool copyAsked = false;
    int holds = 0;
    // A commit that leaves the log at least this many pages asks for a copy, after which the log's size is looked
    // at again. Below the cap as well as at the copy threshold: a log cut mid-burst can end the burst over the
    // cap having grown by fewer pages than the threshold, and would otherwise never be looked at again.
    int askAtPages = kPages;
    // The writer's last commit, or the end of the last hold.
    Clock::time_point lastActivity = Clock::now();
};

class WalCheckpointer::Worker {
public:
    Worker(std::shared_ptr<Hold::State> state, QString path, Cut cut)
        : m_state(std::move(state)), m_path(std::move(path)), m_cut(cut), m_thread([this] { run(); }) {}

    ~Worker() {
        {
            const std::lock_guard lock(m_state->mutex);
            m_state->stop = true;
        }
        m_state->wake.notify_all();
        m_thread.join();
    }

private:
    void run() {
        std::unique_lock lock(m_state->mutex);
        // The log grows past the cap only in commits that ask for a copy, and each copy looks at its size; a
        // log left large by an earlier run is looked at once, here.
        Clock::time_point lastTry = Clock::time_point::min();
        bool overCap = logOverCap();
        while (!m_state->stop) {
            if (m_state->copyAsked) {
                m_state->copyAsked = false;
                lock.unlock();
                checkpoint(SQLITE_CHECKPOINT_PASSIVE);
                overCap = logOverCap();
                lock.lock();
                continue;
            }
            if (!overCap || m_state->holds > 0) {
                m_state->wake.wait(lock);
                continue;
            }
            const Clock::time_point due = std::max(m_state->lastActivity, lastTry) + m_cut.afterIdle;
            if (Clock::now() < due) {
                m_state->wake.wait_until(lock, due);
                continue;
            }
            lock.unlock();
            // PASSIVE first, without the write lock, so the cut itself has nothing left to copy while it holds it.
            if (checkpoint(SQLITE_CHECKPOINT_PASSIVE)) checkpoint(SQLITE_CHECKPOINT_TRUNCATE);
            overCap = logOverCap();
            lastTry = Clock::now();
            lock.lock();
        }
    }

    // Answers whether every frame of the log is now in the store file.
    bool checkpoint(int mode) {
        try {
            if (!m_db) {
                m_db.emplace(sql::Database::open(m_path));
                // A connection knows the file is in WAL mode only once it has read it.
                m_db->exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
                // A cut that would have to wait for the writer or a reader is given up, not waited for: it is
                // tried again after the next idle spell.
                sqlite3_busy_timeout(m_db->handle(), 0);
            }
            // PASSIVE copies what no reader still needs and never waits for anyone. TRUNCATE takes the write
            // lock, copies the rest and, when no reader is in the log, cuts the file.
            int frames = 0;
            int copied = 0;
            return sqlite3_wal_checkpoint_v2(m_db->handle(), nullptr, mode, &frames, &copied) == SQLITE_OK &&
                   copied == frames;
        } catch (const sql::SqlError&) {
            // The file cannot be opened now; the next commit past the threshold tries again.
            return false;
        }
    }

    bool logOverCap() const { return QFileInfo(m_path + QStringLiteral("-wal")).size() > m_cut.capBytes; }

    std::shared_ptr<Hold::State> m_state;
    const QString m_path;
    const Cut m_cut;
    std::optional<sql::Database> m_db; // used only on the thread
    std::thread m_thread;              // last: starts once the rest is set
};

WalCheckpointer::Hold::Hold(std::shared_ptr<State> state) : m_state(std::move(state)) {
    const std::lock_guard lock(m_state->mutex);
    ++m_state->holds;
}

WalCheckpointer::Hold& WalCheckpointer::Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        end();
        m_state = std::move(other.m_state);
    }
    return *this;
}

WalCheckpointer::Hold::~Hold() { end(); }

void WalCheckpointer::Hold::end() {
    if (!m_state) return;
    {
        const std::lock_guard lock(m_state->mutex);
        --m_state->holds;
        m_state->lastActivity = Clock::now();
    }
    m_state->wake.notify_all();
    m_state.reset();
}

WalCheckpointer::WalCheckpointer(sql::Database& writer, QString path, Cut cut)
    : m_writer(writer.handle()), m_state(std::make_shared<Hold::State>()) {
    sql::Statement pageSize = writer.prepare(QStringLiteral("PRAGMA page_size"));
    if (pageSize.step() && pageSize.int64(0) > 0)
        m_state->askAtPages = int(std::clamp<qint64>(cut.capBytes / pageSize.int64(0), 1, kPages));
    m_worker = std::make_unique<Worker>(m_state, std::move(path), cut);
    // Replaces the writer's own automatic checkpoint, which is a hook of the same kind.
    sqlite3_wal_hook(m_writer, &WalCheckpointer::afterCommit, m_state.get());
}

WalCheckpointer::WalCheckpointer(sql::Database& writer, QString path)
    : WalCheckpointer(writer, std::move(path), Cut()) {}

WalCheckpointer::~WalCheckpointer() {
    sqlite3_wal_autocheckpoint(m_writer, kPages);
    m_worker.reset();
}

WalCheckpointer::Hold WalCheckpointer::hold() { return Hold(m_state); }

WalCheckpointer::Hold WalCheckpointer::watch(sql::Database& other) {
    // The hold keeps the state the hook reports to, even past this checkpointer.
    Hold held(m_state);
    report(other);
    return held;
}

void WalCheckpointer::report(sql::Database& other) {
    sqlite3_wal_hook(other.handle(), &WalCheckpointer::afterCommit, m_state.get());
}

int WalCheckpointer::afterCommit(void* self, sqlite3*, const char*, int pages) {
    auto* state = static_cast<Hold::State*>(self);
    bool ask = false;
    {
        const std::lock_guard lock(state->mutex);
        state->lastActivity = Clock::now();
        if (pages >= state->askAtPages && !state->copyAsked) ask = state->copyAsked = true;
    }
    if (ask) state->wake.notify_all();
    return SQLITE_OK;
}

} // namespace tesra::store
