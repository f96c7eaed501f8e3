#pragma once

#include "crypto/background.h"
#include "data/backup/backup_records.h"
#include "data/store/index_text.h"
#include "models/tesra.h"
#include "util/json/json_value.h"

#include <QCoroTask>

namespace tesra::repo {
class BlobFolder;
}

namespace tesra::store {
class TesraDb;
}

namespace tesra::backup {

class BlobSource;

// Adds the items of a backup or an export to the store, keeping every item already present. Entries go in
// batches of 25: their blobs are fetched and their index texts derived on workers, then the batch is written
// in one transaction, so a restore interrupted halfway keeps what it finished and the UI loop gets a turn
// between batches. One bad entry counts as failed and the rest go on.
class ItemImporter {
public:
    static constexpr int kBatch = 25;

    ItemImporter(store::TesraDb& db, const repo::BlobFolder& blobs, bool queuePushes)
        : m_db(db), m_blobs(blobs), m_queuePushes(queuePushes) {}

    // Reports progress after every 25th entry and once more with (total, total) at the end.
    QCoro::Task<ImportRecord> run(json::Array entries, BlobSource& source, Progress progress);

    // The item of an import entry. Throws json::TypeError when `uid` or `created_at` is missing or any key has
    // the wrong type, and when the blob key or an attachment id could name a file outside the blob folder:
    // both come from a file someone else may have written.
    [[nodiscard]] static models::Tesra _fromJson(const json::Object& entry);

    struct Prepared {
        models::Tesra item;
        bool haveBlob = false;
        bool fillsRedacted = false;
    };

private:
    struct Batch {
        QList<Prepared> items;
        QFuture<crypto::BackgroundOutcome<QList<store::IndexText>>> texts;
        int end = 0; // entries done once it is written
    };

    // The entry ready to write, or none when the store already has its uid.
    QCoro::Task<std::optional<Prepared>> prepare(json::Value entry, BlobSource& source, ImportRecord& record);
    [[nodiscard]] bool fillsRedacted(const models::Tesra& incoming);
    void write(const QList<Prepared>& batch, const QList<store::IndexText>& texts, ImportRecord& record);
    // Waits for the batch's index texts, writes it in one transaction and reports progress.
    QCoro::Task<void> finish(Batch batch, ImportRecord& record, Progress progress, int total);

    store::TesraDb& m_db;
    const repo::BlobFolder& m_blobs;
    bool m_queuePushes;
};

} // namespace tesra::backup
