/*
 * Deletes unpromoted items past the count and day limits, or all of them at once, from the
 * database a callback supplies at each call. The count limit runs first, so the day limit looks
 * only at what it left. Without a database both methods return an empty result.
 */
#include "data/repo/retention/history_retention.h"

#include "data/prefs/preferences.h"
#include "data/store/tesra_db.h"
#include "util/time/clock.h"

#include <limits>
#include <optional>

namespace tesra::repo {

namespace {

constexpr qint64 kSecondsPerDay = 86'400;

// Zero or a negative number would otherwise delete the whole history on every capture.
std::optional<qint64> effectiveLimit(const std::optional<qint64>& limit) {
    if (!limit || *limit <= 0) return std::nullopt;
    return limit;
}

} // namespace

HistoryRetention::HistoryRetention(std::function<store::TesraDb*()> db, const prefs::Preferences& prefs,
                                   const Clock& clock)
    : m_db(std::move(db)), m_prefs(prefs), m_clock(clock) {}

QList<store::BlobRow> HistoryRetention::enforce() {
    QList<store::BlobRow> deleted;
    store::TesraDb* db = m_db();
    if (!db) return deleted;
    const qint64 now = m_clock.nowSecs();
    const auto drop = [&](const QList<store::BlobRow>& rows) {
        for (const store::BlobRow& row : rows) {
            db->deleteAndQueue(row.uid, now, false);
            deleted.append(row);
        }
    };
    // A limit above the int range is cut to its maximum before the cast, so it cannot wrap to a
    // negative count.
    if (const auto count = effectiveLimit(m_prefs.retainCount); count && db->countUnpromoted() > *count)
        drop(db->unpromotedBeyond(int(std::min<qint64>(*count, std::numeric_limits<int>::max()))));
    if (const auto days = effectiveLimit(m_prefs.retainDays)) {
        // 30 days give a span of 2,592,000 seconds. More days than `now` holds give a span of
        // `now`, hence a cutoff of 0, and skip a multiplication that could overflow.
        const qint64 span = *days > (now / kSecondsPerDay) ? now : *days * kSecondsPerDay;
        drop(db->unpromotedOlderThan(now - span));
    }
    return deleted;
}

store::ClearedHistory HistoryRetention::clear(bool queueDeletes) {
    store::TesraDb* db = m_db();
    if (!db) return {};
    return db->clearUnpromoted(m_clock.nowSecs(), queueDeletes);
}

} // namespace tesra::repo
