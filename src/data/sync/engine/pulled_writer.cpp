#include "data/sync/engine/pulled_writer.h"

#include "data/sqlite/transaction.h"
#include "data/store/ai/ai_record_store.h"
#include "data/store/index_merger.h"
#include "data/store/sync_records.h"
#include "data/store/tags/tag_edits.h"
#include "data/store/tesra_db.h"
#include "data/store/writer_turns.h"
#include "data/sync/engine/version_order.h"

#include <QLoggingCategory>

#include <optional>
#include <stdexcept>

namespace tesra::sync {

namespace {

Q_LOGGING_CATEGORY(lcPulled, "tesra.sync.pull")

// The item to write for `pulled`, or none. `answer` is set when this device's copy of the same second holds
// another version that outranks the pulled one: it must go out again, newer, for the others to take it.
std::optional<models::Tesra> pulledRow(store::TesraDb& db, const models::Tesra& pulled, bool& answer) {
    answer = false;
    // A queued delete wins: it is sent later.
    if (db.hasPendingDelete(pulled.uid)) return std::nullopt;
    // The local copy is newer; a queued push will send it.
    const auto local = db.updatedAtOf(pulled.uid);
    if (local && *local > pulled.updatedAt) return std::nullopt;
    // Tags removed here are kept on the item's row: an item new here has none. (Looking them up costs a
    // statement prepared anew, several times the rest of the decision.)
    if (!local) return pulled;
    models::Tesra kept = pulled;
    const QStringList suppressed = store::TagEdits(db).suppressedTags(pulled.uid);
    if (!suppressed.isEmpty()) {
        QStringList tags;
        for (const QString& tag : pulled.tags) {
            if (!suppressed.contains(tag.toLower())) tags.append(tag);
        }
        kept.tags = tags;
    }
    if (*local < pulled.updatedAt) return kept;
    // The same second: the copy here stands when it is this version, and when it outranks the pulled one, which
    // every device decides alike.
    const auto here = db.getByUid(pulled.uid);
    if (!here || versionDigest(kept) == versionDigest(*here)) return std::nullopt;
    if (outranks(pulled, *here)) return kept;
    answer = true;
    return std::nullopt;
}

// Thrown inside a page's transaction when the UI thread waits for the store.
struct GaveWay {};

} // namespace

struct PulledWriter::Worker {
    explicit Worker(store::TesraDb& from) : ui(from) {}

    // The second connection, opened by the first job after the last finish().
    store::TesraDb& writer() {
        if (!db) {
            db = ui.openSecondWriter();
            if (!db) throw std::runtime_error("the store has no second writer");
            turns = std::make_unique<store::WriterTurns::Worker>(*ui.writerTurns());
        }
        return *db;
    }
    void yieldIfAsked() const {
        if (turns) turns->yieldIfAsked();
    }
    // Merges of 15 segments while pages come, as an import's (IndexMerger::widenMerges).
    void widen() {
        if (widened) return;
        try {
            store::IndexMerger::widenMerges(db->connection());
            widened = true;
        } catch (const std::exception& e) {
            // Merging as the captures do costs time, nothing else; the next page tries again.
            qCWarning(lcPulled) << "merges not widened:" << e.what();
        }
    }

