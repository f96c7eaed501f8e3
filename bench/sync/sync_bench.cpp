// Sync against the fake account over loopback, with the server on a thread of its own so its work does not
// count against the event loop measured here:
// - a first pull of the 10,000 generator items (1,000 kept) into an empty repository, timed until the cursors
//   are saved (goal: under 5 s); bound from another account (argument 0), and as after a sign-in (argument 1),
//   which then queues every item for push, timed until that queue is written and the outbox's first push is
//   answered (refused, so the 10,000 pushes themselves are left to the push benchmark); and bound from another
//   account while the user copies a short text every 100 ms (argument 2), each copy written by the UI thread
//   in turn with the pulled pages, with the longest copy beside the stalls;
// - a push of 10,000 queued items (10,000 PUTs), timed until the outbox is empty (goal: under 15 s);
// both with the event loop's longest and 99th-percentile stall meanwhile (goal: no stall over 50 ms).
// Each beside its floors, measured in the same run: the same page walk, or the same PUTs of ready envelopes
// (one at a time, and as many at once as the outbox sends), through the bare API client with nothing opened,
// sealed or written; and the same items written into the same empty store in one bulk transaction.
//
// Set TESRA_BENCH_DATA to the folder holding items-10000.json (bench/data/gen_history.py 10000); without it the
// benchmarks are skipped.
#include "data/account/devices/device_id_source.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/local_desk_repo.h"
#include "data/sqlite/transaction.h"
#include "data/store/sync_records.h"
#include "data/store/tesra_db.h"
#include "data/sync/api/api_client.h"
#include "data/sync/engine/sync_engine.h"
#include "data/sync/pull/pull_walk.h"
#include "platform/channel/host_channels.h"
#include "platform/log/app_log.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include "../support/account_items.h"
#include "../support/latency.h"
#include "../support/page_walk.h"
#include "../support/qt_app.h"
#include "stall_meter.h"
#include "support/fake_account/fake_account_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <deque>

using namespace tesra;

namespace {

constexpr int kItems = 10'000;
const crypto::SecretBytes kKey(QByteArray(32, 'b'));

// A host that answers every call with nothing at once.
class SilentHost final : public platform::HostChannels {
public:
    QCoro::Task<QVariant> invoke(QString, QString, QVariant, std::optional<std::chrono::milliseconds>) override {
        co_return QVariant();
    }
};

const QList<models::Tesra>& benchItems() {
    static const QList<models::Tesra> items = bench::accountItems(kItems);
    return items;
}

const QList<json::Object>& benchEnvelopes() {
    static const QList<json::Object> envelopes = bench::sealedEnvelopes(benchItems(), kKey);
    return envelopes;
}

// The device id every desktop has, so a server that leaves the pushing device out does not nudge a desktop about
// its own pushes (the push benchmark measures the outbox, not the pulls its own nudges would start).
class BenchDeviceId final : public account::DeviceIdSource {
public:
    QCoro::Task<std::optional<QString>> deviceId() override { co_return QStringLiteral("bench-desk"); }
};

// A loaded, empty desktop repository on the real clock and timers.
struct Desktop {
    QTemporaryDir dir;
    SilentHost host;
    BenchDeviceId deviceId;
    platform::AppLog log{[this] { return dir.filePath(QStringLiteral("logs")); }, SystemClock::instance()};
    std::unique_ptr<repo::LocalDeskRepo> repo;

