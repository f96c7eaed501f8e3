#pragma once

#include "models/scope.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tesra {
class Clock;
}

namespace tesra::ai {
struct TagVectors;
}

namespace tesra::search {
class SearchTuning;
}

namespace tesra::store {
class StoreReader;
}

namespace tesra::prefs {
struct Preferences;
}

namespace tesra::repo {

class Embedder;
class VectorIndex;

// One query as the ranking sees it: trimmed text, scope, the [from, to) range of creation times and the
// application that was in front when the window opened.
struct RankRequest {
    QString text;
    models::Scope scope = models::Scope::all;
    std::optional<qint64> from;
    std::optional<qint64> to;
    std::optional<QString> app;
};

// Hybrid ranking of a plain relevance query: the lexical legs of the store (full text, trigram, tag intent),
// a semantic leg over the in-memory item vectors and a tag-expansion leg over the tag vectors (both need a
// query vector from the embedder), and the recency of their union, fused by weighted reciprocal rank with
// the kept boost and personal factors; snippets the query names go first.
//
// Everything that reads the store runs through the store reader (off the UI loop for a store file); the
// vectors, the tag vectors, the knobs and the preferences belong to the UI thread and are read there.
class HybridRanker {
public:
    static constexpr int kSemanticLimit = 150;

    // `reader` answers none while no store is open.
    HybridRanker(std::function<store::StoreReader*()> reader, const VectorIndex& vectors,
                 const search::SearchTuning& tuning, const prefs::Preferences& prefs, Clock& clock);

    // None while the sidecar is not there; then the semantic and tag-expansion legs stay empty.
    void setEmbedder(Embedder* embedder) { m_embedder = embedder; }

    // Where the tag vectors live (the AI settings): the current table, and a refresh that starts in the
    // background unless one already runs, for a query vector of another dimension.
    struct TagVectorSource {
        std::function<const ai::TagVectors*()> current;
        std::function<void()> refreshInBackground;
    };
    void setTagVectorSource(TagVectorSource source) { m_tagVectors = std::move(source); }

    // The ranked uids, or none when the store is not open or nothing ranked (the SQL window then stays).
    [[nodiscard]] QCoro::Task<std::optional<QStringList>> rank(RankRequest request);

    // Up to 150 items by their best similarity to the query, at least the semantic floor.
    [[nodiscard]] QStringList cosineTopK(const QList<float>& query, const std::optional<QSet<QString>>& allowed) const;

private:
    // The (at most two) tags the query vector fires; none, and new tag vectors asked for, when the loaded ones
    // are of another dimension.
    [[nodiscard]] QStringList firedTagsFor(const QList<float>& query);

    std::function<store::StoreReader*()> m_reader;
    const VectorIndex& m_vectors;
    const search::SearchTuning& m_tuning;
    const prefs::Preferences& m_prefs;
    Clock& m_clock;
    Embedder* m_embedder = nullptr;
    TagVectorSource m_tagVectors;
    // Gone when the ranker is: a ranking whose reads land afterwards touches nothing.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace tesra::repo
