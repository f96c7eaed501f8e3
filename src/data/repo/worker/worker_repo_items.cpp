// Item changes: applied in memory at once, written to the cache file, then pushed through the outbox. An item
// has at most one queued operation; a newer one replaces it.
#include "data/repo/worker/worker_repo.h"

#include "crypto/tesra_crypto.h"
#include "data/repo/memory/list_ops.h"
#include "data/sync/push/item_envelope.h"
#include "data/tagging/heuristic_tags.h"
#include "models/files/attachment_bundle.h"
#include "models/files/file_type.h"
#include "util/time/clock.h"

#include <QUuid>

namespace tesra::repo {

// Trimming comes first, so leading blank lines do not give an empty preview. A line of 100 UTF-16
// units stays whole; one of 101 becomes its first 100 plus the ellipsis.
QString WorkerRepo::previewLine(const QString& text) {
    const QString line = text.trimmed().section(u'\n', 0, 0);
    return line.size() > 100 ? line.left(100) + u'\u2026' : line;
}

// The new operation goes to the end, not into the old one's place: with u1 and u2 queued, another
// operation for u1 leaves u2, u1.
void WorkerRepo::queueOperation(json::Object op) {
    const QString uid = op.value(QStringLiteral("uid")).stringOr();
    m_outbox.removeIf(
        [&](const json::Object& queued) { return queued.value(QStringLiteral("uid")).stringOr() == uid; });
    m_outbox.append(std::move(op));
}

// Keeps the item's place in the list, which is ordered by creation time; updateMeta and promote
// leave that time alone. An unknown uid changes nothing.
void WorkerRepo::replaceListed(const Tesra& item) {
    for (Tesra& listed : m_items) {
        if (listed.uid == item.uid) listed = item;
    }
}

// Does nothing without the vault key, since the item could not be sealed. The index and the view
// are updated before sealing suspends, so the change shows without waiting for the cipher or the
// network.
QCoro::Task<void> WorkerRepo::push(Tesra item) {
    if (!m_masterKey) co_return;
    const auto alive = m_lifetime.watch();
    m_index->upsert(item);
    publish();
    const json::Object sealed =
        co_await crypto::TesraCrypto::sealTesraPayload(*m_masterKey, item.uid, sync::itemPayload(item));
    co_await alive;
    const json::Object envelope = sync::itemEnvelope(item, sealed);
    // The position is looked up after the await, as the list may have changed meanwhile. A known
    // uid is overwritten in place, which keeps the arrival order; a new one gets the size before
    // the append, so with three envelopes stored it is recorded at 3.
    if (const auto at = m_envelopeAt.constFind(item.uid); at != m_envelopeAt.cend()) {
        m_envelopes[*at] = envelope;
    } else {
        m_envelopeAt.insert(item.uid, m_envelopes.size());
        m_envelopes.append(envelope);
    }
    queueOperation({{QStringLiteral("op"), QStringLiteral("put")},
                    {QStringLiteral("uid"), item.uid},
                    {QStringLiteral("env"), envelope}});
    setQueueState();
    // Saved before the flush, so the change does not depend on the network answering.
    co_await saveCache();
    co_await alive;
    co_await flushOutbox();
}

// Builds on the stored item and takes only the uid from the caller's copy, so an outdated copy
// cannot bring old fields back. An item that is no longer listed is left alone.
QCoro::Task<void> WorkerRepo::updateMeta(Tesra item, models::TesraChanges edit) {
    const std::optional<Tesra> stored = byUid(item.uid);
    if (!stored) co_return;
    const std::optional<QString>& content = edit.content;
    models::TesraChanges changes{.note = edit.note,
                                 .tags = edit.tags,
                                 .title = edit.title,
                                 .updatedAt = m_deps.clock.nowSecs(),
                                 .userTags = edit.userTags};
    // A secret's text never changes from here, and a blank text is no edit.
    if (content && !stored->isSecret() && !content->trimmed().isEmpty()) {
        changes.content = content;
        changes.preview = previewLine(*content);
        // With a blob, byteSize is not the size of the text (createNote stores the bundle's size
        // there), so a text edit must not replace it.
        if (!stored->blobKey) changes.byteSize = textByteSize(*content, stored->rich, stored->voice);
    }
    const Tesra changed = stored->copyWith(changes);
    replaceListed(changed);
    co_await push(changed);
}

QCoro::Task<void> WorkerRepo::promote(Tesra item, bool keep) {
    const std::optional<Tesra> stored = byUid(item.uid);
    if (!stored) co_return;
    const Tesra changed = stored->copyWith({.promoted = keep, .updatedAt = m_deps.clock.nowSecs()});
    replaceListed(changed);
    co_await push(changed);
}

// Needs no vault key, because a delete carries just the uid and a time. A put still queued for the
// item is dropped by queueOperation. The blob file stays in its folder.
QCoro::Task<void> WorkerRepo::deleteItem(Tesra item) {
    const auto alive = m_lifetime.watch();
    m_items.removeIf([&](const Tesra& listed) { return listed.uid == item.uid; });
    m_index->remove(item.uid);
    forgetEnvelope(item.uid);
    queueOperation({{QStringLiteral("op"), QStringLiteral("delete")},
                    {QStringLiteral("uid"), item.uid},
                    {QStringLiteral("deleted_at"), m_deps.clock.nowSecs()}});
    setQueueState();
    publish();
    co_await saveCache();
    co_await alive;
    co_await flushOutbox();
}

QCoro::Task<void> WorkerRepo::restore(Tesra item, std::optional<QByteArray> blob) {
    if (!m_masterKey || byUid(item.uid)) co_return;
    const auto alive = m_lifetime.watch();
    // push would replace a queued delete anyway, but the upload below may take long, and a sync
    // pass in between could still send it.
    m_outbox.removeIf([&](const json::Object& op) {
        return op.value(QStringLiteral("uid")).stringOr() == item.uid &&
               op.value(QStringLiteral("op")).stringOr() == QLatin1String("delete");
    });
    const Tesra copy = item.copyWith({.updatedAt = m_deps.clock.nowSecs()});
    // The blob goes first: the item is listed and pushed only once its bytes were sent, refused or
    // queued.
    if (copy.blobKey && blob) {
        co_await keepAndUpload(copy, *blob);
        co_await alive;
        // Restored twice while the upload ran: the first one stands.
        if (byUid(copy.uid)) co_return;
    }
    m_items.prepend(copy);
    co_await push(copy);
}

QCoro::Task<bool> WorkerRepo::createNote(QString content, QList<PickedFile> files, bool, std::optional<QString> title,
                                         QStringList userTags) {
    if (!m_masterKey) co_return false;
    QString text = content;
    // Only trailing white space is cut, so an indented first line keeps its indent: "  a \n"
    // becomes "  a".
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    const bool blank = text.trimmed().isEmpty();
    if (blank && files.isEmpty()) co_return false;
    const auto newId = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces); };
    Tesra note;
    std::optional<QByteArray> bundle;
    QStringList tags;
    if (!files.isEmpty()) {
        QList<QByteArray> parts;
        for (const PickedFile& file : files)
            parts.append(file.bytes);
        // The bundle is packed in the order of the files, and the attachments below are listed in
        // that same order. Keep the two in step, as sliceAttachment finds a file from just the
        // bundle and that list.
        bundle = files::packBundle(parts);
        // The limit applies to the packed bundle: 104,857,600 bytes pass, one more is refused.
        // Nothing has been listed yet, so a refusal leaves no trace.
        if (bundle->size() > maxItemBytes()) co_return false;
        note.blobKey = newId();
        for (const PickedFile& file : files) {
            note.attachments.append(models::Attachment{
                .id = newId(), .name = file.name, .mime = file.mime, .size = qint64(file.bytes.size())});
            for (const QString& chip : files::fileTypeChips(file.name)) {
                if (!tags.contains(chip)) tags.append(chip);
            }
        }
        note.byteSize = bundle->size();
    } else {
        // Counted in UTF-8 bytes, not characters: "é" counts as 2. With files, the bundle's size
        // stands alone and the text is not added.
        note.byteSize = text.toUtf8().size();
    }
    if (!blank) {
        // Detected tags follow the file type chips, and a tag found both ways is kept once.
        for (const QString& tag : tagging::detectTags(text)) {
            if (!tags.contains(tag)) tags.append(tag);
        }
    }
    const qint64 now = m_deps.clock.nowSecs();
    note.uid = newId();
    note.createdAt = note.updatedAt = now;
    note.kind = models::Kind::string;
    note.source = models::Source::upload;
    // Notes made here always go to the Vault.
    note.promoted = true;
    note.device = QStringLiteral("Phone");
    if (title && !title->trimmed().isEmpty()) note.title = title->trimmed();
    if (!blank) {
        note.content = text;
        note.preview = previewLine(text);
    } else {
        // There is a first file here, because a blank note without files was turned away above.
        note.preview = files.first().name;
    }
    note.tags = tags;
    note.userTags = userTags;
    // The creation time is now, so the front is the right place in a list kept newest first.
    m_items.prepend(note);
    m_index->upsert(note);
    publish();
    (void)finishNote(note, std::move(bundle));
    // finishNote was started but not awaited: a QCoro task begins at once and runs on after its
    // handle is dropped. True therefore says that the note is listed, not that it was uploaded.
    co_return true;
}

