/*
 * Moves opaque blobs through the slots of a pairing on the account API, as base64 inside JSON, and
 * polls a slot until the other device has filled it. allocate, put and read each have request()
 * build the authorised request, then send it through the relay's own client. An unexpected status
 * becomes a PairingHttpError. waitForSlot drives read in a loop under one overall deadline and
 * checks for cancellation between the steps.
 */
#include "data/account/pairing/http_relay.h"

#include "crypto/base64.h"
#include "data/account/pairing/pairing_errors.h"
#include "data/sync/api/transport_error.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

namespace tesra::account {

HttpRelay::HttpRelay(QNetworkAccessManager& network, const Clock& clock, TimerSource& timers, QString baseUrl,
                     TokenSource tokens, QString deviceId)
    : m_api(network, timers), m_clock(clock), m_timers(timers), m_baseUrl(std::move(baseUrl)),
      m_tokens(std::move(tokens)), m_deviceId(std::move(deviceId)) {}

// Fetches the token and fills in the headers shared by every relay call. The caller may still add
// a body or a deadline before sending.
QCoro::Task<sync::ApiRequest> HttpRelay::request(QByteArray method, QString pathAndQuery) {
    std::optional<QString> token;
    // The source is asked again for each request, so a token renewed during a long poll is used
    // from the next read on.
    if (m_tokens) token = co_await m_tokens();
    QString base = m_baseUrl;
    // The paths passed in start with a slash, so trailing ones are cut from the base: "base//" and
    // "/pair/poll" join as "base/pair/poll".
    while (base.endsWith(u'/'))
        base.chop(1);
    sync::ApiRequest out{.method = std::move(method), .url = sync::serverUrl(base + pathAndQuery)};
    // Without a token, or with an empty one, the request goes out with no Authorization header
    // rather than with a bare "Bearer ".
    if (token && !token->isEmpty()) out.headers.insert("Authorization", "Bearer " + token->toUtf8());
    out.headers.insert("X-Tesra-Device", m_deviceId.toUtf8());
    co_return out;
}

QCoro::Task<QString> HttpRelay::allocate() {
    const QString path = QStringLiteral("/pair/start");
    sync::ApiRequest out = co_await request("POST", path);
    const sync::ApiResponse answer = co_await m_api.send(std::move(out));
    if (answer.status != 200) throw PairingHttpError(answer.status);
    const auto body = answer.object();
    // The pointer looks into body, so body has to stay in scope until the id has been copied out.
    const json::Value* id = body ? body->find(QStringLiteral("pairing_id")) : nullptr;
    if (!id || !id->isString()) throw json::TypeError("the pairing start answer has no \"pairing_id\"");
    QString pairingId = id->toString();
    co_return pairingId;
}

QCoro::Task<void> HttpRelay::put(QString pairingId, QString slot, QByteArray bytes) {
    // The body is built before the await: GCC 12 cannot keep the literals of an initialiser list across one.
    const json::Object body{{QStringLiteral("pairing_id"), pairingId},
                            {QStringLiteral("slot"), slot},
                            {QStringLiteral("blob"), crypto::toBase64(bytes)}};
    const QString path = QStringLiteral("/pair/offer");
    sync::ApiRequest started = co_await request("POST", path);
    sync::ApiRequest out = std::move(started).withJson(body);
    const sync::ApiResponse answer = co_await m_api.send(std::move(out));
    if (answer.status != 200 && answer.status != 204) throw PairingHttpError(answer.status);
}

QCoro::Task<std::optional<QByteArray>> HttpRelay::read(QString pairingId, QString slot, QString path,
                                                       std::optional<std::chrono::milliseconds> deadline) {
    // Ids are hex and slots fixed names: the query needs no escaping.
    const QString pathAndQuery = path + QStringLiteral("?pairing_id=") + pairingId + QStringLiteral("&slot=") + slot;
    sync::ApiRequest out = co_await request("GET", pathAndQuery);
    out.deadline = deadline;
    const sync::ApiResponse answer = co_await m_api.send(std::move(out));
    if (answer.status == 204) co_return std::nullopt;
    if (answer.status != 200) throw PairingHttpError(answer.status);
    const auto body = answer.object();
    if (!body) throw json::TypeError("the relay answer is not a JSON object");
    const json::Value* blob = body->find(QStringLiteral("blob"));
    // A 200 whose blob is missing or null means the same as a 204: nothing in the slot yet. Only
    // an answer that is not an object is an error.
    if (!blob || blob->isNull()) co_return std::nullopt;
    std::optional<QByteArray> bytes = crypto::fromBase64(blob->toString(), "blob");
    co_return bytes;
}

// The relay is held by shared pointer for the whole wait, so its client, and the clock and timers
// reached through it, stay reachable across every suspension even if the caller lets go of it.
QCoro::Task<QByteArray> waitForSlot(std::shared_ptr<HttpRelay> relay, QString pairingId, QString slot,
                                    std::function<bool()> cancelled, bool consume) {
    const Clock& clock = relay->clock();
    // The deadline is one fixed moment, so time spent in slow reads counts against the 110 s as
    // much as the pauses do.
    const qint64 deadline = clock.nowMs() + HttpRelay::kSlotWait.count();
    const QString readSlot = consume ? QStringLiteral("mk") : slot;
    const QString path = consume ? QStringLiteral("/pair/claim") : QStringLiteral("/pair/poll");
    while (clock.nowMs() < deadline) {
        if (cancelled()) throw PairingCancelled();
        std::optional<QByteArray> bytes;
        try {
            // Each read gets only what is left: one started 100 s into the wait may take 10 s at
            // most.
            const std::optional<std::chrono::milliseconds> left = std::chrono::milliseconds(deadline - clock.nowMs());
            bytes = co_await relay->read(pairingId, readSlot, path, left);
        } catch (const sync::ApiTransportError& e) {
            // Cancellation is tested before the error itself, so a request that failed after a
            // cancel is reported as cancelled and not as a network failure.
            if (cancelled()) throw PairingCancelled();
            // Only a timeout at or past the overall deadline means that the other device never
            // answered; an earlier one is passed on as the transport failure it is.
            if (e.timedOut() && clock.nowMs() >= deadline) throw PairingTimeout(slot);
            throw;
        }
        if (bytes && !bytes->isEmpty()) {
            QByteArray found = std::move(*bytes);
            co_return found;
        }
        // The pause is not shortened to fit the deadline: an empty answer at 109.9 s sleeps until
        // about 110.6 s, and then the loop ends with PairingTimeout.
        co_await relay->timers().sleep(HttpRelay::kPollEvery);
        if (cancelled()) throw PairingCancelled();
    }
    throw PairingTimeout(slot);
}

} // namespace tesra::account
