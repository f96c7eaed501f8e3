// The capture pipeline: copied text, images, files and dictations become stored, tagged items, and the same
// content is refreshed rather than stored twice.
#include "data/repo/local_desk_repo.h"

#include "data/repo/enrich/document_text.h"
#include "data/repo/enrich/enrichment_cycle.h"

#include "data/repo/capture/item_fields.h"
#include "data/repo/capture/sampled_hash.h"
#include "data/store/tesra_db.h"
#include "data/tagging/heuristic_tags.h"
#include "models/files/file_type.h"
#include "models/white_space.h"
#include "util/time/clock.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tesra::repo {

namespace {

constexpr qsizetype kMaxStackPaths = 20;

void appendOnce(QStringList& tags, const std::optional<QString>& tag) {
    if (tag && !tag->isEmpty() && !tags.contains(*tag)) tags.append(*tag);
}

} // namespace

QStringList LocalDeskRepo::tagsFor(const QString& text) const {
    QStringList tags = tagging::detectTags(text);
    if (!m_prefs.maskSecrets) tags.removeAll(models::kSecretTag.toString());
    return tags;
}

void LocalDeskRepo::finishCapture() {
    enforceRetention();
    refreshWindow();
    notifyListeners();
    kickSync();
}

void LocalDeskRepo::keepContext(const QString& uid, const std::optional<models::CopyContext>& context) {
    if (!m_prefs.aiContext || !context || context->isEmpty()) return;
    m_db->setCopyContext(uid, context->trimmed(), nowSecs());
}

bool LocalDeskRepo::captureText(const QString& text, const TextCapture& options) {
    const QString trimmed = models::trimWhiteEnd(text);
    if (trimmed.isEmpty()) return false;
    std::optional<models::RichBody> rich = models::RichBody::capture(options.html, trimmed, options.rtf);
    const auto richHash = richMemoryHash(rich);
    if (m_capture.isLastText(trimmed, richHash)) return false;
    // Remembered before the store and size checks: a refused text still counts as the last one seen.
    m_capture.rememberText(trimmed, richHash);
    if (!m_db) return false;
    if (qint64(trimmed.toUtf8().size()) > m_prefs.maxItemBytes()) {
        if (onTooLarge) onTooLarge(m_prefs.maxItemMb);
        return false;
    }
    if (const auto known = m_db->uidByContent(trimmed)) {
        refreshKnownText(*known, rich, true, options.context);
        refreshWindow();
        notifyListeners();
        if (m_db->getByUid(*known)) kickSync();
        return false;
    }

    QStringList tags = tagsFor(trimmed);
    appendOnce(tags, options.sourceApp);
    const bool secret = tags.contains(models::kSecretTag);
    if (secret) rich.reset();
    Tesra item;
    item.uid = newUuid();
    item.createdAt = nowSecs();
    item.updatedAt = nowSecs();
    item.kind = models::Kind::string;
    item.source = options.source;
    item.promoted = m_prefs.autoVault || options.source != models::Source::clipboard;
    item.byteSize = models::textByteSize(trimmed, rich);
    item.device = deviceLabel();
    item.tags = tags;
    item.content = trimmed;
    item.preview = previewLine(trimmed);
    item.rich = rich;
    m_db->upsert(item, false, queueFlag());
    if (!secret) keepContext(item.uid, options.context);
    finishCapture();
    return true;
}

void LocalDeskRepo::refreshKnownText(const QString& uid, const std::optional<models::RichBody>& rich,
                                     bool keepCopyContext, const std::optional<models::CopyContext>& context) {
    if (rich && m_db->richOf(uid) != rich) {
        const auto item = m_db->getByUid(uid);
        if (item && !item->isSecret()) m_db->setRich(uid, *rich);
    }
    const qint64 now = nowSecs();
    m_db->touch(uid, now, queueFlag());
    if (m_prefs.personalRank) m_db->recordUse(uid, now);
    if (!keepCopyContext) return;
    const auto item = m_db->getByUid(uid);
    if (item && !item->isSecret() && !m_db->copyContextOf(uid)) keepContext(uid, context);
}

bool LocalDeskRepo::sameBlob(const std::optional<QString>& uid, const QByteArray& bytes) const {
    if (!uid || !m_db) return false;
    const auto item = m_db->getByUid(*uid);
    if (!item) return false;
    if (m_blobs.holds(item->blobKey, bytes)) return true;
    // An image in another format was stored converted to PNG: the converted form is what repeats.
    return item->kind == models::Kind::photo && !imageMimeOf(bytes) &&
           m_blobs.holds(item->blobKey, storedImage(bytes).bytes);
}

bool LocalDeskRepo::isRepeatOfLastBlob(qint64 hash, const QByteArray& bytes) const {
    // The sampled hash only reads a few dozen bytes; the stored bytes decide.
    return m_capture.lastBlobHash == hash && sameBlob(m_capture.lastBlobUid, bytes);
}

