/*
 * Reads and writes the enrich_level column of the items and selects the work that is due by
 * comparing it with a wanted level. The lists hold nothing between calls: an item leaves them once
 * its level is raised, so repeated calls move on through the backlog. Held items stay out of every
 * list and of the count.
 */
#include "data/store/ai/enrichment_levels.h"

#include "data/sqlite/statement.h"
#include "data/store/item_list.h"
#include "data/store/tesra_db.h"

namespace tesra::store {
namespace {

constexpr int kEnrichBatch = 12;
// Photos whose text was read at level 3, before the reader of level 4 existed.
constexpr int kPhotoReadFrom = 3;
constexpr int kPhotoReadBelow = 4;

} // namespace

EnrichmentLevels::EnrichmentLevels(TesraDb& store) : m_sql(store.connection()) {}

std::optional<int> EnrichmentLevels::enrichLevelOf(const QString& uid) {
    auto st = m_sql("SELECT enrich_level FROM tesras WHERE uid = ?1");
    st->bind(1, uid);
    if (!st->step()) return std::nullopt;
    return st->int32(0);
}

void EnrichmentLevels::setEnrichLevel(const QString& uid, int level) {
    m_sql("UPDATE tesras SET enrich_level = ?1 WHERE uid = ?2")->bind(1, level).bind(2, uid).run();
}

// The comparison sits in the UPDATE itself, so no separate read is needed: an item at 3 ignores a
// raise to 2 and takes one to 4.
void EnrichmentLevels::raiseEnrichLevel(const QString& uid, int level) {
    m_sql("UPDATE tesras SET enrich_level = ?1 WHERE uid = ?2 AND enrich_level < ?1")
        ->bind(1, level)
        .bind(2, uid)
        .run();
}

QList<models::Tesra> EnrichmentLevels::needingEnrich(int level) {
    static const QByteArray sql =
        selectItemsSql("WHERE enrich_level < ?1 AND held_by IS NULL ORDER BY created_at DESC LIMIT ?2");
    auto st = m_sql(sql.constData());
    st->bind(1, level).bind(2, kEnrichBatch);
    return itemsOf(*st);
}

// Uses the same condition as needingEnrich() but no limit, so it gives the whole backlog rather
// than one batch.
int EnrichmentLevels::countNeedingEnrich(int level) {
    auto st = m_sql("SELECT COUNT(*) FROM tesras WHERE enrich_level < ?1 AND held_by IS NULL");
    st->bind(1, level);
    return st->step() ? st->int32(0) : 0;
}

QList<BlobRow> EnrichmentLevels::photosReadBetween() {
    auto st = m_sql("SELECT blob_key, uid FROM tesras WHERE kind = 'photo' AND enrich_level >= ?1 "
                    "AND enrich_level < ?2 AND blob_key IS NOT NULL AND held_by IS NULL");
    // The lower bound is included and the upper is not: 3 <= level < 4.
    st->bind(1, kPhotoReadFrom).bind(2, kPhotoReadBelow);
    QList<BlobRow> rows;
    while (st->step())
        rows.append({st->optText(0), st->text(1)});
    return rows;
}

} // namespace tesra::store
