#pragma once

#include "crypto/background.h"
#include "data/backup/backup_records.h"
#include "data/backup/batch_writer.h"
#include "data/store/index_text.h"
#include "models/tesra.h"
#include "util/json/json_value.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <memory>

namespace tesra::blobs {
class BlobFolder;
}

namespace tesra::store {
class TesraDb;
}

namespace tesra::backup {

class BlobSource;

// Adds the items of a backup or an export to the store, keeping every item already present. Entries go in
// batches: their blobs are fetched and their index texts derived on workers, then the batch is written in one
// transaction (by a BatchWriter, off the UI thread for a store file), so a restore interrupted halfway keeps
// what it finished. One bad entry counts as failed and the rest go on.
class ItemImporter {
public:
    // Entries written in one transaction. Each commit leaves a full-text segment of its own to merge, and the
    // smaller they are the more often each term is written again (a 100,000-item restore took about 1.6 times as
    // long in batches of 100); a write of the UI thread (a capture) waits for the batch under way.
    static constexpr int kBatch = 250;
    static constexpr int kProgressEvery = 25;
    // Batches read ahead of the writer, their blobs fetched meanwhile: enough for the files of a large backup
    // to be fetched while the writer goes on with the entries after them.
    static constexpr std::size_t kPreparedAhead = 8;
    // Blob fetches running at once; each holds its blob twice (sealed and plain) while it runs.
    static constexpr int kBlobFetches = 3;

    // Raised, `stop` ends the import at its next batch: the batch being written is finished and kept, blobs not
    // fetched yet are not, and run() throws ImportStopped. Read on the blob workers too.
    using StopFlag = std::shared_ptr<const std::atomic<bool>>;

    ItemImporter(store::TesraDb& db, const blobs::BlobFolder& blobs, bool queuePushes, StopFlag stop = {});
    ~ItemImporter();
    ItemImporter(const ItemImporter&) = delete;
    ItemImporter& operator=(const ItemImporter&) = delete;

    // Reports progress after every 25th entry and once more with (total, total) at the end. Throws ImportStopped
    // when stopped.
    QCoro::Task<ImportRecord> run(json::Array entries, const BlobSource& source, Progress progress);

    // The item of an import entry. Throws json::TypeError when `uid` or `created_at` is missing or any key has
    // the wrong type, and when the blob key or an attachment id could name a file outside the blob folder:
    // both come from a file someone else may have written.
    [[nodiscard]] static models::Tesra _fromJson(const json::Object& entry);

    using BlobJob = QFuture<crypto::BackgroundOutcome<bool>>;
    struct Prepared {
        models::Tesra item;
        bool haveBlob = false;
        bool fillsRedacted = false;
        // Fetching the blob or unpacking its attachments on a worker: whether the blob is here afterwards.
        std::optional<BlobJob> blob;
        bool fetches = false;     // this entry's job fetches the blob (counted once in the record)
        bool sharesFetch = false; // an earlier entry of the import fetches the same blob
        bool failed = false;
    };

private:
    struct Batch {
        QList<Prepared> items;
        QFuture<crypto::BackgroundOutcome<QList<store::IndexText>>> texts;
        int start = 0;
        int end = 0;
        // Whether its blob jobs are all done.
        [[nodiscard]] bool blobsIn() const;
        // The blobs its entries fetch into the blob folder.
        [[nodiscard]] QSet<QString> fetchedKeys() const;
    };
    struct Writing {
        BatchWriter::Job job;
        int entries = 0; // done once it is written
    };

    // The entry ready to write, its blob job started, or none when the store already has its uid.
    std::optional<Prepared> prepare(const json::Value& entry, const BlobSource& source);
    [[nodiscard]] bool fillsRedacted(const models::Tesra& incoming);
    // The batch of the entries from `start`, their blob jobs and index texts started.
    Batch prepareBatch(const json::Array& entries, int start, const BlobSource& source, ImportRecord& record);
    // Waits for the batch's blob jobs (an entry whose blob could not be fetched fails) and index texts.
    QCoro::Task<QList<BatchWriter::Row>> rowsOf(Batch batch, ImportRecord& record);
    // Waits for a batch to be written, counts it in `record` and `done` and reports progress.
    static QCoro::Task<void> written(Writing writing, ImportRecord& record, int& done, const Progress& progress,
                                     int total);
    // Once stopped: the blob jobs still running finish, then the files of `fetched` that no stored item names go.
    QCoro::Task<void> dropUnnamed(QSet<QString> fetched);

    [[nodiscard]] bool stopped() const { return m_stop && m_stop->load(); }

    store::TesraDb& m_db;
    const blobs::BlobFolder& m_blobs;
    bool m_queuePushes;
    StopFlag m_stop;
    QThreadPool m_blobPool;
    // The blobs this import fetches, by key: a later entry of the same blob waits for the same job.
    QHash<QString, BlobJob> m_fetching;
};

} // namespace tesra::backup