// The blob comes before the push, so a key that had to be queued is already in m_blobOutbox when
// push saves the cache. The note is taken by value because createNote has returned by the time
// this resumes.
QCoro::Task<void> WorkerRepo::finishNote(Tesra note, std::optional<QByteArray> bundle) {
    const auto alive = m_lifetime.watch();
    if (bundle) {
        co_await keepAndUpload(note, *bundle);
        co_await alive;
    }
    co_await push(std::move(note));
}

// Empty tags and exact duplicates are ignored; the comparison is case-sensitive.
QCoro::Task<void> WorkerRepo::addCustomTag(QString tag) {
    if (!tag.isEmpty() && !m_customTags.contains(tag)) m_customTags.append(tag);
    co_return;
}

// Tag edits stay in memory: the envelopes keep the server's tags, so the next load shows those again.
QCoro::Task<int> WorkerRepo::deleteTag(QString tag, bool userTags) {
    m_customTags.removeAll(tag);
    // std::nullopt as the replacement removes the tag instead of renaming it.
    const int changed = retagInPlace(m_items, tag, std::nullopt, userTags);
    // One tag may sit on many items, so the whole index is rebuilt, and before publish, so that
    // whoever reads on that signal finds current results.
    m_index->rebuild();
    publish();
    co_return changed;
}

// Takes the same path as deleteTag with a replacement given; no operation is queued for the
// changed items.
QCoro::Task<int> WorkerRepo::renameTag(QString oldTag, QString newTag, bool userTags) {
    const int changed = retagInPlace(m_items, oldTag, newTag, userTags);
    m_index->rebuild();
    publish();
    co_return changed;
}

} // namespace tesra::repo
