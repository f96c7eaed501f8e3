/*
 * Turns files and attachments into stored, searchable text. Both extraction paths pick a kind,
 * look for a local file, check that a reader exists and await readDocument, then fetch the item
 * again before writing, because it may have changed during the wait. File text goes into the item
 * itself, attachment text into its own store and this device's AI record. The start methods and
 * the timer run these coroutines unawaited under an error guard; m_busy covers just the backlog
 * pass.
 */
#include "data/repo/enrich/document_text.h"

#include "data/ai/ai_settings.h"
#include "data/ai/kestle_sidecar.h"
#include "data/blobs/blob_folder.h"
#include "data/prefs/preferences.h"
#include "data/repo/capture/item_fields.h"
#include "data/repo/enrich/ai_account.h"
#include "data/repo/enrich/analysis_merge.h"
#include "data/repo/enrich/document_kind.h"
#include "data/repo/enrich/enrichment_host.h"
#include "data/store/tesra_db.h"
#include "models/white_space.h"
#include "platform/log/error_guard.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace tesra::repo {

namespace {

// The first `limit` characters and "…"; a surrogate pair is never split.
QString cut(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    qsizetype keep = limit;
    // With a limit of 5 and an emoji in units 4 and 5, counted from 0, unit 4 is a high surrogate,
    // so 4 units and the ellipsis remain. The limit must be at least 1 for this index to be valid.
    if (text.at(keep - 1).isHighSurrogate()) --keep;
    return text.left(keep) + QChar(0x2026);
}

std::optional<QString> readUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    // A read that breaks off midway counts as a failure, so a partial text is not taken for the
    // whole.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return QString::fromUtf8(bytes); // malformed sequences become U+FFFD
}

} // namespace

DocumentText::DocumentText(const EnrichmentDeps& deps)
    : m_d(deps), m_texts(deps.db), m_records(deps.db), m_levels(deps.db), m_tagEdits(deps.db) {}

// Defined here because the header only forward-declares TimerHandle, and the unique_ptr member
// needs the complete type to destroy it.
DocumentText::~DocumentText() = default;

bool DocumentText::canRead(const QString& kind) const { return isPlainTextKind(kind) || m_d.ai.sidecar(); }

QCoro::Task<std::optional<QString>> DocumentText::readDocument(QString path, QString kind) {
    std::optional<QString> text;
    if (isPlainTextKind(kind)) {
        text = readUtf8(path);
    } else if (ai::KestleSidecar* sidecar = m_d.ai.sidecar()) {
        const auto answer = co_await sidecar->classifyPath(path, QStringLiteral("file"), ai::ClassifyOptions{});
        // An answer without text becomes "", which keeps "read, but holds nothing" apart from
        // "could not be read"; extractAttachmentText treats the two differently.
        if (answer) text = answer->extractedText.value_or(QString());
    }
    if (text) text = models::trimWhite(*text);
    co_return text;
}

QCoro::Task<void> DocumentText::extractDocText(models::Tesra item) {
    if (item.kind != models::Kind::file) co_return;
    const auto kind = docExt(item.filename, item.mime);
    const auto path = m_d.blobs.pathIfExists(item.blobKey);
    if (!kind || !path || !canRead(*kind)) co_return;
    const auto read = co_await readDocument(*path, *kind);
    if (!read || read->isEmpty()) co_return;
    const QString text = cut(*read, kFileTextLimit);

    // Read again: a text that arrived meanwhile (an edit, another extraction) stays.
    const auto current = m_d.db.getByUid(item.uid);
    if (!current || (current->content && !current->content->isEmpty())) co_return;
    QStringList tags = current->tags;
    QSet<QString> skip;
    // Compared in lower case on both sides: a found "Invoice" is not added beside an existing
    // "invoice", nor when that tag is suppressed for this item.
    for (const QString& tag : current->tags + m_tagEdits.suppressedTags(item.uid))
        skip.insert(tag.toLower());
    for (const QString& tag : extractedTextTags(text, m_d.prefs.maskSecrets)) {
        if (!skip.contains(tag.toLower())) tags << tag;
    }
    const QString preview = current->preview && !current->preview->isEmpty() ? *current->preview : previewLine(text);
    const models::Tesra updated =
        current->copyWith({.content = text, .preview = preview, .tags = tags, .updatedAt = m_d.clock.nowSecs()});
    m_d.db.upsert(updated, true, m_d.account.vaultKeyHeld());
    m_d.host.refreshWindow();
    m_d.host.notifyChanged();
    m_d.host.kickSync();
}

