#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tesra::ai {
class KestleSidecar;
}

namespace tesra::repo {

// Turns a search query into the vector the semantic and tag-expansion legs compare with. Never throws; none
// when no vector can be had (no models, the sidecar failed or timed out).
class Embedder {
public:
    virtual ~Embedder() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<QList<double>>> embedQuery(QString query) = 0;
};

// The AI sidecar's embed server; none while no sidecar is attached (`sidecar` answers null).
class SidecarEmbedder final : public Embedder {
public:
    explicit SidecarEmbedder(std::function<ai::KestleSidecar*()> sidecar) : m_sidecar(std::move(sidecar)) {}
    [[nodiscard]] QCoro::Task<std::optional<QList<double>>> embedQuery(QString query) override;

private:
    std::function<ai::KestleSidecar*()> m_sidecar;
};

} // namespace tesra::repo
