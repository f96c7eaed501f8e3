// Encrypted share links: the item is sealed here under a fresh key that only the link's fragment carries; the
// server keeps the sealed bytes for the link's lifetime and never sees the key.
#include "data/account/actions/share_upload.h"

#include "crypto/share_crypto.h"
#include "crypto/tesra_crypto.h"
#include "data/sync/api/api_client.h"
#include "data/sync/api/transport_error.h"
#include "models/json_fields.h"
#include "util/time/clock.h"

#include <QUrl>

namespace tesra::account {

namespace {

ShareException shareFailure(const char* sentence) { return ShareException(QString::fromUtf8(sentence)); }

constexpr const char* kSlowDown = "Slow down a little. Try again in a minute.";

// The latest expiry a link can have: the end of year 9999. Anything later is not a time a link lives to.
constexpr qint64 kLatestExpiry = 253'402'300'799;

QString hostOf(const QUrl& url) {
    QString host = url.host().toLower();
    if (host.endsWith(u'.')) host.chop(1);
    return host;
}

int defaultPort(const QString& scheme) {
    if (scheme == u"https") return 443;
    if (scheme == u"http") return 80;
    return -1;
}

// The key goes into the link's fragment, so the link must lead to the server that keeps the sealed bytes, and
// nowhere else: its own origin (scheme, host and port). Another port of the same host may be another program.
bool isServersOwnLink(const QUrl& link, const QUrl& server) {
    if (!link.isValid() || link.host().isEmpty() || !link.userInfo().isEmpty() || link.hasFragment()) return false;
    const QString scheme = link.scheme().toLower();
    const QString serverScheme = server.scheme().toLower();
    return scheme == serverScheme && hostOf(link) == hostOf(server) &&
           link.port(defaultPort(scheme)) == server.port(defaultPort(serverScheme));
}

// Control characters, invisible formatting (the direction overrides and isolates, zero-width characters) and
// line separators: shown in the dialog they could make the link read as another address.
bool holdsHiddenCharacters(const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            break;
        }
    }
    return false;
}

ShareLink linkOf(const json::Object& body, const QUrl& server, const QString& keyFragment, bool oneView, qint64 now,
                 qint64 lifetimeSecs) {
    const json::Value url = body.value(QStringLiteral("url"));
    if (url.isString() && url.toString().size() > kMaxShareLinkChars)
        throw shareFailure("The server answered with a link too long to share, so no link was made.");
    if (url.isString() && holdsHiddenCharacters(url.toString()))
        throw shareFailure("The server answered with a link that holds hidden characters, so no link was made.");
    if (!url.isString() || !isServersOwnLink(QUrl(url.toString(), QUrl::StrictMode), server))
        throw shareFailure("The server answered with a link that doesn't lead back to it, so no link was made.");
    const json::Value expiry = body.value(QStringLiteral("expires_at"));
    const auto expiresAt = expiry.isNumber() ? models::wholeNumber(expiry) : std::nullopt;
    if (!expiresAt || *expiresAt < 0 || *expiresAt > kLatestExpiry)
        throw shareFailure("The server's answer didn't say when the link expires, so no link was made.");
    // The dialog shows this expiry as the one chosen: one already past, or later than asked, is not that link. `now`
    // is the server's, as the expiry is: this computer's clock may be hours off.
    if (*expiresAt <= now || *expiresAt > now + lifetimeSecs + kShareExpirySlackSecs)
        throw shareFailure("The server set a different expiry than the one you chose, so no link was made.");
    return ShareLink{.url = url.toString() + u'#' + keyFragment, .expiresAt = *expiresAt, .oneView = oneView};
}

} // namespace

QCoro::Task<json::Object> sharePayloadOf(models::Tesra item, BlobBytes blobBytes) {
    if (item.kind == models::Kind::string) {
        if (!item.content || item.content->isEmpty()) throw shareFailure("Nothing to share in this item.");
        json::Object text{{QStringLiteral("v"), 1},
                          {QStringLiteral("kind"), QStringLiteral("text")},
                          {QStringLiteral("text"), *item.content}};
        co_return text;
    }
    const bool image = item.kind == models::Kind::photo;
    const std::optional<QString> mime = item.mime;
    const std::optional<QString> name = item.filename;
    std::optional<QByteArray> bytes;
    if (blobBytes) bytes = co_await blobBytes(std::move(item));
    if (!bytes) throw shareFailure("This item's content isn't available on this device yet.");
    json::Object payload{{QStringLiteral("v"), 1},
                         {QStringLiteral("kind"), image ? QStringLiteral("image") : QStringLiteral("file")}};
    if (mime) payload.set(QStringLiteral("mime"), *mime);
    if (name) payload.set(QStringLiteral("name"), *name);
    payload.set(QStringLiteral("data"), QString::fromLatin1(bytes->toBase64()));
    co_return payload;
}

sync::QueryItems shareQuery(const QString& shareId, qint64 lifetimeSecs, bool oneView) {
    sync::QueryItems query{{QStringLiteral("id"), shareId}, {QStringLiteral("ttl"), QString::number(lifetimeSecs)}};
    if (oneView) query.append({QStringLiteral("views"), QStringLiteral("1")});
    return query;
}

QCoro::Task<ShareLink> postShareLink(sync::ApiClient& api, const Clock& clock, json::Object payload, bool oneView,
                                     qint64 lifetimeSecs, ShareRequest request) {
    for (int attempt = 0; attempt < kShareAttempts; ++attempt) {
        const QString shareId = crypto::ShareCrypto::_b64url(crypto::TesraCrypto::_randomBytes(16));
        const crypto::SealedShare sealed = co_await crypto::ShareCrypto::seal(shareId, payload);
        // Only the id, the lifetime, the view limit and the sealed bytes travel; the key stays in the link.
        sync::ApiRequest post = request(shareId, sealed.wire);
        const QUrl server = post.url;
        std::optional<sync::ApiResponse> sent;
        int status = 0;
        try {
            sent = co_await api.send(std::move(post));
            status = sent->status;
        } catch (const sync::ApiTransportError& e) {
            // Held back locally while the server's pause lasts: answered as the 429 or 503 that asked for the pause,
            // which is still in force.
            if (e.reason() != sync::ApiTransportError::Reason::held) throw;
            status = e.heldBy().value_or(429);
        }
        switch (status) {
        case 200: {
            const sync::ApiResponse& answer = *sent;
            const auto body = answer.object();
            if (!body) throw json::TypeError("the share answer is not a JSON object");
            const qint64 now = answer.serverTimeSecs().value_or(clock.nowSecs());
            co_return linkOf(*body, server, sealed.keyFragment, oneView, now, lifetimeSecs);
        }
        case 409:
            continue; // the id is taken: a new id and a new key
        case 401:
            throw shareFailure("Sign-in expired. Reconnect sync and try again.");
        case 429:
            throw shareFailure(kSlowDown);
        default:
            throw shareFailure("Couldn't create the link. Check your connection and try again.");
        }
    }
    throw shareFailure("Couldn't create the link. Try again.");
}

} // namespace tesra::account
