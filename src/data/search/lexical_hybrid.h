#pragma once

#include "models/scope.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::store {
class TesraDb;
}

namespace tesra::search {

// Hybrid ranking without a semantic leg: the full-text, trigram, tag-intent and recency legs fused with the
// weights 2, 1, 2 and 0.5, kept items boosted by 1.05 outside the Vault scope, and the personal factors of
// `now` (epoch seconds) without application context. None for a blank query or when nothing matched.
[[nodiscard]] std::optional<QStringList> lexicalHybridUids(store::TesraDb& db, const QString& query,
                                                           models::Scope scope, qint64 now,
                                                           std::optional<qint64> from = std::nullopt,
                                                           std::optional<qint64> to = std::nullopt);

} // namespace tesra::search
