#pragma once

#include "data/ai/kestle_result.h"
#include "data/repo/enrich/enrichment_deps.h"
#include "data/store/ai/ai_record_store.h"
#include "data/store/ai/enrichment_levels.h"
#include "data/store/tags/tag_edits.h"
#include "data/store/tags/tag_vocabulary.h"
#include "data/store/vectors/vector_store.h"
#include "models/tesra.h"
#include "util/json/json_value.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tesra::repo {

// Sends one item at a time to the sidecar and folds the answer back into the item: automatic tags, title,
// content and preview, vectors, and the AI record other devices receive. Also binds the sidecar's free label
// tags to the tag vocabulary and embeds items that still lack vectors.
class ItemAnalysis {
public:
    static constexpr int kFailureLimit = 5;
    static constexpr int kBackfillBatch = 24;
    static constexpr int kBackfillListLimit = 5000;
    static constexpr int kReconcileEvery = 200;

    explicit ItemAnalysis(const EnrichmentDeps& deps);

    // Analyses the item for `level` and gives it that level. True when it stored vectors or rewrote the item.
    [[nodiscard]] QCoro::Task<bool> enrichOne(models::Tesra item, int level);
    // Embeds up to 24 analysed items that lack vectors. True when it stored any.
    [[nodiscard]] QCoro::Task<bool> backfillVectors();
    // The label tags bound to the vocabulary; unchanged without a sidecar or its answer.
    [[nodiscard]] QCoro::Task<QStringList> boundLabelTags(QStringList labelTags);
    // Lets the sidecar merge the whole vocabulary and applies its merges to every item.
    [[nodiscard]] QCoro::Task<void> reconcileTagVocab();

    // The copy context sent with a text item, when context is on; a secret's context is deleted instead.
    [[nodiscard]] std::optional<json::Object> contextFor(const models::Tesra& item);

    // An AI record that must be pushed was written since the last call.
    [[nodiscard]] bool takeAiPushPending();
    [[nodiscard]] const QSet<QString>& provisionalTags() const { return m_provisionalTags; }
    // Items the backfill will not try again until the embedding model changes.
    [[nodiscard]] qsizetype noVectorCount() const { return m_noVectorUids.size(); }
    // The embedding model changed: every item may give a vector again.
    void forgetNoVectorUids() { m_noVectorUids.clear(); }

private:
    // Counts a failed analysis; the fifth in a row gives the item its level so it is not offered again.
    bool enrichFailed(const QString& uid, int level);
    [[nodiscard]] QCoro::Task<std::optional<ai::KestleResult>> classify(models::Tesra item, bool ml);
    // Writes the answer into the item as it is stored now and gives it its level. True when it stored vectors
    // or rewrote the item; false without writing anything when the item is gone or was edited while the
    // sidecar worked (the edit queued it again).
    [[nodiscard]] bool apply(const models::Tesra& analysed, int level, const ai::KestleResult& answer,
                             const QStringList& labelTags, bool ml);
    // Stores the answer's vector and chunks, in the store and in the search's copy.
    void storeVectors(const QString& uid, const ai::KestleResult& answer);

    EnrichmentDeps m_d;
    store::EnrichmentLevels m_levels;
    store::VectorStore m_vectorStore;
    store::AiRecordStore m_records;
    store::TagVocabulary m_vocab;
    store::TagEdits m_tagEdits;

    QHash<QString, int> m_failures;
    QSet<QString> m_noVectorUids;
    QSet<QString> m_provisionalTags;
    int m_labelBindCount = 0;
    bool m_aiPushPending = false;
};

} // namespace tesra::repo
