#pragma once

#include "crypto/background.h"
#include "data/store/index_text.h"
#include "models/tesra.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>

namespace tesra::store {
class TesraDb;
}

namespace tesra::sync {

// Writes what a pull brings, and the queueing of every item after a sign-in, on a second writer connection on a
// worker thread of its own: a page of 500 items and their full-text rows takes longer than a frame, and so does
// queueing 10,000 items, and neither may hold the event loop. Jobs run one at a time in the order begun, so a
// later page never lands before an earlier one. Each page is one transaction, taken in turns with the UI thread's
// writes (WriterTurns): a page under way when the UI thread asks for the store gives way, rolled back and written
// again once that write is done (a few times a page; then the UI thread waits for it), and each pulled item is
// weighed against this device's copy inside the page's transaction, so an edit that landed first stays.
// The writer merges the full-text segments its commits leave, as an import does, and closes its connection on
// the worker when finished.
//
// A store in memory has no second writer: the jobs then run on the store's own connection, at once.
class PulledWriter {
public:
    // What a page's transaction did.
    struct Applied {
        // Some pulled item was written.
        bool wrote = false;
        // The times the written items were stamped with.
        QList<qint64> writtenAt;
        // Items whose copy here, of the same second, outranks the pulled version: stamped a second later and
        // queued in the same transaction, so the server and the other devices take it (they must go out).
        QStringList answered;
    };
    template <typename T>
    using Job = QFuture<crypto::BackgroundOutcome<T>>;

    // `db` must outlive the writer.
    explicit PulledWriter(store::TesraDb& db);
    // Waits for the job under way.
    ~PulledWriter();
    PulledWriter(const PulledWriter&) = delete;
    PulledWriter& operator=(const PulledWriter&) = delete;

    [[nodiscard]] bool writesTo(const store::TesraDb& db) const { return &m_db == &db; }

    // Writes the pulled items that win over this device's copies (see applyPage), then merges.
    [[nodiscard]] Job<Applied> write(QList<models::Tesra> items, QHash<QString, store::IndexText> texts);
    // Queues a push of every item not held from another account, at its own time (clearing its push rejection).
    [[nodiscard]] Job<bool> queueEveryItem();
    // Creates the AI records, authored by `deviceId`, of the analysed items that have none (the one-time seeding of
    // AiRecordStore): found by a read of every item, which takes longer than a frame for 10,000 of them, then
    // written a few at a time. Answers how many were created.
    [[nodiscard]] Job<int> seedAiRecords(QString deviceId);
    // Merging back to the captures' width, and the second connection closes. Nothing is written after it.
    [[nodiscard]] Job<bool> finish();

    // One page in one transaction of `db`: a pulled item is written when there is no copy here, or when it is
    // newer than the copy here, or of the same second and the version that outranks it; never over a queued
    // delete. Tags the user removed here stay removed. A written item's push rejection is cleared. `between` runs
    // before each item is weighed and each row written; what it throws rolls the page back and passes on.
    static Applied applyPage(store::TesraDb& db, const QList<models::Tesra>& items,
                             const QHash<QString, store::IndexText>& texts, const std::function<void()>& between = {});

    // How many times one page gives way before it holds on: a page is written whole or not at all, and one that
    // gave way to every copy of a user copying fast might never land.
    static constexpr int kGiveWays = 8;
    // AI records seeded in one write.
    static constexpr qsizetype kSeedsAtOnce = 200;
    // applyPage, giving way while `uiWaits` says the UI thread waits for the store: the page rolls back,
    // `stepAside` lets that write go first, and the page is weighed and written again, up to kGiveWays times.
    static Applied writePage(store::TesraDb& db, const QList<models::Tesra>& items,
                             const QHash<QString, store::IndexText>& texts, const std::function<bool()>& uiWaits,
                             const std::function<void()>& stepAside);

private:
    struct Worker;

    store::TesraDb& m_db;
    std::shared_ptr<Worker> m_worker; // none for a store in memory
    QThreadPool m_thread;             // last: drained before the worker's connection closes
};

} // namespace tesra::sync
