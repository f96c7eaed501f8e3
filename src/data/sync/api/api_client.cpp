#include "data/sync/api/api_client.h"

#include "data/sync/api/credential_policy.h"
#include "data/sync/api/reply_ended.h"
#include "data/sync/api/tls_warmup.h"
#include "data/sync/api/transport_error.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

#include <algorithm>
#include <memory>

namespace tesra::sync {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Errors below the HTTP layer (connection, TLS, cancellation, proxy), an unknown scheme and a broken answer
// mean no complete answer arrived; the other codes only restate the HTTP status (Qt reports a 400 as
// ProtocolInvalidOperationError).
bool isTransportFailure(QNetworkReply::NetworkError error) {
    const int code = int(error);
    return (code >= 1 && code <= 199) || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolFailure;
}

// How much of an answer's body is copied out of the reply in one turn of the loop.
constexpr qint64 kReadSlice = 64 * 1024;

QString describe(const ApiRequest& request) {
    // Path only: a query may carry cursors and a full address is not needed to read the log.
    return QString::fromLatin1(request.method) + u' ' + request.url.path(QUrl::FullyEncoded);
}

// What one server is: a pause it asked for holds for everything sent to it, whatever the path.
QString originOf(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    const int port = url.port(scheme == u"https" || scheme == u"wss" ? 443 : 80);
    QString host = url.host().toLower();
    if (host.endsWith(u'.')) host.chop(1);
    return host + u':' + QString::number(port);
}

} // namespace

// The TLS backend is not loaded here: a client is made at every start, signed in or not, and the backend holds
// ~3 MB for the life of the process. The first request loads it on a worker and waits there (see `send`).
ApiClient::ApiClient(QNetworkAccessManager& network, TimerSource& timers)
    : ApiClient(network, timers, SystemClock::instance()) {}

ApiClient::ApiClient(QNetworkAccessManager& network, TimerSource& timers, const Clock& clock)
    : m_network(network), m_timers(timers), m_clock(clock) {}

ApiClient::~ApiClient() {
    m_alive.reset();
    abortAll();
}

QNetworkReply* ApiClient::start(const ApiRequest& request) {
    QNetworkRequest out(request.url);
    for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
        out.setRawHeader(it.key(), it.value());
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QSslConfiguration tls = out.sslConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    out.setSslConfiguration(tls);
    if (request.inactivity) out.setTransferTimeout(int(request.inactivity->count()));
    if (!request.body) return m_network.sendCustomRequest(out, request.method);
    out.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    return m_network.sendCustomRequest(out, request.method, *request.body);
}

QCoro::Task<ApiResponse> ApiClient::send(ApiRequest request) {
    // A request made while the client is being destroyed (by a coroutine its abort resumed) is not sent.
    if (!m_alive) throw ApiTransportError(ApiTransportError::Reason::aborted, describe(request));
    if (const auto held = heldFor(request.url); held.count() > 0) {
        throw ApiTransportError(
            ApiTransportError::Reason::held,
            describe(request) +
                QStringLiteral(": not sent, the server asked for a pause (%1 s left)").arg((held.count() + 999) / 1000),
            m_holds.value(originOf(request.url)).status);
    }
    if (request.headers.contains("Authorization") && !mayCarryCredentials(request.url)) {
        throw ApiTransportError(ApiTransportError::Reason::refusedLocally,
                                QStringLiteral("not sent: credentials may not travel in the clear to ") +
                                    request.url.host());
    }
    const std::weak_ptr<char> alive = m_alive;
    if (!tlsWarm()) {
        // Only the first requests of a process wait here. One aborted meanwhile is never sent.
        const int aborts = m_aborts;
        co_await tlsWarmed();
        if (alive.expired() || m_aborts != aborts)
            throw ApiTransportError(ApiTransportError::Reason::aborted, describe(request));
    }
    std::unique_ptr<QNetworkReply, DeleteLater> reply{start(request)};
    m_inFlight.append(QPointer<QNetworkReply>(reply.get()));
    auto timedOut = std::make_shared<bool>(false);
    std::unique_ptr<TimerHandle> deadline;
    if (request.deadline) {
        QPointer<QNetworkReply> watched(reply.get());
        deadline = m_timers.singleShot(*request.deadline, [watched, timedOut] {
            *timedOut = true;
            if (watched) watched->abort();
        });
    }
    QPointer<QNetworkReply> watched(reply.get());
    co_await ReplyEnded(reply.get());
    deadline.reset();
    if (!watched) {
        (void)reply.release(); // deleted with its network manager
        throw ApiTransportError(ApiTransportError::Reason::aborted, describe(request));
    }
    // The client may be gone by now (its destructor aborts what is in flight); touch none of its members.
    if (alive.expired()) throw ApiTransportError(ApiTransportError::Reason::aborted, describe(request));
    m_inFlight.removeAll(QPointer<QNetworkReply>(reply.get()));

    if (*timedOut) {
        throw ApiTransportError(
            ApiTransportError::Reason::timeout,
            describe(request) +
                QStringLiteral(" timed out after %1 s").arg(double(request.deadline->count()) / 1000.0));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || isTransportFailure(reply->error())) {
        const auto reason = reply->error() == QNetworkReply::OperationCanceledError
                                ? ApiTransportError::Reason::aborted
                                : ApiTransportError::Reason::network;
        throw ApiTransportError(reason, describe(request) + QStringLiteral(": ") + reply->errorString());
    }
    // A large answer is copied out a slice at a time, the loop running between: half a megabyte copied into fresh
    // memory at once held it for 5-38 ms here.
    QByteArray body;
    body.reserve(qsizetype(reply->bytesAvailable()));
    while (reply->bytesAvailable() > 0) {
        const qsizetype at = body.size();
        const qint64 slice = std::min(reply->bytesAvailable(), kReadSlice);
        body.resize(at + qsizetype(slice));
        const qint64 got = reply->read(body.data() + at, slice);
        body.truncate(at + qsizetype(std::max<qint64>(0, got)));
        if (got <= 0 || reply->bytesAvailable() <= 0) break;
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (alive.expired()) throw ApiTransportError(ApiTransportError::Reason::aborted, describe(request));
    }
    ApiResponse answer{.status = status.toInt(),
                       .body = std::move(body),
                       .contentType = reply->rawHeader("Content-Type"),
                       .location = reply->rawHeader("Location"),
                       .date = reply->rawHeader("Date"),
                       .retryAfter = reply->rawHeader("Retry-After")};
    noteHold(request.url, answer);
    co_return answer;
}

void ApiClient::noteHold(const QUrl& url, const ApiResponse& answer) {
    const auto secs = answer.retryAfterSecs(m_clock.nowSecs());
    if (!secs || *secs <= 0) return;
    const qint64 ms = std::min<qint64>(*secs, kLongestHold.count() / 1000) * 1000;
    // On the steady reading: a clock set back while the pause lasts must not make it last hours longer.
    const qint64 until = m_clock.steadyMs() + ms;
    Hold& hold = m_holds[originOf(url)];
    if (until > hold.untilMs) hold = Hold{.untilMs = until, .status = answer.status};
}

std::chrono::milliseconds ApiClient::heldFor(const QUrl& url) const {
    const auto hold = m_holds.constFind(originOf(url));
    if (hold == m_holds.constEnd()) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::max<qint64>(0, hold->untilMs - m_clock.steadyMs()));
}

void ApiClient::abortAll() {
    ++m_aborts;
    const auto inFlight = m_inFlight;
    m_inFlight.clear();
    for (const auto& reply : inFlight) {
        if (reply) reply->abort();
    }
}

} // namespace tesra::sync