    Desktop() {
        repo = std::make_unique<repo::LocalDeskRepo>(repo::LocalDeskRepoDeps{.dataDir = dir.path(),
                                                                             .host = &host,
                                                                             .clock = &SystemClock::instance(),
                                                                             .timers = &QtTimerSource::instance(),
                                                                             .deviceIds = &deviceId,
                                                                             .log = &log});
        QCoro::waitFor(repo->load());
        QCoro::waitFor(repo->accounts().ensureDeviceId());
        // What the load leaves for the next turn (the first write's warm-up) is the start's, not the pull's.
        QCoreApplication::sendPostedEvents();
    }
    void bind(const fake::FakeAccountServer& server, bool switchedAccount) {
        repo->syncEngine().bind(sync::SyncBinding{.baseUrl = server.baseUrl(),
                                                  .accessToken = QString::fromLatin1(fake::FakeAccountServer::kToken),
                                                  .masterKey = kKey},
                                switchedAccount);
    }
};

void report(benchmark::State& state, const std::vector<double>& millis) {
    state.counters["median_ms"] = bench::percentile(millis, 0.5);
    state.counters["p95_ms"] = bench::percentile(millis, 0.95);
}

bool haveData(benchmark::State& state) {
    bench::ensureApplication();
    if (benchItems().size() == kItems) return true;
    state.SkipWithError("no items-10000.json in TESRA_BENCH_DATA (run bench/data/gen_history.py 10000)");
    return false;
}

void preload(fake::FakeAccountServer& server) {
    server.withAccount([](fake::FakeAccount& account) {
        for (const json::Object& envelope : benchEnvelopes())
            account.putItem(envelope);
        return 0;
    });
}

void BM_FirstPull(benchmark::State& state) {
    if (!haveData(state)) return;
    const bool signIn = state.range(0) == 1;
    const bool copying = state.range(0) == 2;
    fake::ServerThread thread;
    preload(thread.server());
    if (signIn) thread.server().addFault(QStringLiteral("PUT /tesra/.*"), fake::Fault{.status = 503}, -1);
    std::vector<double> millis;
    std::vector<double> stalls;
    std::vector<double> busy;
    double longestCopyMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        thread.server().clearRequests();
        Desktop desktop;
        const sync::SyncEngine& engine = desktop.repo->syncEngine();
        state.ResumeTiming();
        QElapsedTimer watch;
        watch.start();
        {
            const bench::StallMeter meter;
            QTimer copies;
            int copied = 0;
            QObject::connect(&copies, &QTimer::timeout, [&] {
                QElapsedTimer took;
                took.start();
                (void)desktop.repo->capture().captureText(
                    QStringLiteral("copied while the pull runs %1").arg(++copied));
                longestCopyMs = std::max(longestCopyMs, double(took.nsecsElapsed()) / 1e6);
            });
            if (copying) copies.start(100);
            desktop.bind(thread.server(), !signIn);
            bench::runUntil([&] {
                if (engine.cursors().lastPullAt == 0 || !engine.idle()) return false;
                return !signIn || !thread.server().requestsMatching(QStringLiteral("PUT /tesra/.*")).isEmpty();
            });
            millis.push_back(double(watch.elapsed()));
            stalls.insert(stalls.end(), meter.stalls().begin(), meter.stalls().end());
            busy.insert(busy.end(), meter.busy().begin(), meter.busy().end());
        }
        state.PauseTiming();
        if (desktop.repo->db()->allRows().size() < kItems) state.SkipWithError("not every item arrived");
        if (signIn && desktop.repo->db()->pendingCount() != kItems) state.SkipWithError("not every item was queued");
        QStringList limits;
        for (const auto& page : thread.server().requestsMatching(QStringLiteral("GET /tesras")))
            limits << page.queryValue(QStringLiteral("limit"));
        state.counters["pages"] = double(limits.size());
        state.SetLabel(limits.mid(0, 6).join(u',').toStdString() + ",...");
        state.ResumeTiming();
    }
    report(state, millis);
    bench::reportStalls(state, stalls, busy);
    if (copying) state.counters["max_copy_ms"] = longestCopyMs;
}
BENCHMARK(BM_FirstPull)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: the same walk of pages (kept items, then all, 500 a page) with each body only received.
void BM_FirstPullFloor(benchmark::State& state) {
    if (!haveData(state)) return;
    fake::ServerThread thread;
    preload(thread.server());
    const std::vector<double> millis =
        bench::timedPageWalks(state, thread.server().baseUrl(), QByteArray(fake::FakeAccountServer::kToken));
    report(state, millis);
}
BENCHMARK(BM_FirstPullFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor under the writes: the same items into the same empty store in one transaction, index texts
// derived on the way, with no page, envelope, decision or slice.
void BM_FirstPullStoreFloor(benchmark::State& state) {
    if (!haveData(state)) return;
    std::vector<double> millis;
    for (auto _ : state) {
        state.PauseTiming();
        Desktop desktop;
        state.ResumeTiming();
        QElapsedTimer watch;
        watch.start();
        desktop.repo->db()->bulkLoad(benchItems(), [](const models::Tesra&) { return false; });
        millis.push_back(double(watch.elapsed()));
    }
    report(state, millis);
}
BENCHMARK(BM_FirstPullStoreFloor)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Push(benchmark::State& state) {
    if (!haveData(state)) return;
    std::vector<double> millis;
    std::vector<double> stalls;
    std::vector<double> busy;
    for (auto _ : state) {
        state.PauseTiming();
        fake::ServerThread thread;
        thread.server().setNudgeMode(fake::FakeAccountServer::NudgeMode::othersOnly);
        Desktop desktop;
        store::TesraDb& db = *desktop.repo->db();
        db.bulkLoad(benchItems(), [](const models::Tesra&) { return false; });
        {
            sql::Transaction tx(db.connection());
            for (const models::Tesra& item : benchItems())
                db.queueOpInTxn(item.uid, store::kOpPush, item.updatedAt);
            tx.commit();
        }
        state.ResumeTiming();
        QElapsedTimer watch;
        watch.start();
        {
            const bench::StallMeter meter;
            desktop.bind(thread.server(), true);
            bench::runUntil([&] { return desktop.repo->syncEngine().idle() && db.pendingCount() == 0; });
            millis.push_back(double(watch.elapsed()));
            stalls.insert(stalls.end(), meter.stalls().begin(), meter.stalls().end());
            busy.insert(busy.end(), meter.busy().begin(), meter.busy().end());
        }
        state.PauseTiming();
        const int stored = thread.server().withAccount([](fake::FakeAccount& a) { return int(a.itemUids().size()); });
        if (stored != kItems) state.SkipWithError("not every item reached the account");
        state.counters["puts"] = double(thread.server().requestsMatching(QStringLiteral("PUT /tesra/.*")).size());
        state.ResumeTiming();
    }
    report(state, millis);
    bench::reportStalls(state, stalls, busy);
}
BENCHMARK(BM_Push)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The floor: 10,000 PUTs of ready envelopes through the bare client, the argument's number out at once (the
// outbox's window at most), each answer waited for oldest first.
void BM_PushFloor(benchmark::State& state) {
    if (!haveData(state)) return;
    QList<QByteArray> bodies;
    for (const json::Object& envelope : benchEnvelopes())
        bodies.append(json::writeUtf8(envelope));
    const auto inFlight = qsizetype(state.range(0));
    std::vector<double> millis;
    for (auto _ : state) {
        state.PauseTiming();
        fake::ServerThread thread;
        QNetworkAccessManager network;
        sync::ApiClient api(network, QtTimerSource::instance());
        state.ResumeTiming();
        QElapsedTimer watch;
        watch.start();
        std::deque<QCoro::Task<sync::ApiResponse>> out;
        for (qsizetype i = 0; i < bodies.size() || !out.empty();) {
            while (i < bodies.size() && qsizetype(out.size()) < inFlight) {
                sync::ApiRequest put =
                    sync::ApiRequest{
                        .method = "PUT",
                        .url =
                            sync::joinUrl(thread.server().baseUrl(), QStringLiteral("/tesra/") + benchItems()[i].uid),
                        .headers = {{"Authorization", QByteArray("Bearer ") + fake::FakeAccountServer::kToken}}}
                        .withBytes(bodies[i]);
                put.contentType = "application/json";
                out.push_back(api.send(std::move(put)));
                ++i;
            }
            QCoro::Task<sync::ApiResponse> front = std::move(out.front());
            out.pop_front();
            benchmark::DoNotOptimize(QCoro::waitFor(std::move(front)).status);
        }
        millis.push_back(double(watch.elapsed()));
    }
    report(state, millis);
}
BENCHMARK(BM_PushFloor)
    ->Arg(1)
    ->Arg(sync::SyncEngine::kMaxInFlight)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace
