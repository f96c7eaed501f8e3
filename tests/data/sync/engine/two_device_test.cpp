// Two desktops bound to one account converge through a server that faults a third of the requests.
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "data/sync/engine/sync_engine.h"
#include "platform/fake/fake_host.h"
#include "platform/log/app_log.h"
#include "util/time/manual_time.h"

#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/repo_fixture.h"
#include "data/sync/pending.h"
#include "support/coro.h"
#include "support/fake_account/fake_account_server.h"
#include "support/file_io.h"
#include "support/temp_dir.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::test;
using fake::FakeAccountServer;
using fake::Fault;
using fake::FaultKind;

namespace {

const QByteArray kKeyBytes(32, 'v');

// One desktop: its data folder, host, device id, log and repository, on the shared clock.
struct Desktop {
    Desktop(ManualTime& time, const QString& deviceId)
        : log([this] { return dir.file(QStringLiteral("logs")); }, time) {
        ids.id = deviceId;
        host.answer(QStringLiteral("tesra/login_item"), QStringLiteral("get"), true);
        repo = std::make_unique<repo::LocalDeskRepo>(repo::LocalDeskRepoDeps{
            .dataDir = dir.path(),
            .host = &host,
            .clock = &time,
            .timers = &time,
            .deviceIds = &ids,
            .hostName = [] { return QStringLiteral("desk"); },
            .computerName = [] { return std::optional<QString>(); },
            .appVersion = [] { return std::optional<QString>(QStringLiteral("1.0.0")); },
            .log = &log,
        });
        await(repo->load());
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

class TwoDeviceTest : public testing::Test {
protected:
    ManualTime time;
    FakeAccountServer server{{.basePath = QStringLiteral("/api"), .clock = &time}};
    Desktop a{time, QStringLiteral("desk-a")};
    Desktop b{time, QStringLiteral("desk-b")};

    void bind(Desktop& d) {
        d.engine().bind(sync::SyncBinding{.baseUrl = server.baseUrl(),
                                          .accessToken = QString::fromLatin1(FakeAccountServer::kToken),
                                          .masterKey = crypto::SecretBytes(kKeyBytes)},
                        false);
    }
    [[nodiscard]] bool idle() const { return a.engine().idle() && b.engine().idle(); }
    // Moves the shared clock in steps, letting both desktops finish what each step started.
    void run(qint64 ms, qint64 step = 2'000) {
        for (qint64 done = 0; done < ms; done += step) {
            time.advance(std::min(step, ms - done));
            ASSERT_TRUE(waitUntil([&] { return idle(); }, 30'000)) << "a sync step never ended";
        }
    }
    static QString lastCapturedUid(Desktop& d) { return d.db().mostRecentUid().value_or(QString()); }
    static std::optional<models::Tesra> byTitle(Desktop& d, const QString& title) {
        for (const models::Tesra& item : d.repo->all()) {
            if (item.title == title) return item;
        }
        return std::nullopt;
    }
    static std::optional<models::Tesra> byContent(Desktop& d, const QString& text) {
        const auto uid = d.db().uidByContent(text);
        return uid ? d.db().getByUid(*uid) : std::nullopt;
    }
    // What both sides must agree on, per uid.
    static QMap<QString, QString> summary(Desktop& d) {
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
};

TEST_F(TwoDeviceTest, TwoDesktopsConvergeThroughAFaultyServer) {
    bind(a);
    bind(b);
    run(10'000);
    server.setFaultPlan(fake::FaultPlan{
        .seed = 34,
        .ratio = 1.0 / 3.0,
        .faults = {Fault{.status = 503}, Fault{.status = 500}, Fault{.status = 429}, Fault{.status = 409},
                   Fault{.status = 413}, Fault{.kind = FaultKind::dropBefore}, Fault{.kind = FaultKind::dropMidBody},
                   Fault{.kind = FaultKind::slow, .delay = std::chrono::milliseconds(30)},
                   Fault{.kind = FaultKind::truncatedBody}, Fault{.kind = FaultKind::malformedBody},
                   Fault{.kind = FaultKind::redirect, .location = "http://127.0.0.1:9/elsewhere"}},
        .route = QRegularExpression(QStringLiteral("^(?!GET /sync/socket).*"))});

    // Both capture, the second a photo and a note with an attachment.
    QStringList aTexts, bTexts;
    for (int i = 0; i < 12; ++i) {
        aTexts << QStringLiteral("desk a note %1").arg(i);
        ASSERT_TRUE(a.repo->capture().captureText(aTexts.last()));
        bTexts << QStringLiteral("desk b note %1").arg(i);
        ASSERT_TRUE(b.repo->capture().captureText(bTexts.last()));
        run(3'000, 1'000);
    }
    ASSERT_TRUE(b.repo->capture().captureImage(pngHeader(8, 8, "pixels of the photo")));
    const QString photoUid = lastCapturedUid(b);
    ASSERT_EQ(b.db().getByUid(photoUid)->kind, models::Kind::photo);
    run(1'000, 1'000);
    ASSERT_TRUE(await(b.repo->createNote(
        QStringLiteral("trip notes"),
        {repo::PickedFile{QStringLiteral("plan.txt"), QStringLiteral("text/plain"), "day one: museum"}}, false,
        QStringLiteral("Trip"), {})));
    const auto note = byTitle(b, QStringLiteral("Trip"));
    ASSERT_TRUE(note);
    const QString noteUid = note->uid;

    // Refused for good once: it shows blocked until the user retries.
    const QString refused = QStringLiteral("refused by the server");
    ASSERT_TRUE(a.repo->capture().captureText(refused));
    const QString refusedUid = byContent(a, refused)->uid;
    server.addFault(QStringLiteral("PUT /tesra/") + refusedUid, Fault{.status = 409});
    const auto blocked = [&] { return a.repo->tesraSync(*a.db().getByUid(refusedUid)) == repo::TesraSync::blocked; };
    for (int i = 0; i < 30 && !blocked(); ++i)
        run(10'000, 5'000);
    EXPECT_TRUE(blocked());

    // Edits, keeps and deletions on both sides, also of the other side's items once they arrived (some of a's
    // may be blocked by the plan's refusals until the retry at the end).
    const auto arrivedAtB = [&]() -> std::optional<QString> {
        for (qsizetype i = 3; i < aTexts.size(); ++i) {
            if (byContent(b, aTexts[i])) return aTexts[i];
        }
        return std::nullopt;
    };
    for (int i = 0; i < 60 && !arrivedAtB(); ++i)
        run(10'000, 5'000);
    const auto aFirst = byContent(a, aTexts[0]);
    ASSERT_TRUE(aFirst);
    const auto deletedByB = arrivedAtB();
    ASSERT_TRUE(deletedByB);
    await(a.repo->updateMeta(*aFirst, {QStringLiteral("mine")}, QStringLiteral("First"), std::nullopt, std::nullopt,
                             std::nullopt));
    await(a.repo->promote(*byContent(a, aTexts[1]), true));
    await(a.repo->deleteItem(*byContent(a, aTexts[2])));
    await(b.repo->deleteItem(*byContent(b, *deletedByB)));
    await(b.repo->promote(*byContent(b, bTexts[0]), true));
    await(b.repo->updateMeta(*byContent(b, bTexts[1]), {}, std::nullopt, QStringLiteral("a note"),
                             QStringLiteral("desk b note 1, edited"), std::nullopt));
    run(30'000);

    // A late push: b edits an item while its pushes of that item keep failing for longer than the pull overlap,
    // and a's cursor passes the edit's time meanwhile.
    const auto late = byContent(b, bTexts[5]);
    ASSERT_TRUE(late);
    server.addFault(QStringLiteral("PUT /tesra/") + late->uid, Fault{.status = 503}, -1);
    await(b.repo->updateMeta(*late, {QStringLiteral("late")}, std::nullopt, std::nullopt, std::nullopt, std::nullopt));
    run(20 * 60'000, 15'000);
    server.setFaultPlan(std::nullopt);
    ASSERT_TRUE(a.repo->capture().captureText(QStringLiteral("newer than the late edit")));
    run(60'000, 5'000);
    // The faults clear and the late push lands; the next pulls of a start past its time.
    server.clearFaults();
    run(120'000, 5'000);
    ASSERT_TRUE(server.account().item(late->uid));
    const auto lateOnA = a.db().getByUid(late->uid);
    EXPECT_FALSE(lateOnA && lateOnA->userTags.contains(QStringLiteral("late"))) << "missed by the overlap";

    // The user retries what was refused; time runs to idle; the daily full walk brings the late push.
    a.repo->retryAllBlocked();
    b.repo->retryAllBlocked();
    run(180'000, 5'000);
    time.advance(std::chrono::hours(24));
    run(300'000, 5'000);
    await(a.repo->syncNow());
    await(b.repo->syncNow());

    for (Desktop* d : {&a, &b}) {
        EXPECT_EQ(d->db().pendingCount(), 0);
        EXPECT_EQ(d->db().rejectionCount(), 0);
    }
    const auto onA = summary(a);
    const auto onB = summary(b);
    EXPECT_EQ(onA, onB);
    EXPECT_EQ(onA.size(), 12 * 2 + 2 + 1 + 1 - 2);
    EXPECT_TRUE(onA.contains(refusedUid));
    EXPECT_TRUE(onA.value(photoUid).endsWith(QString::fromLatin1(pngHeader(8, 8, "pixels of the photo").toHex())));
    EXPECT_TRUE(onA.value(noteUid).contains(u"|Trip|"));
    EXPECT_TRUE(onA.value(aFirst->uid).contains(u"|mine|First|"));
    EXPECT_TRUE(onA.value(late->uid).contains(u"|late|"));
    EXPECT_FALSE(byContent(a, aTexts[2]));
    EXPECT_FALSE(byContent(b, aTexts[2]));
    EXPECT_FALSE(byContent(a, *deletedByB));
    EXPECT_EQ(server.account().itemUids().size(), onA.size());

    // Nothing secret reached the logs.
    for (const Desktop* d : {&a, &b}) {
        const QString text = d->logText();
        EXPECT_FALSE(text.contains(QString::fromLatin1(FakeAccountServer::kToken)));
        EXPECT_FALSE(text.contains(QString::fromLatin1(kKeyBytes)));
        EXPECT_FALSE(text.contains(QString::fromLatin1(kKeyBytes.toBase64())));
        EXPECT_FALSE(text.contains(u"desk a note"));
        EXPECT_FALSE(text.contains(u"day one"));
    }
}

} // namespace
