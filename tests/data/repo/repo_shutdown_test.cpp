// The repository can be destroyed at any moment (the application quits, a test ends) while it waits on the
// sidecar, a download or the host. Whatever settles afterwards (a killed server's reply, a one-shot command's
// exit, an aborted transfer) must not resume into it. These tests destroy it with such work in flight, check that
// no sidecar process it started is left running to answer later, and then let the event loop deliver
// everything; under AddressSanitizer any use of the freed repository fails as well.
#include "data/ai/kestle_sidecar.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/enrich/enrichment_cycle.h"
#include "repo_fixture.h"
#include "support/fake_kestle/fake_kestle.h"

#include <QCoreApplication>
#include <QTest>

#include <csignal>
#include <sys/types.h>

namespace tesra::test {
namespace {

using namespace std::chrono_literals;

constexpr int kWaitMs = 10'000;

class RepoShutdown : public RepoFixture {
protected:
    FakeKestle fake;

    [[nodiscard]] std::optional<ai::KestleLocator> kestle() const override {
        return ai::KestleLocator{.folder = QStringLiteral(TESRA_FAKE_KESTLE_DIR)};
    }

    // The sidecar processes the fake ran that are still running.
    [[nodiscard]] QList<qint64> runningFakes() const {
        QList<qint64> running;
        for (const FakeKestle::Start& start : fake.starts()) {
            if (start.pid > 0 && ::kill(pid_t(start.pid), 0) == 0 && !running.contains(start.pid))
                running.append(start.pid);
        }
        return running;
    }

    // Destroys the repository, then runs the event loop until every sidecar process has ended, and delivers what
    // their ends left queued (signals, deferred deletions, replies). No process outlives the repository: one
    // still running would answer into it later.
    void destroyAndDrain() {
        repo.reset();
        EXPECT_TRUE(QTest::qWaitFor([&] { return runningFakes().isEmpty(); }, kWaitMs))
            << runningFakes().size() << " sidecar processes outlived the repository";
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
};

TEST_F(RepoShutdown, WithAnAnalysisInFlight) {
    fake.script({{"serve", "hang"}, {"classify", "hang"}});
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("notes from the harbour meeting")));
    time.advance(repo::EnrichmentCycle::kInterval);
    ASSERT_TRUE(fake.waitForInputs(1)) << "the classify server was asked";
    destroyAndDrain();
}

TEST_F(RepoShutdown, WithAQueryBeingEmbedded) {
    fake.script({{"embed", "hang"}});
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("quarterly invoice for the harbour")));
    auto ranking = repo->setQuery(QStringLiteral("harbour invoice"), models::Scope::all, std::nullopt, std::nullopt,
                                  models::SortMode::relevance);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString& line : fake.inputLines())
                if (line == u"harbour invoice") return true;
            return false;
        },
        kWaitMs));
    destroyAndDrain();
}

TEST_F(RepoShutdown, WhileTheSidecarsStartCommandsRun) {
    // The commands asked at start (retired models, tag vectors) answer only after the repository is gone.
    repo.reset();
    fake.script({{"command_delay_ms", 300}});
    SetUp();
    destroyAndDrain();
}

TEST_F(RepoShutdown, WithADownloadInFlight) {
    fake::FakeAccountServer server;
    bindSync(server);
    server.addFault(QStringLiteral("GET /blob/.*"), fake::Fault{.kind = fake::FaultKind::hang}, -1);
    const models::Tesra photo = stored(QStringLiteral("remote-photo"), now(), false, QStringLiteral("remote-key"));
    auto download = repo->ensureBlob(photo);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !server.requestsMatching(QStringLiteral("GET /blob/.*")).isEmpty(); }, kWaitMs));
    destroyAndDrain();
}

// Nothing the window waits for depends on the sidecar: a load with every sidecar command hung returns, and
// the hung commands are stopped at their time limit.
TEST_F(RepoShutdown, LoadDoesNotWaitForAHungSidecar) {
    repo.reset();
    fake.script({{"command_delay_ms", 3'600'000}});
    SetUp(); // returns: the load did not wait
    const auto startedTagVectors = [&] {
        for (const QStringList& argv : fake.commandLines())
            if (argv.value(0) == u"tags" && argv.value(1) == u"vectors") return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fake.starts().isEmpty(); }, kWaitMs)) << "retired models are pruned";
    time.advance(ai::KestleSidecar::kCommandLimit); // the prune is stopped, then tag vectors are asked for
    ASSERT_TRUE(QTest::qWaitFor(startedTagVectors, kWaitMs));
    EXPECT_TRUE(repo->ai().tagVectorsRefreshing());
    time.advance(ai::KestleSidecar::kCommandLimit);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !repo->ai().tagVectorsRefreshing(); }, kWaitMs));
    destroyAndDrain();
}

} // namespace
} // namespace tesra::test
