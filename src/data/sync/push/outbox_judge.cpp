#include "data/sync/push/outbox_judge.h"

#include "data/sync/engine/account_view.h"
#include "data/sync/engine/sync_health.h"
#include "platform/log/app_log.h"

namespace tesra::sync {

bool isFinalRefusal(int status) { return status == 400 || status == 402 || status == 409 || status == 413; }

bool isServerFailure(int status) { return status >= 500 || status == 429; }

Outcome OutboxJudge::judge(const store::PendingOp& op, const Reply& reply) {
    const Outcome outcome = reply.outcome               ? *reply.outcome
                            : op.op == store::kOpDelete ? judgeDelete(reply.exchange)
                                                        : judgePut(reply.exchange);
    if (!reply.outcome && outcome.kind == OutboundKind::sent && reply.exchange.answer) noteSent(op, reply);
    return outcome;
}

void OutboxJudge::noteSent(const store::PendingOp& op, const Reply& reply) {
    const ApiResponse& answer = *reply.exchange.answer;
    // The account says, where it says anything, whether it carried the change out: it keeps a newer version of the
    // item than the change, and the change goes no further.
    const auto body = answer.object();
    const json::Value applied = body ? body->value(QStringLiteral("applied")) : json::Value();
    const bool kept = applied.isBool() && !applied.toBool();
    AccountView& view = m_ctx.view;
    if (op.op == store::kOpPush) {
        if (kept || !reply.pushedAt) return;
        view.items.placed(op.uid);
        view.echoes.pushed(op.uid, *reply.pushedAt, m_ctx.clock.steadyMs());
        return;
    }
    if (kept) {
        // Deleted here after every version this device had seen (the delete is stamped so), the account holds one
        // changed later elsewhere: newest wins there, and here too. It was dropped if a walk brought it while the
        // delete waited; the next walk reaches back to the delete's time to bring it again.
        view.rewalkBackTo(op.queuedAt - 1);
        return;
    }
    view.items.removed(op.uid);
    if (answer.status != 404) view.echoes.deleted(op.uid, op.queuedAt, m_ctx.clock.steadyMs());
}

std::optional<Outcome> OutboxJudge::unauthorized(const ApiResponse& answer) {
    // The token expired early (this clock is slow, or the server ended it): every request of the pass would be
    // refused alike, so the pass ends and the token is refreshed. A revoked session is the pull's to judge.
    if (answer.status != 401 || answer.hasErrorCode(QStringLiteral("session_revoked"))) return std::nullopt;
    m_unauthorized = true;
    return Outcome{.kind = OutboundKind::retry, .status = 401};
}

Outcome OutboxJudge::judgePut(const Exchange& exchange) {
    if (!exchange.answer) {
        m_ctx.log.appendSyncLog(QStringLiteral("push /tesra transport error: ") + exchange.error);
        m_ctx.health.serverFailed();
        return Outcome{.kind = OutboundKind::retry};
    }
    const ApiResponse& answer = *exchange.answer;
    if (answer.isSuccess()) {
        m_ctx.health.serverAnswered();
        m_ctx.health.emailUnverified(false);
        return Outcome{.kind = OutboundKind::sent, .status = answer.status};
    }
    if (answer.status == 403 && answer.hasErrorCode(QStringLiteral("email_unverified"))) {
        m_ctx.health.serverAnswered();
        m_ctx.health.emailUnverified(true);
        return Outcome{.kind = OutboundKind::skip, .status = 403};
    }
    m_ctx.log.appendSyncLog(QStringLiteral("push /tesra -> %1 %2").arg(answer.status).arg(answer.textForLog()));
    if (const auto refused = unauthorized(answer)) return *refused;
    return Outcome{.kind = isFinalRefusal(answer.status) ? OutboundKind::rejected : OutboundKind::skip,
                   .status = answer.status};
}

Outcome OutboxJudge::judgeDelete(const Exchange& exchange) {
    if (!exchange.answer) {
        m_ctx.health.serverFailed();
        return Outcome{.kind = OutboundKind::retry};
    }
    const int status = exchange.answer->status;
    if (exchange.answer->isSuccess() || status == 404) {
        m_ctx.health.serverAnswered();
        return Outcome{.kind = OutboundKind::sent, .status = status};
    }
    if (const auto refused = unauthorized(*exchange.answer)) return *refused;
    return Outcome{.kind = isFinalRefusal(status) ? OutboundKind::rejected : OutboundKind::skip, .status = status};
}

} // namespace tesra::sync
