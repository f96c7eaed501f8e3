#pragma once

#include "data/sync/api/api_request.h"
#include "data/sync/api/api_response.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace tesra {
class TimerSource;
}

namespace tesra::sync {

// The one HTTP client of the account API. Every request:
// - ends by its deadline at the latest, measured on the injected timers (then it is aborted);
// - never follows a redirect: the 3xx comes back as the answer, so a token never travels to a second host;
// - verifies TLS, with no way to turn that off;
// - carries a bearer token only where mayCarryCredentials allows it, else fails locally before connecting.
// A status of any kind is an answer; no answer at all is an ApiTransportError.
class ApiClient {
public:
    // Both must outlive this object.
    ApiClient(QNetworkAccessManager& network, TimerSource& timers);
    ~ApiClient();
    ApiClient(const ApiClient&) = delete;
    ApiClient& operator=(const ApiClient&) = delete;

    [[nodiscard]] QCoro::Task<ApiResponse> send(ApiRequest request);
    // Ends every request in flight with an ApiTransportError (reason aborted).
    void abortAll();

private:
    [[nodiscard]] QNetworkReply* start(const ApiRequest& request);

    QNetworkAccessManager& m_network;
    TimerSource& m_timers;
    QList<QPointer<QNetworkReply>> m_inFlight;
    int m_aborts = 0; // abortAll calls so far: a request not started yet when one came is not sent
    std::shared_ptr<char> m_alive = std::make_shared<char>();
};

} // namespace tesra::sync
