#pragma once

#include <QString>

namespace tesra::store {
class TesraDb;
}

namespace tesra::models {
struct Tesra;
}

namespace tesra::blobs {

class BlobFolder;

// Whether any stored item (kept, held or history) still names the blob key; its files must stay then.
[[nodiscard]] bool blobKeyInUse(store::TesraDb& db, const QString& key);

// Writes a new item whose blob file was just written; the file goes again when the row cannot be stored, and
// the store's error passes on.
void storeWithNewBlob(store::TesraDb& db, const BlobFolder& blobs, const models::Tesra& item, bool queuePush);

} // namespace tesra::blobs
