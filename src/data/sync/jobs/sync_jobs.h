#pragma once

#include "crypto/background.h"
#include "crypto/secret_bytes.h"
#include "data/store/index_text.h"
#include "models/attachment.h"
#include "models/kind.h"
#include "models/tesra.h"
#include "util/json/json_value.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

namespace tesra::sync {

// Short background jobs that keep the UI loop free: opening sealed envelopes and blobs, deriving index texts
// for many items, writing cache files. Each takes and returns plain values and touches no shared state. A job
// that fails on its worker, for whatever reason, runs once more on the calling loop, so a real error shows up
// there (having run twice) and a worker that cannot start costs only time.

// Runs `job` on a worker and resumes the caller with its result.
template <typename Job>
QCoro::Task<std::invoke_result_t<Job>> offThread(Job job) {
    try {
        auto future = crypto::startInBackground(job);
        co_return co_await crypto::awaitBackground(std::move(future));
    } catch (...) {
        // Whatever went wrong on the worker, the job gets one run here.
    }
    co_return job();
}

[[nodiscard]] QCoro::Task<QList<store::IndexText>> deriveIndexTextOffThread(QList<models::Tesra> items);

// One entry per envelope, in order: the item, or none where it did not open or did not read as an item.
[[nodiscard]] QCoro::Task<QList<std::optional<models::Tesra>>>
openTesraEnvelopes(crypto::SecretBytes masterKey, QList<json::Object> envelopes,
                   models::Kind kindFallback = models::Kind::other);

// Uid to opened payload; envelopes that did not open are left out (a later one of a uid replaces an earlier).
[[nodiscard]] QCoro::Task<QHash<QString, json::Object>> openAiEnvelopes(crypto::SecretBytes masterKey,
                                                                        QList<json::Object> envelopes);

// Opens a sealed blob and writes it to `target`, then writes each listed attachment that has a path and no
// file yet, cut out of the opened bundle. Every file is written whole or not at all. False when the blob does
// not open or any write fails (files already written stay).
[[nodiscard]] QCoro::Task<bool> openBlobToFile(crypto::SecretBytes masterKey, QString blobKey, QByteArray sealed,
                                               QString target, QHash<QString, QString> attachmentPaths,
                                               QList<models::Attachment> attachments);

// The object as JSON in `path`, replaced through a temporary file; failures are thrown.
[[nodiscard]] QCoro::Task<void> writeCacheFile(QString path, json::Object object);
// The object in `path`; none when absent, unreadable or not a JSON object.
[[nodiscard]] QCoro::Task<std::optional<json::Object>> readCacheFile(QString path);

// The same work on the calling thread, for callers already off the UI loop.
[[nodiscard]] QList<std::optional<models::Tesra>> openTesraEnvelopesNow(const crypto::SecretBytes& masterKey,
                                                                        const QList<json::Object>& envelopes,
                                                                        models::Kind kindFallback);

} // namespace tesra::sync