std::optional<QString> LocalDeskRepo::confirmedRecentBlob(qint64 hash, const QByteArray& bytes) {
    const auto uid = m_capture.recentBlobUid(hash, m_deps.clock->nowMs());
    if (!uid || !sameBlob(uid, bytes)) return std::nullopt;
    return uid;
}

bool LocalDeskRepo::captureImage(const QByteArray& bytes, const std::optional<QString>& sourceApp) {
    return captureBlob(QString(), bytes, sourceApp, true);
}

bool LocalDeskRepo::captureFile(const QString& path, const QByteArray& bytes) {
    return captureBlob(path, bytes, std::nullopt, false);
}

bool LocalDeskRepo::captureBlob(const QString& path, const QByteArray& bytes, const std::optional<QString>& sourceApp,
                                bool image) {
    const qint64 hash = sampledHash(bytes);
    if (isRepeatOfLastBlob(hash, bytes)) return false;
    if (const auto recent = confirmedRecentBlob(hash, bytes)) {
        m_capture.rememberBlob(hash, recent);
        return false;
    }
    m_capture.rememberBlob(hash, std::nullopt);
    if (!m_db) return false;
    if (qint64(bytes.size()) > m_prefs.maxItemBytes()) {
        if (onTooLarge) onTooLarge(m_prefs.maxItemMb);
        return false;
    }

    Tesra item;
    item.uid = newUuid();
    item.createdAt = nowSecs();
    item.updatedAt = nowSecs();
    item.promoted = m_prefs.autoVault;
    item.device = deviceLabel();
    item.blobKey = newUuid();
    QByteArray stored = bytes;
    if (image) {
        StoredImage converted = storedImage(bytes);
        stored = converted.bytes;
        const auto size = pngDimensions(stored);
        item.kind = models::Kind::photo;
        item.mime = converted.mime;
        item.tags = {QStringLiteral("photo")};
        if (size) item.tags.append(QStringLiteral("screenshot"));
        appendOnce(item.tags, sourceApp);
        item.preview = size ? QStringLiteral("Screenshot \u00b7 %1 \u00d7 %2").arg(size->width()).arg(size->height())
                            : QStringLiteral("Image");
    } else {
        const QString name = lastPathSegment(path);
        item.kind = models::Kind::file;
        item.filename = name;
        item.tags = files::fileTypeChips(name);
        item.preview = name;
    }
    item.byteSize = stored.size();
    // The blob is on disk before the row that names it.
    if (!m_blobs.write(*item.blobKey, stored)) return false;
    storeWithNewBlob(item);
    m_capture.rememberBlob(hash, item.uid);
    m_capture.rememberRecentBlob(hash, item.uid, m_deps.clock->nowMs());
    finishCapture();
    if (!image) startDocumentText(item.uid);
    return true;
}

void LocalDeskRepo::storeWithNewBlob(const Tesra& item) {
    try {
        m_db->upsert(item, item.blobKey.has_value(), queueFlag());
    } catch (...) {
        m_blobs.deleteFiles(item.blobKey);
        throw;
    }
}

VoiceCaptureResult LocalDeskRepo::captureVoice(const json::Object& voice, bool voiceNote, const QString& sessionId,
                                               const QString& sourceApp, const QString& text) {
    if (!m_db) throw VoiceCaptureError("The local vault is unavailable.");
    static const QRegularExpression sessionPattern(QStringLiteral("^[a-f0-9-]{36}$"));
    if (!sessionPattern.match(sessionId).hasMatch()) throw InvalidVoiceSession("Invalid voice session");
    if (const auto saved = m_db->getByUid(sessionId)) return {*saved};
    const QString trimmed = models::trimWhite(text);
    const qint64 size = models::textByteSize(trimmed, std::nullopt, voice);
    if (trimmed.isEmpty() || size > m_prefs.maxItemBytes())
        throw VoiceCaptureError("The voice note is empty or exceeds the item size limit.");

    Tesra item;
    item.uid = sessionId;
    item.createdAt = nowSecs();
    item.updatedAt = nowSecs();
    item.kind = models::Kind::string;
    item.source = models::Source::voice;
    item.promoted = voiceNote || m_prefs.autoVault;
    item.byteSize = size;
    item.device = deviceLabel();
    item.tags = tagsFor(trimmed);
    appendOnce(item.tags, voiceNote ? QStringLiteral("voice-note") : QStringLiteral("dictation"));
    appendOnce(item.tags, sourceApp);
    item.content = trimmed;
    item.preview = previewLine(trimmed);
    item.voice = voice;
    m_db->upsert(item, false, queueFlag());
    finishCapture();
    return {item};
}

void LocalDeskRepo::rememberWrittenText(const QString& text, std::optional<quint32> richHash) {
    m_capture.rememberText(models::trimWhiteEnd(text), richHash);
}

