#include "data/repo/results/hybrid_ranker.h"

#include "data/ai/tag_vectors.h"
#include "data/repo/prefs/preferences.h"
#include "data/repo/results/embedder.h"
#include "data/repo/results/fired_tags.h"
#include "data/repo/results/ranking_knobs.h"
#include "data/repo/results/snippet_pins.h"
#include "data/repo/results/tag_lookup.h"
#include "data/repo/results/vector_index.h"
#include "data/search/candidate_legs.h"
#include "data/search/personal_factors.h"
#include "data/search/rank_fusion.h"
#include "data/sqlite/statement.h"
#include "data/store/tesra_db.h"
#include "util/time/clock.h"

namespace tesra::repo {

namespace {
QList<float> toFloats(const QList<double>& values) {
    QList<float> out;
    out.reserve(values.size());
    for (double value : values)
        out.append(float(value));
    return out;
}

// The kept uids among the candidates: all fusion looks at, and far cheaper than every kept uid of the store.
QSet<QString> keptAmong(store::TesraDb& db, const QStringList& uids) {
    QSet<QString> kept;
    if (uids.isEmpty()) return kept;
    // "+promoted" keeps the planner on the uid key: the kept index would walk every kept item instead.
    QString sql = QStringLiteral("SELECT uid FROM tesras WHERE +promoted = 1 AND held_by IS NULL AND uid IN (?");
    sql += QStringLiteral(",?").repeated(uids.size() - 1) + u')';
    sql::Statement st = db.connection().prepare(sql);
    for (qsizetype i = 0; i < uids.size(); ++i)
        st.bind(int(i + 1), uids[i]);
    while (st.step())
        kept.insert(st.text(0));
    return kept;
}

} // namespace

HybridRanker::HybridRanker(std::function<store::TesraDb*()> db, const VectorIndex& vectors,
                           const search::SearchTuning& tuning, const Preferences& prefs, Clock& clock)
    : m_db(std::move(db)), m_vectors(vectors), m_tuning(tuning), m_prefs(prefs), m_clock(clock) {}

QCoro::Task<std::optional<QStringList>> HybridRanker::rank(RankRequest request) {
    store::TesraDb* db = m_db();
    if (!db) co_return std::nullopt;
    const QString& q = request.text;
    const bool vaultOnly = request.scope == models::Scope::vault;

    // The query goes to the embedder first, so the sidecar works on it while the store answers the lexical legs.
    std::optional<QCoro::Task<std::optional<QList<double>>>> embedding;
    if (m_embedder) embedding.emplace(m_embedder->embedQuery(q));

    const QStringList fts = search::ftsCandidates(*db, q, request.scope, request.from, request.to);
    const int triLimit = fts.isEmpty() ? search::kTrigramLimitAlone : search::kTrigramLimitBeside;
    const QStringList tri = search::trigramCandidates(*db, q, request.scope, triLimit, request.from, request.to);
    const QStringList intent = search::tagIntentCandidates(*db, q, request.scope, request.from, request.to);

    std::optional<QList<float>> vector;
    if (embedding) {
        if (const auto answer = co_await std::move(*embedding)) vector = toFloats(*answer);
    }
    // The embedder may have taken a while; the store is looked up again rather than trusted across the wait.
    db = m_db();
    if (!db) co_return std::nullopt;

    const RankingKnobs knobs = RankingKnobs::read(m_tuning, m_prefs.vectorModel);
    QStringList sem;
    QStringList tagx;
    if (vector) {
        if (m_prefs.aiEmbeddings) {
            const auto allowed = vaultOnly ? std::optional<QSet<QString>>(search::promotedUids(*db)) : std::nullopt;
            sem = cosineTopK(*vector, allowed);
        }
        tagx = tagExpansion(*db, *vector, vaultOnly);
    }
    const bool dated = request.from || request.to;
    if (dated) {
        // These two legs are computed without dates.
        sem = search::filterByDate(*db, sem, request.from, request.to);
        tagx = search::filterByDate(*db, tagx, request.from, request.to);
    }

    const QStringList candidates = search::unionInOrder({fts, tri, sem, tagx, intent});
    const QStringList recency = search::byRecency(*db, candidates);
    const QList<QStringList> legs{fts, tri, sem, tagx, intent, recency};
    const QList<double> weights{knobs.fts, knobs.tri, knobs.sem, knobs.tag, knobs.tagIntent, knobs.recency};
    const auto kept = vaultOnly ? std::nullopt : std::optional<QSet<QString>>(keptAmong(*db, candidates));
    const auto factors = m_prefs.personalRank ? std::optional<QHash<QString, double>>(search::rankFactors(
                                                    *db, candidates, m_clock.nowSecs(), q, request.app))
                                              : std::nullopt;
    const QStringList fused = search::rrfFuse(legs, kept, factors, weights, knobs.kept, knobs.k());

    if (!dated) {
        const QStringList pins = snippetPins(q, TagLookup(*db).snippetTriggers(vaultOnly));
        if (!pins.isEmpty()) {
            QStringList pinnedFirst = pins;
            const QSet<QString> pinned(pins.begin(), pins.end());
            for (const QString& uid : fused) {
                if (!pinned.contains(uid)) pinnedFirst.append(uid);
            }
            co_return pinnedFirst;
        }
    }
    if (fused.isEmpty()) co_return std::nullopt;
    co_return fused;
}

QStringList HybridRanker::cosineTopK(const QList<float>& query, const std::optional<QSet<QString>>& allowed) const {
    const RankingKnobs knobs = RankingKnobs::read(m_tuning, m_prefs.vectorModel);
    QStringList uids;
    for (const VectorIndex::Scored& hit : m_vectors.topK(query, float(knobs.semFloor), allowed, kSemanticLimit))
        uids.append(hit.uid);
    return uids;
}

QStringList HybridRanker::tagExpansion(store::TesraDb& db, const QList<float>& query, bool vaultOnly) {
    const ai::TagVectors* tagVectors = m_tagVectors.current ? m_tagVectors.current() : nullptr;
    if (!tagVectors) return {};
    if (!tagVectors->isEmpty() && tagVectors->dim == query.size()) {
        const RankingKnobs knobs = RankingKnobs::read(m_tuning, m_prefs.vectorModel);
        QStringList uids;
        TagLookup tags(db);
        for (const QString& tag : firedTags(*tagVectors, query, knobs.tagFloor, knobs.tagSpread)) {
            for (const QString& uid : tags.uidsWithTag(tag, vaultOnly)) {
                if (!uids.contains(uid)) uids.append(uid);
            }
        }
        return uids;
    }
    // The tag vectors come from another model than the query's: fetch new ones, but do not make this query
    // wait for them.
    if (tagVectors->dim != 0 && tagVectors->dim != query.size() && m_tagVectors.refreshInBackground)
        m_tagVectors.refreshInBackground();
    return {};
}

} // namespace tesra::repo
