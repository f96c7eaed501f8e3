#include "data/store/index_repair.h"

#include "data/sqlite/database.h"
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

void IndexRepair::run() {
    {
        std::unique_lock lock(m_alarm->mutex);
        m_alarm->wake.wait(lock, [this] { return m_alarm->raised || m_alarm->stop; });
        if (m_alarm->stop) return;
    }
    mend();
}

void IndexRepair::mend() {
    try {
        sql::Database db = m_connect();
        // Set while the connection is open: the stop interrupts its statement.
        struct Working {
            Alarm& alarm;
            Working(Alarm& a, sqlite3* db) : alarm(a) {
                const std::lock_guard lock(alarm.mutex);
                if (alarm.stop) throw IndexRebuild::Stopped{};
                alarm.working = db;
            }
            ~Working() {
                const std::lock_guard lock(alarm.mutex);
                alarm.working = nullptr;
            }
            Working(const Working&) = delete;
            Working& operator=(const Working&) = delete;
        } working(*m_alarm, db.handle());
        const auto stopping = [alarm = m_alarm.get()] {
            const std::lock_guard lock(alarm->mutex);
            return alarm->stop;
        };
        if (IndexRebuild::readsBack(db)) {
            qCInfo(lcRepair) << "a statement failed on a damaged page, but the full-text index reads back whole";
            return;
        }
        qCWarning(lcRepair) << "the full-text index is damaged: rebuilding it";
        WriterTurns::Worker turns(m_turns);
        IndexRebuild(db, &turns, stopping).run();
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
}

} // namespace tesra::store
