#pragma once

#include <QSet>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace tesra::sql {
class Database;
}

namespace tesra::search::detail {

// The rows of a tie at the cut of a relevance page that can make the page: rows of one score go newest first
// (then last inserted first), so of a tie of thousands of rows (one-word items, a URL pasted again and again)
// only the `needed` newest show, newest first. They are found by walking the items newest first on the
// creation-time index until that many of the tie came by, with every row of the same second as the last of them;
// the walk costs little when the tie is a fair share of the history. Where it would go on too long (a tie of old
// items, or one too thin a share of the history to show soon), each tied row's creation time is read instead.
// The connection's TieMemory keeps the answer for the next keystrokes in the same snapshot. None when a tied row
// has no item, which the caller then leaves out.
[[nodiscard]] std::optional<std::vector<qint64>> newestOfTie(sql::Database& db, const QSet<qint64>& tied,
                                                             size_t needed);

} // namespace tesra::search::detail
