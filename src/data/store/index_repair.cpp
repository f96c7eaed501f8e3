#include "data/store/index_repair.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/fresh_copy.h"
#include "data/store/index_rebuild.h"
#include "util/threads/hand_over.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <sqlite3.h>

#include <condition_variable>
#include <mutex>

namespace tesra::store {

namespace {

Q_LOGGING_CATEGORY(lcRepair, "tesra.store.repair")

} // namespace

// What the reports and the repair's thread share; outlives the repair while a connection still holds a report.
struct IndexRepair::Alarm {
    std::mutex mutex;
    std::condition_variable wake;
    bool raised = false;
    // A check asked for without a report (after a run that did not close the store).
    bool check = false;
    bool stop = false;
    // The repair's connection while it works, for the stop to interrupt.
    sqlite3* working = nullptr;

    void raise() {
        {
            const std::lock_guard lock(mutex);
            if (raised) return;
            raised = true;
        }
        wake.notify_all();
    }
};

IndexRepair::IndexRepair(std::function<sql::Database()> connect, const WriterTurns& turns)
    : m_connect(std::move(connect)), m_turns(turns), m_alarm(std::make_shared<Alarm>()), m_thread([this] { run(); }) {}

IndexRepair::~IndexRepair() {
    {
        const std::lock_guard lock(m_alarm->mutex);
        m_alarm->stop = true;
        if (m_alarm->working) sqlite3_interrupt(m_alarm->working);
    }
    m_alarm->wake.notify_all();
    m_thread.join();
}

std::function<void()> IndexRepair::report() const {
    return [alarm = std::weak_ptr<Alarm>(m_alarm)] {
        if (const auto raised = alarm.lock()) raised->raise();
    };
}

void IndexRepair::check() {
    {
        const std::lock_guard lock(m_alarm->mutex);
        m_alarm->check = true;
    }
    m_alarm->wake.notify_all();
}

void IndexRepair::run() {
    bool reported = false;
    for (;;) {
        {
            std::unique_lock lock(m_alarm->mutex);
            m_alarm->wake.wait(lock, [&] { return m_alarm->stop || m_alarm->check || (m_alarm->raised && !reported); });
            if (m_alarm->stop) return;
            reported = m_alarm->raised;
            m_alarm->check = false;
        }
        // A check that found the index whole leaves the repair to a report that may come later.
        if (mend() || reported) return;
    }
}

namespace {

// SQLite's own check of every page and index of the store: what a page that no longer parses fails, whether or not
// a search reads it.
bool pagesIntact(sql::Database& db) {
    try {
        sql::Statement check = db.prepare(QStringLiteral("PRAGMA integrity_check(1)"));
        return check.step() && check.text(0) == u"ok";
    } catch (const sql::SqlError& e) {
        if (e.isInterrupt()) throw;
        return false;
    }
}

} // namespace

bool IndexRepair::mend() {
    try {
        sql::Database db = m_connect();
        // Set while the connection is open: the stop interrupts its statement, or the statement of the connection a
        // fresh copy works on.
        struct Working {
            Alarm& alarm;
            sqlite3* own;
            Working(Alarm& a, sqlite3* db) : alarm(a), own(db) {
                const std::lock_guard lock(alarm.mutex);
                if (alarm.stop) throw IndexRebuild::Stopped{};
                alarm.working = db;
            }
            ~Working() {
                const std::lock_guard lock(alarm.mutex);
                alarm.working = nullptr;
            }
            void moveTo(sqlite3* db) const {
                const std::lock_guard lock(alarm.mutex);
                alarm.working = db ? db : own;
                if (alarm.stop) sqlite3_interrupt(alarm.working);
            }
            Working(const Working&) = delete;
            Working& operator=(const Working&) = delete;
        } working(*m_alarm, db.handle());
        const auto stopping = [alarm = m_alarm.get()] {
            const std::lock_guard lock(alarm->mutex);
            return alarm->stop;
        };
        if (IndexRebuild::readsBack(db)) {
            qCInfo(lcRepair) << "the full-text index reads back whole";
            return false;
        }
        qCInfo(lcRepair) << "the full-text index is damaged: rebuilding it";
        try {
            WriterTurns::Worker turns(m_turns);
            IndexRebuild(db, &turns, stopping).run();
            if (!pagesIntact(db)) throw sql::SqlError(SQLITE_CORRUPT, SQLITE_CORRUPT, QStringLiteral("pages left"));
        } catch (const sql::SqlError& e) {
            if (e.code() != SQLITE_CORRUPT) throw;
            qCInfo(lcRepair) << "damaged pages of the full-text index cannot be freed in place (" << e.what()
                             << "): rebuilding the store into a fresh copy";
            WriterTurns::Worker turns(m_turns);
            turns.yieldIfAsked();
            FreshCopy(db, stopping, [&working](sqlite3* on) { working.moveTo(on); }).run();
            if (!pagesIntact(db) || !IndexRebuild::readsBack(db))
                throw std::runtime_error("the store still fails its integrity check after it was copied afresh");
        }
        qCInfo(lcRepair) << "the full-text index was rebuilt";
        QMetaObject::invokeMethod(&m_home, threads::handedOver([this] {
            if (m_rebuilt) m_rebuilt();
        }),
                                  Qt::QueuedConnection);
    } catch (const IndexRebuild::Stopped&) {
    } catch (const sql::SqlError& e) {
        // Interrupted by the store closing: nothing to tell.
        if (!e.isInterrupt()) qCWarning(lcRepair) << "the full-text index could not be mended:" << e.what();
    } catch (const std::exception& e) {
        // Stopped by the store closing, or failing: the store works on as before, the fresh tables dropped when it
        // next opens.
        qCWarning(lcRepair) << "the full-text index could not be mended:" << e.what();
    }
    return true;
}

} // namespace tesra::store
