#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <optional>

namespace tesra::sync {

// How long the server may fail before the screens say sync is offline.
inline constexpr std::chrono::milliseconds kOfflineGrace{15'000};

// Where the parts of the sync engine report how the server answered, so that one failure streak, one back-off and
// one token refresh serve them all.
class SyncHealth {
public:
    virtual ~SyncHealth() = default;
    // The server failed (or could not be reached) and nothing has gone through since.
    [[nodiscard]] virtual bool serverFailing() const = 0;
    // A request went through: the failure streak ends.
    virtual void serverAnswered() = 0;
    // A request failed for the server's sake: offline, retried under the back-off.
    virtual void serverFailed() = 0;
    // An outbox pass met the server's failures (5xx, 429) on some of its requests; `othersWentThrough`: others of
    // the pass went through. Whether the server fails or those items meet trouble of their own, the wire tells: it
    // is taken for failing (as serverFailed) when the pull fails too, or when nothing of the pass went through and
    // no request elsewhere has gone through since the last such pass. Answers whether it is taken for failing.
    [[nodiscard]] virtual bool pushesFailed(bool othersWentThrough) = 0;
    // A request carrying `refused` was answered 401 other than for a revoked session: whether it is worth sending
    // again, with the token refreshed once per refused token. `carried`: requests with that token went through
    // before, so it expired in use and a refresh is due however recent the last one.
    [[nodiscard]] virtual QCoro::Task<bool> refreshAfterRefusal(std::optional<QString> refused, bool carried) = 0;
    // The server ended the session: nothing is sent until the next sign-in.
    virtual void sessionRevoked() = 0;
    // The account's e-mail address is, or no longer is, waiting for its confirmation.
    virtual void emailUnverified(bool unverified) = 0;
};

} // namespace tesra::sync
