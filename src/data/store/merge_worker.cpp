#include "data/store/merge_worker.h"

#include "data/sqlite/database.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace tesra::store {

namespace {

Q_LOGGING_CATEGORY(lcMerges, "tesra.store.merge")

// Virtual machine steps between two looks at whether to give way: a few microseconds of a merge.
constexpr int kStepsPerLook = 100;

} // namespace

MergeWorker::MergeWorker(std::function<sql::Database()> connect, const WriterTurns& turns, Pages pages,
                         std::function<void()> settled)
    : m_connect(std::move(connect)), m_settled(std::move(settled)), m_pages(pages), m_turns(turns),
      m_thread([this] { run(); }) {}

MergeWorker::~MergeWorker() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void MergeWorker::ask() {
    {
        const std::lock_guard lock(m_mutex);
        m_asked = true;
    }
    m_wake.notify_all();
}

bool MergeWorker::busy() const {
    const std::lock_guard lock(m_mutex);
    return m_asked || m_running;
}

void MergeWorker::setAwaited(bool awaited) { m_awaited = awaited; }

bool MergeWorker::takeAsked() {
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_asked, false);
}

void MergeWorker::run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || m_asked; });
        if (m_stop) break;
        m_asked = false;
        m_running = true;
        lock.unlock();
        mergeAll();
        lock.lock();
        m_running = false;
        if (!m_asked && !m_stop) {
            m_awaited = false;
            m_settled();
        }
    }
    lock.unlock();
    // Closed here, where its page cache and FTS5's buffers were allocated.
    m_db.reset();
}

void MergeWorker::mergeAll() {
    try {
        if (!m_db) {
            m_db = std::make_unique<sql::Database>(m_connect());
            sqlite3_progress_handler(m_db->handle(), kStepsPerLook, &MergeWorker::giveWay, this);
        }
        // The tables take turns, step by step, and each commit since the run began makes both due again: a long
        // merge of one table's upper level must not leave the other's new segments waiting behind it.
        bool due[std::size(kTables)];
        std::fill(std::begin(due), std::end(due), true);
        int givenUp = 0;
        for (std::size_t i = 0; std::find(std::begin(due), std::end(due), true) != std::end(due);
             i = (i + 1) % std::size(kTables)) {
            if (takeAsked()) std::fill(std::begin(due), std::end(due), true);
            if (!due[i]) continue;
            m_turns.yieldIfAsked();
            if (m_stop) return;
            m_gaveWay = false;
            m_mayGiveWay = givenUp < kMostGivenUp;
            const bool merged = step(kTables[i], m_awaited ? m_pages.awaitedStep : m_pages.step);
            if (m_gaveWay) {
                ++givenUp; // undone for a write of the UI thread: done again after it
                continue;
            }
            givenUp = 0;
            due[i] = merged;
        }
    } catch (const std::exception& e) {
        // Locked for longer than the busy timeout, or failing: what was merged is kept, and the next commit tries
        // again.
        qCWarning(lcMerges) << "index merge step failed:" << e.what();
    }
    // The pages the steps read are stale after the UI thread's next commit anyway.
    if (m_db) sqlite3_db_release_memory(m_db->handle());
}

bool MergeWorker::mergeStep(sqlite3* db, const char* table, int pages, int* rc) {
    const QByteArray sql = QByteArrayLiteral("INSERT INTO ") + table + '(' + table + ", rank) VALUES ('merge', " +
                           QByteArray::number(pages) + ')';
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    *rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    // A positive page count merges only a level that holds enough segments (or finishes a merge under way); a
    // step that wrote nothing beyond the command's own row found nothing left to merge.
    return *rc == SQLITE_OK && sqlite3_total_changes64(db) - before >= 2;
}

bool MergeWorker::step(const char* table, int pages) {
    sqlite3* db = m_db->handle();
    int rc = SQLITE_OK;
    const bool merged = mergeStep(db, table, pages, &rc);
    if (rc != SQLITE_OK && !m_gaveWay) {
        m_db->noteFailure(rc);
        throw sql::SqlError(rc, sqlite3_extended_errcode(db), QString::fromUtf8(sqlite3_errmsg(db)));
    }
    return merged;
}

int MergeWorker::giveWay(void* self) {
    auto* worker = static_cast<MergeWorker*>(self);
    if (!worker->m_stop && !(worker->m_mayGiveWay && worker->m_turns.asked())) return 0;
    worker->m_gaveWay = true;
    return 1; // the step ends with SQLITE_INTERRUPT and is rolled back
}

} // namespace tesra::store
