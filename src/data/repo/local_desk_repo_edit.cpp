// Item editing: the editor changes the items (EditFacade hands it the screens' edits), the repository decides
// what follows. The plain reads of the store live here too.
#include "data/repo/local_desk_repo.h"

#include "data/repo/edit/item_editor.h"
#include "data/repo/enrich/enrichment.h"
#include "data/store/tally/item_tally.h"
#include "data/store/tesra_db.h"
#include "data/sync/engine/sync_engine.h"

namespace tesra::repo {

void LocalDeskRepo::createEditor(const ItemParts& parts) {
    m_editor = std::make_unique<ItemEditor>(EditContext{
        .parts = parts,
        .savePrefs = [this] { m_settings.save(); },
        .refresh = [this] { refreshWindow(); },
        .notify = [this] { notifyListeners(); },
        .kickSync = [this] { kickSync(); },
        .forgetItems = [this](const QStringList& uids) { forgetItems(uids); },
        .deleteBlobFilesIfUnused = [this](const std::optional<QString>& key) { deleteBlobFilesIfUnused(key); },
        .forgetUploaded = [this](const QString& key) { m_sync->forgetUploaded(key); },
        .ensureBlob = [this](Tesra item) { return ensureBlob(std::move(item)); },
        .enforceRetention = [this] { enforceRetention(); },
        .startEnrichment =
            [this] {
                if (m_enrichment) m_enrichment->cycle().start();
            },
        .startAttachmentText =
            [this](const QString& uid) {
                if (m_enrichment) m_enrichment->documents().startAttachmentText(uid);
            },
    });
}

QList<Tesra> LocalDeskRepo::all() const { return m_db ? m_db->allRows() : QList<Tesra>(); }

int LocalDeskRepo::itemCountUpTo(int cap) const {
    if (!m_db || cap <= 0) return 0;
    return int(std::min<qint64>(store::ItemTally::read(m_db->connection()).unheld, cap));
}

std::optional<Tesra> LocalDeskRepo::byUid(const QString& uid) const {
    return m_db ? m_db->getByUid(uid) : std::nullopt;
}

std::optional<Tesra> LocalDeskRepo::nthMostRecent(int n) const {
    if (!m_db || n < 1) return std::nullopt;
    const auto uid = m_db->nthMostRecentUid(n);
    return uid ? m_db->getByUid(*uid) : std::nullopt;
}

} // namespace tesra::repo
