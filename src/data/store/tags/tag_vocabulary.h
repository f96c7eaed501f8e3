#pragma once

#include "data/store/cached_statements.h"
#include "data/store/tags/tag_vocab_row.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace tesra::store {

class TesraDb;

// The label tags the AI sidecar has emitted: how often, the canonical tag each is merged into (itself for a
// representative) and its embedding. Merges also rewrite the automatic tags of the items.
class TagVocabulary {
public:
    // The store must outlive this object and stay where it is.
    explicit TagVocabulary(TesraDb& store);

    // Counts one emission of each tag. A tag seen before only gains a count: its canonical tag and vector
    // stay as first recorded. `canonical` and `vectors` may lack tags (a tag is then its own canonical tag,
    // without vector). One transaction; errors roll back and pass on.
    void recordTagEmissions(const QStringList& tags, const QHash<QString, QString>& canonical,
                            const QHash<QString, QList<double>>& vectors);
    // Every row with its own count and vector, in table order.
    [[nodiscard]] QList<TagVocabRow> tagVocabAll();
    // One row per representative, counting every emission merged into it, with the representative's vector.
    [[nodiscard]] QList<TagVocabRow> tagVocabReps();
    // Canonical tags emitted fewer than twice in all their spellings together.
    [[nodiscard]] QSet<QString> provisionalTags();
    // Points each tag of the map at its canonical tag (an identity entry makes a tag its own representative
    // again) and replaces merged tags in the automatic tags of every item, held ones included; user tags stay.
    // The full-text index is rebuilt in the same transaction, so a failure leaves tags and search as they
    // were. Returns the number of items changed; 0 without touching anything when no entry merges.
    int applyTagReconcile(const QHash<QString, QString>& canonicalByTag);

private:
    TesraDb& m_store;
    CachedStatements m_sql;
};

} // namespace tesra::store
