// The sync engine's side of the desktop repository: thin delegation to the engine, and what it tells back.
#include "data/repo/local_desk_repo.h"

#include "data/sync/engine/sync_engine.h"

namespace tesra::repo {

bool LocalDeskRepo::vaultKeyHeld() const { return m_sync->syncEnabled(); }

std::optional<QUrl> LocalDeskRepo::apiUrl(const QString& path) const { return m_sync->apiUrl(path); }

QHash<QByteArray, QByteArray> LocalDeskRepo::requestHeaders() const { return m_sync->requestHeaders(); }

void LocalDeskRepo::kickSync() {
    if (m_db) m_sync->kick();
}

} // namespace tesra::repo
