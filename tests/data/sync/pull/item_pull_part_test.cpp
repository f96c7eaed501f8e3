#include "data/sync/pull/item_pull.h"

#include "data/sync/ai/ai_exchange.h"
#include "data/sync/pull/pull_reach.h"

#include "data/sync/part_fixture.h"

using namespace tesra;
using namespace tesra::test;
using fake::Fault;
using fake::FaultKind;

namespace {

// The pull on its own, reporting to a test link in place of the engine.
class ItemPullPart : public PartFixture {
protected:
    sync::PullReach reach{time};
    sync::AiExchange ai{context(), reach};
    int flushesAsked = 0;
    std::unique_ptr<sync::ItemPull> pull = makePull();

    std::unique_ptr<sync::ItemPull> makePull() {
        return std::make_unique<sync::ItemPull>(context(), reach, ai, [this] { ++flushesAsked; });
    }
};

TEST_F(ItemPullPart, APassBringsItemsAndDeletionsAndMovesTheCursorsOnce) {
    for (int i = 0; i < 3; ++i)
        putRemote(textItem(QStringLiteral("r%1").arg(i), now() - 60 + i, QStringLiteral("from elsewhere %1").arg(i)));
    // Deleted on the account after its last change here, and one changed here after its deletion there.
    db.upsert(textItem(QStringLiteral("old"), now() - 100, QStringLiteral("old")));
    server.account().deleteItem(QStringLiteral("old"), now() - 5);
    db.upsert(textItem(QStringLiteral("fresh"), now(), QStringLiteral("changed here since")));
    server.account().deleteItem(QStringLiteral("fresh"), now() - 5);

    await(pull->run());

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(db.getByUid(QStringLiteral("r%1").arg(i))) << i;
    EXPECT_FALSE(db.getByUid(QStringLiteral("old")));
    EXPECT_EQ(host.deleted, QStringList{QStringLiteral("old")});
    EXPECT_TRUE(db.getByUid(QStringLiteral("fresh"))) << "newest wins over the deletion";
    const sync::SyncCursors& cursors = files.cursors();
    EXPECT_EQ(cursors.item, now() - 58 - 1);
    EXPECT_EQ(cursors.tombstone, now() - 5 - 1);
    EXPECT_EQ(cursors.lastPullAt, now());
    EXPECT_EQ(link.failed, 0);
    EXPECT_GT(link.answered, 0);
    EXPECT_FALSE(pull->failingSinceMs());
    ASSERT_TRUE(pull->accountInfo());
    EXPECT_EQ(host.prefetches, 1);
    EXPECT_FALSE(pull->running());
    EXPECT_TRUE(view.items.contains(QStringLiteral("r0")));
}

TEST_F(ItemPullPart, AWalkRefusedOrBrokenFailsThePassAndLeavesTheCursors) {
    struct Case {
        const char* name;
        Fault fault;
        bool signsOut;
    };
    for (const Case& c :
         {Case{"the server fails", Fault{.status = 503}, false},
          Case{"the session was revoked", Fault{.status = 401, .body = R"({"error":"session_revoked"})"}, true},
          Case{"the page is not JSON", Fault{.kind = FaultKind::malformedBody}, false},
          Case{"the connection drops", Fault{.kind = FaultKind::dropBefore}, false}}) {
        SCOPED_TRACE(c.name);
        putRemote(textItem(QStringLiteral("waiting"), now(), QStringLiteral("not yet")));
        server.addFault(QStringLiteral("GET /tesras"), c.fault, -1);
        link.failed = 0;
        link.failing = false;
        link.revoked = false;
        pull = makePull();

        await(pull->run());

        EXPECT_FALSE(db.getByUid(QStringLiteral("waiting")));
        EXPECT_EQ(files.cursors(), sync::SyncCursors{});
        EXPECT_GT(link.failed, 0);
        EXPECT_EQ(pull->failingSinceMs(), time.steadyMs());
        EXPECT_EQ(link.revoked, c.signsOut);
        EXPECT_EQ(host.prefetches, 0);
        server.clearFaults();
    }
}

TEST_F(ItemPullPart, ACursorTheServerNoLongerTakesStartsTheWalkOver) {
    for (int i = 0; i < 450; ++i)
        putRemote(textItem(QStringLiteral("c%1").arg(i, 3, 10, QChar(u'0')), now() - 1'000 + i, QStringLiteral("x")));
    // The first walk of an account asks for its kept items first (none here), then for all: the second page of all,
    // the first asked for with a cursor, is refused once.
    server.addFault(QStringLiteral("GET /tesras"), Fault{.status = 400, .body = R"({"error":"bad_cursor"})"}, 1, 2);

    await(pull->run());

    EXPECT_EQ(db.allRows().size(), 450);
    EXPECT_EQ(link.failed, 0);
    EXPECT_EQ(files.cursors().item, now() - 1'000 + 449 - 1);
    const auto pages = server.requestsMatching(QStringLiteral("GET /tesras"));
    ASSERT_GE(pages.size(), 6);
    EXPECT_FALSE(pages[2].queryValue(QStringLiteral("cursor")).isEmpty());
    EXPECT_TRUE(pages[3].queryValue(QStringLiteral("cursor")).isEmpty()) << "asked again from the walk's start";
}

// What the account answered `requests` with, in bytes of body.
qint64 answered(const QList<fake::FakeAccountServer::Recorded>& requests) {
    qint64 bytes = 0;
    for (const auto& request : requests)
        bytes += request.answerBytes;
    return bytes;
}

// An account whose last stretch of changes was dense (a history imported at once, a mass deletion) and then went
// quiet: once a pass has listed that stretch, later passes ask again only for the cursors' own second, while a push
// that reaches the server late, stamped before the last listing began but within the overlap of it, still comes.
TEST_F(ItemPullPart, AQuietAccountsLastBusyStretchIsNotListedAgainAtEveryPass) {
    const qint64 quietSince = now() - 3'600;
    for (int i = 0; i < 300; ++i) {
        const QString uid = QStringLiteral("dense-%1").arg(i, 3, 10, QChar(u'0'));
        putRemote(textItem(uid, quietSince - 299 + i, QStringLiteral("imported %1").arg(i)));
        if (i % 2 == 0) server.account().deleteItem(uid, quietSince - 298 + i);
    }
    await(pull->run());
    ASSERT_EQ(db.allRows().size(), 150);

    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE(pass);
        time.advance(std::chrono::seconds(45));
        server.clearRequests();
        await(pull->run());
        // The last second's item (an envelope is about 300 bytes), not the 300 of the stretch; the last second's
        // tombstone (about 50), not its 150.
        EXPECT_LT(answered(server.requestsMatching(QStringLiteral("GET /tesras"))), 1'000);
        EXPECT_LT(answered(server.requestsMatching(QStringLiteral("GET /tombstones"))), 200);
    }

    // Reached the server five minutes after its time, once the last pass began.
    const qint64 lastPassBegan = now();
    time.advance(std::chrono::seconds(45));
    putRemote(textItem(QStringLiteral("late"), lastPassBegan - 240, QStringLiteral("pushed late")));
    server.account().deleteItem(QStringLiteral("dense-001"), lastPassBegan - 240);
    await(pull->run());
    EXPECT_TRUE(db.getByUid(QStringLiteral("late")));
    EXPECT_FALSE(db.getByUid(QStringLiteral("dense-001")));
}

} // namespace
