#include "data/repo/results/embedder.h"

#include "data/ai/kestle_sidecar.h"

namespace tesra::repo {

QCoro::Task<std::optional<QList<double>>> SidecarEmbedder::embedQuery(QString query) {
    return m_sidecar.embedQuery(std::move(query));
}

} // namespace tesra::repo
