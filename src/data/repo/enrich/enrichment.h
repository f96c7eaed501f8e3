#pragma once

#include "data/repo/enrich/ai_work_claims.h"
#include "data/repo/enrich/document_text.h"
#include "data/repo/enrich/enrichment_cycle.h"
#include "data/repo/enrich/item_analysis.h"

namespace tesra::repo {

// The enrichment of one open store: the claims at the account API, item analysis, the cycle that drives both,
// and the document-text pass, built together over the same parts. The cycle holds the analysis and the claims,
// so it is built after them and goes before them.
class Enrichment {
public:
    // The parts must outlive this object; `owner` as for AiWorkClaims.
    Enrichment(const EnrichmentDeps& deps, sync::ApiClient& api, std::optional<Lifetime::Watch> owner = std::nullopt)
        : m_claims(deps.account, deps.db, api, std::move(owner)), m_analysis(deps), m_cycle(deps, m_analysis, m_claims),
          m_documents(deps) {}
    Enrichment(const Enrichment&) = delete;
    Enrichment& operator=(const Enrichment&) = delete;

    [[nodiscard]] AiWorkClaims& claims() { return m_claims; }
    [[nodiscard]] ItemAnalysis& analysis() { return m_analysis; }
    [[nodiscard]] const ItemAnalysis& analysis() const { return m_analysis; }
    [[nodiscard]] EnrichmentCycle& cycle() { return m_cycle; }
    [[nodiscard]] const EnrichmentCycle& cycle() const { return m_cycle; }
    [[nodiscard]] DocumentText& documents() { return m_documents; }

private:
    AiWorkClaims m_claims;
    ItemAnalysis m_analysis;
    EnrichmentCycle m_cycle;
    DocumentText m_documents;
};

} // namespace tesra::repo
