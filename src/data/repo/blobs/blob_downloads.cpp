/*
 * Runs blob transfers over the account API and keeps the set of keys whose transfer is under way.
 * A caller takes a Claim first and holds it across get, which itself does not look at the set.
 */
#include "data/repo/blobs/blob_downloads.h"

#include "data/sync/api/api_client.h"

#include <QLoggingCategory>

namespace tesra::repo {

namespace {
Q_LOGGING_CATEGORY(lcDownloads, "tesra.repo.blobs")
} // namespace

// A moved-from Claim has an empty m_set, so only the last holder takes the key out of the set.
BlobDownloads::Claim::~Claim() {
    if (const auto set = m_set.lock()) set->remove(m_key);
}

std::optional<BlobDownloads::Claim> BlobDownloads::claim(const QString& key) {
    if (m_inFlight->contains(key)) return std::nullopt;
    m_inFlight->insert(key);
    return Claim(m_inFlight, key);
}

QCoro::Task<std::optional<QByteArray>> BlobDownloads::get(QUrl url, QHash<QByteArray, QByteArray> headers) {
    // Built apart from the co_await: GCC 12 destroys temporaries of an awaited full-expression twice.
    sync::ApiRequest request{.url = std::move(url), .headers = std::move(headers), .inactivity = kTimeout};
    try {
        sync::ApiResponse answer = co_await m_api.send(std::move(request));
        if (answer.status != 200) co_return std::nullopt;
        co_return std::move(answer.body);
    } catch (const std::exception& e) {
        qCInfo(lcDownloads) << "blob download failed:" << e.what();
        co_return std::nullopt;
    }
}

} // namespace tesra::repo
