/*
 * Turns copied, dictated and hotkey content into stored items, or refreshes the item that already
 * holds the same text. Text passes newText, is written on the spot or by m_writer's worker, and
 * ends in finishStored when new and in refreshKnown when known. Images and files share
 * captureBlob, which tells repeats by a sampled hash confirmed against the stored bytes. m_memory
 * links the calls: captures and the repository's own clipboard writes both update it, so either
 * suppresses the next identical copy. The resolve methods sit on top and need a uid even for a
 * repeat, so they look before they capture.
 */
#include "data/repo/capture/capture_pipeline.h"

#include "crypto/background.h"
#include "data/blobs/blob_folder.h"
#include "data/blobs/blob_rows.h"
#include "data/prefs/preferences.h"
#include "data/repo/capture/item_fields.h"
#include "data/repo/capture/large_text_writer.h"
#include "data/repo/capture/sampled_hash.h"
#include "data/sqlite/transaction.h"
#include "data/store/tesra_db.h"
#include "models/files/file_type.h"
#include "models/white_space.h"
#include "platform/log/app_log.h"
#include "util/text/utf8_bytes.h"
#include "util/time/clock.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace tesra::repo {

using models::Tesra;

namespace {

Q_LOGGING_CATEGORY(lcCapture, "tesra.capture")

constexpr qsizetype kMaxStackPaths = 20;

void appendOnce(QStringList& tags, const std::optional<QString>& tag) {
    if (tag && !tag->isEmpty() && !tags.contains(*tag)) tags.append(*tag);
}

} // namespace

void CapturePipeline::tooLarge() const {
    if (m_ctx.tooLarge) m_ctx.tooLarge(m_ctx.parts.prefs.maxItemMb);
}

void CapturePipeline::logNotStored(const QString& why) const {
    const QString line = QStringLiteral("copy not stored: ") + why;
    qCWarning(lcCapture).noquote() << line;
    // One error line in the log, which takes it in its fallback folder when the data folder's disk is the full one.
    (m_ctx.log ? *m_ctx.log : platform::AppLog::process()).appendError(line, QStringLiteral("capture"));
}

// The exception decides what the notice says: SQLITE_BUSY becomes storeLocked, anything else
// notWritten.
void CapturePipeline::failed(const std::exception& error) const {
    failed(QString::fromUtf8(error.what()), captureFailureOf(error));
}

void CapturePipeline::failed(const QString& why, CaptureFailure failure) const {
    logNotStored(why);
    if (onFailed) onFailed(failure);
}

// m_memory is left alone, so the same copy made again gets a full new try.
void CapturePipeline::copyGivenUp(const QString& why) const {
    logNotStored(why);
    if (onFailed) onFailed(CaptureFailure::notReadWhole);
}

// Logged without onFailed, so this loss raises no notice.
void CapturePipeline::copyMissed() const {
    logNotStored(QStringLiteral("replaced on the clipboard before it could be read"));
}

// Does not check for secrets itself: finishStored and refreshKnownText leave secret items out
// before they call it.
void CapturePipeline::keepContext(const QString& uid, const std::optional<models::CopyContext>& context) {
    if (!m_ctx.parts.prefs.aiContext || !context || context->isEmpty()) return;
    m_ctx.parts.store()->setCopyContext(uid, context->trimmed(), m_ctx.parts.clock.nowSecs());
}

// Decides whether a text needs a new item. None means the caller has nothing left to do: the text
// was blank, a repeat, too large, already stored and now refreshed, or could not be looked up, and
// any notice has been sent.
std::optional<CapturePipeline::NewText> CapturePipeline::newText(const QString& text, const TextCapture& options,
                                                                 bool lookUpKnown) {
    QString trimmed = models::trimWhiteEnd(text);
    if (trimmed.isEmpty()) return std::nullopt;
    std::optional<models::RichBody> rich = models::RichBody::capture(options.html, trimmed, options.rtf);
    const auto richHash = richMemoryHash(rich);
    if (m_memory.isLastText(trimmed, richHash)) return std::nullopt;
    store::TesraDb* db = m_ctx.parts.store();
    if (!db) return std::nullopt;
    // Measured in UTF-8 bytes, not QString units: a thousand é are 1,000 units but 2,000 bytes.
    if (text::utf8Length(trimmed) > m_ctx.parts.prefs.maxItemBytes()) {
        // A refused text counts as the last one seen: copying it again says nothing new.
        m_memory.rememberText(trimmed, richHash);
        tooLarge();
        return std::nullopt;
    }
    // A text is remembered only once the store has it: after a failed write (a full disk), the same copy made
    // again must be tried again rather than dropped as a repeat.
    try {
        if (const auto known = lookUpKnown ? db->uidByContent(trimmed) : std::nullopt) {
            refreshKnown(*known, trimmed, rich, options.context);
            return std::nullopt;
        }
    } catch (const std::exception& e) {
        failed(e);
        return std::nullopt;
    }

    Tesra item;
    item.uid = newUuid();
    item.createdAt = m_ctx.parts.clock.nowSecs();
    item.updatedAt = m_ctx.parts.clock.nowSecs();
    item.kind = models::Kind::string;
    item.source = options.source;
    // A text from any source but the clipboard starts promoted: resolveCapturedUid passes
    // Source::hotkey, so its captures are promoted even with autoVault off.
    item.promoted = m_ctx.parts.prefs.autoVault || options.source != models::Source::clipboard;
    item.device = m_ctx.parts.deviceLabel();
    item.content = std::move(trimmed);
    item.rich = std::move(rich);
    return NewText{.item = std::move(item), .richHash = richHash};
}

