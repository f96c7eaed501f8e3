#pragma once

#include "data/sync/api/api_request.h"
#include "data/sync/api/api_response.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>

#include <chrono>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace tesra {
class Clock;
class TimerSource;
} // namespace tesra

namespace tesra::sync {

// The one HTTP client of the account API. Every request:
// - ends by its deadline at the latest, measured on the injected timers (then it is aborted);
// - never follows a redirect: the 3xx comes back as the answer, so a token never travels to a second host;
// - verifies TLS, with no way to turn that off;
// - carries a bearer token only where mayCarryCredentials allows it, else fails locally before connecting;
// - is not sent while the server's last "Retry-After" (on a 429 or 503, at most kLongestHold) holds: it fails
//   locally, so a server that asked for a pause hears nothing from this program until its end.
// A status of any kind is an answer; no answer at all is an ApiTransportError.
class ApiClient {
public:
    static constexpr std::chrono::milliseconds kLongestHold{3'600'000};

    // All must outlive this object. Pauses are measured on `clock` (the system clock without one).
    ApiClient(QNetworkAccessManager& network, TimerSource& timers);
    ApiClient(QNetworkAccessManager& network, TimerSource& timers, const Clock& clock);
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    [[nodiscard]] QCoro::Task<ApiResponse> send(ApiRequest request);
    // Ends every request in flight with an ApiTransportError (reason aborted).
    void abortAll();
    // How much longer requests to the server of `url` (its scheme, host and port) are held; zero when they are not.
    [[nodiscard]] std::chrono::milliseconds heldFor(const QUrl& url) const;

private:
    [[nodiscard]] QNetworkReply* start(const ApiRequest& request);
    void noteHold(const QUrl& url, const ApiResponse& answer);

    QNetworkAccessManager& m_network;
    TimerSource& m_timers;
    const Clock& m_clock;
    // A pause: when it ends on the clock's steady reading, and the status of the answer that set that end.
    struct Hold {
        qint64 untilMs = 0;
        int status = 0;
    };
    QHash<QString, Hold> m_holds; // by origin
    QList<QPointer<QNetworkReply>> m_inFlight;
    int m_aborts = 0; // abortAll calls so far: a request not started yet when one came is not sent
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace tesra::sync
