#pragma once

#include "data/store/sync_records.h"
#include "data/sync/engine/part_context.h"
#include "data/sync/push/outbox_reply.h"

#include <optional>
#include <utility>

namespace tesra::sync {

// Final refusals of an item push or delete: the server will never take the operation as it is.
[[nodiscard]] bool isFinalRefusal(int status);
// The server failed on the request, or asks for a pause: its own trouble or the item's, as the rest of the pass and
// the pull tell (SyncHealth::pushesFailed).
[[nodiscard]] bool isServerFailure(int status);

// Turns the reply to an outbox request into sent, retry, skip or rejected, reports how the server fared (online,
// offline, the e-mail address unconfirmed) and notes what a change that went through tells of the account.
class OutboxJudge {
public:
    explicit OutboxJudge(PartContext context) : m_ctx(std::move(context)) {}

    [[nodiscard]] Outcome judge(const store::PendingOp& op, const Reply& reply);
    // Whether a request of the pass was answered 401 other than for a revoked session (the pass then ended, and
    // goes on once the token is refreshed); cleared by the taking.
    [[nodiscard]] bool takeUnauthorized() { return std::exchange(m_unauthorized, false); }

private:
    [[nodiscard]] Outcome judgePut(const Exchange& exchange);
    [[nodiscard]] Outcome judgeDelete(const Exchange& exchange);
    // A 401 other than for a revoked session ends the pass and refreshes the token; none for any other answer.
    [[nodiscard]] std::optional<Outcome> unauthorized(const ApiResponse& answer);
    // What a change that went through tells of the account's items (AccountItems, OwnEchoes); a delete the account
    // did not carry out, as it holds a newer version of the item, has the next walk reach back to bring that here.
    void noteSent(const store::PendingOp& op, const Reply& reply);

    PartContext m_ctx;
    bool m_unauthorized = false;
};

} // namespace tesra::sync
