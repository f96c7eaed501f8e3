#include "data/store/index_merger.h"

#include "data/sqlite/database.h"
#include "data/sqlite/statement.h"
#include "data/store/savepoint.h"

#include <QAbstractEventDispatcher>
#include <QThread>

#include <sqlite3.h>

#include <iterator>

namespace tesra::store {

namespace {

constexpr const char* kTables[] = {"tesras_fts", "tesras_tri"};
// FTS5's own default: merge a level once it holds four segments.
constexpr int kInlineAutomerge = 4;

void setAutomerge(sql::Database& db, int value) {
    for (const char* table : kTables) {
        // Table names are our own constants; the value is bound.
        db.prepare(QStringLiteral("INSERT INTO %1(%1, rank) VALUES ('automerge', ?1)").arg(QLatin1String(table)))
            .bind(1, qint64(value))
            .run();
    }
}

} // namespace

void IndexMerger::deferMerges(sql::Database& db) {
    for (const char* table : kTables) {
        sql::Statement current =
            db.prepare(QStringLiteral("SELECT v FROM %1_config WHERE k = 'automerge'").arg(QLatin1String(table)));
        if (!current.step() || current.int64(0) != 0) {
            setAutomerge(db, 0);
            return;
        }
    }
}

void IndexMerger::mergeWhileWriting(sql::Database& db, const std::function<void()>& writes) {
    Savepoint scope(db);
    setAutomerge(db, kInlineAutomerge);
    writes();
    setAutomerge(db, 0);
    scope.release();
}

IndexMerger::IndexMerger(sql::Database& writer) : m_db(writer.handle()), m_thread(QThread::currentThread()) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { step(); });
    sqlite3_commit_hook(m_db, &IndexMerger::afterCommit, this);
}

IndexMerger::~IndexMerger() { sqlite3_commit_hook(m_db, nullptr, nullptr); }

int IndexMerger::afterCommit(void* self) {
    auto* merger = static_cast<IndexMerger*>(self);
    // A commit made on another thread, or on one with no event loop, leaves its merging to FTS5's own overflow
    // rule; a timer can only run on the thread that made it.
    if (merger->m_stepping || QThread::currentThread() != merger->m_thread ||
        !QAbstractEventDispatcher::instance(merger->m_thread))
        return 0;
    merger->m_table = 0;
    merger->m_timer.start();
    return 0; // the commit goes ahead
}

bool IndexMerger::awaited() {
    m_awaited = busy();
    return m_awaited;
}

void IndexMerger::step() {
    // A turn of a nested event loop inside a caller's transaction: the commit that ends it asks again.
    if (sqlite3_get_autocommit(m_db) == 0) return;
    const int pages = m_awaited ? kPagesPerAwaitedStep : kPagesPerStep;
    const QByteArray sql = QByteArrayLiteral("INSERT INTO ") + kTables[m_table] + '(' + kTables[m_table] +
                           ", rank) VALUES ('merge', " + QByteArray::number(pages) + ')';
    m_stepping = true;
    const sqlite3_int64 before = sqlite3_total_changes64(m_db);
    const int rc = sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, nullptr);
    m_stepping = false;
    // A positive page count merges only a level that holds enough segments (or finishes a merge under way); a
    // step that wrote nothing beyond the command's own row found nothing left to merge.
    if (rc != SQLITE_OK) return; // busy or failing: the next commit tries again
    if (sqlite3_total_changes64(m_db) - before < 2) ++m_table;
    if (m_table < int(std::size(kTables)))
        m_timer.start();
    else
        m_awaited = false;
}

} // namespace tesra::store
