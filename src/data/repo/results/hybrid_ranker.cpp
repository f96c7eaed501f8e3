#include "data/repo/results/hybrid_ranker.h"

#include "data/ai/tag_vectors.h"
#include "data/prefs/preferences.h"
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
#include "data/store/store_reader.h"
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

HybridRanker::HybridRanker(std::function<store::StoreReader*()> reader, const VectorIndex& vectors,
                           const search::SearchTuning& tuning, const prefs::Preferences& prefs, Clock& clock)
    : m_reader(std::move(reader)), m_vectors(vectors), m_tuning(tuning), m_prefs(prefs), m_clock(clock) {}

namespace {

// The legs the store answers from the query text alone, and the kept items a Vault-scoped semantic leg may
// return (only when it can run).
struct LexicalLegs {
    QStringList fts;
    QStringList tri;
    QStringList intent;
    std::optional<QSet<QString>> vaultKept;
};

std::function<LexicalLegs(store::TesraDb&)> lexicalLegs(RankRequest request, bool keptForSemantic) {
    return [request = std::move(request), keptForSemantic](store::TesraDb& db) {
        LexicalLegs legs;
        legs.fts = search::ftsCandidates(db, request.text, request.scope, request.from, request.to);
        const int triLimit = legs.fts.isEmpty() ? search::kTrigramLimitAlone : search::kTrigramLimitBeside;
        legs.tri = search::trigramCandidates(db, request.text, request.scope, triLimit, request.from, request.to);
        legs.intent = search::tagIntentCandidates(db, request.text, request.scope, request.from, request.to);
        if (keptForSemantic) legs.vaultKept = search::promotedUids(db);
        return legs;
    };
}

// What the fusion needs besides the store: the legs found so far and the UI thread's settings of the moment.
struct FusionInput {
    RankRequest request;
    LexicalLegs lexical;
    QStringList sem;
    QStringList firedTags;
    RankingKnobs knobs;
    bool personal = false;
    qint64 now = 0;
};

std::optional<QStringList> fuse(store::TesraDb& db, const FusionInput& in) {
    const RankRequest& request = in.request;
    const bool vaultOnly = request.scope == models::Scope::vault;
    QStringList sem = in.sem;
    QStringList tagx;
    TagLookup tags(db);
    for (const QString& tag : in.firedTags) {
        for (const QString& uid : tags.uidsWithTag(tag, vaultOnly)) {
            if (!tagx.contains(uid)) tagx.append(uid);
        }
    }
    const bool dated = request.from || request.to;
    if (dated) {
        // These two legs are computed without dates.
        sem = search::filterByDate(db, sem, request.from, request.to);
        tagx = search::filterByDate(db, tagx, request.from, request.to);
    }
    // Nor do they read the words: a quoted phrase still lists only the items that hold it.
    sem = search::holdingPhrases(db, sem, request.text);
    tagx = search::holdingPhrases(db, tagx, request.text);

    const LexicalLegs& lexical = in.lexical;
    const QStringList candidates = search::unionInOrder({lexical.fts, lexical.tri, sem, tagx, lexical.intent});
    const QStringList recency = search::byRecency(db, candidates);
    const QList<QStringList> legs{lexical.fts, lexical.tri, sem, tagx, lexical.intent, recency};
    const RankingKnobs& knobs = in.knobs;
    const QList<double> weights{knobs.fts, knobs.tri, knobs.sem, knobs.tag, knobs.tagIntent, knobs.recency};
    const auto kept = vaultOnly ? std::nullopt : std::optional<QSet<QString>>(keptAmong(db, candidates));
    const auto factors = in.personal ? std::optional<QHash<QString, double>>(
                                           search::rankFactors(db, candidates, in.now, request.text, request.app))
                                     : std::nullopt;
    const QStringList fused = search::rrfFuse(legs, kept, factors, weights, knobs.kept, knobs.k());

    if (!dated) {
        const QStringList pins = snippetPins(request.text, tags.snippetTriggers(vaultOnly));
        if (!pins.isEmpty()) {
            QStringList pinnedFirst = pins;
            const QSet<QString> pinned(pins.begin(), pins.end());
            for (const QString& uid : fused) {
                if (!pinned.contains(uid)) pinnedFirst.append(uid);
            }
            return pinnedFirst;
        }
    }
    if (fused.isEmpty()) return std::nullopt;
    return fused;
}

std::function<std::optional<QStringList>(store::TesraDb&)> fusion(FusionInput in) {
    return [in = std::move(in)](store::TesraDb& db) { return fuse(db, in); };
}

} // namespace

QCoro::Task<std::optional<QStringList>> HybridRanker::rank(RankRequest request) {
    store::StoreReader* reader = m_reader();
    if (!reader) co_return std::nullopt;

    // The query goes to the embedder first, so the sidecar works on it while the store answers the lexical legs.
    std::optional<QCoro::Task<std::optional<QList<double>>>> embedding;
    if (m_embedder) embedding.emplace(m_embedder->embedQuery(request.text));
    const bool keptForSemantic = request.scope == models::Scope::vault && m_embedder && m_prefs.aiEmbeddings;
    const std::weak_ptr<int> alive = m_alive;
    LexicalLegs lexical = co_await store::readStore(*reader, lexicalLegs(request, keptForSemantic));
    if (alive.expired()) co_return std::nullopt;

    std::optional<QList<float>> vector;
    if (embedding) {
        if (const auto answer = co_await std::move(*embedding)) vector = toFloats(*answer);
    }
    if (alive.expired()) co_return std::nullopt;
    // The store may have closed while the legs or the embedder were answered; it is asked for again.
    reader = m_reader();
    if (!reader) co_return std::nullopt;

    FusionInput in{.request = std::move(request),
                   .knobs = RankingKnobs::read(m_tuning, m_prefs.vectorModel),
                   .personal = m_prefs.personalRank,
                   .now = m_clock.nowSecs()};
    if (vector) {
        if (m_prefs.aiEmbeddings) in.sem = cosineTopK(*vector, lexical.vaultKept);
        in.firedTags = firedTagsFor(*vector);
    }
    in.lexical = std::move(lexical);
    co_return co_await store::readStore(*reader, fusion(std::move(in)));
}

QStringList HybridRanker::cosineTopK(const QList<float>& query, const std::optional<QSet<QString>>& allowed) const {
    const RankingKnobs knobs = RankingKnobs::read(m_tuning, m_prefs.vectorModel);
    QStringList uids;
    for (const VectorIndex::Scored& hit : m_vectors.topK(query, float(knobs.semFloor), allowed, kSemanticLimit))
        uids.append(hit.uid);
    return uids;
}

QStringList HybridRanker::firedTagsFor(const QList<float>& query) {
    const ai::TagVectors* tagVectors = m_tagVectors.current ? m_tagVectors.current() : nullptr;
    if (!tagVectors) return {};
    if (!tagVectors->isEmpty() && tagVectors->dim == query.size()) {
        const RankingKnobs knobs = RankingKnobs::read(m_tuning, m_prefs.vectorModel);
        return firedTags(*tagVectors, query, knobs.tagFloor, knobs.tagSpread);
    }
    // The tag vectors come from another model than the query's: fetch new ones, but do not make this query
    // wait for them.
    if (tagVectors->dim != 0 && tagVectors->dim != query.size() && m_tagVectors.refreshInBackground)
        m_tagVectors.refreshInBackground();
    return {};
}

} // namespace tesra::repo