    store::TesraDb& ui;
    std::unique_ptr<store::TesraDb> db;
    std::unique_ptr<store::WriterTurns::Worker> turns;
    bool widened = false;
};

PulledWriter::PulledWriter(store::TesraDb& db) : m_db(db) {
    // Only a store file has the turns a second writer takes with the UI thread's connection.
    if (db.writerTurns()) m_worker = std::make_shared<Worker>(db);
    m_thread.setMaxThreadCount(1);
}

PulledWriter::~PulledWriter() { m_thread.waitForDone(); }

PulledWriter::Job<PulledWriter::Applied> PulledWriter::write(QList<models::Tesra> items,
                                                             QHash<QString, store::IndexText> texts) {
    if (!m_worker) {
        crypto::BackgroundOutcome<Applied> outcome;
        try {
            outcome.value.emplace(applyPage(m_db, items, texts));
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return QtFuture::makeReadyFuture(std::move(outcome));
    }
    return crypto::startInBackground(m_thread, [worker = m_worker, items = std::move(items), texts = std::move(texts)] {
        store::TesraDb& db = worker->writer();
        worker->yieldIfAsked();
        worker->widen();
        const Applied applied = writePage(
            db, items, texts, [turns = worker->turns.get()] { return turns->asked(); },
            [worker] { worker->yieldIfAsked(); });
        store::IndexMerger::wideStepsUntilDone(db.connection(), worker->turns.get());
        return applied;
    });
}

PulledWriter::Job<bool> PulledWriter::queueEveryItem() {
    if (!m_worker) {
        crypto::BackgroundOutcome<bool> outcome;
        try {
            m_db.queuePushForAll();
            outcome.value = true;
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return QtFuture::makeReadyFuture(std::move(outcome));
    }
    return crypto::startInBackground(m_thread, [worker = m_worker] {
        store::TesraDb& db = worker->writer();
        worker->yieldIfAsked();
        db.queuePushForAll();
        return true;
    });
}

PulledWriter::Job<int> PulledWriter::seedAiRecords(QString deviceId) {
    if (!m_worker) {
        crypto::BackgroundOutcome<int> outcome;
        try {
            outcome.value = store::AiRecordStore(m_db).seedAiRecordsFromTesras(deviceId);
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return QtFuture::makeReadyFuture(std::move(outcome));
    }
    return crypto::startInBackground(m_thread, [worker = m_worker, deviceId = std::move(deviceId)] {
        store::TesraDb& db = worker->writer();
        store::AiRecordStore records(db);
        // The read takes no lock the UI thread's writes wait for; each write of a few records gives way first.
        const QStringList seeds = records.aiRecordSeeds();
        int seeded = 0;
        for (qsizetype from = 0; from < seeds.size(); from += kSeedsAtOnce) {
            worker->yieldIfAsked();
            seeded += records.seedAiRecordsFor(deviceId, seeds.mid(from, kSeedsAtOnce));
        }
        return seeded;
    });
}

PulledWriter::Job<bool> PulledWriter::finish() {
    if (!m_worker) return QtFuture::makeReadyFuture(crypto::BackgroundOutcome<bool>{.value = true, .error = {}});
    return crypto::startInBackground(m_thread, [worker = m_worker] {
        if (worker->db && worker->widened) {
            worker->yieldIfAsked();
            try {
                store::IndexMerger::narrowMerges(worker->db->connection());
                worker->widened = false;
            } catch (const std::exception& e) {
                // The next open of the store puts the width back.
                qCWarning(lcPulled) << "merges not narrowed:" << e.what();
            }
            store::IndexMerger::wideStepsUntilDone(worker->db->connection(), worker->turns.get());
        }
        // Closed here, where its page cache and full-text buffers were allocated: freed on the UI thread, they
        // would give this thread's heap back to the system there, holding the event loop.
        worker->turns.reset();
        worker->db.reset();
        return true;
    });
}

PulledWriter::Applied PulledWriter::writePage(store::TesraDb& db, const QList<models::Tesra>& items,
                                              const QHash<QString, store::IndexText>& texts,
                                              const std::function<bool()>& uiWaits,
                                              const std::function<void()>& stepAside) {
    const auto giveWay = [&uiWaits] {
        if (uiWaits()) throw GaveWay();
    };
    for (int attempt = 0; attempt < kGiveWays; ++attempt) {
        try {
            return applyPage(db, items, texts, giveWay);
        } catch (const GaveWay&) {
            // Rolled back: the UI thread's write goes first, then the page again.
            stepAside();
        }
    }
    return applyPage(db, items, texts);
}

PulledWriter::Applied PulledWriter::applyPage(store::TesraDb& db, const QList<models::Tesra>& items,
                                              const QHash<QString, store::IndexText>& texts,
                                              const std::function<void()>& between) {
    Applied applied;
    sql::Transaction page(db.connection());
    QList<models::Tesra> written;
    QHash<QString, store::IndexText> given;
    for (const models::Tesra& item : items) {
        if (between) between();
        bool answer = false;
        auto row = pulledRow(db, item, answer);
        if (answer) applied.answered.append(item.uid);
        if (!row) continue;
        // Tags removed here change what is indexed: the store derives that item's texts itself.
        const auto text = texts.constFind(row->uid);
        if (row->tags == item.tags && text != texts.constEnd()) given.insert(row->uid, *text);
        written.append(std::move(*row));
    }
    // Stamped a second later and queued, as a change made here: the server takes it over the version it holds
    // whichever way it breaks ties, and the devices holding that version take it as newer.
    for (const QString& uid : std::as_const(applied.answered)) {
        if (const auto here = db.getByUid(uid)) db.upsert(*here, false, true); // the row keeps its blob mark
    }
    db.upsertManyInTxn(written, given, {}, between);
    for (const models::Tesra& item : std::as_const(written))
        db.clearRejection(item.uid, store::kOpPush);
    page.commit();
    applied.wrote = !written.isEmpty();
    for (const models::Tesra& item : std::as_const(written))
        applied.writtenAt.append(item.updatedAt);
    return applied;
}

} // namespace tesra::sync
