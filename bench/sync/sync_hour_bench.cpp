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
// BM_HourAgainstTheFloor sets the pair's hour beside its floors, on an account of 2,000 items stamped over the last
// 11 h: idle on time, both desktops copying every 20 s on time, a desktop whose clock is 3 h behind (copying, idle),
// pages read over deleted rows after a third device deleted most items; and on an account stamped a week back, idle,
// and after a third device's import of items stamped three days back (then idle, a count five too high, a count with
// deleted items while a desktop deletes, and the same with a true count); besides, the same import a minute into the
// hour while the desktops walk for it, a third device's deletions whose nudges are lost, a quiet account after 1,000 AI
// records, and a count with deleted items that fell once. Each case also reports when every change reached each
// desktop; see kCases.
#include "crypto/tesra_crypto.h"
#include "data/account/devices/device_id_source.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "data/sync/api/api_client.h"
#include "data/sync/engine/sync_engine.h"
#include "data/sync/push/item_envelope.h"
#include "fakes/time/manual_time.h"
#include "models/ai_record.h"
#include "platform/channel/host_channels.h"
#include "platform/log/app_log.h"

#include "../support/qt_app.h"
#include "support/fake_account/fake_account_server.h"
#include "support/offset_clock.h"

#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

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

struct PairedDesktop;

// When each change (a copy, an import, a deletion) reached each desktop that must take it in: checked after every
// step of the simulated clock, measured from when the change was made.
class Arrivals {
public:
    void expect(const QString& uid, bool deleted, qint64 atMs, std::initializer_list<PairedDesktop*> on) {
        for (PairedDesktop* d : on)
            m_waiting.push_back({.uid = uid, .deleted = deleted, .atMs = atMs, .on = d});
    }
    void check(qint64 nowMs);
    // What has not arrived by now came only through the daily walk of the whole account, or never.
    [[nodiscard]] int waiting() const { return int(m_waiting.size()); }
    [[nodiscard]] double medianSecs() const {
        if (m_tookMs.isEmpty()) return 0;
        QList<qint64> sorted = m_tookMs;
        std::sort(sorted.begin(), sorted.end());
        return double(sorted[sorted.size() / 2]) / 1'000.0;
    }
    [[nodiscard]] double longestSecs() const {
        return m_tookMs.isEmpty() ? 0 : double(*std::max_element(m_tookMs.begin(), m_tookMs.end())) / 1'000.0;
    }
    [[nodiscard]] int arrived() const { return int(m_tookMs.size()); }

private:
    struct Change {
        QString uid;
        bool deleted = false;
        qint64 atMs = 0;
        PairedDesktop* on = nullptr;
    };
    std::vector<Change> m_waiting;
    QList<qint64> m_tookMs;
};

// A loaded, empty desktop repository on the simulated clock.
struct PairedDesktop {
    QTemporaryDir dir;
    QuietHost host;
    NamedDevice deviceId;
    platform::AppLog log;
    std::unique_ptr<repo::LocalDeskRepo> repo;

    PairedDesktop(ManualTime& time, const QString& id) : PairedDesktop(time, time, id) {}
    PairedDesktop(Clock& clock, TimerSource& timers, const QString& id)
        : deviceId(id), log([this] { return dir.filePath(QStringLiteral("logs")); }, clock) {
        repo = std::make_unique<repo::LocalDeskRepo>(repo::LocalDeskRepoDeps{.dataDir = dir.path(),
                                                                             .host = &host,
                                                                             .clock = &clock,
                                                                             .timers = &timers,
                                                                             .deviceIds = &deviceId,
                                                                             .log = &log});
        QCoro::waitFor(repo->load());
        QCoro::waitFor(repo->accounts().ensureDeviceId());
    }
    [[nodiscard]] sync::SyncEngine& engine() const { return repo->syncEngine(); }
};

void Arrivals::check(qint64 nowMs) {
    std::erase_if(m_waiting, [&](const Change& c) {
        if (c.on->repo->db()->getByUid(c.uid).has_value() == c.deleted) return false;
        m_tookMs << nowMs - c.atMs;
        return true;
    });
}

// Two desktops on one account: desk-a on the hour's clock, desk-b on `bClock` (the same one, or one set off from it).
struct Pair {
    Pair(ManualTime& time, Clock& bClock, fake::FakeAccountServer& server)
        : time(time), server(server), a(time, QStringLiteral("desk-a")), b(bClock, time, QStringLiteral("desk-b")) {
        server.holdNudges(true);
    }

