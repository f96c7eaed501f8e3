// Item editing: text, title, note and tags, keeping in the Vault, delete and undo, notes with attachments,
// attachment edits, and the tag operations of the tags sheet.
#include "data/repo/local_desk_repo.h"

#include "data/repo/blobs/blob_rows.h"
#include "data/repo/capture/item_fields.h"
#include "data/repo/edit/caption_rule.h"
#include "data/repo/edit/edited_tags.h"
#include "data/store/ai/attachment_text_store.h"
#include "data/store/ai/enrichment_levels.h"
#include "data/store/tags/tag_counts.h"
#include "data/store/tags/tag_edits.h"
#include "data/store/tally/item_tally.h"
#include "data/store/tally/tag_tally.h"
#include "data/store/tesra_db.h"
#include "data/sync/engine/sync_engine.h"
#include "models/files/attachment_bundle.h"
#include "models/normalize_tag.h"
#include "models/white_space.h"

namespace tesra::repo {

namespace {

// The secret tag is what masks an item; it may not be renamed or deleted as an automatic tag.
bool refusedSecretTagOp(const QString& tag, bool userTags) { return !userTags && tag.toLower() == models::kSecretTag; }

std::optional<QString> nonEmpty(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

QList<models::Attachment> newAttachments(const QList<PickedFile>& files) {
    QList<models::Attachment> attachments;
    for (const PickedFile& f : files)
        attachments.append({.id = newUuid(), .name = f.name, .mime = nonEmpty(f.mime), .size = f.bytes.size()});
    return attachments;
}

} // namespace

QCoro::Task<void> LocalDeskRepo::updateMeta(Tesra item, QStringList userTags, std::optional<QString> title,
                                            std::optional<QString> note, std::optional<QString> content,
                                            std::optional<QStringList> tags) {
    const std::optional<Tesra> stored = m_db ? m_db->getByUid(item.uid) : std::nullopt;
    // An item deleted while its editor was open stays deleted: writing the editor's copy would bring it back.
    if (m_db && !stored) co_return;
    const Tesra current = stored.value_or(item);
    // A secret's text is masked in the editor; what comes back must never replace the real one.
    if (content && (current.kind != models::Kind::string || current.isSecret() || models::isBlank(*content) ||
                    content == current.content))
        content.reset();

    std::optional<QStringList> requested;
    if (tags) requested = requestedTags(current, item, *tags);
    std::optional<QStringList> newTags = requested;
    models::TesraChanges changes{.note = note, .title = title, .updatedAt = nowSecs(), .userTags = userTags};
    if (content) {
        const QStringList suppressed = m_db ? store::TagEdits(*m_db).suppressedTags(current.uid) : QStringList();
        newTags = retaggedForText(requested.value_or(current.tags), *content, suppressed, m_prefs.maskSecrets);
        const auto keptRich = current.rich ? current.rich->forPlain(content) : std::nullopt;
        changes.clearRich = current.rich.has_value() && !keptRich;
        changes.content = content;
        changes.preview = previewLine(*content);
        if (!current.blobKey) changes.byteSize = models::textByteSize(*content, keptRich, current.voice);
    }
    changes.tags = newTags;
    const Tesra updated = current.copyWith(changes);
    if (!m_db) co_return;
    m_db->upsert(updated, false, queueFlag());

    if (requested) {
        store::TagEdits edits(*m_db);
        if (const auto suppressed = suppressedAfterEdit(current.tags, *requested, edits.suppressedTags(current.uid)))
            edits.setSuppressedTags(current.uid, *suppressed);
    }
    const bool titleChanged = title && title != current.title;
    const bool noteChanged = note && note != current.note;
    if (current.kind == models::Kind::string && (content || titleChanged || noteChanged)) {
        store::EnrichmentLevels(*m_db).setEnrichLevel(current.uid, 0);
        startEnrichment();
    }
    refreshWindow();
    notifyListeners();
    kickSync();
}

void LocalDeskRepo::writeKept(const Tesra& item, bool keep) {
    const Tesra kept = item.copyWith({.promoted = keep, .updatedAt = nowSecs()});
    m_db->upsert(kept, false, queueFlag());
    // The caption rule looks at the item as it is now stored, kept or not.
    queueCaptionIfNeeded(kept);
    refreshWindow();
    notifyListeners();
    kickSync();
}

QCoro::Task<void> LocalDeskRepo::promote(Tesra item, bool keep) {
    // The flag goes onto the item as it is stored now: the caller's copy may predate a note or title saved
    // meanwhile, and an item deleted meanwhile stays deleted.
    const std::optional<Tesra> stored = m_db ? m_db->getByUid(item.uid) : std::nullopt;
    if (stored) writeKept(*stored, keep);
    co_return;
}

bool LocalDeskRepo::promoteLast() {
    if (!m_db) return false;
    const auto uid = m_db->mostRecentUid();
    const auto item = uid ? m_db->getByUid(*uid) : std::nullopt;
    if (!item) return false;
    writeKept(*item, true);
    return true;
}

void LocalDeskRepo::promoteAllExisting() {
    if (!m_db) return;
    store::EnrichmentLevels levels(*m_db);
    for (const Tesra& item : m_db->allRows()) {
        if (item.promoted) continue;
        const Tesra kept = item.copyWith({.promoted = true, .updatedAt = nowSecs()});
        m_db->upsert(kept, false, queueFlag());
        if (shouldRequeueForLabel(kept, true, m_prefs.describeItems)) levels.setEnrichLevel(kept.uid, 0);
    }
    refreshWindow();
    notifyListeners();
    kickSync();
}

void LocalDeskRepo::queueCaptionIfNeeded(const Tesra& item, bool bulk) {
    if (m_db && shouldRequeueForLabel(item, bulk, m_prefs.describeItems))
        store::EnrichmentLevels(*m_db).setEnrichLevel(item.uid, 0);
}

void LocalDeskRepo::setAutoVault(bool on) {
    changePref([on](Preferences& p) { p.autoVault = on; });
    if (on) promoteAllExisting();
}

QCoro::Task<void> LocalDeskRepo::deleteItem(Tesra item) {
    if (!m_db) co_return;
    const std::optional<QString> key = m_db->getByUid(item.uid).value_or(item).blobKey;
    m_db->deleteAndQueue(item.uid, nowSecs(), queueFlag());
    forgetItems({item.uid});
    deleteBlobFilesIfUnused(key);
    refreshWindow();
    notifyListeners();
    kickSync();
}

QCoro::Task<void> LocalDeskRepo::restore(Tesra item, std::optional<QByteArray> blob) {
    if (!m_db) co_return;
    bool haveBlob = false;
    if (item.blobKey && blob && m_blobs.write(*item.blobKey, *blob)) {
        haveBlob = true;
        // The server may have dropped it with the delete; the next push uploads it again.
        m_sync->forgetUploaded(*item.blobKey);
    }
    m_db->clearOpsForUid(item.uid);
    m_db->upsert(item.copyWith({.updatedAt = nowSecs()}), haveBlob, queueFlag());
    refreshWindow();
    notifyListeners();
    kickSync();
}

QCoro::Task<bool> LocalDeskRepo::createNote(QString content, QList<PickedFile> files, bool keep,
                                            std::optional<QString> title, QStringList userTags) {
    if (!m_db) co_return false;
    const QString text = models::trimWhiteEnd(content);
    const bool blank = models::isBlank(text);
    if (blank && files.isEmpty()) co_return false;

    Tesra item;
    item.byteSize = text.toUtf8().size();
    if (!files.isEmpty()) {
        QList<QByteArray> parts;
        for (const PickedFile& f : files)
            parts.append(f.bytes);
        const QByteArray bundle = files::packBundle(parts);
        // Text-only notes have no limit; with attachments the bundle is what is charged.
        if (bundle.size() > m_prefs.maxItemBytes()) co_return false;
        item.blobKey = newUuid();
        if (!m_blobs.write(*item.blobKey, bundle)) co_return false;
        item.byteSize = bundle.size();
        item.attachments = newAttachments(files);
    }
    item.uid = newUuid();
    item.createdAt = nowSecs();
    item.updatedAt = nowSecs();
    item.kind = models::Kind::string;
    item.source = models::Source::upload;
    item.promoted = keep || m_prefs.autoVault;
    item.device = deviceLabel();
    if (!blank) item.tags = detectedTags(text, m_prefs.maskSecrets);
    item.userTags = userTags;
    if (title) item.title = nonEmpty(models::trimWhite(*title));
    if (!blank) item.content = text;
    if (!blank)
        item.preview = previewLine(text);
    else if (!item.attachments.isEmpty())
        item.preview = item.attachments.first().name;
    storeWithNewBlob(*m_db, m_blobs, item, queueFlag());
    if (item.blobKey) {
        m_blobs.unpackBundle(item);
        startAttachmentText(item.uid);
    }
    enforceRetention();
    refreshWindow();
    notifyListeners();
    kickSync();
    co_return true;
}

QCoro::Task<models::AttachmentEditResult> LocalDeskRepo::updateAttachments(Tesra item, QList<PickedFile> added,
                                                                           QSet<QString> removeIds) {
    using models::AttachmentEditResult;
    if (!m_db) co_return AttachmentEditResult::unsupported;
    if (added.isEmpty() && removeIds.isEmpty()) co_return AttachmentEditResult::ok;
    Tesra current = m_db->getByUid(item.uid).value_or(item);
    if (current.kind != models::Kind::string) co_return AttachmentEditResult::unsupported;

    QList<models::Attachment> kept;
    for (const models::Attachment& a : current.attachments) {
        if (!removeIds.contains(a.id)) kept.append(a);
    }
    QList<QByteArray> parts;
    if (!kept.isEmpty()) {
        QPointer<LocalDeskRepo> self(this);
        const bool present = co_await ensureBlob(current);
        if (!self || !m_db) co_return AttachmentEditResult::bundleUnavailable;
        const auto bundle = present ? m_blobs.read(current.blobKey) : std::nullopt;
        if (!bundle) co_return AttachmentEditResult::bundleUnavailable;
        for (const models::Attachment& a : kept) {
            const auto slice = files::sliceAttachment(*bundle, current.attachments, a.id);
            if (!slice) co_return AttachmentEditResult::bundleUnavailable;
            parts.append(slice->toByteArray());
        }
    }
    const QList<models::Attachment> attachments = kept + newAttachments(added);
    for (const PickedFile& f : added)
        parts.append(f.bytes);

    Tesra updated = current;
    updated.attachments = attachments;
    updated.updatedAt = nowSecs();
    if (!attachments.isEmpty()) {
        const QByteArray bundle = files::packBundle(parts);
        if (bundle.size() > m_prefs.maxItemBytes()) co_return AttachmentEditResult::tooLarge;
        updated.blobKey = newUuid();
        if (!m_blobs.write(*updated.blobKey, bundle)) co_return AttachmentEditResult::bundleUnavailable;
        updated.byteSize = bundle.size();
    } else {
        updated.blobKey.reset();
        updated.byteSize = models::textByteSize(current.content.value_or(QString()), current.rich, current.voice);
    }
    if (!current.content || models::isBlank(*current.content))
        updated.preview = attachments.isEmpty() ? std::nullopt : std::optional(attachments.first().name);

    storeWithNewBlob(*m_db, m_blobs, updated, queueFlag());
    if (updated.blobKey)
        m_db->markBlobLocal(updated.uid);
    else
        m_db->markBlobMissing(updated.uid);
    if (current.blobKey != updated.blobKey) {
        deleteBlobFilesIfUnused(current.blobKey);
        if (current.blobKey) m_sync->forgetUploaded(*current.blobKey);
    }
    store::AttachmentTextStore(*m_db).clearAttachmentText(updated.uid);
    if (updated.blobKey) {
        m_blobs.unpackBundle(updated);
        startAttachmentText(updated.uid);
    }
    refreshWindow();
    notifyListeners();
    kickSync();
    co_return AttachmentEditResult::ok;
}

// ---- Tags ----

QCoro::Task<void> LocalDeskRepo::addCustomTag(QString tag) {
    const QString normalised = models::normalizeTag(tag);
    if (normalised.isEmpty() || m_prefs.customTags.contains(normalised)) co_return;
    m_prefs.customTags.insert(normalised);
    savePrefs();
    notifyListeners();
}

QCoro::Task<int> LocalDeskRepo::renameTag(QString oldTag, QString newTag, bool userTags) {
    if (refusedSecretTagOp(oldTag, userTags) || refusedSecretTagOp(newTag, userTags)) co_return 0;
    const int changed = m_db ? store::TagEdits(*m_db).renameTag(oldTag, newTag, userTags) : 0;
    if (userTags && m_prefs.customTags.remove(oldTag)) {
        if (!newTag.isEmpty()) m_prefs.customTags.insert(newTag);
        savePrefs();
    }
    refreshWindow();
    notifyListeners();
    co_return changed;
}

QCoro::Task<int> LocalDeskRepo::deleteTag(QString tag, bool userTags) {
    if (refusedSecretTagOp(tag, userTags)) co_return 0;
    const int changed = m_db ? store::TagEdits(*m_db).deleteTag(tag, userTags) : 0;
    if (userTags && m_prefs.customTags.remove(tag)) savePrefs();
    refreshWindow();
    notifyListeners();
    co_return changed;
}

QHash<QString, int> LocalDeskRepo::tagCounts(const QStringList& tags, bool vaultOnly) const {
    return m_db ? store::TagTally::counts(m_db->connection(), tags, vaultOnly) : QHash<QString, int>();
}

TesraRepo::TagFrequencies LocalDeskRepo::tagFrequencies(bool vaultOnly) const {
    TagFrequencies frequencies;
    if (m_db) {
        const store::TagFrequencies stored = store::TagCounts(*m_db).tagFrequencies(vaultOnly);
        frequencies.automatic = stored.automatic;
        frequencies.user = stored.user;
    }
    for (const QString& tag : m_prefs.customTags) {
        if (!frequencies.user.contains(tag)) frequencies.user.insert(tag, 0);
    }
    return frequencies;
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
