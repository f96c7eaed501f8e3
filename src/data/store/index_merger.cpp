#include "data/store/index_merger.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/sqlite/transaction.h"
#include "data/store/merge_worker.h"
#include "data/store/savepoint.h"
#include "util/threads/hand_over.h"

#include <QAbstractEventDispatcher>
#include <QLoggingCategory>
#include <QThread>

#include <sqlite3.h>

#include <iterator>

namespace tesra::store {

namespace {

Q_LOGGING_CATEGORY(lcWideMerges, "tesra.store.merge.wide")

constexpr const auto& kTables = MergeWorker::kTables;
// FTS5's own default: merge a level once it holds four segments.
constexpr int kInlineAutomerge = 4;
constexpr int kNarrowMerge = 4;
// FTS5 merges a level inside the commit that gives it 16 segments; 16 is also the most it accepts here.
constexpr int kWideMerge = 15;
// FTS5's own default for that merge inside a commit.
constexpr int kInlineCrisisMerge = 16;
// The same for the store: a long level merge under way keeps the merger from the level below it, where each capture
// meanwhile adds a segment, and the commit of the 16th merged them all on the UI thread (20 ms at 100,000 items).
// Until the merger gets to them, searches read a few more small segments.
constexpr int kCrisisMerge = 64;

void setConfig(sql::Database& db, const char* key, int value) {
    for (const char* table : kTables) {
        // Table names and keys are our own constants; the value is bound.
        db.prepare(QStringLiteral("INSERT INTO %1(%1, rank) VALUES ('%2', ?1)")
                       .arg(QLatin1String(table), QLatin1String(key)))
            .bind(1, qint64(value))
            .run();
    }
}

void setAutomerge(sql::Database& db, int value) { setConfig(db, "automerge", value); }

// Both tables change together or not at all.
void setUsermerge(sql::Database& db, int value) {
    Savepoint both(db);
    setConfig(db, "usermerge", value);
    both.release();
}

// Whether every full-text table has `value` for `key`; a key never set has FTS5's default, `unset`.
bool configIs(sql::Database& db, const char* key, int value, int unset) {
    for (const char* table : kTables) {
        sql::Statement current = db.prepare(
            QStringLiteral("SELECT v FROM %1_config WHERE k = '%2'").arg(QLatin1String(table), QLatin1String(key)));
        if ((current.step() ? current.int64(0) : unset) != value) return false;
    }
    return true;
}

} // namespace

void IndexMerger::deferMerges(sql::Database& db) {
    if (!configIs(db, "automerge", 0, kInlineAutomerge)) setAutomerge(db, 0);
    if (!configIs(db, "crisismerge", kCrisisMerge, kInlineCrisisMerge)) {
        Savepoint both(db);
        setConfig(db, "crisismerge", kCrisisMerge);
        both.release();
    }
    if (!configIs(db, "usermerge", kNarrowMerge, kNarrowMerge)) narrowMerges(db);
}

void IndexMerger::widenMerges(sql::Database& db) { setUsermerge(db, kWideMerge); }

void IndexMerger::narrowMerges(sql::Database& db) { setUsermerge(db, kNarrowMerge); }

bool IndexMerger::wideStep(sql::Database& db) {
    sql::Transaction step(db);
    for (const char* table : kTables) {
        int rc = SQLITE_OK;
        const bool merged = MergeWorker::mergeStep(db.handle(), table, kPagesPerWideStep, &rc);
        if (rc != SQLITE_OK) {
            db.noteFailure(rc);
            throw sql::SqlError(rc, sqlite3_extended_errcode(db.handle()),
                                QString::fromUtf8(sqlite3_errmsg(db.handle())));
        }
        if (merged) {
            step.commit();
            return true;
        }
    }
    step.commit();
    return false;
}

void IndexMerger::wideStepsUntilDone(sql::Database& db, WriterTurns::Worker* turns) {
    try {
        do {
            if (turns) turns->yieldIfAsked();
        } while (wideStep(db));
    } catch (const std::exception& e) {
        qCWarning(lcWideMerges) << "index merge step failed:" << e.what();
    }
}

void IndexMerger::mergeWhileWriting(sql::Database& db, const std::function<void()>& writes) {
    Savepoint scope(db);
    setAutomerge(db, kInlineAutomerge);
    writes();
    setAutomerge(db, 0);
    scope.release();
}

IndexMerger::IndexMerger(sql::Database& writer, std::function<sql::Database()> connect, const WriterTurns& turns)
    : m_db(writer.handle()), m_thread(QThread::currentThread()) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { handOver(); });
    // An empty call queued to the writer's thread: its loop wakes to see the merges done. The call is made on the
    // merge thread and run and deleted on the writer's, through Qt's event queue: a hand-over.
    auto settled = [timer = &m_timer] {
        QMetaObject::invokeMethod(timer, threads::handedOver([] {}), Qt::QueuedConnection);
    };
    m_worker = std::make_unique<MergeWorker>(std::move(connect), turns,
                                             MergeWorker::Pages{kPagesPerStep, kPagesPerAwaitedStep}, settled);
    sqlite3_commit_hook(m_db, &IndexMerger::afterCommit, this);
}

IndexMerger::~IndexMerger() {
    sqlite3_commit_hook(m_db, nullptr, nullptr);
    m_worker.reset();
}

int IndexMerger::afterCommit(void* self) {
    auto* merger = static_cast<IndexMerger*>(self);
    // A commit made on another thread, or on one with no event loop, leaves its merging to FTS5's own overflow
    // rule; a timer can only run on the thread that made it.
    if (QThread::currentThread() != merger->m_thread || !QAbstractEventDispatcher::instance(merger->m_thread)) return 0;
    merger->m_timer.start();
    return 0; // the commit goes ahead
}

bool IndexMerger::busy() const { return m_timer.isActive() || m_worker->busy(); }

bool IndexMerger::awaited() {
    const bool pending = busy();
    m_worker->setAwaited(pending);
    return pending;
}

void IndexMerger::handOver() {
    // A turn of a nested event loop inside a caller's transaction: the commit that ends it asks again. Handed over
    // only after the turn, so the writes of one call (a capture and what follows it) never meet a merge step.
    if (sqlite3_get_autocommit(m_db) == 0) return;
    m_worker->ask();
}

} // namespace tesra::store