    // Neither desktop syncs, and nothing is on its way between the server and their sockets.
    [[nodiscard]] bool idle() const {
        return a.engine().idle() && b.engine().idle() && server.nudgesUnread() == 0 && a.engine().socketSettled() &&
               b.engine().socketSettled();
    }
    // Lets both desktops finish what they started, the nudges the server sent meanwhile (held until then) included.
    void settle() {
        do {
            bench::runUntil([this] { return idle(); });
            server.releaseNudges();
        } while (!idle());
        arrivals.check(time.nowMs());
    }
    // Moves the clock on by `ms` one timer at a time, each one's work ending before the next fires: timers due
    // together (the two desktops' polls) would otherwise race on the wire, and no two runs would be alike.
    void run(qint64 ms) {
        time.advanceSettling(ms, [this] { settle(); });
    }
    void bind() {
        for (PairedDesktop* d : {&a, &b})
            d->engine().bind(sync::SyncBinding{.baseUrl = server.baseUrl(),
                                               .accessToken = QString::fromLatin1(fake::FakeAccountServer::kToken),
                                               .masterKey = kPairKey},
                             true);
    }

    ManualTime& time;
    fake::FakeAccountServer& server;
    PairedDesktop a;
    PairedDesktop b;
    Arrivals arrivals;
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
        Pair pair(time, time, server);
        PairedDesktop& a = pair.a;
        PairedDesktop& b = pair.b;
        const auto run = [&pair](qint64 ms) { pair.run(ms); };
        pair.bind();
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

// A third device pushing over the wire as the account's other clients do (a phone importing its history, say).
class ThirdDevice {
public:
    ThirdDevice(const fake::FakeAccountServer& server, TimerSource& timers)
        : m_base(server.baseUrl()), m_api(m_network, timers) {}

