#pragma once

// A seeded simulation of the pull's rules against each other: two desktops and a third device on one account of the
// fake server, over the real wire, on one manual clock. The desktops' clocks are set off from the account's by up to
// the 26 h a clock can be (and jump while it runs); they copy, edit and delete, one by one and in bulk; the third
// device pushes items stamped by its own clock or days back, edits and deletes; the server pages over deleted rows,
// counts wrong, loses nudges, drops sockets, pauses with "Retry-After", fails on one item or on every route, and
// reads "since" either way. Each change the account stores is followed to each desktop, and the run checks that it
// came within its bound, that both desktops end holding what the account holds with nothing queued, and what the
// traffic cost.
//
// The wire is real, so the run waits for both desktops to be idle before it moves time, fires timers due together
// one at a time, and sends the server's nudges only once everything else it started has ended: the same seed then
// makes the same requests in the same order.
#include "desktop_fixture.h"
#include "engine_fixture.h"

#include "data/sync/api/api_client.h"
#include "data/sync/push/item_envelope.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>

#include <random>

namespace tesra::test::sim {

constexpr qint64 kSecondMs = 1'000;
constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kFarMs = 26 * kHourMs; // the furthest a device's clock may be off
// Requests a desktop may make in a simulated hour: three times an idle desktop's floor on time (320 an hour, a poll
// every 45 s of its four lists and the summary), for the copies, faults and clocks a schedule brings.
constexpr double kRequestsAnHour = 3 * 320;

// What one run found.
struct Report {
    quint64 seed = 0;
    QStringList failures;
    QStringList schedule; // what was done, and when
    // Arrival of each change on each desktop that did not make it, in ms after the account stored it, by how it is
    // bound.
    QList<qint64> nudged;     // fresh, its nudge heard: within 5 s
    QList<qint64> polled;     // fresh, its nudge lost: within a poll
    QList<qint64> counted;    // an item stamped further back: within minutes, once the count shows it
    QList<qint64> unbound;    // anything else: by the end of the run
    int cameOnlyDaily = 0;    // changes that came only with the walk of everything: none may
    double hours = 0;         // simulated
    int requests[2] = {0, 0}; // of each desktop while the run lasted
    int listed[2] = {0, 0};
    qint64 answeredBytes = 0;
    QByteArray digest; // of the requests the server saw, in order: equal for two runs of one seed
};

// How a change is bound on one desktop.
enum class Bound { nudged, polled, counted, unbound };

// A third device pushing over the wire as the account's other clients do, with a clock of its own.
class ThirdDevice {
public:
    ThirdDevice(const fake::FakeAccountServer& server, TimerSource& timers)
        : m_base(server.baseUrl()), m_api(m_network, timers) {}

    int push(const models::Tesra& item) {
        const json::Object envelope = sealedEnvelope(item, crypto::SecretBytes(kDesktopKeyBytes));
        sync::ApiRequest put =
            sync::ApiRequest{.method = "PUT",
                             .url = sync::joinUrl(m_base, QStringLiteral("/tesra/") + sync::pathSegment(item.uid)),
                             .headers = headers()}
                .withJson(envelope);
        return send(std::move(put));
    }
    int remove(const QString& uid, qint64 deletedAt) {
        sync::ApiRequest del{
            .method = "DELETE",
            .url = sync::withQuery(sync::joinUrl(m_base, QStringLiteral("/tesra/") + sync::pathSegment(uid)),
                                   {{QStringLiteral("deleted_at"), QString::number(deletedAt)}}),
            .headers = headers()};
        return send(std::move(del));
    }

private:
    static sync::Headers headers() {
        return {{"Authorization", QByteArray("Bearer ") + fake::FakeAccountServer::kToken},
                {"X-Tesra-Device", "desk-c"}};
    }
    int send(sync::ApiRequest request) {
        try {
            return await(m_api.send(std::move(request))).status;
        } catch (const std::exception&) {
            return 0;
        }
    }

    QString m_base;
    QNetworkAccessManager m_network;
    sync::ApiClient m_api;
};

class Simulation {
public:
    struct Options {
        quint64 seed = 1;
        int actions = 70;
        bool trace = false;
    };

    explicit Simulation(Options options);
    Report run();

private:
    struct Tracked {
        qsizetype change = 0; // index in the account's list
        fake::FakeAccount::Change what;
        int desk = 0; // 0 or 1
        Bound bound = Bound::unbound;
        qint64 deadlineMs = 0; // on the account's clock; 0: by the end
        std::optional<qint64> arrivedMs;
        // Bound::counted: when the account's count first showed the desktop missing items, from which its bound runs.
        std::optional<qint64> shownMs;
    };

    // Moving time.
    [[nodiscard]] bool idle() const;
    void settle();
    void advance(qint64 ms);
    void sample();
    // Changes the account stored since the last look, each followed to both desktops.
    void follow();
    [[nodiscard]] bool arrived(const Tracked& t) const;
    // Whether the account's count now shows `d` missing items: on an account that drops deleted items from its count,
    // more items it lacks than it holds that the account deleted (deletions not listed there yet hide as many).
    [[nodiscard]] bool countShowsMissing(Desktop& d);
    // When the last stretch of the account failing that touches [fromMs, toMs] ended.
    [[nodiscard]] std::optional<qint64> failingUntil(qint64 fromMs, qint64 toMs) const;

    // What happens.
    void act();
    // Something to undo at `atMs` (the account's clock): the end of a stretch of the server's misbehaviour.
    void later(qint64 afterMs, std::function<void()> undo);
    void deskCopies(Desktop& d);
    void deskEdits(Desktop& d);
    void deskDeletes(Desktop& d, int count);
    void thirdPushes(bool old, int count);
    void thirdEdits();
    void thirdDeletes(int count);
    void clockJumps(OffsetClock& clock, int desk);
    void serverMisbehaves();
    void log(const QString& line);

    [[nodiscard]] int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    [[nodiscard]] bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_rng) < p; }
    [[nodiscard]] qint64 range(qint64 lo, qint64 hi) { return std::uniform_int_distribution<qint64>(lo, hi)(m_rng); }
    [[nodiscard]] std::optional<QString> anyUid(Desktop& d);
    [[nodiscard]] qint64 thirdNowSecs() const { return (m_time.nowMs() + m_thirdOffsetMs) / 1'000; }
    [[nodiscard]] qint64 offsetOf(const QString& device) const;

    Options m_options;
    std::mt19937_64 m_rng;
    ManualTime m_time;
    OffsetClock m_clockA;
    OffsetClock m_clockB;
    qint64 m_thirdOffsetMs = 0;
    fake::FakeAccountServer m_server;
    Desktop m_a;
    Desktop m_b;
    ThirdDevice m_third;
    Report m_report;
    QList<Tracked> m_tracked;
    qsizetype m_followed = 0;
    int m_texts = 0;
    qint64 m_startMs = 0;
    // Stretches (on the account's clock) while the account failed or asked for a pause: bounds start after them.
    QList<std::pair<qint64, qint64>> m_failing;
    QList<std::pair<qint64, std::function<void()>>> m_undo;
    bool m_noisyCount = false;
};

} // namespace tesra::test::sim
