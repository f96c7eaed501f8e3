// Item editing's entries: the editor changes the items, the repository decides what follows. The plain reads of
// single items live here too.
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

QCoro::Task<void> LocalDeskRepo::updateMeta(Tesra item, QStringList userTags, std::optional<QString> title,
                                            std::optional<QString> note, std::optional<QString> content,
                                            std::optional<QStringList> tags) {
    m_editor->updateMeta(item, userTags, title, note, std::move(content), tags);
    co_return;
}

QCoro::Task<void> LocalDeskRepo::promote(Tesra item, bool keep) {
    m_editor->promote(item, keep);
    co_return;
}

QCoro::Task<void> LocalDeskRepo::deleteItem(Tesra item) {
    m_editor->deleteItem(item);
    co_return;
}

QCoro::Task<void> LocalDeskRepo::restore(Tesra item, std::optional<QByteArray> blob) {
    m_editor->restore(item, blob);
    co_return;
}

QCoro::Task<bool> LocalDeskRepo::createNote(QString content, QList<PickedFile> files, bool keep,
                                            std::optional<QString> title, QStringList userTags) {
    co_return m_editor->createNote(content, files, keep, title, userTags);
}

QCoro::Task<models::AttachmentEditResult> LocalDeskRepo::updateAttachments(Tesra item, QList<PickedFile> added,
                                                                           QSet<QString> removeIds) {
    return m_editor->updateAttachments(std::move(item), std::move(added), std::move(removeIds));
}

QCoro::Task<void> LocalDeskRepo::addCustomTag(QString tag) {
    m_editor->addCustomTag(tag);
    co_return;
}

QCoro::Task<int> LocalDeskRepo::renameTag(QString oldTag, QString newTag, bool userTags) {
    co_return m_editor->renameTag(oldTag, newTag, userTags);
}

QCoro::Task<int> LocalDeskRepo::deleteTag(QString tag, bool userTags) { co_return m_editor->deleteTag(tag, userTags); }

QHash<QString, int> LocalDeskRepo::tagCounts(const QStringList& tags, bool vaultOnly) const {
    return m_editor->tagCounts(tags, vaultOnly);
}

TesraRepo::TagFrequencies LocalDeskRepo::tagFrequencies(bool vaultOnly) const {
    return m_editor->tagFrequencies(vaultOnly);
}

// ---- Reads ----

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
