#pragma once

#include "data/sync/account_info.h"
#include "data/sync/engine/part_context.h"

#include <QCoroTask>

#include <optional>

namespace tesra::sync {

// The account summary ("GET /account") fetched at the end of each pull: the storage and counts the screens show,
// and the number of items the account counts, which the pull sets against what its walks brought.
class AccountSummary {
public:
    explicit AccountSummary(PartContext context) : m_ctx(std::move(context)) {}

    // The number of items the account counts (kept and history); none when the summary was not fetched or has no
    // history count. The summary is a nicety: a failed fetch keeps the last one and does not touch the online state.
    [[nodiscard]] QCoro::Task<std::optional<qint64>> fetch();
    [[nodiscard]] const std::optional<AccountInfo>& info() const { return m_info; }
    void forget() { m_info.reset(); }

private:
    PartContext m_ctx;
    std::optional<AccountInfo> m_info;
};

} // namespace tesra::sync
