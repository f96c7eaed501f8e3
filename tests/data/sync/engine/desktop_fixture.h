#pragma once

#include "crypto/tesra_crypto.h"
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "data/sync/engine/sync_engine.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_host.h"
#include "platform/log/app_log.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/repo_fixture.h"
#include "data/sync/pending.h"
#include "support/coro.h"
#include "support/desk_repo_builder.h"
#include "support/fake_account/fake_account_server.h"
#include "support/file_io.h"
#include "support/offset_clock.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tesra::test {

inline const QByteArray kDesktopKeyBytes(32, 'v');

// One desktop: its data folder, host, device id, log and repository, on the clock and timers it is given.
struct Desktop {
    Desktop(ManualTime& time, const QString& deviceId) : Desktop(time, time, deviceId) {}
    Desktop(Clock& time, TimerSource& timers, const QString& deviceId)
        : log([this] { return dir.file(QStringLiteral("logs")); }, time) {
        ids.id = deviceId;
        host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
        repo = DeskRepoBuilder(dir.path(), host, time, timers)
                   .machine(QStringLiteral("desk"), QStringLiteral("1.0.0"))
                   .deviceIds(ids)
                   .log(log)
                   .load();
        await(repo->accounts().ensureDeviceId());
    }

    sync::SyncEngine& engine() const { return repo->syncEngine(); }
    store::TesraDb& db() const { return *repo->db(); }
    [[nodiscard]] QString logText() const { return QString::fromUtf8(readFile(log.filePath())); }

    TempDir dir;
    platform::FakeHost host;
    FixedDeviceId ids;
    platform::AppLog log;
    std::unique_ptr<repo::LocalDeskRepo> repo;
};

inline void bindTo(Desktop& d, const fake::FakeAccountServer& server) {
    d.engine().bind(sync::SyncBinding{.baseUrl = server.baseUrl(),
                                      .accessToken = QString::fromLatin1(fake::FakeAccountServer::kToken),
                                      .masterKey = crypto::SecretBytes(kDesktopKeyBytes)},
                    false);
}

inline std::optional<models::Tesra> byContent(Desktop& d, const QString& text) {
    const auto uid = d.db().uidByContent(text);
    return uid ? d.db().getByUid(*uid) : std::nullopt;
}

// The texts of `texts` that `d` does not hold.
inline QStringList missingOn(Desktop& d, const QStringList& texts) {
    QStringList missing;
    for (const QString& text : texts) {
        if (!byContent(d, text)) missing << text;
    }
    return missing;
}

// Entries the account listed to `device` in the item pages and tombstone lists recorded since the last clear.
inline int listedTo(const fake::FakeAccountServer& server, const QByteArray& device) {
    int listed = 0;
    for (const auto& request : server.requests()) {
        if (request.headers.value("x-tesra-device") == device) listed += request.listed;
    }
    return listed;
}

// What every device must agree on, per uid.
inline QMap<QString, QString> summary(Desktop& d) {
    QMap<QString, QString> out;
    for (const models::Tesra& item : d.repo->all()) {
        const auto blob = item.blobKey ? await(d.repo->blobBytes(item)) : std::nullopt;
        out.insert(item.uid, QStringList{item.content.value_or(QStringLiteral("-")), item.tags.join(u','),
                                         item.userTags.join(u','), item.title.value_or(QStringLiteral("-")),
                                         item.promoted ? QStringLiteral("kept") : QStringLiteral("history"),
                                         blob ? QString::fromLatin1(blob->toHex()) : QStringLiteral("-")}
                                 .join(u'|'));
    }
    return out;
}

// Two desktops bound to one account on a fake server, sharing one manual clock's timers; the second desktop's
// clock reads `bAheadMs` more than the first's.
class TwoDesktops : public testing::Test {
protected:
    explicit TwoDesktops(qint64 bAheadMs = 0) : bClock(time, bAheadMs) { server.holdNudges(true); }

    ManualTime time;
    OffsetClock bClock;
    fake::FakeAccountServer server{{.basePath = QStringLiteral("/api"), .clock = &time}};
    Desktop a{time, QStringLiteral("desk-a")};
    Desktop b{bClock, time, QStringLiteral("desk-b")};

    void bind(Desktop& d) { bindTo(d, server); }
    // Neither desktop syncs, and nothing is on its way between the server and their sockets. The clock is manual
    // but the wire is not: a nudge the server sent, or the pong of a desktop's ping, arrives in real time, and
    // moving time on before it did would run minutes of the test in the instant a message takes.
    [[nodiscard]] bool idle() const {
        return a.engine().idle() && b.engine().idle() && server.nudgesUnread() == 0 && a.engine().socketSettled() &&
               b.engine().socketSettled();
    }
    // Lets both desktops finish what they started, the nudges the server sent meanwhile (held until then) included.
    void settle() {
        do {
            // Long enough for a step that pulls thousands of items under the thread sanitizer on a loaded
            // machine; a step that ends sooner ends the wait.
            ASSERT_TRUE(waitUntil([&] { return idle(); }, 120'000)) << "a sync step never ended";
            server.releaseNudges();
        } while (!idle());
    }
    // Moves the shared clock on by `ms`, one timer at a time, each one's work (and the nudges it made the server
    // send) ending before the next fires: timers due together, the two desktops' polls say, would otherwise race
    // each other on the wire, and a run would not do what the one before did. `step` is kept for the callers that
    // give one; time moves by timers, not steps.
    void run(qint64 ms, [[maybe_unused]] qint64 step = 2'000) {
        time.advanceSettling(ms, [this] { settle(); });
    }
    // Both desktops copy a text of their own ("a copy N" and "b copy N", N counting `copies`), `between` runs, and
    // two seconds pass.
    void copyOnBoth(const std::function<void()>& between = {}) {
        ++copies;
        ASSERT_TRUE(a.repo->capture().captureText(QStringLiteral("a copy %1").arg(copies)));
        ASSERT_TRUE(b.repo->capture().captureText(QStringLiteral("b copy %1").arg(copies)));
        if (between) between();
        run(2'000, 500);
    }
    int copies = 0;
    static QString lastCapturedUid(Desktop& d) { return d.db().mostRecentUid().value_or(QString()); }
};

} // namespace tesra::test
