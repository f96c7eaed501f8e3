#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::store {
class TesraDb;
}

// Personal rank factors: multipliers above 1 for items the user reached for before, from three memories kept
// only on this device: how often an item was used, which items were picked for which query words, and which
// items and tags were picked while an application was in front. Every memory halves after 30 days without
// use; query and application rows untouched for 240 days are dropped at the next pick. Times are whole epoch
// seconds from the caller.
namespace tesra::search {

inline constexpr double kDecayHalfLifeSeconds = 2'592'000.0; // 30 days
inline constexpr qint64 kMemoryPruneAgeSeconds = 20'736'000; // 240 days
inline constexpr double kFactorCap = 1.5;
inline constexpr int kTagsPerContextPick = 4;

// A count c last touched at `lastAt`, seen at `now`: halved for every 30 days since; a time in the future
// (the clock moved back) leaves it whole; a count not above 0 is 0.
[[nodiscard]] double decayed(double count, qint64 lastAt, qint64 now);

// Use, query-pick and (with `app`) application factors multiplied, capped at 1.5; only uids with a factor.
[[nodiscard]] QHash<QString, double> rankFactors(store::TesraDb& db, const QStringList& uids, qint64 now,
                                                 const QString& query,
                                                 const std::optional<QString>& app = std::nullopt);

// 1 + 0.25 v / (v + 5) for an item with decayed use v above 0.
[[nodiscard]] QHash<QString, double> useFactors(store::TesraDb& db, const QStringList& uids, qint64 now);
// 1 + 0.25 s / (s + 3), s the decayed picks summed over the query's memory words.
[[nodiscard]] QHash<QString, double> queryPickFactors(store::TesraDb& db, const QString& query, const QStringList& uids,
                                                      qint64 now);
// 1 + 0.15 v / (v + 3) for picks of the item under the application, times 1 + 0.08 s / (s + 5) for the picks
// of its tags there.
[[nodiscard]] QHash<QString, double> contextFactors(store::TesraDb& db, const QString& app, const QStringList& uids,
                                                    qint64 now);

// Remembers the pick under each memory word of the query, in one transaction that also prunes stale rows.
// Throws sql::SqlError after rolling back.
void recordQueryPick(store::TesraDb& db, const QString& query, const QString& uid, qint64 now);
// Remembers the item and its first four tags (lower-cased) as picked under the application, in one
// transaction that also prunes stale rows. Throws sql::SqlError after rolling back.
void recordContextPick(store::TesraDb& db, const QString& app, const QString& uid, const QStringList& tags, qint64 now);

} // namespace tesra::search
