#pragma once

#include "data/store/cached_statements.h"
#include "data/store/sync_records.h"
#include "models/tesra.h"

#include <QList>
#include <QString>

#include <optional>

namespace tesra::store {

class TesraDb;

// How far the local AI sidecar has analysed each item (the item's enrich_level), and the work lists the
// enrichment cycle takes from it.
class EnrichmentLevels {
public:
    // The store must outlive this object and stay where it is.
    explicit EnrichmentLevels(TesraDb& store);

    // Absent when there is no such item.
    [[nodiscard]] std::optional<int> enrichLevelOf(const QString& uid);
    // Sets the level, down as well as up (an edited text starts over; a photo is read again).
    void setEnrichLevel(const QString& uid, int level);
    // Raises the level; never lowers it (a received AI record may be older than the local analysis).
    void raiseEnrichLevel(const QString& uid, int level);
    // The 12 newest unheld items below `level`.
    [[nodiscard]] QList<models::Tesra> needingEnrich(int level);
    [[nodiscard]] int countNeedingEnrich(int level);
    // The unheld photos with a blob analysed to level 3 but not 4, which the enrichment cycle reads again.
    [[nodiscard]] QList<BlobRow> photosReadBetween();

private:
    CachedStatements m_sql;
};

} // namespace tesra::store
