#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace tesra::sync {
class ApiClient;
}

namespace tesra::repo {

// Blob downloads from the account API, one at a time per blob key: a second caller for a key whose download
// runs is turned away at once instead of starting a second transfer.
class BlobDownloads {
public:
    // Silence, not total time: a large blob on a slow link may take as long as it keeps arriving.
    static constexpr std::chrono::milliseconds kTimeout{60'000};

    // Holds a key in the in-flight set for as long as it lives.
    class Claim {
    public:
        Claim(Claim&& other) noexcept : m_set(std::move(other.m_set)), m_key(other.m_key) {}
        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;
        Claim& operator=(Claim&&) = delete;
        ~Claim();

    private:
        friend class BlobDownloads;
        Claim(std::weak_ptr<QSet<QString>> set, QString key) : m_set(std::move(set)), m_key(std::move(key)) {}
        // Weak: a download may still be unwinding when the repository goes away.
        std::weak_ptr<QSet<QString>> m_set;
        QString m_key;
    };

    explicit BlobDownloads(sync::ApiClient& api) : m_api(api) {}

    [[nodiscard]] const QSet<QString>& inFlight() const { return *m_inFlight; }
    // None while another download of the key runs.
    [[nodiscard]] std::optional<Claim> claim(const QString& key);
    // The body of a 200 answer to GET `url`; none for any other status, a transport error or the time-out.
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> get(QUrl url, QHash<QByteArray, QByteArray> headers);

private:
    sync::ApiClient& m_api;
    std::shared_ptr<QSet<QString>> m_inFlight = std::make_shared<QSet<QString>>();
};

} // namespace tesra::repo
