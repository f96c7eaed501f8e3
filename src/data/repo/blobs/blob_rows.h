#pragma once

#include <QString>

namespace tesra::store {
class TesraDb;
}

namespace tesra::repo {

// Whether any stored item (kept, held or history) still names the blob key; its files must stay then.
[[nodiscard]] bool blobKeyInUse(store::TesraDb& db, const QString& key);

} // namespace tesra::repo