    // Whether the account took it.
    bool push(const json::Object& envelope) {
        const QString uid = envelope.value(QStringLiteral("uid")).stringOr();
        sync::ApiRequest put =
            sync::ApiRequest{.method = "PUT",
                             .url = sync::joinUrl(m_base, QStringLiteral("/tesra/") + sync::pathSegment(uid)),
                             .headers = {{"Authorization", QByteArray("Bearer ") + fake::FakeAccountServer::kToken},
                                         {"X-Tesra-Device", "desk-c"}}}
                .withJson(envelope);
        return QCoro::waitFor(m_api.send(std::move(put))).status == 200;
    }

private:
    QString m_base;
    QNetworkAccessManager m_network;
    sync::ApiClient m_api;
};

// What the account and the desktops do, besides the hour passing.
struct TrafficCase {
    const char* label;
    bool weekOld = false;       // the account's items were stamped a week back, a minute apart, not over the last 11 h
    qint64 bBehindMs = 0;       // desk-b's clock reads this much less than desk-a's (and the account's)
    int copyEverySecs = 0;      // both desktops copy a text this often through the hour; 0: neither does
    bool copyOnceFirst = false; // each desktop copies once before the hour
    bool massDelete = false;    // pages read over deleted rows; a third device deletes 1,950 items as the hour starts,
                                // and desk-a copies once two minutes later
    bool oldImport = false;     // a third device pushes 2,000 items stamped three days back, a second apart, first
    bool importInHour = false;  // the same import a minute into the hour, while the desktops walk for it
    fake::FakeAccount::Listing listing{};
    bool deleteEvery15s = false; // desk-a deletes one of the imported items (or the account's) every 15 s
    bool lostDeletions = false;  // a third device deletes one of the account's items every 5 min; no nudge comes
    bool aiRecordsFirst = false; // a third device stored 1,000 AI records before the hour
    bool countFellFirst = false; // before the hour desk-a deleted 100 items and the server purged their deletions
};

constexpr qint64 kThreeHoursMs = 3 * 3'600'000;
const TrafficCase kCases[] = {
    {.label = "floor: on time, idle"},
    {.label = "floor: on time, copying every 20 s", .copyEverySecs = 20},
    {.label = "b 3 h behind, copying every 20 s", .bBehindMs = kThreeHoursMs, .copyEverySecs = 20},
    {.label = "b 3 h behind, idle", .bBehindMs = kThreeHoursMs, .copyOnceFirst = true},
    {.label = "pages over deleted rows: 1,950 deleted, then one copy", .massDelete = true},
    {.label = "floor: on time, idle, items of a week ago", .weekOld = true},
    {.label = "2,000 items stamped 3 days back imported, then idle", .weekOld = true, .oldImport = true},
    {.label = "2,000 items imported, count 5 too high",
     .weekOld = true,
     .oldImport = true,
     .listing = {.countOffset = 5}},
    {.label = "2,000 items imported, count with deleted ones, a deletes every 15 s",
     .weekOld = true,
     .oldImport = true,
     .listing = {.countsDeleted = true},
     .deleteEvery15s = true},
    {.label = "floor of the one above: true count", .weekOld = true, .oldImport = true, .deleteEvery15s = true},
    {.label = "2,000 items stamped 3 days back imported a minute into the hour, the count's walks racing it",
     .weekOld = true,
     .importInHour = true},
    {.label = "a third device deletes an item every 5 min, its nudges lost", .weekOld = true, .lostDeletions = true},
    {.label = "quiet after a third device's 1,000 AI records", .weekOld = true, .aiRecordsFirst = true},
    {.label = "count with deleted ones that fell once (deletions purged), a deletes every 15 s",
     .weekOld = true,
     .listing = {.countsDeleted = true},
     .deleteEvery15s = true,
     .countFellFirst = true},
    {.label = "floor of the one above: true count", .weekOld = true, .deleteEvery15s = true, .countFellFirst = true},
};

// A phone importing its history: 2,000 items stamped three days back, a second apart, a hundred every 5 s. Each is
// expected on both desktops from its push.
QStringList importOldHistory(Pair& pair, benchmark::State& state) {
    ThirdDevice phone(pair.server, pair.time);
    QStringList imported;
    for (int i = 0; i < kAccountItems; ++i) {
        imported << QStringLiteral("old-%1").arg(i, 4, 10, QChar(u'0'));
        if (!phone.push(sealed(imported.last(), pair.time.nowSecs() - 3 * 86'400 + i)))
            state.SkipWithError("the import was refused");
        pair.arrivals.expect(imported.last(), false, pair.time.nowMs(), {&pair.a, &pair.b});
        if (i % 100 == 99) pair.run(kStepMs);
    }
    return imported;
}

// Each case of kCases: bound, the first pulls and the case's set-up done, then the hour. Reported for the pair: the
// requests the server answered in the hour and the bytes it wrote, with the item pages' and the tombstone lists'
// share of the bytes, and when each change of the hour (and of the set-up) reached each desktop: the median and
// longest time from the change, and how many had not come five minutes after the hour (only the daily walk of the
// whole account would bring those). The case fails when a desktop does not hold what the account holds then. With
// TESRA_BENCH_TRACE=1 each page and tombstone request of the hour goes to the standard error, with its second.
void BM_HourAgainstTheFloor(benchmark::State& state) {
    bench::ensureApplication();
    const TrafficCase& c = kCases[state.range(0)];
    for (auto _ : state) {
        ManualTime time(QDateTime::currentMSecsSinceEpoch());
        test::OffsetClock bClock(time, -c.bBehindMs);
        fake::FakeAccountServer server{{.basePath = QStringLiteral("/api"), .clock = &time}};
        fake::FakeAccount::Listing listing = c.listing;
        listing.pagesOverDeletedRows = c.massDelete;
        server.account().setListing(listing);
        // The account's items, one every 20 s over the last 11 hours, or a minute apart a week back.
        QStringList uids;
        for (int i = 0; i < kAccountItems; ++i) {
            uids << QStringLiteral("pair-%1").arg(i, 4, 10, QChar(u'0'));
            const qint64 stamp =
                c.weekOld ? time.nowSecs() - 7 * 86'400 + i * 60 : time.nowSecs() - (kAccountItems - 1 - i) * 20;
            server.account().putItem(sealed(uids.last(), stamp));
        }
        Pair pair(time, bClock, server);
        PairedDesktop& a = pair.a;
        PairedDesktop& b = pair.b;
        const auto run = [&pair](qint64 ms) { pair.run(ms); };
        int copies = 0;
        const auto copyOn = [&](PairedDesktop& from, PairedDesktop& to, const QString& text) {
            from.repo->capture().captureText(text);
            if (const auto uid = from.repo->db()->mostRecentUid())
                pair.arrivals.expect(*uid, false, time.nowMs(), {&to});
        };
        const auto copyOnBoth = [&] {
            ++copies;
            copyOn(a, b, QStringLiteral("a copy %1").arg(copies));
            copyOn(b, a, QStringLiteral("b copy %1").arg(copies));
        };
        const auto deleteOn = [&](PairedDesktop& from, PairedDesktop& to, const QString& uid) {
            if (const auto item = from.repo->db()->getByUid(uid)) {
                QCoro::waitFor(from.repo->deleteItem(*item));
                pair.arrivals.expect(uid, true, time.nowMs(), {&to});
            }
        };
        pair.bind();
        run(30'000);
        QStringList imported;
        if (c.oldImport) imported = importOldHistory(pair, state);
        if (c.aiRecordsFirst) {
            for (int i = 0; i < 1'000; ++i) {
                const models::AiRecord record{.uid = uids[i],
                                              .aiAt = time.nowSecs() - 1'000 + i,
                                              .aiLevel = 2,
                                              .aiBy = QStringLiteral("desk-c"),
                                              .tags = {QStringLiteral("analysed")}};
                server.account().putAiRecord(sync::aiEnvelope(record, crypto::TesraCrypto::sealAiPayloadSync(
                                                                          kPairKey, record.uid, record.toPayload())),
                                             QStringLiteral("desk-c"));
            }
            server.nudge();
        }
        if (c.countFellFirst) {
            for (int i = 0; i < 100; ++i)
                deleteOn(a, b, uids[kAccountItems - 1 - i]);
            run(60'000);
            server.account().purgeCountedDeletions();
        }
        if (c.copyOnceFirst) copyOnBoth();
        run(300'000);
        const qsizetype before = server.account().itemUids().size();
        if (a.repo->db()->allRows().size() != before || b.repo->db()->allRows().size() != before)
            state.SkipWithError("the desktops did not hold every item before the hour");

        server.clearRequests();
        const qint64 bytesBefore = server.bytesAnswered();
        qsizetype deleted = 0;
        if (c.massDelete) {
            for (int i = 0; i < kAccountItems; ++i) {
                if (i % 40 == 0) continue;
                server.account().deleteItem(uids[i], time.nowSecs());
                pair.arrivals.expect(uids[i], true, time.nowMs(), {&a, &b});
            }
            server.nudge();
        }
        // What desk-a deletes: the imported items, else the account's, oldest first.
        const QStringList& deletable = imported.isEmpty() ? uids : imported;
        for (qint64 at = 0; at < kHourMs; at += kStepMs) {
            if (c.copyEverySecs > 0 && at % (c.copyEverySecs * 1'000) == 0) copyOnBoth();
            if (c.massDelete && at == 120'000) copyOn(a, b, QStringLiteral("copied after the deletions"));
            if (c.deleteEvery15s && at % 15'000 == 0) deleteOn(a, b, deletable[deleted++]);
            if (c.lostDeletions && at % 300'000 == 150'000) {
                const QString uid = uids[1'000 + at / 300'000];
                server.account().deleteItem(uid, time.nowSecs());
                pair.arrivals.expect(uid, true, time.nowMs(), {&a, &b});
            }
            if (c.importInHour && at == 60'000) {
                imported = importOldHistory(pair, state);
                continue;
            }
            run(kStepMs);
        }
        const QList<fake::FakeAccountServer::Recorded> sent = server.requests();
        double pageBytes = 0;
        double tombstoneBytes = 0;
        for (const auto& request : sent) {
            if (request.path == "/tesras") pageBytes += double(request.answerBytes);
            if (request.path == "/tombstones") tombstoneBytes += double(request.answerBytes);
        }
        state.counters["requests_per_hour"] = double(sent.size());
        state.counters["MiB_per_hour"] = double(server.bytesAnswered() - bytesBefore) / (1024.0 * 1024.0);
        state.counters["page_MiB"] = pageBytes / (1024.0 * 1024.0);
        state.counters["tombstone_MiB"] = tombstoneBytes / (1024.0 * 1024.0);
        run(300'000);
        const QStringList onAccount = server.account().itemUids();
        for (PairedDesktop* d : {&a, &b}) {
            if (d->repo->db()->allRows().size() != onAccount.size())
                state.SkipWithError("a desktop does not hold what the account holds after the hour");
        }
        state.counters["changes"] = double(pair.arrivals.arrived() + pair.arrivals.waiting());
        state.counters["arrival_median_s"] = pair.arrivals.medianSecs();
        state.counters["arrival_longest_s"] = pair.arrivals.longestSecs();
        state.counters["daily_walk_only"] = double(pair.arrivals.waiting());
        if (qgetenv("TESRA_BENCH_TRACE") == "1") {
            for (const auto& request : sent) {
                if (request.path != "/tesras" && request.path != "/tombstones") continue;
                std::fprintf(stderr, "%lld %s %s since=%s cursor=%d limit=%s -> %lld\n",
                             (request.atMs - sent.first().atMs) / 1'000,
                             request.headers.value("x-tesra-device").constData(), request.path.constData(),
                             qPrintable(request.queryValue(QStringLiteral("since"))),
                             int(request.query.hasQueryItem(QStringLiteral("cursor"))),
                             qPrintable(request.queryValue(QStringLiteral("limit"))), request.answerBytes);
            }
        }
    }
    state.SetLabel(c.label);
}
BENCHMARK(BM_HourAgainstTheFloor)
    ->DenseRange(0, int(std::size(kCases)) - 1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