void LocalDeskRepo::rememberWrittenBlob(const QByteArray& bytes, const QString& uid) {
    m_capture.rememberBlob(sampledHash(bytes), uid);
}

// ---- Find or capture, for the paste-stack and annotate hotkeys ----

std::optional<QString> LocalDeskRepo::resolveFileUid(const QString& path) {
    if (!m_db) return std::nullopt;
    // A file that is too large or unreadable is kept as its path instead.
    const auto asPathText = [this, &path] {
        captureText(path);
        return m_db->uidByContent(models::trimWhiteEnd(path));
    };
    const QFileInfo info(path);
    if (!info.isFile()) return asPathText();
    if (info.size() > m_prefs.maxItemBytes()) {
        if (onTooLarge) onTooLarge(m_prefs.maxItemMb);
        return asPathText();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return asPathText();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError) return asPathText();

    const qint64 hash = sampledHash(bytes);
    if (const auto recent = confirmedRecentBlob(hash, bytes)) return recent;
    if (isRepeatOfLastBlob(hash, bytes)) return m_capture.lastBlobUid;
    if (captureFile(path, bytes)) return m_capture.lastBlobUid;
    return std::nullopt;
}

std::optional<QString> LocalDeskRepo::resolveCapturedUid(const PasteboardContent& content) {
    if (!m_db) return std::nullopt;
    if (content.image) {
        const qint64 hash = sampledHash(*content.image);
        if (isRepeatOfLastBlob(hash, *content.image)) return m_capture.lastBlobUid;
        captureImage(*content.image, content.sourceApp);
        // Stored now, or found among the recent captures; a refused image leaves no uid, and then the hotkey
        // gets nothing rather than some other item.
        if (m_capture.lastBlobHash == hash) return m_capture.lastBlobUid;
        return std::nullopt;
    }
    if (!content.text) return std::nullopt;
    const QString trimmed = models::trimWhiteEnd(*content.text);
    if (trimmed.isEmpty()) return std::nullopt;
    const auto rich = models::RichBody::capture(content.html, trimmed, content.rtf);
    auto uid = m_db->uidByContent(trimmed);
    if (!uid) {
        const TextCapture options{
            .html = content.html, .rtf = content.rtf, .source = models::Source::hotkey, .sourceApp = content.sourceApp};
        if (captureText(*content.text, options)) uid = m_db->uidByContent(trimmed);
    } else {
        refreshKnownText(*uid, rich, false, std::nullopt);
    }
    m_capture.rememberText(trimmed, richMemoryHash(rich));
    return uid;
}

std::optional<Tesra> LocalDeskRepo::captureForStack(const PasteboardContent& content) {
    if (!m_db) return std::nullopt;
    std::optional<QString> uid;
    if (!content.paths.isEmpty()) {
        for (const QString& path : content.paths.mid(0, kMaxStackPaths)) {
            uid = resolveFileUid(path);
            if (uid) break;
        }
    } else {
        uid = resolveCapturedUid(content);
    }
    if (!uid) return std::nullopt;
    return m_db->getByUid(*uid);
}

QCoro::Task<std::optional<Tesra>> LocalDeskRepo::keepAndReload(QString uid) {
    auto item = m_db ? m_db->getByUid(uid) : std::nullopt;
    if (!item || item->promoted) co_return item;
    QPointer<LocalDeskRepo> self(this);
    co_await promote(*item, true);
    if (!self || !m_db) co_return item;
    if (auto again = m_db->getByUid(uid)) co_return again;
    co_return item;
}

QCoro::Task<std::optional<std::pair<Tesra, bool>>> LocalDeskRepo::captureForAnnotate(PasteboardContent content) {
    if (!m_db) co_return std::nullopt;
    QPointer<LocalDeskRepo> self(this);
    std::optional<Tesra> first;
    if (content.paths.isEmpty()) {
        if (const auto uid = resolveCapturedUid(content)) first = co_await keepAndReload(*uid);
    } else {
        for (const QString& path : content.paths.mid(0, kMaxStackPaths)) {
            if (!self || !m_db) break;
            const auto uid = resolveFileUid(path);
            if (!uid) continue;
            auto item = co_await keepAndReload(*uid);
            if (!first) first = std::move(item);
        }
    }
    if (!first) co_return std::nullopt;
    co_return std::make_pair(*first, first->promoted);
}

// The document-text pass and attachment-text extraction hook in here when they arrive.
void LocalDeskRepo::startDocumentText(const QString& uid) {
    if (m_documents) m_documents->startDocText(uid);
}
void LocalDeskRepo::startAttachmentText(const QString& uid) {
    if (m_documents) m_documents->startAttachmentText(uid);
}
// The enrichment worker needs the AI sidecar client, which starts it itself once it exists.
void LocalDeskRepo::startEnrichment() {
    if (m_enrichment) m_enrichment->start();
}

} // namespace tesra::repo
