// The enrichment of one store as a whole: its parts are built over one set of dependencies and go together,
// the cycle before the analysis and the claims it holds.
#include "data/repo/enrich/enrichment.h"

#include "claim_server.h"
#include "enrichment_fixture.h"

#include <QTest>

#include <optional>

namespace tesra::test {
namespace {

class EnrichmentTest : public EnrichmentFixture {
protected:
    ClaimServer server;
};

// The repository ends its lifetime and drops its enrichment while a cycle waits for the account API to answer a
// claim. The answer that comes afterwards resumes nothing of the gone parts: the item is not analysed and no
// release is sent for it.
TEST_F(EnrichmentTest, AClaimAnsweredAfterTheEnrichmentWentResumesNothing) {
    attachSidecar();
    host.vaultKey = true;
    host.server = server.baseUrl();
    text(QStringLiteral("a"), 1000, QStringLiteral("minutes of the harbour meeting"));
    server.body = R"({"granted":["a"]})";
    server.hold = true;

    std::optional<Lifetime> owner(std::in_place);
    std::optional<repo::Enrichment> own(std::in_place, deps, api, owner->watch());
    auto running = own->cycle().runCycle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requestsTo("/ai/claim").isEmpty(); }, 10'000));
    owner.reset();
    own.reset();

    server.release();
    QTest::qWait(300);
    EXPECT_EQ(levelOf(QStringLiteral("a")), 0);
    EXPECT_TRUE(server.requestsTo("/ai/release").isEmpty());
    EXPECT_FALSE(running.isReady());
}

} // namespace
} // namespace tesra::test
