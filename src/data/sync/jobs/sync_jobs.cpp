/*
 * Packs each piece of work as a small struct that owns its inputs and does the work in a const
 * operator(). The coroutines at the end fill such a struct and hand it to offThread, which calls
 * it on a worker. Since only an exception makes offThread call the job again on the calling loop,
 * each job chooses between returning a failure, which is final, and throwing it, which earns a
 * second run.
 */
#include "data/sync/jobs/sync_jobs.h"

#include "crypto/tesra_crypto.h"
#include "data/sync/push/item_envelope.h"
#include "models/files/attachment_bundle.h"
#include "models/json_fields.h"
#include "util/files/atomic_write.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tesra::sync {

namespace {

struct DeriveJob {
    QList<models::Tesra> items;
    QList<store::IndexText> operator()() const { return store::deriveIndexText(items); }
};

// The const call leaves key and envelopes as they were, so a second run after a failed worker
// starts from the same inputs.
struct OpenItemsJob {
    crypto::SecretBytes key;
    QList<json::Object> envelopes;
    models::Kind fallback;
    QList<std::optional<models::Tesra>> operator()() const { return openTesraEnvelopesNow(key, envelopes, fallback); }
};

struct OpenAiJob {
    crypto::SecretBytes key;
    QList<json::Object> envelopes;
    QHash<QString, json::Object> operator()() const {
        QHash<QString, json::Object> opened;
        for (const json::Object& envelope : envelopes) {
            try {
                const json::Value uid = envelope.value(QStringLiteral("uid"));
                const json::Value n = envelope.value(QStringLiteral("n"));
                const json::Value ct = envelope.value(QStringLiteral("ct"));
                // Checked before decrypting: an entry lacking one of the three texts is skipped
                // and the loop goes on with the next envelope.
                if (!uid.isString() || !n.isString() || !ct.isString()) continue;
                if (auto payload =
                        crypto::TesraCrypto::openAiPayloadSync(key, uid.toString(), n.toString(), ct.toString()))
                    opened.insert(uid.toString(), std::move(*payload));
            } catch (const std::exception&) {
                // A malformed envelope is left out like one that does not open.
            }
        }
        return opened;
    }
};

// The blob is opened once in memory, and both the target and the attachments are written from
// those bytes, so the target is never read back.
struct OpenBlobJob {
    crypto::SecretBytes key;
    QString blobKey;
    QByteArray sealed;
    QString target;
    QHash<QString, QString> attachmentPaths;
    QList<models::Attachment> attachments;
    bool operator()() const {
        std::optional<QByteArray> plain;
        try {
            plain = crypto::TesraCrypto::openBlobSync(key, blobKey, sealed);
        } catch (const std::exception&) {
            // Returned rather than thrown, because offThread would answer an exception by running
            // the whole job again on the calling loop.
            return false;
        }
        if (!plain || !files::writeFileAtomically(target, *plain)) return false;
        for (const models::Attachment& attachment : attachments) {
            const QString path = attachmentPaths.value(attachment.id);
            // An attachment without an entry in attachmentPaths yields an empty path. With a
            // already on disk, b without a path and c with a path but no file, only c is cut out
            // and written.
            if (path.isEmpty() || QFileInfo::exists(path)) continue;
            const auto bytes = files::sliceAttachment(*plain, attachments, attachment.id);
            // An attachment that cannot be cut from the bundle is passed over and the result stays
            // true; only a failed write ends the job with false.
            if (bytes && !files::writeFileAtomically(path, *bytes)) return false;
        }
        return true;
    }
};

struct WriteCacheJob {
    QString path;
    json::Object object;
    bool operator()() const {
        if (!files::writeFileAtomically(path, json::writeUtf8(object)))
            throw std::runtime_error(("cannot write " + path).toStdString());
        return true;
    }
};

struct ReadCacheJob {
    QString path;
    std::optional<json::Object> operator()() const {
        QFile file(path);
        // A missing or unreadable file is an ordinary answer here, not an exception, so it costs
        // no second run.
        if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
        const auto value = json::tryParse(file.readAll());
        if (!value || !value->isObject()) return std::nullopt;
        return value->toObject();
    }
};

} // namespace

QList<std::optional<models::Tesra>> openTesraEnvelopesNow(const crypto::SecretBytes& masterKey,
                                                          const QList<json::Object>& envelopes,
                                                          models::Kind kindFallback) {
    QList<std::optional<models::Tesra>> items;
    items.reserve(envelopes.size());
    for (const json::Object& envelope : envelopes) {
        // Declared inside the loop so that a failed envelope cannot carry over the item of the one
        // before it.
        std::optional<models::Tesra> item;
        try {
            if (const auto payload = crypto::TesraCrypto::openTesraPayloadSync(masterKey, envelope))
                item = tesraFromEnvelope(envelope, *payload, kindFallback);
        } catch (const std::exception&) {
            // Malformed or of the wrong types: this entry stays empty, the rest of the page goes on.
        }
        // Appended even when empty, which keeps result i matched to envelope i: if the second of
        // three does not open, the list is item, none, item.
        items.append(std::move(item));
    }
    return items;
}

QCoro::Task<QList<store::IndexText>> deriveIndexTextOffThread(QList<models::Tesra> items) {
    DeriveJob job{std::move(items)};
    co_return co_await offThread(std::move(job));
}

QCoro::Task<QList<std::optional<models::Tesra>>>
openTesraEnvelopes(crypto::SecretBytes masterKey, QList<json::Object> envelopes, models::Kind kindFallback) {
    OpenItemsJob job{std::move(masterKey), std::move(envelopes), kindFallback};
    co_return co_await offThread(std::move(job));
}

QCoro::Task<QHash<QString, json::Object>> openAiEnvelopes(crypto::SecretBytes masterKey,
                                                          QList<json::Object> envelopes) {
    OpenAiJob job{std::move(masterKey), std::move(envelopes)};
    co_return co_await offThread(std::move(job));
}

QCoro::Task<bool> openBlobToFile(crypto::SecretBytes masterKey, QString blobKey, QByteArray sealed, QString target,
                                 QHash<QString, QString> attachmentPaths, QList<models::Attachment> attachments) {
    OpenBlobJob job{std::move(masterKey), std::move(blobKey),         std::move(sealed),
                    std::move(target),    std::move(attachmentPaths), std::move(attachments)};
    co_return co_await offThread(std::move(job));
}

QCoro::Task<void> writeCacheFile(QString path, json::Object object) {
    WriteCacheJob job{std::move(path), std::move(object)};
    co_await offThread(std::move(job));
}

QCoro::Task<std::optional<json::Object>> readCacheFile(QString path) {
    ReadCacheJob job{std::move(path)};
    co_return co_await offThread(std::move(job));
}

} // namespace tesra::sync
