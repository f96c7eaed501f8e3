/*
 * Asks the server for the account's totals, keeps them for the screens and hands the item count
 * back to the caller. A failure on the way ends in an empty result with the earlier totals kept.
 */
#include "data/sync/pull/account_summary.h"

#include "data/sync/api/api_client.h"
#include "data/sync/engine/sync_link.h"

namespace tesra::sync {

using namespace std::chrono_literals;

QCoro::Task<std::optional<qint64>> AccountSummary::fetch() {
    // Copied into the coroutine before it suspends: this object may be gone when the answer comes,
    // so m_info is touched only after the check below.
    const auto alive = m_ctx.alive;
    ApiRequest summary = m_ctx.link.request("GET", QStringLiteral("/account"), 10s);
    try {
        const ApiResponse answer = co_await m_ctx.api.send(std::move(summary));
        if (alive.expired() || answer.status != 200) co_return std::nullopt;
        const auto body = answer.object();
        if (!body) co_return std::nullopt;
        const json::Value storage = body->value(QStringLiteral("storage_used"));
        const json::Value vault = body->value(QStringLiteral("vault_count"));
        const json::Value history = body->value(QStringLiteral("history_count"));
        if (!storage.isNumber() || !vault.isNumber() || !(history.isNumber() || history.isNull()))
            co_return std::nullopt;
        // Stored even when the history count is null: 40 kept items then show with a history of 0,
        // but no total is returned. With a history of 25 the result is 65.
        m_info = AccountInfo{.storageUsed = qint64(storage.toDouble()),
                             .vaultCount = qint64(vault.toDouble()),
                             .historyCount = qint64(history.doubleOr(0))};
        // Without a history count the account's count of its items is not known.
        if (!history.isNumber()) co_return std::nullopt;
        co_return m_info->vaultCount + m_info->historyCount;
    } catch (const std::exception&) {
        // The last summary stays.
    }
    co_return std::nullopt;
}

} // namespace tesra::sync
