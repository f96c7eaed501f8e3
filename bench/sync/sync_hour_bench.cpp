// What an hour of sync costs two desktops bound to one account of 2,000 items, on a simulated clock (ManualTime
// drives both desktops' timers and the fake account on 127.0.0.1; the wire is real): the requests the server
// answered and the bytes it wrote, per hour, and the walks of the whole account the desktops began. The argument
// names what the account does meanwhile:
// 0. nothing (an idle pair);
// 1. pages read over deleted rows (a key-value store's filtered scan), and a third device deletes 1,950 of the items
//    as the hour starts;
// 2. its count of items is five too high;
// 3. its count is off by 0 to 3 at random;
// 4. its count includes deleted items, while one desktop deletes an item every 15 s;
// 5. the same deletions with a true count, the floor of 4.
#include "crypto/tesra_crypto.h"
#include "data/account/devices/device_id_source.h"
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "data/sync/engine/sync_engine.h"
#include "data/sync/push/item_envelope.h"
#include "fakes/time/manual_time.h"
#include "platform/channel/host_channels.h"
#include "platform/log/app_log.h"

#include "../support/qt_app.h"
#include "support/fake_account/fake_account_server.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace tesra;

namespace {

constexpr int kAccountItems = 2'000;
constexpr qint64 kHourMs = 3'600'000;
constexpr qint64 kStepMs = 5'000;
const crypto::SecretBytes kPairKey(QByteArray(32, 'p'));

class QuietHost final : public platform::HostChannels {
public:
    QCoro::Task<QVariant> invoke(QString, QString, QVariant, std::optional<std::chrono::milliseconds>) override {
        co_return QVariant();
    }
};

class NamedDevice final : public account::DeviceIdSource {
public:
    explicit NamedDevice(QString id) : m_id(std::move(id)) {}
    QCoro::Task<std::optional<QString>> deviceId() override { co_return m_id; }

private:
    QString m_id;
};

// A loaded, empty desktop repository on the simulated clock.
struct PairedDesktop {
    QTemporaryDir dir;
    QuietHost host;
    NamedDevice deviceId;
    platform::AppLog log;
    std::unique_ptr<repo::LocalDeskRepo> repo;

    PairedDesktop(ManualTime& time, const QString& id)
        : deviceId(id), log([this] { return dir.filePath(QStringLiteral("logs")); }, time) {
        repo = std::make_unique<repo::LocalDeskRepo>(repo::LocalDeskRepoDeps{.dataDir = dir.path(),
                                                                             .host = &host,
                                                                             .clock = &time,
                                                                             .timers = &time,
                                                                             .deviceIds = &deviceId,
                                                                             .log = &log});
        QCoro::waitFor(repo->load());
        QCoro::waitFor(repo->accounts().ensureDeviceId());
    }
    [[nodiscard]] sync::SyncEngine& engine() const { return repo->syncEngine(); }
};

json::Object sealed(const QString& uid, qint64 at) {
    models::Tesra item;
    item.uid = uid;
    item.createdAt = item.updatedAt = at;
    item.content = item.preview = QStringLiteral("an item of the account, %1").arg(uid);
    item.byteSize = item.content->toUtf8().size();
    return sync::itemEnvelope(item,
                              crypto::TesraCrypto::sealTesraPayloadSync(kPairKey, item.uid, sync::itemPayload(item)));
}

void BM_HourOfAPair(benchmark::State& state) {
    bench::ensureApplication();
    const int scenario = int(state.range(0));
    for (auto _ : state) {
        ManualTime time(QDateTime::currentMSecsSinceEpoch());
        fake::FakeAccountServer server{{.basePath = QStringLiteral("/api"), .clock = &time}};
        fake::FakeAccount::Listing listing;
        listing.pagesOverDeletedRows = scenario == 1;
        listing.countOffset = scenario == 2 ? 5 : 0;
        listing.countNoise = scenario == 3 ? 3 : 0;
        listing.countsDeleted = scenario == 4;
        server.account().setListing(listing);
        QStringList uids;
        for (int i = 0; i < kAccountItems; ++i) {
            uids << QStringLiteral("pair-%1").arg(i, 4, 10, QChar(u'0'));
            server.account().putItem(sealed(uids.last(), time.nowSecs() - 7 * 86'400 + i * 60));
        }
        PairedDesktop a(time, QStringLiteral("desk-a"));
        PairedDesktop b(time, QStringLiteral("desk-b"));
        const auto idle = [&] {
            return a.engine().idle() && b.engine().idle() && server.nudgesUnread() == 0 && a.engine().socketSettled() &&
                   b.engine().socketSettled();
        };
        const auto run = [&](qint64 ms) {
            for (qint64 done = 0; done < ms; done += kStepMs) {
                time.advance(kStepMs);
                bench::runUntil(idle);
            }
        };
        for (PairedDesktop* d : {&a, &b})
            d->engine().bind(sync::SyncBinding{.baseUrl = server.baseUrl(),
                                               .accessToken = QString::fromLatin1(fake::FakeAccountServer::kToken),
                                               .masterKey = kPairKey},
                             true);
        run(30'000);
        if (a.repo->db()->allRows().size() != kAccountItems || b.repo->db()->allRows().size() != kAccountItems)
            state.SkipWithError("the first pulls did not bring every item");
        server.clearRequests();
        const qint64 bytesBefore = server.bytesAnswered();
        if (scenario == 1) {
            for (int i = 0; i < kAccountItems; ++i) {
                if (i % 40 != 0) server.account().deleteItem(uids[i], time.nowSecs());
            }
            server.nudge();
        }
        int deleted = 0;
        for (qint64 at = 0; at < kHourMs; at += 15'000) {
            if (scenario >= 4) {
                if (const auto item = b.repo->db()->getByUid(uids[deleted++]))
                    QCoro::waitFor(b.repo->deleteItem(*item));
            }
            run(15'000);
        }
        int wholeWalks = 0;
        for (const auto& page : server.requestsMatching(QStringLiteral("GET /tesras"))) {
            if (page.queryValue(QStringLiteral("since")) == u"0" &&
                page.queryValue(QStringLiteral("promoted")) == u"1" &&
                !page.query.hasQueryItem(QStringLiteral("cursor")))
                ++wholeWalks;
        }
        state.counters["requests_per_hour"] = double(server.requestCount());
        state.counters["MiB_per_hour"] = double(server.bytesAnswered() - bytesBefore) / (1024.0 * 1024.0);
        state.counters["whole_walks"] = double(wholeWalks);
        state.counters["held_a"] = double(a.repo->db()->allRows().size());
        state.counters["held_b"] = double(b.repo->db()->allRows().size());
    }
}
BENCHMARK(BM_HourOfAPair)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
