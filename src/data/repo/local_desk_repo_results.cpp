// The desktop repository's result window: the readers, the ranker and the window over them, and thin forwarders.
#include "data/repo/local_desk_repo.h"

#include "data/repo/results/embedder.h"
#include "data/repo/results/hybrid_ranker.h"
#include "data/repo/results/result_window.h"
#include "data/repo/results/store_readers.h"

namespace tesra::repo {

// Builds the result chain from the bottom up: embedder and readers, then the ranker, then the
// window. The order matters because the ranker is given the embedder's address and the window a
// reference to the ranker.
void LocalDeskRepo::createResults() {
    // m_ai is looked up at each call, so the AI part may appear later or be missing; the embedder
    // then gets a null sidecar.
    m_embedder = std::make_unique<SidecarEmbedder>([this] { return m_ai ? m_ai->sidecar() : nullptr; });
    m_readers = std::make_unique<StoreReaders>([this] { return m_db.get(); });
    // One reader callback serves both ranker and window, so both read through the same
    // StoreReaders.
    auto reader = [this] { return m_readers->current(); };
    m_ranker = std::make_unique<HybridRanker>(reader, m_vectorIndex, *m_tuning, m_prefs, *m_deps.clock);
    m_ranker->setEmbedder(m_embedder.get());
    // Tag vectors follow the same pattern: null while there is no AI part, and a refresh request
    // is then dropped.
    m_ranker->setTagVectorSource({.current = [this] { return m_ai ? &m_ai->tagVectors() : nullptr; },
                                  .refreshInBackground =
                                      [this] {
                                          if (m_ai) m_ai->refreshTagVectorsInBackground();
                                      }});
    m_results = std::make_unique<ResultWindow>(reader, *m_ranker, [this] { notifyListeners(); });
}

// Used after changes to the stored items, such as retention and clearing; it does not notify
// listeners itself, so those callers do that next.
void LocalDeskRepo::refreshWindow() { m_results->refresh(); }

QCoro::Task<void> LocalDeskRepo::setQuery(QString text, models::Scope scope, std::optional<qint64> from,
                                          std::optional<qint64> to, models::SortMode sort) {
    return m_results->setQuery(std::move(text), scope, from, to, sort);
}

QCoro::Task<void> LocalDeskRepo::loadMore() { return m_results->loadMore(); }
QList<Tesra> LocalDeskRepo::visible() const { return m_results->visible(); }
int LocalDeskRepo::matchCount() const { return m_results->matchCount(); }
bool LocalDeskRepo::hasMore() const { return m_results->hasMore(); }

} // namespace tesra::repo