std::optional<QString> DocumentText::attachmentCachePath(const std::optional<QString>& blobKey,
                                                         const QString& attachmentId) const {
    const auto path = m_d.blobs.attachmentFilePath(blobKey, attachmentId);
    if (!path || !QFileInfo(*path).isFile()) return std::nullopt;
    return path;
}

QCoro::Task<void> DocumentText::extractAttachmentText(models::Tesra item) {
    if (item.attachments.isEmpty()) co_return;
    bool complete = true;
    QStringList parts;
    for (const models::Attachment& attachment : item.attachments) {
        const auto kind = docExt(attachment.name, attachment.mime);
        // An attachment of unknown kind leaves `complete` true, since trying again later would not
        // make it readable.
        if (!kind) continue;
        auto path = attachmentCachePath(item.blobKey, attachment.id);
        if (!path) {
            // The file may just not be unpacked yet, so the bundle is unpacked once and the path
            // looked up a second time.
            m_d.blobs.unpackBundle(item);
            path = attachmentCachePath(item.blobKey, attachment.id);
        }
        if (!path || !canRead(*kind)) {
            complete = false;
            continue;
        }
        const auto text = co_await readDocument(*path, *kind);
        // A read that failed may work next time; a document without text never will.
        if (!text) complete = false;
        if (!text || text->isEmpty()) continue;
        // "a.txt" holding "x" and "b.md" holding "y" end up as "a.txt\nx\n\nb.md\ny". The limit
        // applies to each attachment, so the joined text grows with their number.
        parts << attachment.name + u'\n' + cut(*text, kAttachmentTextLimit);
    }
    // With one unreadable attachment and nothing else, this leaves without storing. If another
    // attachment gave text, that text is stored despite the gap. If all were read and empty, "" is
    // stored as the result.
    if (parts.isEmpty() && !complete) co_return;

    const QString joined = parts.join(QStringLiteral("\n\n"));
    // A text read from an older bundle does not describe the attachments the item has now.
    const auto current = m_d.db.getByUid(item.uid);
    if (!current || current->blobKey != item.blobKey) co_return;
    m_texts.setAttachmentText(item.uid, joined);
    publishAttachmentText(item.uid, joined);
    if (!joined.isEmpty()) {
        m_d.host.refreshWindow();
        m_d.host.notifyChanged();
    }
}

void DocumentText::publishAttachmentText(const QString& uid, const QString& text) {
    if (!m_d.account.vaultKeyHeld()) return;
    const auto deviceId = m_d.account.deviceId();
    const auto record = m_records.aiRecord(uid);
    if (record && record->aiBy != deviceId) return;
    // An existing record of this device is copied with the new text. Without one, a record is
    // created that carries the item's current level, or 0 when none is known.
    const models::AiRecord mine = record ? record->copyWith(text)
                                         : models::AiRecord{.uid = uid,
                                                            .aiAt = m_d.clock.nowSecs(),
                                                            .aiLevel = m_levels.enrichLevelOf(uid).value_or(0),
                                                            .aiBy = deviceId,
                                                            .attText = text};
    m_records.putAiRecord(mine, true);
}

QCoro::Task<void> DocumentText::backlogExtractPass() {
    if (m_busy) co_return;
    // Set before the first wait, so a pass requested while this one is suspended returns at once.
    // The handler below clears it again, otherwise one error would block later passes.
    m_busy = true;
    try {
        for (const models::Tesra& item : m_texts.filesNeedingText()) {
            if (docExt(item.filename, item.mime)) co_await extractDocText(item);
        }
        for (const QString& uid : m_texts.attachmentsNeedingText()) {
            // The uids were listed before the waits of earlier rounds, so the item is fetched only
            // now, and one deleted meanwhile is skipped.
            if (const auto item = m_d.db.getByUid(uid)) co_await extractAttachmentText(*item);
        }
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
}

void DocumentText::startDocText(const QString& uid) {
    // The coroutine takes the item by value: it may still be running after this function returns
    // and the local copy here is gone.
    if (const auto item = m_d.db.getByUid(uid))
        (void)platform::guarded(extractDocText(*item), QStringLiteral("document text"));
}

void DocumentText::startAttachmentText(const QString& uid) {
    if (const auto item = m_d.db.getByUid(uid))
        (void)platform::guarded(extractAttachmentText(*item), QStringLiteral("attachment text"));
}

void DocumentText::scheduleBacklogPass(std::chrono::milliseconds delay) {
    // One handle is kept, so scheduling again replaces the previous one.
    m_backlogTimer = m_d.timers.singleShot(
        delay, [this] { (void)platform::guarded(backlogExtractPass(), QStringLiteral("document text backlog")); });
}

} // namespace tesra::repo
