/*
 * Answers two questions about a signed-in account over HTTP, whether it holds a vault and whether
 * a master key received by pairing belongs to it, and builds the relays that pairings use. Both
 * checks go through get(), which adds the credentials, and turn an unexpected status into the same
 * AccountError. The key check prefers the stored fingerprint and falls back to opening one item
 * with the key.
 */
#include "data/account/onboarding/onboarding_service.h"

#include "crypto/base64.h"
#include "crypto/tesra_crypto.h"
#include "data/account/account_error.h"
#include "data/account/pairing/http_relay.h"
#include "data/account/pairing/pairing_errors.h"
#include "data/sync/api/api_client.h"

namespace tesra::account {

namespace {

AccountError cannotCheck(int status) {
    return AccountError(QStringLiteral("Could not check your account (") + QString::number(status) +
                        QStringLiteral(")."));
}

} // namespace

OnboardingService::OnboardingService(OnboardingServiceDeps deps, QString baseUrl, QString deviceId)
    : m_deps(deps), m_baseUrl(std::move(baseUrl)), m_deviceId(std::move(deviceId)) {}

// The parameters are taken by value because the coroutine frame must own them: a reference to the
// caller's temporary path or token would dangle once the request suspends.
QCoro::Task<sync::ApiResponse> OnboardingService::get(QString path, QString token) {
    sync::ApiRequest out{.method = "GET", .url = sync::joinUrl(m_baseUrl, path)};
    out.headers.insert("Authorization", "Bearer " + token.toUtf8());
    out.headers.insert("X-Tesra-Device", m_deviceId.toUtf8());
    const sync::ApiResponse answer = co_await m_deps.api.send(std::move(out));
    co_return answer;
}

QCoro::Task<bool> OnboardingService::hasVault(SupabaseSession session) {
    const sync::ApiResponse answer = co_await get(QStringLiteral("/keyparams"), session.accessToken);
    if (answer.status == 200) co_return true;
    if (answer.status == 404) co_return false;
    throw cannotCheck(answer.status);
}

QCoro::Task<void> OnboardingService::verifyPairedMk(SupabaseSession session, crypto::SecretBytes masterKey) {
    const sync::ApiResponse params = co_await get(QStringLiteral("/keyparams"), session.accessToken);
    // 404 is let through here: an account without key parameters may still hold items, and those
    // decide further down.
    if (params.status != 200 && params.status != 404) throw cannotCheck(params.status);
    if (params.status == 200) {
        const auto object = params.object();
        if (!object) throw json::TypeError("the key parameters are not a JSON object");
        const json::Value fingerprint = object->value(QStringLiteral("mk_fp"));
        // A fingerprint that is not a non-empty string counts as absent, not as a mismatch, so the
        // key still has to pass the item check.
        if (fingerprint.isString() && !fingerprint.toString().isEmpty()) {
            const QByteArray expected = crypto::fromBase64(fingerprint.toString(), "mk_fp");
            if (!crypto::TesraCrypto::fingerprintMatches(masterKey, expected)) throw PairedKeyMismatch();
            co_return;
        }
    }
    // Nothing to compare the key with but the account's items. Any answer but a readable list fails: a wrong
    // key accepted here would seal every later push unreadably for the other devices.
    const sync::ApiResponse page = co_await get(QStringLiteral("/tesras?limit=1"), session.accessToken);
    // Unlike the key parameters, the item list has no acceptable 404: only a 200 may lead to the
    // key being accepted.
    if (page.status != 200) throw cannotCheck(page.status);
    const auto body = page.object();
    if (!body) throw json::TypeError("the item list is not a JSON object");
    const json::Value items = body->value(QStringLiteral("items"));
    if (items.isNull()) co_return;
    const json::Array& list = items.toArray();
    if (list.isEmpty()) co_return;
    const std::optional<json::Object> opened =
        co_await crypto::TesraCrypto::openTesraPayload(masterKey, list.first().toObject());
    // An item that does not open is treated as proof of a wrong key. One item is enough, which is
    // why the list is asked for with a limit of 1.
    if (!opened) throw PairedKeyMismatch();
}

std::shared_ptr<HttpRelay> OnboardingService::relayWith(TokenSource tokens) const {
    return std::make_shared<HttpRelay>(m_deps.network, m_deps.clock, m_deps.timers, m_baseUrl, std::move(tokens),
                                       m_deviceId);
}

std::shared_ptr<HttpRelay> OnboardingService::relayForSession(const SupabaseSession& session) const {
    // The closure owns a copy of the token, so the relay does not need the session to stay alive.
    // It also keeps that token for good; a caller that wants renewed tokens passes its own source
    // to relayWith.
    return relayWith([token = session.accessToken]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> current = token;
        co_return current;
    });
}

} // namespace tesra::account