// The store must be open. Memory is updated after the refresh, so a throwing write leaves the copy
// free to be tried again. The last lookup tells the listener whether the item is still there.
void CapturePipeline::refreshKnown(const QString& uid, const QString& trimmed,
                                   const std::optional<models::RichBody>& rich,
                                   const std::optional<models::CopyContext>& context) {
    store::TesraDb& db = *m_ctx.parts.store();
    refreshKnownText(uid, rich, true, context);
    m_memory.rememberText(trimmed, richMemoryHash(rich));
    m_ctx.refreshed(db.getByUid(uid).has_value());
}

// The text must be in the store before this runs: from here on m_memory drops the same copy as a
// repeat. Secrets are remembered too but get no copy context.
void CapturePipeline::finishStored(const Tesra& item, std::optional<quint32> richHash,
                                   const std::optional<models::CopyContext>& context) {
    m_memory.rememberText(*item.content, richHash);
    if (!item.isSecret()) keepContext(item.uid, context);
    m_ctx.stored();
}

// True means a new item was stored. A known text is refreshed and answers false, as do refusals
// and failures, so a caller who needs the uid has to look it up, as resolveCapturedUid does.
bool CapturePipeline::captureText(const QString& text, const TextCapture& options) {
    std::optional<NewText> fresh = newText(text, options, true);
    if (!fresh) return false;
    Tesra& item = fresh->item;
    const std::optional<models::RichBody> rich = item.rich;
    LargeTextWriter::completeText(item, m_ctx.parts.prefs.maskSecrets, options.sourceApp);
    try {
        store::TesraDb& db = *m_ctx.parts.store();
        sql::Transaction transaction(db.connection());
        // A long copy written on the worker may have stored the same text since it was looked up.
        if (const auto known = db.uidByContent(*item.content)) {
            // Ended first, because refreshKnown does its own writes and then notifies.
            transaction.commit();
            refreshKnown(*known, *item.content, rich, options.context);
            return false;
        }
        db.upsert(item, false, m_ctx.parts.queuePushes());
        transaction.commit();
    } catch (const std::exception& e) {
        failed(e);
        return false;
    }
    finishStored(item, fresh->richHash, options.context);
    return true;
}

// Answers like captureText, but a text longer than kForegroundTextChars is written by the worker
// while the event loop goes on. The options are taken by value because their context is read again
// after the wait.
QCoro::Task<bool> CapturePipeline::captureTextInBackground(QString text, TextCapture options) {
    if (text.size() <= kForegroundTextChars || !m_writer.available()) co_return captureText(text, options);
    // The worker looks the text up in its own transaction: reading a long text here would hold the loop.
    std::optional<NewText> fresh = newText(text, options, false);
    if (!fresh) co_return false;
    // These three are copied out before the item is moved into the job, because handling the
    // outcome needs them.
    const std::optional<quint32> richHash = fresh->richHash;
    const QString trimmed = *fresh->item.content;
    const std::optional<models::RichBody> rich = fresh->item.rich;
    const Lifetime::Watch alive = m_lifetime.watch();
    // Named rather than made inside the co_await: GCC 12 destroys such temporaries twice.
    LargeTextWriter::Job job{.item = std::move(fresh->item),
                             .maskSecrets = m_ctx.parts.prefs.maskSecrets,
                             .sourceApp = options.sourceApp,
                             .queuePush = m_ctx.parts.queuePushes()};
    auto written = m_writer.write(std::move(job));
    const LargeTextWriter::Outcome outcome = co_await crypto::awaitBackground(std::move(written));
    // The pipeline ended meanwhile: the text is stored (the writer waited for it), nothing follows.
    co_await alive;
    switch (outcome.kind) {
    case LargeTextWriter::Outcome::Kind::stored:
        finishStored(outcome.item, richHash, options.context);
        co_return true;
    case LargeTextWriter::Outcome::Kind::known:
        try {
            if (m_ctx.parts.store()) refreshKnown(outcome.knownUid, trimmed, rich, options.context);
        } catch (const std::exception& e) {
            failed(e);
        }
        co_return false;
    case LargeTextWriter::Outcome::Kind::failed:
        failed(outcome.error, outcome.failure);
        co_return false;
    }
    co_return false;
}

