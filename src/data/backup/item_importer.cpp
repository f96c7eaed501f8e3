#include "data/backup/item_importer.h"

#include "crypto/background.h"
#include "data/backup/blob_sources.h"
#include "data/repo/blobs/blob_folder.h"
#include "data/repo/blobs/blob_key.h"
#include "data/sqlite/transaction.h"
#include "data/store/index_text.h"
#include "data/store/tesra_db.h"

#include <QCoroTimer>

#include <QLoggingCategory>

namespace tesra::backup {

namespace {

Q_LOGGING_CATEGORY(lcImport, "tesra.backup.import")

// Fetches the item's blob from `source` (none: the blob is here already), then unpacks the attachments of a
// bundle. Answers whether the blob is here.
ItemImporter::BlobJob blobInBackground(QThreadPool& pool, const BlobSource* source, const repo::BlobFolder& blobs,
                                       models::Tesra item) {
    return crypto::startInBackground(pool, [source, &blobs, item = std::move(item)] {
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

} // namespace

ItemImporter::ItemImporter(store::TesraDb& db, const repo::BlobFolder& blobs, bool queuePushes)
    : m_db(db), m_blobs(blobs), m_queuePushes(queuePushes) {
    m_blobPool.setMaxThreadCount(kBlobFetches);
}

ItemImporter::~ItemImporter() {
    // An import given up halfway: blob jobs not started yet are dropped, the pool waits for those running.
    m_blobPool.clear();
}

models::Tesra ItemImporter::_fromJson(const json::Object& entry) {
    models::Tesra item = models::Tesra::fromJson(entry);
    if (item.blobKey && !repo::isSafeBlobKey(*item.blobKey)) throw json::TypeError("unsafe blob key");
    for (const models::Attachment& attachment : item.attachments) {
        if (!repo::isSafeAttachmentId(attachment.id)) throw json::TypeError("unsafe attachment id");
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
            prepared.blob = blobInBackground(m_blobPool, nullptr, m_blobs, prepared.item);
    } else {
        prepared.blob = blobInBackground(m_blobPool, &source, m_blobs, prepared.item);
        prepared.fetches = true;
        m_fetching.insert(*key, *prepared.blob);
    }
    return prepared;
}

QCoro::Task<void> ItemImporter::awaitBlobs(QList<Prepared>& items, ImportRecord& record) {
    for (Prepared& p : items) {
        if (!p.blob) continue;
        try {
            p.haveBlob = co_await crypto::awaitBackground(*p.blob);
            // The entry that fetched the blob unpacked its own attachments.
            if (p.sharesFetch && p.haveBlob && p.item.hasAttachments())
                co_await crypto::awaitBackground(blobInBackground(m_blobPool, nullptr, m_blobs, p.item));
            if (p.fetches && p.haveBlob) ++record.blobs;
        } catch (const std::exception& e) {
            p.failed = true;
            ++record.failed;
            qCWarning(lcImport) << "entry" << p.item.uid << "not imported:" << e.what();
        }
    }
}

void ItemImporter::write(const QList<Prepared>& batch, const QList<store::IndexText>& texts, ImportRecord& record) {
    int written = 0;
    int failed = 0;
    int skipped = 0;
    int attempted = 0;
    try {
        sql::Transaction transaction(m_db.connection());
        QList<store::TesraDb::NewRow> fresh;
        for (qsizetype i = 0; i < batch.size(); ++i) {
            const Prepared& p = batch[i];
            if (p.failed) continue;
            ++attempted;
            // Checked again: something else may have stored the uid while this batch fetched its blobs.
            if (!p.fillsRedacted && m_db.updatedAtOf(p.item.uid)) {
                ++skipped;
                continue;
            }
            if (!p.fillsRedacted) {
                fresh.append({.item = p.item, .haveBlob = p.haveBlob, .text = texts[i]});
                continue;
            }
            try {
                m_db.upsert(p.item, p.haveBlob, m_queuePushes);
                ++written;
            } catch (const std::exception& e) {
                // A full disk or an I/O error can end the whole transaction: the entries after it would each
                // be committed on their own, and those before it are gone.
                if (!m_db.connection().inTransaction()) throw;
                ++failed;
                qCWarning(lcImport) << "entry not written:" << e.what();
            }
        }
        // The new entries together: their item rows, then their index rows, which FTS5 writes far faster so.
        const auto failures = m_db.insertNew(fresh, m_queuePushes);
        for (const auto& failure : failures)
            qCWarning(lcImport) << "entry not written:" << failure.error;
        written += int(fresh.size() - failures.size());
        failed += int(failures.size());
        transaction.commit();
    } catch (const std::exception& e) {
        // The batch's transaction could not be kept: none of it was written.
        qCWarning(lcImport) << "batch not written:" << e.what();
        failed = attempted - skipped;
        written = 0;
    }
    record.imported += written;
    record.failed += failed;
    record.skipped += skipped;
}

QCoro::Task<void> ItemImporter::finish(Batch batch, ImportRecord& record, Progress progress, int total) {
    co_await awaitBlobs(batch.items, record);
    const QList<store::IndexText> texts = co_await crypto::awaitBackground(std::move(batch.texts));
    write(batch.items, texts, record);
    // The end is reported once, by the caller.
    for (int done = (batch.start / kProgressEvery + 1) * kProgressEvery; progress && done <= batch.end && done < total;
         done += kProgressEvery)
        progress(done, total);
    if (batch.end == total) co_return;
    // Each batch leaves a full-text segment; left unmerged, they pile up until FTS5 merges a whole level
    // inside one commit, which held the UI loop for seconds at 100,000 items. The store merges them in
    // small steps between turns of the loop: the next batch waits for them.
    do {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    } while (m_db.indexMergesPending());
}

QCoro::Task<ImportRecord> ItemImporter::run(json::Array entries, const BlobSource& source, Progress progress) {
    ImportRecord record;
    const int total = int(entries.size());
    // Batches are seconds apart at times (large blobs): a cut of the log between two would make the next wait.
    const store::WalCheckpointer::Hold uncut = m_db.holdLogCuts();
    // Pipelined: while one batch waits for its blobs and index texts and is written, the next batch's entries
    // are read and checked, its blobs fetched and its index texts derived on workers.
    std::optional<Batch> pending;
    for (int start = 0; start < total; start += kBatch) {
        Batch batch{.start = start, .end = std::min(total, start + kBatch)};
        for (int i = batch.start; i < batch.end; ++i) {
            try {
                if (auto prepared = prepare(std::as_const(entries)[i], source))
                    batch.items.append(std::move(*prepared));
                else
                    ++record.skipped;
            } catch (const std::exception& e) {
                ++record.failed;
                qCWarning(lcImport) << "entry" << i << "not imported:" << e.what();
            }
        }
        batch.texts = deriveInBackground(batch.items);
        if (pending) co_await finish(std::move(*pending), record, progress, total);
        pending = std::move(batch);
    }
    if (pending) co_await finish(std::move(*pending), record, progress, total);
    if (progress) progress(total, total);
    co_return record;
}

} // namespace tesra::backup
