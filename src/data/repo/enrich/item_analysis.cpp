/*
 * Analyses single items through the sidecar and writes the answers back. enrichOne goes through
 * classify, boundLabelTags and apply; the first two may wait, so apply checks that the item still
 * matches what was analysed before it writes. An answer is split into vectors, an AI record and
 * changes to the item itself, and the level is written last. backfillVectors embeds items without
 * vectors on a path of its own and shares storeVectors. Failure counts and the uids set aside live
 * in memory.
 */
#include "data/repo/enrich/item_analysis.h"

#include "data/ai/ai_settings.h"
#include "data/ai/kestle_sidecar.h"
#include "data/blobs/blob_folder.h"
#include "data/prefs/preferences.h"
#include "data/repo/enrich/ai_account.h"
#include "data/repo/enrich/analysis_merge.h"
#include "data/repo/enrich/enrichment_host.h"
#include "data/repo/results/vector_index.h"
#include "data/store/tesra_db.h"
#include "platform/log/error_guard.h"
#include "util/time/clock.h"

#include <algorithm>

namespace tesra::repo {

namespace {

using models::Kind;

json::Array vocabularyOf(const QList<store::TagVocabRow>& rows) {
    json::Array vocabulary;
    vocabulary.reserve(rows.size());
    for (const store::TagVocabRow& row : rows)
        vocabulary.append(row.toJson());
    return vocabulary;
}

// What the sidecar looked at: a changed text or blob means the answer describes something that is gone.
QString analysedSource(const models::Tesra& item) {
    return item.kind == Kind::string ? embedDocFor(item) : item.blobKey.value_or(QString());
}

} // namespace

ItemAnalysis::ItemAnalysis(const EnrichmentDeps& deps)
    : m_d(deps), m_levels(deps.db), m_vectorStore(deps.db), m_records(deps.db), m_vocab(deps.db), m_tagEdits(deps.db) {}

// Reads and clears the flag in one step, so a batch with several new records leads to one sync
// kick.
bool ItemAnalysis::takeAiPushPending() { return std::exchange(m_aiPushPending, false); }

bool ItemAnalysis::enrichFailed(const QString& uid, int level) {
    // A missing counter starts at 0. On reaching the limit the item is marked with the level as if
    // it had been analysed, so that it stops coming back with each cycle. The constant false lets
    // enrichOne return this call directly.
    if (++m_failures[uid] >= kFailureLimit) {
        m_failures.remove(uid);
        m_levels.setEnrichLevel(uid, level);
    }
    return false;
}

std::optional<json::Object> ItemAnalysis::contextFor(const models::Tesra& item) {
    if (!m_d.prefs.aiContext || item.kind != Kind::string) return std::nullopt;
    // An item that became secret after its context was saved loses that context here, before it
    // could go to the sidecar. apply does the same when the answer itself carries the secret tag.
    if (item.isSecret()) {
        m_d.db.deleteCopyContext(item.uid);
        return std::nullopt;
    }
    const auto context = m_d.db.copyContextOf(item.uid);
    if (!context) return std::nullopt;
    return context->toJson();
}

QCoro::Task<std::optional<ai::KestleResult>> ItemAnalysis::classify(models::Tesra item, bool ml) {
    ai::KestleSidecar* sidecar = m_d.ai.sidecar();
    if (!sidecar) co_return std::nullopt;
    const prefs::Preferences& prefs = m_d.prefs;
    if (item.kind == Kind::string) {
        // Text gets a label only if descriptions are on and the item is promoted or everything is
        // to be described. For blobs, only photos get one.
        const bool label = prefs.describeItems && (item.promoted || prefs.describeEverything);
        co_return co_await sidecar->classifyText(embedDocFor(item), contextFor(item), label, ml, prefs.aiEmbeddings);
    }
    // An absent blob ends in the same empty result as a missing answer, so enrichOne counts it as
    // a failure.
    if (!co_await m_d.host.ensureBlob(item)) co_return std::nullopt;
    const auto path = m_d.blobs.pathIfExists(item.blobKey);
    if (!path) co_return std::nullopt;
    const bool photo = item.kind == Kind::photo;
    const ai::ClassifyOptions options{.mlAllowed = ml,
                                      .embeddings = prefs.aiEmbeddings,
                                      .imageTags = prefs.aiImageTags,
                                      .ocr = prefs.aiOcr,
                                      .label = prefs.describeItems && photo};
    const QString kind = photo ? QStringLiteral("image") : QStringLiteral("file");
    co_return co_await sidecar->classifyPath(*path, kind, options);
}

QCoro::Task<bool> ItemAnalysis::enrichOne(models::Tesra item, int level) {
    ai::KestleSidecar* sidecar = m_d.ai.sidecar();
    if (!sidecar) co_return false;
    // Read once before the wait and handed on to apply, so whether the record is pushed depends on
    // the models present when the analysis began.
    const bool ml = sidecar->modelsReady();
    const bool analysable = item.kind == Kind::photo || item.kind == Kind::file ||
                            (item.kind == Kind::string && !embedDocFor(item).isEmpty());
    if (!analysable) {
        // Nothing can be analysed, such as a text item with an empty document, so the level is set
        // to keep it from being picked again.
        m_levels.setEnrichLevel(item.uid, level);
        co_return false;
    }
    const std::optional<ai::KestleResult> answer = co_await classify(item, ml);
    if (!answer) co_return enrichFailed(item.uid, level);
    m_failures.remove(item.uid);
    // boundLabelTags records tags in the vocabulary; leaving here keeps an item deleted during the
    // analysis from adding to it.
    if (!m_d.db.getByUid(item.uid)) co_return false;
    const QStringList labelTags = co_await boundLabelTags(answer->labelTags);
    co_return apply(item, level, *answer, labelTags, ml);
}

bool ItemAnalysis::apply(const models::Tesra& analysed, int level, const ai::KestleResult& answer,
                         const QStringList& labelTags, bool ml) {
    // Read again after the last await: the user may have tagged, renamed, annotated or kept the item
    // meanwhile, and writing back the copy the analysis started from would undo that.
    const std::optional<models::Tesra> current = m_d.db.getByUid(analysed.uid);
    // The level stays untouched on this path, so an item whose text or blob changed remains due
    // and is analysed in its new form.
    if (!current || analysedSource(*current) != analysedSource(analysed)) return false;
    const QString& uid = current->uid;

    if (answer.tags.contains(models::kSecretTag)) m_d.db.deleteCopyContext(uid);
    const bool storedVectors = answer.vector && !answer.vector->isEmpty();
    if (storedVectors) storeVectors(uid, answer);

    const AnalysisMerge merge =
        mergeAnalysis(*current, answer, labelTags, m_tagEdits.suppressedTags(uid), m_d.prefs.maskSecrets);
    const models::AiRecord record{.uid = uid,
                                  .aiAt = m_d.clock.nowSecs(),
                                  .aiLevel = level,
                                  .aiBy = m_d.account.deviceId(),
                                  .title = merge.caption,
                                  .tags = merge.aiTags,
                                  .aiText = merge.extractedText};
    if (!record.isEmpty()) {
        // Keyword-only results are not worth sending: a device with the models will analyse the item properly.
        const bool push = ml && m_d.account.vaultKeyHeld();
        // The flag needs both a push and a true result from the store. The cycle collects it after
        // the whole batch.
        if (m_records.putAiRecord(record, push) && push) m_aiPushPending = true;
    }

    const bool changed = merge.changes(*current);
    if (changed) {
        const models::Tesra updated = current->copyWith(
            {.content = merge.content, .preview = merge.preview, .tags = merge.tags, .title = merge.title});
        m_d.db.upsert(updated, false, false);
    }
    // Comes after the other writes: if one of them throws, the item keeps its old level and is
    // analysed again.
    m_levels.setEnrichLevel(uid, level);
    // Tells the cycle whether the result window needs refilling; a new AI record alone does not
    // count.
    return storedVectors || changed;
}

void ItemAnalysis::storeVectors(const QString& uid, const ai::KestleResult& answer) {
    m_d.ai.noteVectorModel(answer.model);
    // The vector of the whole document comes first, then those of its chunks, so one vector with 3
    // chunks makes 4 entries under the uid. Callers must have checked that answer.vector is
    // present.
    QList<QList<double>> vectors{*answer.vector};
    if (answer.chunks) vectors += *answer.chunks;
    m_vectorStore.upsertVectors(uid, vectors);
    QList<QList<float>> floats;
    floats.reserve(vectors.size());
    for (const QList<double>& vector : vectors)
        floats.append(QList<float>(vector.cbegin(), vector.cend()));
    // Keeps the in-memory index in step with the store, in single precision.
    m_d.vectors.replace(uid, floats);
}

QCoro::Task<QStringList> ItemAnalysis::boundLabelTags(QStringList labelTags) {
    if (labelTags.isEmpty()) co_return QStringList();
    ai::KestleSidecar* sidecar = m_d.ai.sidecar();
    if (!sidecar) co_return labelTags;
    const auto answer = co_await sidecar->boundTags(vocabularyOf(m_vocab.tagVocabReps()), labelTags);
    // Without an answer the labels pass through unchanged and the vocabulary is not touched.
    if (!answer) co_return labelTags;
    m_vocab.recordTagEmissions(labelTags, answer->mapping, answer->added);
    m_provisionalTags = m_vocab.provisionalTags();
    // Started without waiting on every kReconcileEvery-th successful binding, so the current item
    // is not held up by it.
    if (++m_labelBindCount % kReconcileEvery == 0)
        (void)platform::guarded(reconcileTagVocab(), QStringLiteral("reconcile tags"));

    QStringList bound;
    for (const QString& tag : labelTags) {
        // Labels "cars", "car", "road" with a mapping of "cars" to "car" become "car", "road":
        // unmapped tags stay as they are, duplicates go, and the order is kept.
        const QString mapped = answer->mapping.value(tag, tag);
        if (!bound.contains(mapped)) bound << mapped;
    }
    co_return bound;
}

QCoro::Task<void> ItemAnalysis::reconcileTagVocab() {
    ai::KestleSidecar* sidecar = m_d.ai.sidecar();
    if (!sidecar) co_return;
    const QList<store::TagVocabRow> rows = m_vocab.tagVocabAll();
    if (rows.isEmpty()) co_return;
    // No new tags are bound here; the full vocabulary is sent, not just the representatives that
    // boundLabelTags uses.
    const QStringList emitted;
    const auto answer = co_await sidecar->boundTags(vocabularyOf(rows), emitted, true);
    if (!answer) co_return;
    const int changed = m_vocab.applyTagReconcile(answer->mapping);
    m_provisionalTags = m_vocab.provisionalTags();
    if (changed > 0) m_d.host.notifyChanged();
}

QCoro::Task<bool> ItemAnalysis::backfillVectors() {
    ai::KestleSidecar* sidecar = m_d.ai.sidecar();
    if (!sidecar || !m_d.prefs.aiEmbeddings) co_return false;
    // Uids set aside still appear in the store's list. With 3 of them, 3 more rows than a batch
    // are requested, so they cannot crowd out items worth trying, up to kBackfillListLimit.
    const int limit = std::clamp(kBackfillBatch + int(m_noVectorUids.size()), kBackfillBatch, kBackfillListLimit);
    const QList<models::Tesra> items = m_vectorStore.needingVectors(limit);
    int handled = 0;
    bool stored = false;
    for (const models::Tesra& item : items) {
        if (handled == kBackfillBatch) break;
        if (m_noVectorUids.contains(item.uid)) continue;
        // Counts attempts, not successes: empty documents and failed answers use up the batch,
        // uids skipped above do not.
        ++handled;
        const QString document = embedDocFor(item);
        if (document.isEmpty()) {
            m_noVectorUids.insert(item.uid);
            continue;
        }
        // Asks for no label, but with models and embeddings on, since only the vectors of this
        // answer are used.
        const auto answer = co_await sidecar->classifyText(document, contextFor(item), false, true, true);
        if (!answer || !answer->vector || answer->vector->isEmpty()) {
            // Set aside so that the next cycles move on to other items instead of trying this one
            // again.
            m_noVectorUids.insert(item.uid);
            continue;
        }
        // Vectors of an item deleted while it was embedded would never be removed.
        if (!m_levels.enrichLevelOf(item.uid)) continue;
        storeVectors(item.uid, *answer);
        stored = true;
    }
    co_return stored;
}

} // namespace tesra::repo
