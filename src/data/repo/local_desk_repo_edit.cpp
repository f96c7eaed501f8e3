// Item editing: the editor changes the items (EditorAnswers hands it the screens' edits), the repository decides
// what follows. The plain reads of the store live here too.
#include "data/repo/local_desk_repo.h"

#include "data/repo/edit/item_editor.h"
#include "data/repo/enrich/enrichment.h"
#include "data/repo/parts/editor_answers.h"
#include "data/repo/results/result_window.h"
#include "data/store/tally/item_tally.h"
#include "data/store/tesra_db.h"
#include "data/sync/engine/sync_engine.h"

namespace tesra::repo {

// Wires the editor to the rest of the repository through callbacks that capture `this` and look
// their members up only when called. So m_results, m_sync and m_enrichment have to exist by the
// first edit that uses them, not when this runs, and a part replaced later is picked up without
// rewiring.
void LocalDeskRepo::createEditor(const ItemParts& parts) {
    m_editor = std::make_unique<ItemEditor>(EditContext{
        .parts = parts,
        .savePrefs = [this] { m_settings.save(); },
        .refresh = [this] { refreshWindow(); },
        .notify = [this] { notifyListeners(); },
        .kickSync = [this] { kickSync(); },
        .forgetItems = [this](const QStringList& uids) { forgetItems(uids); },
        .reinstate = [this](const QString& uid) { m_results->reinstateRanked(uid); },
        .deleteBlobFilesIfUnused = [this](const std::optional<QString>& key) { deleteBlobFilesIfUnused(key); },
        .forgetUploaded = [this](const QString& key) { m_sync->forgetUploaded(key); },
        .ensureBlob = [this](Tesra item) { return ensureBlob(std::move(item)); },
        .enforceRetention = [this] { enforceRetention(); },
        .startEnrichment =
            [this] {
                // Without an enrichment part this callback does nothing, so the editor need not
                // know whether there is one.
                if (m_enrichment) m_enrichment->cycle().start();
            },
        .startAttachmentText =
            [this](const QString& uid) {
                // The same check as above, made at each call because the part can be absent.
                if (m_enrichment) m_enrichment->documents().startAttachmentText(uid);
            },
    });
    // EditorAnswers is built on a reference to the editor, so the editor comes first. The
    // forwarders below use m_edits without a null check and rely on this method having run.
    m_edits = std::make_unique<EditorAnswers>(*m_editor);
}

// Without an open store the answer is an empty list, the same as for a store with no rows.
QList<Tesra> LocalDeskRepo::all() const { return m_db ? m_db->allRows() : QList<Tesra>(); }

// Counts the unheld items from the store's tally, limited to `cap`: with a cap of 500, 12000 items
// answer 500 and 30 answer 30.
int LocalDeskRepo::itemCountUpTo(int cap) const {
    if (!m_db || cap <= 0) return 0;
    // The minimum is taken in 64 bits and narrowed afterwards; since `cap` is an int, the result
    // fits however large the tally is.
    return int(std::min<qint64>(store::ItemTally::read(m_db->connection()).unheld, cap));
}

std::optional<Tesra> LocalDeskRepo::byUid(const QString& uid) const {
    return m_db ? m_db->getByUid(uid) : std::nullopt;
}

// Swaps a copy whose content may be cut for the stored row of the same uid, so that textOf and
// putOnClipboard work on the full text. Any other copy comes back without a store read.
Tesra LocalDeskRepo::whole(Tesra item) const {
    if (!item.contentMayBeCut()) return item;
    // Not stored (any more): the caller's copy is all there is.
    return byUid(item.uid).value_or(std::move(item));
}

// The item is completed before its text is taken; otherwise a cut copy would yield shortened text.
QCoro::Task<std::optional<QString>> LocalDeskRepo::textOf(Tesra item) { co_return textOfItem(whole(std::move(item))); }

// `n` counts from 1, so 0 and below find nothing. The store first answers only a uid and the row
// is then read by it; either step can come up empty.
std::optional<Tesra> LocalDeskRepo::nthMostRecent(int n) const {
    if (!m_db || n < 1) return std::nullopt;
    const auto uid = m_db->nthMostRecentUid(n);
    return uid ? m_db->getByUid(*uid) : std::nullopt;
}

// ItemEditing: each answered by the editing part.
QCoro::Task<void> LocalDeskRepo::updateMeta(Tesra item, models::TesraChanges edit) {
    // Not a coroutine itself: the editing part's task is handed on, with the arguments moved into
    // the call.
    return m_edits->updateMeta(std::move(item), std::move(edit));
}
QCoro::Task<void> LocalDeskRepo::promote(Tesra item, bool keep) { return m_edits->promote(std::move(item), keep); }
QCoro::Task<void> LocalDeskRepo::deleteItem(Tesra item) { return m_edits->deleteItem(std::move(item)); }
QCoro::Task<void> LocalDeskRepo::restore(Tesra item, std::optional<QByteArray> blob) {
    return m_edits->restore(std::move(item), std::move(blob));
}
QCoro::Task<bool> LocalDeskRepo::createNote(QString content, QList<PickedFile> files, bool keep,
                                            std::optional<QString> title, QStringList userTags) {
    return m_edits->createNote(std::move(content), std::move(files), keep, std::move(title), std::move(userTags));
}
QCoro::Task<models::AttachmentEditResult> LocalDeskRepo::updateAttachments(Tesra item, QList<PickedFile> added,
                                                                           QSet<QString> removeIds) {
    return m_edits->updateAttachments(std::move(item), std::move(added), std::move(removeIds));
}
QCoro::Task<void> LocalDeskRepo::addCustomTag(QString tag) { return m_edits->addCustomTag(std::move(tag)); }
QCoro::Task<int> LocalDeskRepo::deleteTag(QString tag, bool userTags) {
    return m_edits->deleteTag(std::move(tag), userTags);
}
QCoro::Task<int> LocalDeskRepo::renameTag(QString oldTag, QString newTag, bool userTags) {
    return m_edits->renameTag(std::move(oldTag), std::move(newTag), userTags);
}
QHash<QString, int> LocalDeskRepo::tagCounts(const QStringList& tags, bool vaultOnly) const {
    return m_edits->tagCounts(tags, vaultOnly);
}
TesraRepo::TagFrequencies LocalDeskRepo::tagFrequencies(bool vaultOnly) const {
    return m_edits->tagFrequencies(vaultOnly);
}

} // namespace tesra::repo
