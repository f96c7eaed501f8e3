#include "data/repo/blobs/blob_downloads.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace tesra::repo {

namespace {
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
} // namespace

BlobDownloads::Claim::~Claim() {
    if (const auto set = m_set.lock()) set->remove(m_key);
}

std::optional<BlobDownloads::Claim> BlobDownloads::claim(const QString& key) {
    if (m_inFlight->contains(key)) return std::nullopt;
    m_inFlight->insert(key);
    return Claim(m_inFlight, key);
}

QCoro::Task<std::optional<QByteArray>> BlobDownloads::get(QUrl url, QHash<QByteArray, QByteArray> headers) {
    QNetworkRequest request(url);
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        request.setRawHeader(it.key(), it.value());
    request.setTransferTimeout(int(kTimeout.count()));
    std::unique_ptr<QNetworkReply, DeleteLater> reply{m_network.get(request)};
    co_await reply.get();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) co_return std::nullopt;
    co_return reply->readAll();
}

} // namespace tesra::repo
