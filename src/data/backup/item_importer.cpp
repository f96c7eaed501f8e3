#include "data/backup/item_importer.h"

#include "crypto/background.h"
#include "crypto/backup/backup_format_exception.h"
#include "data/backup/blob_sources.h"
#include "data/blobs/blob_folder.h"
#include "data/blobs/blob_key.h"
#include "data/sqlite/transaction.h"
#include "data/store/index_text.h"
#include "data/store/tesra_db.h"

#include <QCoroTimer>

#include <QLoggingCategory>

#include <algorithm>
#include <deque>

namespace tesra::backup {

namespace {

Q_LOGGING_CATEGORY(lcImport, "tesra.backup.import")

// Fetches the item's blob from `source` (none: the blob is here already), then unpacks the attachments of a
// bundle. Answers whether the blob is here. A job that starts once the import is stopping fails its entry at once:
// the import ends at its next batch, and the blobs queued behind this one would only hold the quit up.
ItemImporter::BlobJob blobInBackground(QThreadPool& pool, const BlobSource* source, const blobs::BlobFolder& blobs,
                                       models::Tesra item, ItemImporter::StopFlag stop) {
    return crypto::startInBackground(pool, [source, &blobs, item = std::move(item), stop = std::move(stop)] {
        if (stop && stop->load()) throw ImportStopped();
        const bool have = !source || source->fetch(*item.blobKey);
        if (have && item.hasAttachments()) blobs.unpackBundle(item);
        return have;
    });
}

QFuture<crypto::BackgroundOutcome<QList<store::IndexText>>>
deriveInBackground(const QList<ItemImporter::Prepared>& batch) {
    QList<models::Tesra> items;
    items.reserve(batch.size());
    for (const auto& p : batch)
        items.append(p.item);
    return crypto::startInBackground([items = std::move(items)] { return store::deriveIndexText(items); });
}

// Waits, on a worker, until the blob jobs running on `pool` are done.
QFuture<crypto::BackgroundOutcome<bool>> drainInBackground(QThreadPool& pool) {
    return crypto::startInBackground([&pool] {
        pool.waitForDone();
        return true;
    });
}

} // namespace

ItemImporter::ItemImporter(store::TesraDb& db, const blobs::BlobFolder& blobs, bool queuePushes, StopFlag stop)
    : m_db(db), m_blobs(blobs), m_queuePushes(queuePushes), m_stop(std::move(stop)) {
    m_blobPool.setMaxThreadCount(kBlobFetches);
}

ItemImporter::~ItemImporter() {
    // An import given up halfway: blob jobs not started yet are dropped, the pool waits for those running.
    m_blobPool.clear();
}

models::Tesra ItemImporter::_fromJson(const json::Object& entry) {
    models::Tesra item = models::Tesra::fromJson(entry);
    if (item.blobKey && !blobs::isSafeBlobKey(*item.blobKey)) throw json::TypeError("unsafe blob key");
    for (const models::Attachment& attachment : item.attachments) {
        if (!blobs::isSafeAttachmentId(attachment.id)) throw json::TypeError("unsafe attachment id");
    }
    return item;
}

bool ItemImporter::fillsRedacted(const models::Tesra& incoming) {
    // An export written without secrets leaves a secret here with no content. The same item whole, from a
    // backup or a full export, then fills it in rather than being skipped as already present.
    if (!incoming.isSecret() || !incoming.content) return false;
    const auto stored = m_db.getByUid(incoming.uid);
    return stored && stored->isSecret() && !stored->content && !stored->preview;
}

std::optional<ItemImporter::Prepared> ItemImporter::prepare(const json::Value& entry, const BlobSource& source) {
    if (!entry.isObject()) throw json::TypeError("an entry is not an object");
    Prepared prepared{.item = _fromJson(entry.toObject())};
    if (m_db.updatedAtOf(prepared.item.uid)) {
        if (!fillsRedacted(prepared.item)) return std::nullopt;
        prepared.fillsRedacted = true;
    }
    const std::optional<QString>& key = prepared.item.blobKey;
    if (!key) return prepared;
    if (const auto fetching = m_fetching.constFind(*key); fetching != m_fetching.constEnd()) {
        // Never two writes of one blob file at once.
        prepared.blob = *fetching;
        prepared.sharesFetch = true;
    } else if (m_blobs.pathIfExists(key)) {
        prepared.haveBlob = true;
        if (prepared.item.hasAttachments())
            prepared.blob = blobInBackground(m_blobPool, nullptr, m_blobs, prepared.item, m_stop);
    } else {
        prepared.blob = blobInBackground(m_blobPool, &source, m_blobs, prepared.item, m_stop);
        prepared.fetches = true;
        m_fetching.insert(*key, *prepared.blob);
    }
    return prepared;
}

ItemImporter::Batch ItemImporter::prepareBatch(const json::Array& entries, int start, const BlobSource& source,
                                               ImportRecord& record) {
    Batch batch{.start = start, .end = std::min(int(entries.size()), start + kBatch)};
    for (int i = batch.start; i < batch.end; ++i) {
        try {
            if (auto prepared = prepare(entries[i], source))
                batch.items.append(std::move(*prepared));
            else
                ++record.skipped;
        } catch (const std::exception& e) {
            ++record.failed;
            qCWarning(lcImport) << "entry" << i << "not imported:" << e.what();
        }
    }
    batch.texts = deriveInBackground(batch.items);
    return batch;
}

QCoro::Task<QList<BatchWriter::Row>> ItemImporter::rowsOf(Batch batch, ImportRecord& record) {
    for (Prepared& p : batch.items) {
        if (!p.blob) continue;
        try {
            p.haveBlob = co_await crypto::awaitBackground(*p.blob);
            // The entry that fetched the blob unpacked its own attachments.
            if (p.sharesFetch && p.haveBlob && p.item.hasAttachments())
                co_await crypto::awaitBackground(blobInBackground(m_blobPool, nullptr, m_blobs, p.item, m_stop));
            if (p.fetches && p.haveBlob) ++record.blobs;
        } catch (const ImportStopped&) {
            p.failed = true; // the batch is not written
        } catch (const std::exception& e) {
            p.failed = true;
            ++record.failed;
            const auto* io = dynamic_cast<const crypto::BackupIoError*>(&e);
            record.diskFull = record.diskFull || (io && io->diskFull());
            qCWarning(lcImport) << "entry" << p.item.uid << "not imported:" << e.what();
        }
    }
    const QList<store::IndexText> texts = co_await crypto::awaitBackground(std::move(batch.texts));
    QList<BatchWriter::Row> rows;
    rows.reserve(batch.items.size());
    for (qsizetype i = 0; i < batch.items.size(); ++i) {
        Prepared& p = batch.items[i];
        if (!p.failed)
            rows.append({.item = std::move(p.item),
                         .haveBlob = p.haveBlob,
                         .fillsRedacted = p.fillsRedacted,
                         .text = texts[i]});
    }
    co_return rows;
}

bool ItemImporter::Batch::blobsIn() const {
    return std::all_of(items.begin(), items.end(), [](const Prepared& p) { return !p.blob || p.blob->isFinished(); });
}

QSet<QString> ItemImporter::Batch::fetchedKeys() const {
    QSet<QString> keys;
    for (const Prepared& p : items) {
        if (p.fetches) keys.insert(*p.item.blobKey);
    }
    return keys;
}

QCoro::Task<void> ItemImporter::dropUnnamed(QSet<QString> fetched) {
    if (fetched.isEmpty()) co_return;
    m_blobPool.clear();
    co_await crypto::awaitBackground(drainInBackground(m_blobPool));
    // Another entry of the import, in a batch that was written, may share the blob; so may a capture made meanwhile.
    for (const store::BlobRow& row : m_db.allWithBlob()) {
        if (row.blobKey) fetched.remove(*row.blobKey);
    }
    m_blobs.deleteFilesBulk(fetched);
}

QCoro::Task<void> ItemImporter::written(Writing writing, ImportRecord& record, int& done, const Progress& progress,
                                        int total) {
    const BatchWriter::Counts counts = co_await crypto::awaitBackground(std::move(writing.job));
    record.imported += counts.written;
    record.failed += counts.failed;
    record.skipped += counts.skipped;
    record.diskFull = record.diskFull || counts.diskFull;
    // Batches may be written out of order; the entries done so far are counted. The end is reported once, by
    // the caller.
    const int before = done;
    done += writing.entries;
    for (int reported = (before / kProgressEvery + 1) * kProgressEvery;
         progress && reported <= done && reported < total; reported += kProgressEvery)
        progress(reported, total);
}

QCoro::Task<ImportRecord> ItemImporter::run(json::Array entries, const BlobSource& source, Progress progress) {
    ImportRecord record;
    const int total = int(entries.size());
    // Batches are seconds apart at times (large blobs): the writer's own connection holds off cuts of the log
    // until it finishes, since a cut between two batches would make the next wait.
    BatchWriter writer(m_db, m_queuePushes);
    // Pipelined: while one batch is written, the batches after it are read and checked, their blobs fetched and
    // their index texts derived on workers. The writer takes the first batch whose blobs are all in: the files
    // of a backup come first, and while hundreds of megabytes of them are fetched the writer goes on with
    // entries without one rather than waiting.
    std::deque<Batch> prepared;
    std::optional<Writing> writing;
    QSet<QString> unwritten; // blobs fetched for a batch the stop kept from the writer
    int done = 0;
    bool narrowing = false;
    for (int start = 0; start < total || !prepared.empty();) {
        if (stopped()) break;
        // One batch read per turn of the loop, so the UI thread never spends more than one batch's reading at once.
        if (start < total && prepared.size() < kPreparedAhead) {
            prepared.push_back(prepareBatch(entries, start, source, record));
            start += kBatch;
            if (prepared.size() < kPreparedAhead && start < total) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(0));
                continue;
            }
        }
        // Index texts are derived in milliseconds, blobs may take seconds.
        auto next = std::find_if(prepared.begin(), prepared.end(),
                                 [](const Batch& b) { return b.texts.isFinished() && b.blobsIn(); });
        if (next == prepared.end())
            next = std::find_if(prepared.begin(), prepared.end(), [](const Batch& b) { return b.blobsIn(); });
        if (next == prepared.end() && start >= total && !narrowing) {
            // Only batches waiting for their files are left: the writer merges meanwhile rather than after them.
            if (writing) co_await written(std::move(*writing), record, done, progress, total);
            writing = Writing{.job = writer.narrow()};
            narrowing = true;
            continue;
        }
        if (next == prepared.end()) next = prepared.begin();
        Batch batch = std::move(*next);
        prepared.erase(next);
        const int entriesOf = batch.end - batch.start;
        QSet<QString> fetched = batch.fetchedKeys();
        QList<BatchWriter::Row> rows = co_await rowsOf(std::move(batch), record);
        if (writing) co_await written(std::move(*writing), record, done, progress, total);
        writing.reset();
        // Its blobs may have been cut short by the stop: such a batch is not written.
        if (stopped()) {
            unwritten.unite(fetched);
            break;
        }
        writing = Writing{.job = writer.write(std::move(rows)), .entries = entriesOf};
    }
    if (writing) co_await written(std::move(*writing), record, done, progress, total);
    // Stopped at a batch boundary: what was written stays, and the writer's connection closes with it. The blob files
    // fetched for the entries not written would be named by no item: they go.
    if (stopped()) {
        for (const Batch& batch : prepared)
            unwritten.unite(batch.fetchedKeys());
        co_await dropUnnamed(std::move(unwritten));
        throw ImportStopped();
    }
    co_await crypto::awaitBackground(writer.finish());
    if (progress) progress(total, total);
    co_return record;
}

} // namespace tesra::backup