// Brings a known item up to date with a new copy of its text. It needs an open store and leaves
// m_memory to the caller, and keepCopyContext is false for hotkey use.
void CapturePipeline::refreshKnownText(const QString& uid, const std::optional<models::RichBody>& rich,
                                       bool keepCopyContext, const std::optional<models::CopyContext>& context) {
    store::TesraDb& db = *m_ctx.parts.store();
    // A plain copy, with no rich body, leaves the stored formatting in place; a differing body
    // replaces it, except on a secret.
    if (rich && db.richOf(uid) != rich) {
        const auto item = db.getByUid(uid);
        if (item && !item->isSecret()) db.setRich(uid, *rich);
    }
    const qint64 now = m_ctx.parts.clock.nowSecs();
    db.touch(uid, now, m_ctx.parts.queuePushes());
    if (m_ctx.parts.prefs.personalRank) db.recordUse(uid, now);
    if (!keepCopyContext) return;
    const auto item = db.getByUid(uid);
    if (item && !item->isSecret() && !db.copyContextOf(uid)) keepContext(uid, context);
}

// Settles what an equal hash leaves open. An item deleted since then gives false, so its content
// can be captured anew.
bool CapturePipeline::sameBlob(const std::optional<QString>& uid, const QByteArray& bytes) const {
    store::TesraDb* db = m_ctx.parts.store();
    if (!uid || !db) return false;
    const auto item = db->getByUid(*uid);
    if (!item) return false;
    if (m_ctx.parts.blobs.holds(item->blobKey, bytes)) return true;
    // An image in another format was stored converted to PNG: the converted form is what repeats.
    return item->kind == models::Kind::photo && !imageMimeOf(bytes) &&
           m_ctx.parts.blobs.holds(item->blobKey, storedImage(bytes).bytes);
}

// No time limit applies here, unlike the recent entries: the last blob counts as a repeat for as
// long as its item is stored.
bool CapturePipeline::isRepeatOfLastBlob(qint64 hash, const QByteArray& bytes) const {
    // The sampled hash only reads a few dozen bytes; the stored bytes decide.
    return m_memory.lastBlobHash == hash && sameBlob(m_memory.lastBlobUid, bytes);
}

std::optional<QString> CapturePipeline::confirmedRecentBlob(qint64 hash, const QByteArray& bytes) {
    const auto uid = m_memory.recentBlobUid(hash, m_ctx.parts.clock.nowMs());
    if (!uid || !sameBlob(uid, bytes)) return std::nullopt;
    return uid;
}

bool CapturePipeline::captureImage(const QByteArray& bytes, const std::optional<QString>& sourceApp) {
    return captureBlob(QString(), bytes, sourceApp, true);
}

bool CapturePipeline::captureFile(const QString& path, const QByteArray& bytes) {
    return captureBlob(path, bytes, std::nullopt, false);
}

