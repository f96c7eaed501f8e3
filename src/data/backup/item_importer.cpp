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

QFuture<crypto::BackgroundOutcome<bool>> unpackInBackground(const repo::BlobFolder& blobs, models::Tesra item) {
    return crypto::startInBackground([&blobs, item = std::move(item)] {
        blobs.unpackBundle(item);
        return true;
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

QCoro::Task<std::optional<ItemImporter::Prepared>> ItemImporter::prepare(json::Value entry, BlobSource& source,
                                                                         ImportRecord& record) {
    if (!entry.isObject()) throw json::TypeError("an entry is not an object");
    Prepared prepared{.item = _fromJson(entry.toObject())};
    if (m_db.updatedAtOf(prepared.item.uid)) {
        if (!fillsRedacted(prepared.item)) co_return std::nullopt;
        prepared.fillsRedacted = true;
    }
    const std::optional<QString>& key = prepared.item.blobKey;
    if (key) {
        if (m_blobs.pathIfExists(key)) {
            prepared.haveBlob = true;
        } else if (co_await source.fetch(*key)) {
            prepared.haveBlob = true;
            ++record.blobs;
        }
    }
    if (prepared.haveBlob && prepared.item.hasAttachments())
        co_await crypto::awaitBackground(unpackInBackground(m_blobs, prepared.item));
    co_return prepared;
}

void ItemImporter::write(const QList<Prepared>& batch, const QList<store::IndexText>& texts, ImportRecord& record) {
    int written = 0;
    int failed = 0;
    int skipped = 0;
    try {
        sql::Transaction transaction(m_db.connection());
        QList<store::TesraDb::NewRow> fresh;
        for (qsizetype i = 0; i < batch.size(); ++i) {
            const Prepared& p = batch[i];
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
        failed = int(batch.size()) - skipped;
        written = 0;
    }
    record.imported += written;
    record.failed += failed;
    record.skipped += skipped;
}

QCoro::Task<void> ItemImporter::finish(Batch batch, ImportRecord& record, Progress progress, int total) {
    const QList<store::IndexText> texts = co_await crypto::awaitBackground(std::move(batch.texts));
    write(batch.items, texts, record);
    if (batch.end % kBatch == 0) {
        if (progress) progress(batch.end, total);
        // Each batch leaves a full-text segment; left unmerged, they pile up until FTS5 merges a whole level
        // inside one commit, which held the UI loop for seconds at 100,000 items. The store merges them in
        // small steps between turns of the loop: the next batch waits for them.
        do {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        } while (m_db.indexMergesPending());
    }
}

QCoro::Task<ImportRecord> ItemImporter::run(json::Array entries, BlobSource& source, Progress progress) {
    ImportRecord record;
    const int total = int(entries.size());
    // Pipelined: while one batch's index texts are derived on a worker, the next batch's entries are read
    // and their blobs fetched; the UI thread only reads, checks and writes.
    std::optional<Batch> deriving;
    for (int start = 0; start < total; start += kBatch) {
        Batch batch{.end = std::min(total, start + kBatch)};
        for (int i = start; i < batch.end; ++i) {
            try {
                if (auto prepared = co_await prepare(std::as_const(entries)[i], source, record))
                    batch.items.append(std::move(*prepared));
                else
                    ++record.skipped;
            } catch (const std::exception& e) {
                ++record.failed;
                qCWarning(lcImport) << "entry" << i << "not imported:" << e.what();
            }
        }
        batch.texts = deriveInBackground(batch.items);
        if (deriving) co_await finish(std::move(*deriving), record, progress, total);
        deriving = std::move(batch);
    }
    if (deriving) co_await finish(std::move(*deriving), record, progress, total);
    if (progress) progress(total, total);
    co_return record;
}

} // namespace tesra::backup
