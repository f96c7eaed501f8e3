#include "data/sync/push/outbox.h"

#include "data/sync/ai/ai_exchange.h"
#include "data/sync/pull/pull_reach.h"

#include "data/sync/part_fixture.h"

using namespace tesra;
using namespace tesra::test;
using fake::Fault;

namespace {

// The outbox on its own, reporting to a test link in place of the engine.
class OutboxPart : public PartFixture {
protected:
    sync::PullReach reach{time};
    sync::AiExchange ai{context(), reach};
    sync::Outbox outbox{context(), ai};

    void queuePush(const models::Tesra& item) { db.upsert(item, false, true); }
};

TEST_F(OutboxPart, SendsTheQueueAndNotesWhatTheAccountNowHolds) {
    const models::Tesra kept = textItem(QStringLiteral("kept"), now(), QStringLiteral("pushed from here"));
    queuePush(kept);
    putRemote(textItem(QStringLiteral("gone"), now() - 10, QStringLiteral("deleted here")));
    db.upsert(textItem(QStringLiteral("gone"), now() - 10, QStringLiteral("deleted here")));
    db.deleteAndQueue(QStringLiteral("gone"), now(), true);

    await(outbox.flush());

    EXPECT_EQ(db.pendingCount(), 0);
    const auto pushed = server.account().item(kept.uid);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(openedItem(*pushed)->content, kept.content);
    EXPECT_FALSE(server.account().item(QStringLiteral("gone")));
    EXPECT_TRUE(server.account().tombstones().contains(QStringLiteral("gone")));
    EXPECT_GT(link.answered, 0);
    EXPECT_EQ(link.failed, 0);
    // What the walks will see again: the push, and the deletion, as this device's own.
    EXPECT_TRUE(view.items.contains(kept.uid));
    EXPECT_FALSE(view.items.contains(QStringLiteral("gone")));
    EXPECT_TRUE(view.echoes.takePush(kept.uid));
    EXPECT_TRUE(view.echoes.takeDelete(QStringLiteral("gone")));
}

TEST_F(OutboxPart, ADeleteTheAccountDidNotCarryOutHasTheNextWalkReachBack) {
    // Changed elsewhere after this device deleted it: the account keeps the newer version.
    putRemote(textItem(QStringLiteral("newer"), now() + 5, QStringLiteral("changed elsewhere")));
    db.queueOpInTxn(QStringLiteral("newer"), store::kOpDelete, now());
    await(outbox.flush());
    EXPECT_TRUE(server.account().item(QStringLiteral("newer")));
    EXPECT_EQ(view.rewalkFrom, now() - 1);
    EXPECT_FALSE(view.echoes.takeDelete(QStringLiteral("newer")));
}

TEST_F(OutboxPart, WhileTheServerFailsItGetsOneRequestPerPass) {
    for (const QString& uid : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
        queuePush(textItem(uid, now(), uid));
    server.addFault(QStringLiteral("PUT /tesra/.*"), Fault{.status = 503}, -1);

    // A start asked for during a failure streak waits for the engine's retry.
    link.failing = true;
    outbox.start();
    ASSERT_TRUE(waitUntil([&] { return !outbox.flushing(); }));
    EXPECT_EQ(countOf(QStringLiteral("PUT /tesra/.*")), 0);

    // The retry's pass: one request, and the failure reported again.
    await(outbox.flush());
    EXPECT_EQ(countOf(QStringLiteral("PUT /tesra/.*")), 1);
    EXPECT_EQ(db.pendingCount(), 3);
    EXPECT_GT(link.failed, 0);
    EXPECT_TRUE(db.allRejections(10).isEmpty()) << "a failing server rejects nothing for good";
}

TEST_F(OutboxPart, ARefusedTokenIsRefreshedOnceAndThePassGoesOnWithTheFreshOne) {
    queuePush(textItem(QStringLiteral("t"), now(), QStringLiteral("text")));
    link.token = QStringLiteral("expired-token");
    link.freshToken = QString::fromLatin1(fake::FakeAccountServer::kToken);
    await(outbox.flush());
    ASSERT_TRUE(waitUntil([&] { return db.pendingCount() == 0 && !outbox.flushing(); }));
    EXPECT_EQ(link.refusals, QStringList{QStringLiteral("expired-token")});
    EXPECT_TRUE(server.account().item(QStringLiteral("t")));

    // Refused again with no fresh token to be had: the operation waits, and nothing loops.
    queuePush(textItem(QStringLiteral("u"), now(), QStringLiteral("text")));
    link.token = QStringLiteral("expired-token");
    await(outbox.flush());
    ASSERT_TRUE(waitUntil([&] { return !outbox.flushing(); }));
    EXPECT_EQ(link.refusals.size(), 2);
    EXPECT_EQ(db.pendingCount(), 1);
    EXPECT_EQ(countOf(QStringLiteral("PUT /tesra/u")), 1);
}

} // namespace
