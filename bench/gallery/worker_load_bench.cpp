// The developer gallery's live repository opening a 10,000-item account (1,000 in the Vault) from the fake
// account server over loopback, the server on a thread of its own: the time from the start of the load until the
// picker lists every item (key set-up, the Vault-first page walk, the envelopes opened), and until its search
// index is ready after it (goal: every item listed in under 5 s, the index ready after it). Beside two floors
// measured in the same run: the same walk of pages through the bare API client with nothing opened, and the
// same envelopes opened in one background job with no page, cache or index.
//
// Set TESRA_BENCH_DATA to the folder holding items-10000.json (bench/data/gen_history.py 10000); without it the
// benchmarks are skipped.
#include "crypto/tesra_crypto.h"
#include "data/repo/worker/worker_repo.h"
#include "data/sync/api/api_client.h"
#include "data/sync/jobs/sync_jobs.h"
#include "data/sync/pull/pull_walk.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include "../support/account_items.h"
#include "../support/latency.h"
#include "../support/page_walk.h"
#include "../support/qt_app.h"
#include "support/fake_account/fake_account_server.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tesra;

namespace {

constexpr int kItems = 10'000;
const crypto::SecretBytes kKey(QByteArray(32, 'g'));
const QString kPassphrase = QStringLiteral("gallery bench passphrase");

// The generator's texts as sealed envelopes, every tenth in the Vault.
const QList<json::Object>& benchEnvelopes() {
    static const QList<json::Object> envelopes = bench::sealedEnvelopes(bench::accountItems(kItems), kKey);
    return envelopes;
}

bool haveData(benchmark::State& state) {
    bench::ensureApplication();
    if (benchEnvelopes().size() == kItems) return true;
    state.SkipWithError("no items-10000.json in TESRA_BENCH_DATA (run bench/data/gen_history.py 10000)");
    return false;
}

void preload(fake::FakeAccountServer& server) {
    static const json::Object params = crypto::TesraCrypto::wrapMkSync(kKey, kPassphrase);
    server.withAccount([](fake::FakeAccount& account) {
        account.setKeyParams(params);
        for (const json::Object& envelope : benchEnvelopes())
            account.putItem(envelope);
        return 0;
    });
}

void report(benchmark::State& state, const char* name, const std::vector<double>& millis) {
    state.counters[std::string(name) + "_median_ms"] = bench::percentile(millis, 0.5);
    state.counters[std::string(name) + "_p95_ms"] = bench::percentile(millis, 0.95);
}

void BM_WorkerFirstLoad(benchmark::State& state) {
    if (!haveData(state)) return;
    fake::ServerThread thread;
    preload(thread.server());
    QNetworkAccessManager network;
    sync::ApiClient api(network, QtTimerSource::instance());
    std::vector<double> listed;
    std::vector<double> indexed;
    for (auto _ : state) {
        state.PauseTiming();
        thread.server().clearRequests();
        QTemporaryDir support;
        repo::WorkerRepo repo(repo::WorkerRepoDeps{.baseUrl = thread.server().baseUrl(),
                                                   .passphrase = kPassphrase,
                                                   .token = QString::fromLatin1(fake::FakeAccountServer::kToken),
                                                   .supportDir = support.path(),
                                                   .clock = SystemClock::instance(),
                                                   .timers = QtTimerSource::instance(),
                                                   .api = api});
        state.ResumeTiming();
        QElapsedTimer watch;
        watch.start();
        QCoro::waitFor(repo.load());
        listed.push_back(double(watch.elapsed()));
        bench::runUntil([&] { return repo.searchIndex().ready(); });
        indexed.push_back(double(watch.elapsed()));
        state.PauseTiming();
        if (repo.all().size() != kItems || repo.matchCount() != kItems) state.SkipWithError("not every item listed");
        QStringList limits;
        for (const auto& page : thread.server().requestsMatching(QStringLiteral("GET /tesras")))
            limits << page.queryValue(QStringLiteral("limit"));
        state.counters["pages"] = double(limits.size());
        state.SetLabel(limits.mid(0, 8).join(u',').toStdString() + ",...");
        repo.close();
        QCoro::waitFor(repo.saveCache()); // the last write ends before its folder goes
        state.ResumeTiming();
    }
    report(state, "listed", listed);
    report(state, "index_ready", indexed);
}
BENCHMARK(BM_WorkerFirstLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor of the walk: the same pages, Vault first, received and nothing else.
void BM_WorkerFirstLoadPageFloor(benchmark::State& state) {
    if (!haveData(state)) return;
    fake::ServerThread thread;
    preload(thread.server());
    const std::vector<double> millis =
        bench::timedPageWalks(state, thread.server().baseUrl(), QByteArray(fake::FakeAccountServer::kToken));
    report(state, "walk", millis);
}
BENCHMARK(BM_WorkerFirstLoadPageFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor of the opening: every envelope opened in one background job, with no page, cache or index.
void BM_WorkerFirstLoadOpenFloor(benchmark::State& state) {
    if (!haveData(state)) return;
    std::vector<double> millis;
    for (auto _ : state) {
        QElapsedTimer watch;
        watch.start();
        const auto opened = QCoro::waitFor(sync::openTesraEnvelopes(kKey, benchEnvelopes(), models::Kind::other));
        millis.push_back(double(watch.elapsed()));
        benchmark::DoNotOptimize(opened.size());
    }
    report(state, "open", millis);
}
BENCHMARK(BM_WorkerFirstLoadOpenFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
