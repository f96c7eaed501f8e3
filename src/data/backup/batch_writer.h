#pragma once

#include "crypto/background.h"
#include "data/store/index_text.h"
#include "data/store/writer_turns.h"
#include "models/tesra.h"

#include <QFuture>
#include <QList>
#include <QThreadPool>

#include <memory>

namespace tesra::store {
class TesraDb;
} // namespace tesra::store

namespace tesra::backup {

// Writes an import's batches, each in one transaction, and merges the full-text indexes after each. For a store
// file that runs on a second writer connection on a worker thread: the full-text work, most of a restore's time,
// never holds the UI loop, and the UI thread reads and checks the next batch meanwhile. For a store in memory
// (which no second connection can open) it runs on the store's own connection, at once.
class BatchWriter {
public:
    struct Row {
        models::Tesra item;
        bool haveBlob = false;
        // Fills in a secret that a redacted export left without content, rather than being skipped as present.
        bool fillsRedacted = false;
        store::IndexText text;
    };
    struct Counts {
        int written = 0;
        int failed = 0;
        int skipped = 0;       // present after all: something else stored the uid meanwhile
        bool diskFull = false; // some failed as the disk is full
    };
    using Job = QFuture<crypto::BackgroundOutcome<Counts>>;

    BatchWriter(store::TesraDb& db, bool queuePushes);
    // Waits for the batch under way; merging is narrowed back when the import was given up halfway.
    ~BatchWriter();
    BatchWriter(const BatchWriter&) = delete;
    BatchWriter& operator=(const BatchWriter&) = delete;

    // Writes `rows` in one transaction, then merges. One batch at a time: the next starts once this one is
    // awaited, so a write of the UI thread waits for one batch at most.
    [[nodiscard]] Job write(QList<Row> rows);
    // Merging back to the captures' width, and what that leaves merged, ahead of the last batches (their
    // segments are then merged as the captures' are): work for a writer that would otherwise wait for them.
    [[nodiscard]] Job narrow();
    // After the last batch: narrow() unless done; the second connection closes. Nothing is written after it.
    [[nodiscard]] Job finish();

private:
    template <typename Fn>
    Job run(Fn work);
    [[nodiscard]] store::TesraDb* writer() const { return m_second ? m_second.get() : &m_db; }
    // Before the first batch: merges of 15 segments while the import runs (IndexMerger::widenMerges).
    void widen(store::TesraDb& db);
    void narrowNow(store::TesraDb& db);

    store::TesraDb& m_db;
    const bool m_queuePushes;
    // The connection the batches are written on: the second writer, or the store's own.
    std::unique_ptr<store::TesraDb> m_second;
    // The worker's turns with the store's own writer (the second writer's only).
    std::unique_ptr<store::WriterTurns::Worker> m_turns;
    // The worker's (or, in memory, the caller's) only.
    bool m_widened = false;
    bool m_narrowed = false;
    QThreadPool m_thread; // last: drained before the connection closes
};

} // namespace tesra::backup