bool CapturePipeline::captureBlob(const QString& path, const QByteArray& bytes, const std::optional<QString>& sourceApp,
                                  bool image) {
    const qint64 hash = sampledHash(bytes);
    if (isRepeatOfLastBlob(hash, bytes)) return false;
    if (const auto recent = confirmedRecentBlob(hash, bytes)) {
        // The recent blob becomes the last one, which outlives the five-second window. Say A is
        // copied at 0 s, B at 2 s and A again at 4 s: A is found among the recent ones and becomes
        // the last blob, so another A at 20 s is still a repeat.
        m_memory.rememberBlob(hash, recent);
        return false;
    }
    // Noted without a uid until the store has the item. A capture refused further down thus leaves
    // no stale uid for resolveCapturedUid, and since sameBlob needs a uid, copying the same bytes
    // again is not taken for a repeat.
    m_memory.rememberBlob(hash, std::nullopt);
    store::TesraDb* db = m_ctx.parts.store();
    if (!db) return false;
    if (qint64(bytes.size()) > m_ctx.parts.prefs.maxItemBytes()) {
        tooLarge();
        return false;
    }

    Tesra item;
    item.uid = newUuid();
    item.createdAt = m_ctx.parts.clock.nowSecs();
    item.updatedAt = m_ctx.parts.clock.nowSecs();
    item.promoted = m_ctx.parts.prefs.autoVault;
    item.device = m_ctx.parts.deviceLabel();
    item.blobKey = newUuid();
    QByteArray stored = bytes;
    if (image) {
        StoredImage converted = storedImage(bytes);
        stored = converted.bytes;
        // Read from the stored form, so an image converted to PNG can have a size as well. One of
        // 1920 by 1080 gets the preview "Screenshot · 1920 × 1080"; without dimensions the preview
        // is "Image" and the screenshot tag is left out.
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
    if (!m_ctx.parts.blobs.write(*item.blobKey, stored)) return false;
    blobs::storeWithNewBlob(*db, m_ctx.parts.blobs, item, m_ctx.parts.queuePushes());
    m_memory.rememberBlob(hash, item.uid);
    m_memory.rememberRecentBlob(hash, item.uid, m_ctx.parts.clock.nowMs());
    m_ctx.stored();
    if (!image && m_ctx.fileStored) m_ctx.fileStored(item.uid);
    return true;
}

// Errors are thrown for the caller to answer instead of going through onFailed. The session id
// becomes the item's uid, so sending the same session twice returns the first saved item and
// stores nothing new, even if the text has changed.
VoiceCaptureResult CapturePipeline::captureVoice(const json::Object& voice, bool voiceNote, const QString& sessionId,
                                                 const QString& sourceApp, const QString& text) {
    store::TesraDb* db = m_ctx.parts.store();
    if (!db) throw VoiceCaptureError("The local vault is unavailable.");
    static const QRegularExpression sessionPattern(QStringLiteral("^[a-f0-9-]{36}$"));
    if (!sessionPattern.match(sessionId).hasMatch()) throw InvalidVoiceSession("Invalid voice session");
    if (const auto saved = db->getByUid(sessionId)) return {*saved};
    const QString trimmed = models::trimWhite(text);
    const qint64 size = models::textByteSize(trimmed, std::nullopt, voice);
    if (trimmed.isEmpty() || size > m_ctx.parts.prefs.maxItemBytes())
        throw VoiceCaptureError("The voice note is empty or exceeds the item size limit.");

    Tesra item;
    item.uid = sessionId;
    item.createdAt = m_ctx.parts.clock.nowSecs();
    item.updatedAt = m_ctx.parts.clock.nowSecs();
    item.kind = models::Kind::string;
    item.source = models::Source::voice;
    item.promoted = voiceNote || m_ctx.parts.prefs.autoVault;
    item.byteSize = size;
    item.device = m_ctx.parts.deviceLabel();
    item.tags = detectedTags(trimmed, m_ctx.parts.prefs.maskSecrets);
    appendOnce(item.tags, voiceNote ? QStringLiteral("voice-note") : QStringLiteral("dictation"));
    appendOnce(item.tags, sourceApp);
    item.content = trimmed;
    item.preview = previewLine(trimmed);
    item.voice = voice;
    db->upsert(item, false, m_ctx.parts.queuePushes());
    m_ctx.stored();
    return {item};
}

// Trimmed the way newText trims; otherwise text with trailing white space, read back from the
// clipboard, would not match.
void CapturePipeline::rememberWrittenText(const QString& text, std::optional<quint32> richHash) {
    m_memory.rememberText(models::trimWhiteEnd(text), richHash);
}

void CapturePipeline::rememberWrittenBlob(const QByteArray& bytes, const QString& uid) {
    m_memory.rememberBlob(sampledHash(bytes), uid);
}

// ---- Find or capture, for the paste-stack and annotate hotkeys ----

std::optional<QString> CapturePipeline::resolveFileUid(const QString& path) {
    if (!m_ctx.parts.store()) return std::nullopt;
    // A file that is too large or unreadable is kept as its path instead.
    const auto asPathText = [this, &path] {
        // The result is ignored: a known path answers false yet has a uid, which the lookup finds
        // either way.
        captureText(path);
        return m_ctx.parts.store()->uidByContent(models::trimWhiteEnd(path));
    };
    const QFileInfo info(path);
    if (!info.isFile()) return asPathText();
    if (info.size() > m_ctx.parts.prefs.maxItemBytes()) {
        tooLarge();
        return asPathText();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return asPathText();
    const QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError) return asPathText();

    const qint64 hash = sampledHash(bytes);
    // captureFile answers false for a repeat, which here must still yield a uid, so both repeat
    // checks run first.
    if (const auto recent = confirmedRecentBlob(hash, bytes)) return recent;
    if (isRepeatOfLastBlob(hash, bytes)) return m_memory.lastBlobUid;
    if (captureFile(path, bytes)) return m_memory.lastBlobUid;
    return std::nullopt;
}

// An image wins over text in the same content. Unlike the capture methods, this gives the uid of a
// repeat too.
std::optional<QString> CapturePipeline::resolveCapturedUid(const PasteboardContent& content) {
    store::TesraDb* db = m_ctx.parts.store();
    if (!db) return std::nullopt;
    if (content.image) {
        const qint64 hash = sampledHash(*content.image);
        if (isRepeatOfLastBlob(hash, *content.image)) return m_memory.lastBlobUid;
        captureImage(*content.image, content.sourceApp);
        // Stored now, or found among the recent captures; a refused image leaves no uid, and then the hotkey
        // gets nothing rather than some other item.
        if (m_memory.lastBlobHash == hash) return m_memory.lastBlobUid;
        return std::nullopt;
    }
    if (!content.text) return std::nullopt;
    const QString trimmed = models::trimWhiteEnd(*content.text);
    if (trimmed.isEmpty()) return std::nullopt;
    const auto rich = models::RichBody::capture(content.html, trimmed, content.rtf);
    // Looked up before capturing, because captureText drops the last seen text as a repeat and the
    // hotkey would end up without its item.
    auto uid = db->uidByContent(trimmed);
    if (!uid) {
        const TextCapture options{
            .html = content.html, .rtf = content.rtf, .source = models::Source::hotkey, .sourceApp = content.sourceApp};
        if (captureText(*content.text, options)) uid = db->uidByContent(trimmed);
    } else {
        refreshKnownText(*uid, rich, false, std::nullopt);
    }
    // Needed for the known branch, where refreshKnownText leaves m_memory alone; for a new text
    // captureText has already done it.
    if (uid) m_memory.rememberText(trimmed, richMemoryHash(rich));
    return uid;
}

std::optional<Tesra> CapturePipeline::captureForStack(const PasteboardContent& content) {
    if (!m_ctx.parts.store()) return std::nullopt;
    std::optional<QString> uid;
    if (!content.paths.isEmpty()) {
        // The first path that yields a uid ends the loop, and later files are not captured. Of 25
        // paths, the last five are never looked at.
        for (const QString& path : content.paths.mid(0, kMaxStackPaths)) {
            uid = resolveFileUid(path);
            if (uid) break;
        }
    } else {
        uid = resolveCapturedUid(content);
    }
    if (!uid) return std::nullopt;
    return m_ctx.parts.store()->getByUid(*uid);
}

// A promoted item is returned as read. Any other is handed to keep and then read again, so the
// caller sees the row as it stands afterwards.
QCoro::Task<std::optional<Tesra>> CapturePipeline::keepAndReload(QString uid) {
    auto item = m_ctx.parts.store() ? m_ctx.parts.store()->getByUid(uid) : std::nullopt;
    if (!item || item->promoted) co_return item;
    const Lifetime::Watch watch = m_lifetime.watch();
    co_await m_ctx.keep(*item);
    // The repository may have gone while the item was kept: the caller still gets the item as it was read.
    if (!watch.alive() || !m_ctx.parts.store()) co_return item;
    if (auto again = m_ctx.parts.store()->getByUid(uid)) co_return again;
    co_return item;
}

// Unlike captureForStack, this goes through all paths, up to twenty, has each resolved item kept
// and returns the first. The flag in the pair is that item's promoted state as last read, so it
// stays false when the reload after keep was not possible.
QCoro::Task<std::optional<std::pair<Tesra, bool>>> CapturePipeline::captureForAnnotate(PasteboardContent content) {
    if (!m_ctx.parts.store()) co_return std::nullopt;
    const Lifetime::Watch watch = m_lifetime.watch();
    std::optional<Tesra> first;
    if (content.paths.isEmpty()) {
        if (const auto uid = resolveCapturedUid(content)) first = co_await keepAndReload(*uid);
    } else {
        for (const QString& path : content.paths.mid(0, kMaxStackPaths)) {
            // keepAndReload suspends, so each round checks that the pipeline and the store are
            // still there; an item found before that is still returned.
            if (!watch.alive() || !m_ctx.parts.store()) break;
            const auto uid = resolveFileUid(path);
            if (!uid) continue;
            auto item = co_await keepAndReload(*uid);
            if (!first) first = std::move(item);
        }
    }
    if (!first) co_return std::nullopt;
    co_return std::make_pair(*first, first->promoted);
}

} // namespace tesra::repo
