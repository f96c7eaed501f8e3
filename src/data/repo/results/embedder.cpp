/*
 * Forwards a query to whichever sidecar is attached at that moment, looking it up afresh on each
 * call.
 */
#include "data/repo/results/embedder.h"

#include "data/ai/kestle_sidecar.h"

namespace tesra::repo {

QCoro::Task<std::optional<QList<double>>> SidecarEmbedder::embedQuery(QString query) {
    ai::KestleSidecar* sidecar = m_sidecar ? m_sidecar() : nullptr;
    if (!sidecar) co_return std::nullopt;
    co_return co_await sidecar->embedQuery(std::move(query));
}

} // namespace tesra::repo
