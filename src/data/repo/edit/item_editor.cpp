/*
 * Carries out a user's edits on stored items: it reads the item as stored, builds a changed copy,
 * writes it back with a new update time and queues a push when pushes are on. Blob files are
 * written before the row that names them, and old ones are dropped only after the row has moved on
 * or gone, so a failed step leaves the stored item as it was. Item edits end in edited(), which
 * updates the window, the listeners and sync; tag operations do their own refresh and notify.
 * Setting an item's enrichment level to 0 is how an edit asks for a new analysis.
 */
#include "data/repo/edit/item_editor.h"

#include "data/blobs/blob_folder.h"
#include "data/blobs/blob_rows.h"
#include "data/prefs/preferences.h"
#include "data/repo/capture/item_fields.h"
#include "data/repo/edit/caption_rule.h"
#include "data/repo/edit/edited_tags.h"
#include "data/store/ai/attachment_text_store.h"
#include "data/store/ai/enrichment_levels.h"
#include "data/store/tags/tag_counts.h"
#include "data/store/tags/tag_edits.h"
#include "data/store/tally/tag_tally.h"
#include "data/store/tesra_db.h"
#include "models/files/attachment_bundle.h"
#include "models/normalize_tag.h"
#include "models/white_space.h"
#include "util/time/clock.h"

#include <algorithm>

