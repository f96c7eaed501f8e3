/*
 * Feeds one pick into the store in up to three writes that share a single timestamp: the item's
 * use, its query and the application in front.
 */
#include "data/repo/output/pick_memory.h"

#include "data/prefs/preferences.h"
#include "data/search/personal_factors.h"
#include "data/store/tesra_db.h"
#include "util/time/clock.h"

namespace tesra::repo {

PickMemory::PickMemory(std::function<store::TesraDb*()> db, const prefs::Preferences& prefs, Clock& clock)
    : m_db(std::move(db)), m_prefs(prefs), m_clock(clock) {}

void PickMemory::record(const models::Tesra& item, const QString& queryText, const std::optional<QString>& app) {
    store::TesraDb* db = m_db();
    if (!db || !m_prefs.personalRank) return;
    const qint64 now = m_clock.nowSecs();
    db->recordUse(item.uid, now);
    // A query of nothing but spaces counts as none, yet the text is passed on untrimmed.
    if (!queryText.trimmed().isEmpty()) search::recordQueryPick(*db, queryText, item.uid, now);
    if (app) search::recordContextPick(*db, *app, item.uid, item.allTags(), now);
}

} // namespace tesra::repo
