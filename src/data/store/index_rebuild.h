#pragma once

#include "data/sqlite/statement.h"
#include "data/store/index_text.h"
#include "data/store/writer_turns.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tesra::sql {
class Database;
}

namespace tesra::store {

// Rebuilds both full-text tables on a writer connection of a worker while the store stays in use. A rebuild in
// one transaction (reindexAll) holds the write lock for as long as it takes, seconds on a large store, and every
// capture meanwhile would wait for it. Here fresh tables are filled beside the damaged ones in short
// transactions, each after the UI thread's waiting writes (`turns`); the rows written meanwhile are taken from
// the log of index changes; then one short transaction brings the fresh tables up to date, drops the damaged
// ones and gives the fresh ones their names. Until then searches read the old tables; cut short, the fresh tables
// stay behind and are dropped when the store next opens (dropLeftovers).
class IndexRebuild {
public:
    // The fresh tables' names while they are filled.
    static constexpr const char* kWordTable = "tesras_fts_mend";
    static constexpr const char* kTrigramTable = "tesras_tri_mend";
    // How long one batch's transaction may write before it commits and lets the UI thread's writes go first.
    static constexpr int kBatchMillis = 8;
    // Rows changed meanwhile that the last transaction takes up; more are taken up in transactions of their own
    // first.
    static constexpr int kMostLeftForLast = 64;

    // `stopping` is asked between transactions; answering true ends the rebuild (throws Stopped).
    IndexRebuild(sql::Database& db, WriterTurns::Worker* turns, std::function<bool()> stopping = {});

    struct Stopped {};

    // Whether every term of both full-text tables reads back (each row and position), as many as the rows' sizes
    // say: what a damaged page makes a search fail on or miss, found in a read that holds up no writer. Seconds on
    // a large store.
    [[nodiscard]] static bool readsBack(sql::Database& db);
    // Drops fresh tables that a rebuild cut short left behind.
    static void dropLeftovers(sql::Database& db);

    // The whole rebuild: begin(), fill() until it answers false, finish(). Throws SqlError (the fresh tables stay
    // for dropLeftovers), or Stopped.
    void run();

    // The steps of run(), for tests that write in between.
    void begin();
    // One batch of rows in a transaction of its own; false when every row stored at the start was written.
    bool fill();
    // Brings the fresh tables up to date with the rows changed since begin() and puts them in place; false (and
    // nothing in place) when more changed meanwhile than the log of changes keeps, and the rebuild must begin again.
    bool finish();

private:
    struct Row {
        qint64 rowId = 0;
        IndexText text;
    };
    // The rows changed since the last change taken up (their rowids; none for a change of the whole index) and
    // the newest change's number.
    struct Changes {
        QList<std::optional<qint64>> rows;
        qint64 newest = 0;
    };
    void checkStop() const;
    void writeRow(const Row& row);
    // None when the log no longer reaches back to the last change taken up: it keeps its newest entries only.
    [[nodiscard]] std::optional<Changes> changesSince();
    // Rewrites the fresh rows of the changed items already written, from the items as stored now.
    void takeUp(const Changes& changes);

    sql::Database& m_db;
    WriterTurns::Worker* m_turns;
    std::function<bool()> m_stopping;
    std::optional<sql::Statement> m_insertWords;
    std::optional<sql::Statement> m_insertTrigrams;
    qint64 m_seenChange = 0;
    qint64 m_lastRowId = 0;
    // Read and derived, not yet written.
    QList<Row> m_pending;
};

} // namespace tesra::store