namespace tesra::repo {

namespace {

// The secret tag is what masks an item; it may not be renamed or deleted as an automatic tag.
bool refusedSecretTagOp(const QString& tag, bool userTags) { return !userTags && tag.toLower() == models::kSecretTag; }

// Turns an empty string into no value, so a file without a MIME type and a title of white space
// only are both stored as none.
std::optional<QString> nonEmpty(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// The list keeps the order of the files. Callers pack the bytes in that same order, and the two
// must agree because attachments are later cut out of the bundle with the help of this list.
QList<models::Attachment> newAttachments(const QList<PickedFile>& files) {
    QList<models::Attachment> attachments;
    for (const PickedFile& f : files)
        attachments.append({.id = newUuid(), .name = f.name, .mime = nonEmpty(f.mime), .size = f.bytes.size()});
    return attachments;
}

} // namespace

// The refresh comes first so that a listener reading the window on notification finds the edited
// rows.
void ItemEditor::edited() {
    m_ctx.refresh();
    m_ctx.notify();
    m_ctx.kickSync();
}

// The stored row is the base of the edit; the caller's copy only shows which tags the editor
// started from, or stands in when there is no store. In that case nothing is written.
void ItemEditor::updateMeta(const Tesra& item, const models::TesraChanges& edit) {
    std::optional<QString> content = edit.content;
    const std::optional<QString>& title = edit.title;
    const std::optional<QString>& note = edit.note;
    const std::optional<QStringList>& tags = edit.tags;
    store::TesraDb* db = m_ctx.parts.store();
    const std::optional<Tesra> stored = db ? db->getByUid(item.uid) : std::nullopt;
    // An item deleted while its editor was open stays deleted: writing the editor's copy would bring it back.
    if (db && !stored) return;
    const Tesra current = stored.value_or(item);
    // A secret's text is masked in the editor; what comes back must never replace the real one.
    if (content && (current.kind != models::Kind::string || current.isSecret() || models::isBlank(*content) ||
                    content == current.content))
        content.reset();

    // Kept apart from newTags, which may gain or lose detector tags below: only what the user
    // asked for may decide what is suppressed.
    std::optional<QStringList> requested;
    if (tags) requested = requestedTags(current, item, *tags);
    std::optional<QStringList> newTags = requested;
    models::TesraChanges changes{
        .note = note, .title = title, .updatedAt = m_ctx.parts.clock.nowSecs(), .userTags = edit.userTags};
    if (content) {
        const QStringList suppressed = db ? store::TagEdits(*db).suppressedTags(current.uid) : QStringList();
        newTags =
            retaggedForText(requested.value_or(current.tags), *content, suppressed, m_ctx.parts.prefs.maskSecrets);
        // When the rich form yields nothing for the new plain text it is cleared, and the byte
        // size is then counted without it.
        const auto keptRich = current.rich ? current.rich->forPlain(content) : std::nullopt;
        changes.clearRich = current.rich.has_value() && !keptRich;
        changes.content = content;
        changes.preview = previewLine(*content);
        // An item with a blob is charged for its bundle, so a text change leaves its size alone.
        if (!current.blobKey) changes.byteSize = models::textByteSize(*content, keptRich, current.voice);
    }
    changes.tags = newTags;
    const Tesra updated = current.copyWith(changes);
    if (!db) return;
    db->upsert(updated, false, m_ctx.parts.queuePushes());

    if (requested) {
        store::TagEdits edits(*db);
        // Compared with the tags from before the edit: with a and b stored and only a requested, b
        // becomes suppressed, and a later analysis does not add it again.
        if (const auto suppressed = suppressedAfterEdit(current.tags, *requested, edits.suppressedTags(current.uid)))
            edits.setSuppressedTags(current.uid, *suppressed);
    }
    // Title, note and content are what a text item is analysed by, so a change to one of them
    // makes the earlier analysis outdated. A tag edit alone does not.
    const bool titleChanged = title && title != current.title;
    const bool noteChanged = note && note != current.note;
    if (current.kind == models::Kind::string && (content || titleChanged || noteChanged)) {
        store::EnrichmentLevels(*db).setEnrichLevel(current.uid, 0);
        m_ctx.startEnrichment();
    }
    edited();
}

// Needs an open store, which the callers check, and an item just read from it: the whole row is
// written, so an older copy would undo newer edits.
void ItemEditor::writeKept(const Tesra& item, bool keep) {
    const Tesra kept = item.copyWith({.promoted = keep, .updatedAt = m_ctx.parts.clock.nowSecs()});
    m_ctx.parts.store()->upsert(kept, false, m_ctx.parts.queuePushes());
    // The caption rule looks at the item as it is now stored, kept or not.
    queueCaptionIfNeeded(kept, false);
    edited();
}

void ItemEditor::promote(const Tesra& item, bool keep) {
    // The caller's copy may predate a note or title saved meanwhile.
    store::TesraDb* db = m_ctx.parts.store();
    // Without a store there is no stored row either, so this one lookup covers both cases.
    const std::optional<Tesra> stored = db ? db->getByUid(item.uid) : std::nullopt;
    if (stored) writeKept(*stored, keep);
}

// Also false when there is no store.
bool ItemEditor::promoteLast() {
    store::TesraDb* db = m_ctx.parts.store();
    if (!db) return false;
    const auto uid = db->mostRecentUid();
    const auto item = uid ? db->getByUid(*uid) : std::nullopt;
    if (!item) return false;
    writeKept(*item, true);
    return true;
}

// Writes the rows itself instead of calling writeKept, so that the window, the listeners and sync
// are touched once at the end and not for each item.
void ItemEditor::promoteAllExisting() {
    store::TesraDb* db = m_ctx.parts.store();
    if (!db) return;
    store::EnrichmentLevels levels(*db);
    for (const Tesra& item : db->allRows()) {
        // Items already kept are skipped, so their update time does not move and no push is queued
        // for them.
        if (item.promoted) continue;
        const Tesra kept = item.copyWith({.promoted = true, .updatedAt = m_ctx.parts.clock.nowSecs()});
        db->upsert(kept, false, m_ctx.parts.queuePushes());
        if (shouldRequeueForLabel(kept, true, m_ctx.parts.prefs.describeItems)) levels.setEnrichLevel(kept.uid, 0);
    }
    edited();
}

// Only sets the level back to 0; it does not start the enrichment run.
void ItemEditor::queueCaptionIfNeeded(const Tesra& item, bool bulk) {
    store::TesraDb* db = m_ctx.parts.store();
    if (db && shouldRequeueForLabel(item, bulk, m_ctx.parts.prefs.describeItems))
        store::EnrichmentLevels(*db).setEnrichLevel(item.uid, 0);
}

void ItemEditor::deleteItem(const Tesra& item) {
    store::TesraDb* db = m_ctx.parts.store();
    if (!db) return;
    // Read before the delete, since the row is gone afterwards. The stored key is preferred
    // because an attachment edit gives the item a new one that the caller's copy may lack.
    const std::optional<QString> key = db->getByUid(item.uid).value_or(item).blobKey;
    db->deleteAndQueue(item.uid, m_ctx.parts.clock.nowSecs(), m_ctx.parts.queuePushes());
    m_ctx.forgetItems({item.uid});
    // Has to follow the delete: until then the item's own row still names the key, and the files
    // would count as used.
    m_ctx.deleteBlobFilesIfUnused(key);
    edited();
}

// Writes the caller's copy back as a row. When the blob is not given or cannot be written, the
// item still returns, marked as having no local blob.
void ItemEditor::restore(const Tesra& item, const std::optional<QByteArray>& blob) {
    store::TesraDb* db = m_ctx.parts.store();
    if (!db) return;
    bool haveBlob = false;
    if (item.blobKey && blob && m_ctx.parts.blobs.write(*item.blobKey, *blob)) {
        haveBlob = true;
        // The server may have dropped it with the delete; the next push uploads it again.
        m_ctx.forgetUploaded(*item.blobKey);
    }
    // Drops the operations still queued for the item, the delete among them, before the upsert
    // queues its own push.
    db->clearOpsForUid(item.uid);
    // With pushes on and the clock at 100, a copy updated at 105 gets max(100, 106) + 1 = 107, and
    // one updated at 90 gets 101. With pushes off both get 100.
    qint64 restoredAt = m_ctx.parts.clock.nowSecs();
    // The delete may have gone out already, stamped up to a second after this copy's time (a copy from a clock
    // ahead of this one, or of this very second): the restored copy must be newer than that delete everywhere.
    if (m_ctx.parts.queuePushes()) restoredAt = std::max(restoredAt, item.updatedAt + 1) + 1;
    db->upsert(item.copyWith({.updatedAt = restoredAt}), haveBlob, m_ctx.parts.queuePushes());
    // Calling an empty std::function throws. This hook may be unset; the other hooks are called
    // without a test and must be set.
    if (m_ctx.reinstate) m_ctx.reinstate(item.uid);
    edited();
}

// Returns false, with no row stored, when there is no store, when there is neither text nor a
// file, when the bundle is over the limit or when its file cannot be written.
bool ItemEditor::createNote(const QString& content, const QList<PickedFile>& files, bool keep,
                            const std::optional<QString>& title, const QStringList& userTags) {
    store::TesraDb* db = m_ctx.parts.store();
    if (!db) return false;
    // Only the end is trimmed, so the indentation of a first line survives.
    const QString text = models::trimWhiteEnd(content);
    const bool blank = models::isBlank(text);
    if (blank && files.isEmpty()) return false;

    Tesra item;
    // Counts UTF-8 bytes, not characters: a lone "é" is 2. With attachments the bundle size
    // replaces it below.
    item.byteSize = text.toUtf8().size();
    if (!files.isEmpty()) {
        QList<QByteArray> parts;
        for (const PickedFile& f : files)
            parts.append(f.bytes);
        const QByteArray bundle = files::packBundle(parts);
        // Text-only notes have no limit; with attachments the bundle is what is charged.
        if (bundle.size() > m_ctx.parts.prefs.maxItemBytes()) return false;
        item.blobKey = newUuid();
        // Written before the row exists, so a failure here leaves no item that names a missing
        // file.
        if (!m_ctx.parts.blobs.write(*item.blobKey, bundle)) return false;
        item.byteSize = bundle.size();
        item.attachments = newAttachments(files);
    }
    item.uid = newUuid();
    item.createdAt = m_ctx.parts.clock.nowSecs();
    item.updatedAt = m_ctx.parts.clock.nowSecs();
    item.kind = models::Kind::string;
    item.source = models::Source::upload;
    item.promoted = keep || m_ctx.parts.prefs.autoVault;
    item.device = m_ctx.parts.deviceLabel();
    if (!blank) item.tags = detectedTags(text, m_ctx.parts.prefs.maskSecrets);
    item.userTags = userTags;
    if (title) item.title = nonEmpty(models::trimWhite(*title));
    if (!blank) item.content = text;
    // A note without text shows the name of its first file instead.
    if (!blank)
        item.preview = previewLine(text);
    else if (!item.attachments.isEmpty())
        item.preview = item.attachments.first().name;
    blobs::storeWithNewBlob(*db, m_ctx.parts.blobs, item, m_ctx.parts.queuePushes());
    if (item.blobKey) {
        m_ctx.parts.blobs.unpackBundle(item);
        m_ctx.startAttachmentText(item.uid);
    }
    // Runs once the new row is stored, so that it counts, and before edited(), so that the
    // refreshed window shows the outcome.
    m_ctx.enforceRetention();
    edited();
    return true;
}

// The arguments are taken by value because the coroutine may be suspended during a download, when
// references to the caller's objects could dangle. Until the new bundle is written, each early
// return leaves the stored item unchanged.
QCoro::Task<models::AttachmentEditResult> ItemEditor::updateAttachments(Tesra item, QList<PickedFile> added,
                                                                        QSet<QString> removeIds) {
    using models::AttachmentEditResult;
    if (!m_ctx.parts.store()) co_return AttachmentEditResult::unsupported;
    if (added.isEmpty() && removeIds.isEmpty()) co_return AttachmentEditResult::ok;
    Tesra current = m_ctx.parts.store()->getByUid(item.uid).value_or(item);
    if (current.kind != models::Kind::string) co_return AttachmentEditResult::unsupported;

    QList<models::Attachment> kept;
    for (const models::Attachment& a : current.attachments) {
        if (!removeIds.contains(a.id)) kept.append(a);
    }
    QList<QByteArray> parts;
    // The old bundle is needed only for attachments that stay; when all are removed, nothing is
    // downloaded.
    if (!kept.isEmpty()) {
        // Taken before the suspension and held in the coroutine, so it can be asked afterwards
        // without touching this object, which may be gone.
        const Lifetime::Watch watch = m_lifetime.watch();
        const bool present = co_await m_ctx.ensureBlob(current);
        // The repository may have gone while the bundle was fetched.
        if (!watch.alive() || !m_ctx.parts.store()) co_return AttachmentEditResult::bundleUnavailable;
        const auto bundle = present ? m_ctx.parts.blobs.read(current.blobKey) : std::nullopt;
        if (!bundle) co_return AttachmentEditResult::bundleUnavailable;
        for (const models::Attachment& a : kept) {
            // Gets the full old list, not the kept one, because the bundle was packed from all of
            // them. One slice that cannot be cut ends the edit.
            const auto slice = files::sliceAttachment(*bundle, current.attachments, a.id);
            if (!slice) co_return AttachmentEditResult::bundleUnavailable;
            parts.append(slice->toByteArray());
        }
    }
    // Must match the order of parts, kept ones first. With a, b and c stored, removing b and
    // adding d gives a, c, d in both lists.
    const QList<models::Attachment> attachments = kept + newAttachments(added);
    for (const PickedFile& f : added)
        parts.append(f.bytes);

    Tesra updated = current;
    updated.attachments = attachments;
    updated.updatedAt = m_ctx.parts.clock.nowSecs();
    if (!attachments.isEmpty()) {
        const QByteArray bundle = files::packBundle(parts);
        if (bundle.size() > m_ctx.parts.prefs.maxItemBytes()) co_return AttachmentEditResult::tooLarge;
        // A new key leaves the old bundle intact while the stored row still names it.
        updated.blobKey = newUuid();
        if (!m_ctx.parts.blobs.write(*updated.blobKey, bundle)) co_return AttachmentEditResult::bundleUnavailable;
        updated.byteSize = bundle.size();
    } else {
        updated.blobKey.reset();
        updated.byteSize = models::textByteSize(current.content.value_or(QString()), current.rich, current.voice);
    }
    // Such an item is previewed by its first attachment's name, so the preview has to follow the
    // list. An item with text keeps its preview.
    if (!current.content || models::isBlank(*current.content))
        updated.preview = attachments.isEmpty() ? std::nullopt : std::optional(attachments.first().name);

    store::TesraDb& db = *m_ctx.parts.store();
    blobs::storeWithNewBlob(db, m_ctx.parts.blobs, updated, m_ctx.parts.queuePushes());
    if (updated.blobKey)
        db.markBlobLocal(updated.uid);
    else
        db.markBlobMissing(updated.uid);
    // Comes after the row was stored under the new key, as the old one would otherwise still be in
    // use.
    if (current.blobKey != updated.blobKey) {
        m_ctx.deleteBlobFilesIfUnused(current.blobKey);
        if (current.blobKey) m_ctx.forgetUploaded(*current.blobKey);
    }
    // The stored text was read from the former attachments; it is cleared before reading starts
    // again for the new bundle.
    store::AttachmentTextStore(db).clearAttachmentText(updated.uid);
    if (updated.blobKey) {
        m_ctx.parts.blobs.unpackBundle(updated);
        m_ctx.startAttachmentText(updated.uid);
    }
    edited();
    co_return AttachmentEditResult::ok;
}

// ---- Tags ----

void ItemEditor::addCustomTag(const QString& tag) {
    const QString normalised = models::normalizeTag(tag);
    // A tag that normalises to nothing or is already known causes no save and no notification.
    if (normalised.isEmpty() || m_ctx.parts.prefs.customTags.contains(normalised)) return;
    m_ctx.parts.prefs.customTags.insert(normalised);
    m_ctx.savePrefs();
    m_ctx.notify();
}

int ItemEditor::renameTag(const QString& oldTag, const QString& newTag, bool userTags) {
    // Both names are checked, so an automatic tag can be renamed neither from "secret" nor to it,
    // in any case of letters. User tags are free to use the word.
    if (refusedSecretTagOp(oldTag, userTags) || refusedSecretTagOp(newTag, userTags)) return 0;
    store::TesraDb* db = m_ctx.parts.store();
    const int changed = db ? store::TagEdits(*db).renameTag(oldTag, newTag, userTags) : 0;
    // Done whatever the store changed, since a custom tag may be on no item at all. An empty new
    // name simply drops it.
    if (userTags && m_ctx.parts.prefs.customTags.remove(oldTag)) {
        if (!newTag.isEmpty()) m_ctx.parts.prefs.customTags.insert(newTag);
        m_ctx.savePrefs();
    }
    m_ctx.refresh();
    m_ctx.notify();
    return changed;
}

int ItemEditor::deleteTag(const QString& tag, bool userTags) {
    if (refusedSecretTagOp(tag, userTags)) return 0;
    store::TesraDb* db = m_ctx.parts.store();
    const int changed = db ? store::TagEdits(*db).deleteTag(tag, userTags) : 0;
    if (userTags && m_ctx.parts.prefs.customTags.remove(tag)) m_ctx.savePrefs();
    m_ctx.refresh();
    m_ctx.notify();
    return changed;
}

QHash<QString, int> ItemEditor::tagCounts(const QStringList& tags, bool vaultOnly) const {
    store::TesraDb* db = m_ctx.parts.store();
    return db ? store::TagTally::counts(db->connection(), tags, vaultOnly) : QHash<QString, int>();
}

TesraRepo::TagFrequencies ItemEditor::tagFrequencies(bool vaultOnly) const {
    TesraRepo::TagFrequencies frequencies;
    if (store::TesraDb* db = m_ctx.parts.store()) {
        const store::TagFrequencies stored = store::TagCounts(*db).tagFrequencies(vaultOnly);
        frequencies.automatic = stored.automatic;
        frequencies.user = stored.user;
    }
    for (const QString& tag : m_ctx.parts.prefs.customTags) {
        // Custom tags that no item carries are listed with a count of 0; a count from the store is
        // never overwritten.
        if (!frequencies.user.contains(tag)) frequencies.user.insert(tag, 0);
    }
    return frequencies;
}

} // namespace tesra::repo
