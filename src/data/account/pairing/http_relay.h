#pragma once

#include "data/account/devices/device_directory.h"
#include "data/sync/api/api_client.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tesra {
class Clock;
class TimerSource;
} // namespace tesra

namespace tesra::account {

// The pairing relay of the account API: small mailboxes ("slots") per pairing id, through which two devices
// exchange sealed messages. Requests carry the bearer token (when the source gives one) and the device id.
// The relay has an HTTP client of its own, so ending one pairing aborts only that pairing's requests.
class HttpRelay {
public:
    static constexpr std::chrono::milliseconds kPollEvery{700};
    static constexpr std::chrono::milliseconds kSlotWait{110'000};

    // `network`, `clock` and `timers` must outlive the relay.
    HttpRelay(QNetworkAccessManager& network, const Clock& clock, TimerSource& timers, QString baseUrl,
              TokenSource tokens, QString deviceId);

    // POST "/pair/start": a fresh pairing id.
    [[nodiscard]] QCoro::Task<QString> allocate();
    // POST "/pair/offer": 200 and 204 store the bytes.
    [[nodiscard]] QCoro::Task<void> put(QString pairingId, QString slot, QByteArray bytes);
    // GET `path` ("/pair/poll" or "/pair/claim"): none while the slot is empty. The request ends by
    // `deadline` when one is given.
    [[nodiscard]] QCoro::Task<std::optional<QByteArray>> read(QString pairingId, QString slot, QString path,
                                                              std::optional<std::chrono::milliseconds> deadline);
    // Ends every request in flight (they fail as aborted).
    void abortAll() { m_api.abortAll(); }

    [[nodiscard]] const Clock& clock() const { return m_clock; }
    [[nodiscard]] TimerSource& timers() const { return m_timers; }
    [[nodiscard]] const QString& baseUrl() const { return m_baseUrl; }

private:
    [[nodiscard]] QCoro::Task<sync::ApiRequest> request(QByteArray method, QString pathAndQuery);

    sync::ApiClient m_api;
    const Clock& m_clock;
    TimerSource& m_timers;
    QString m_baseUrl;
    TokenSource m_tokens;
    QString m_deviceId;
};

// Polls one slot every 700 ms until it holds bytes, for at most 110 s (PairingTimeout naming the slot). With
// `consume` the master-key slot is claimed through "/pair/claim", whatever slot is named. A read in flight
// ends at the deadline too; `cancelled` is asked before every read and after a failed one (PairingCancelled).
// Relay errors and transport failures end the wait at once.
[[nodiscard]] QCoro::Task<QByteArray> waitForSlot(std::shared_ptr<HttpRelay> relay, QString pairingId, QString slot,
                                                  std::function<bool()> cancelled, bool consume = false);

} // namespace tesra::account
