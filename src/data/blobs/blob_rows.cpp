/*
 * Keeps blob files and the rows that name them in step, by looking a key up and by undoing a file
 * whose row fails.
 */
#include "data/blobs/blob_rows.h"

#include "data/blobs/blob_folder.h"
#include "data/sqlite/statement.h"
#include "data/store/tesra_db.h"

namespace tesra::blobs {

bool blobKeyInUse(store::TesraDb& db, const QString& key) {
    auto st = db.connection().prepare(QStringLiteral("SELECT 1 FROM tesras WHERE blob_key = ?1 LIMIT 1"));
    st.bind(1, key);
    return st.step();
}

void storeWithNewBlob(store::TesraDb& db, const BlobFolder& blobs, const models::Tesra& item, bool queuePush) {
    try {
        db.upsert(item, item.blobKey.has_value(), queuePush);
    } catch (...) {
        // Derived files go too, so no attachment outlives the failed row.
        blobs.deleteFiles(item.blobKey);
        throw;
    }
}

} // namespace tesra::blobs
