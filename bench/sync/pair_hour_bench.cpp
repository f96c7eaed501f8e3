// What a pair of desktops costs a server in an hour: two sync engines bound to one account of the fake, each copying
// a short text every 60 s, through one hour of simulated time (a manual clock drives every timer, request deadline
// and pause, and the server's clock; the requests themselves go over loopback). The server answers normally
// (argument 0: the floor, an idle pair), 429 with "Retry-After: 20" on every route, the socket's upgrade included
// (1), or 500 on every route (2). Reported: the requests that reached the server in the hour, the item pushes among
// them, and the bytes their bodies carried, for the pair together. The time measured is only what simulating the
// hour took.
#include "data/blobs/blob_folder.h"
#include "data/store/tesra_db.h"
#include "data/sync/api/api_client.h"
#include "data/sync/engine/sync_engine.h"
#include "data/sync/engine/sync_host.h"
#include "fakes/time/manual_time.h"
#include "platform/log/app_log.h"

#include "../support/qt_app.h"
#include "support/fake_account/fake_account_server.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tesra;

namespace {

const crypto::SecretBytes kPairKey(QByteArray(32, 'p'));

class PairHost final : public sync::SyncHost {
public:
    PairHost(store::TesraDb& db, QString device) : m_db(db), m_device(std::move(device)) {}
    store::TesraDb* syncStore() override { return &m_db; }
    std::optional<QString> syncDeviceId() const override { return m_device; }
    std::optional<QString> syncAppVersion() const override { return QStringLiteral("1.0.0"); }
    void syncChanged(bool) override {}
    void syncDeletedItem(const QString&) override {}
    void prefetchPhotos() override {}
    bool aiRecordsConverged() const override { return true; }
    void markAiRecordsConverged() override {}

private:
    store::TesraDb& m_db;
    QString m_device;
};

// One desktop's engine over a store in memory, on the shared manual clock.
struct PairDesktop {
    PairDesktop(ManualTime& clock, const QString& device) : time(clock), host(db, device) {}

    ManualTime& time;
    QTemporaryDir dir;
    store::TesraDb db = store::TesraDb::memory();
    blobs::BlobFolder blobs{dir.filePath(QStringLiteral("blobs"))};
    platform::AppLog log{[this] { return dir.filePath(QStringLiteral("logs")); }, time};
    PairHost host;
    QNetworkAccessManager network;
    sync::ApiClient api{network, time, time};
    sync::SyncEngine engine{
        {.dataDir = dir.path(), .clock = time, .timers = time, .api = api, .blobs = blobs, .log = log, .host = host}};
    int copies = 0;

    void copy() {
        models::Tesra item;
        item.uid = host.syncDeviceId().value_or(QString()) + QStringLiteral("-copy-%1").arg(++copies);
        item.createdAt = item.updatedAt = time.nowSecs();
        item.content = item.preview = QStringLiteral("copied text %1").arg(copies);
        item.byteSize = item.content->toUtf8().size();
        db.upsert(item, false, true);
        engine.kick();
    }
};

void BM_PairHour(benchmark::State& state) {
    bench::ensureApplication();
    const int behaviour = int(state.range(0));
    double requests = 0;
    double pushes = 0;
    double bytes = 0;
    for (auto _ : state) {
        ManualTime time;
        fake::FakeAccountServer server{{.clock = &time}};
        PairDesktop a(time, QStringLiteral("desk-a"));
        PairDesktop b(time, QStringLiteral("desk-b"));
        const auto idle = [&] { return a.engine.idle() && b.engine.idle(); };
        for (PairDesktop* desktop : {&a, &b}) {
            desktop->engine.bind({.baseUrl = server.baseUrl(),
                                  .accessToken = QString::fromLatin1(fake::FakeAccountServer::kToken),
                                  .masterKey = kPairKey},
                                 true);
        }
        bench::runUntil([&] {
            return idle() && a.engine.socketConnected() && b.engine.socketConnected() &&
                   a.engine.cursors().lastPullAt > 0 && b.engine.cursors().lastPullAt > 0;
        });
        if (behaviour == 1) server.addFault(QStringLiteral(".*"), fake::Fault{.status = 429, .retryAfter = "20"}, -1);
        if (behaviour == 2) server.addFault(QStringLiteral(".*"), fake::Fault{.status = 500}, -1);
        if (behaviour != 0) server.dropSockets();
        server.clearRequests();
        for (int second = 0; second < 3'600; ++second) {
            if (second % 60 == 0) {
                a.copy();
                b.copy();
            }
            time.advance(1'000);
            QCoreApplication::processEvents();
            bench::runUntil(idle);
        }
        const auto sent = server.requests();
        requests = double(sent.size());
        pushes = double(server.requestsMatching(QStringLiteral("PUT /tesra/.*")).size());
        bytes = 0;
        for (const auto& request : sent)
            bytes += double(request.body.size());
        for (PairDesktop* desktop : {&a, &b})
            desktop->engine.disconnect();
        QCoreApplication::processEvents();
    }
    state.counters["requests_per_hour"] = requests;
    state.counters["pushes_per_hour"] = pushes;
    state.counters["body_kib_per_hour"] = bytes / 1024.0;
    state.SetLabel(behaviour == 0 ? "answering" : behaviour == 1 ? "429 Retry-After 20" : "500 everywhere");
}
BENCHMARK(BM_PairHour)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
