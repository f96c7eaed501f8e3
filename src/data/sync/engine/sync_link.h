#pragma once

#include "crypto/secret_bytes.h"
#include "data/sync/api/api_request.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace tesra::store {
class TesraDb;
}

namespace tesra::sync {

// What the parts of the sync engine (the pull, the outbox, the AI-record exchange) read of the engine that runs
// them: the store, and what a request is sent with. The engine keeps the binding and the token; the parts only
// read them, as they stand at the moment of each request.
class SyncLink {
public:
    virtual ~SyncLink() = default;
    // None until the repository has opened its store.
    [[nodiscard]] virtual store::TesraDb* store() const = 0;
    // None while unbound.
    [[nodiscard]] virtual const crypto::SecretBytes* masterKey() const = 0;
    // Bound and not signed out.
    [[nodiscard]] virtual bool bound() const = 0;
    // Bound, not signed out, and holding a token that works: requests may go out.
    [[nodiscard]] virtual bool maySend() const = 0;
    // The token requests carry now.
    [[nodiscard]] virtual std::optional<QString> accessToken() const = 0;
    // The base URL followed by `path`.
    [[nodiscard]] virtual QUrl endpoint(const QString& path) const = 0;
    // "Authorization", and "X-Tesra-Device" and "X-Tesra-App-Version" when known.
    [[nodiscard]] virtual Headers requestHeaders() const = 0;

    [[nodiscard]] ApiRequest request(QByteArray method, const QString& path, std::chrono::milliseconds deadline,
                                     const QueryItems& query = {}) const {
        return ApiRequest{.method = std::move(method),
                          .url = withQuery(endpoint(path), query),
                          .headers = requestHeaders(),
                          .deadline = deadline};
    }
};

} // namespace tesra::sync
