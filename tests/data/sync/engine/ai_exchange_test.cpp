/*
 * Checks how the sync engine exchanges AI records with a fake account server. Pulled records
 * arrive in pages, are stored under their uid and are merged into the item of that uid, at once or
 * when it arrives later. Local records go out in batches on flushPending, and items labelled
 * without a record get one made from their fields. The fixture binds the engine before each test,
 * so every test starts from a bound account.
 */
#include "engine_fixture.h"

#include "data/store/ai/ai_record_store.h"
#include "data/store/ai/enrichment_levels.h"
#include "data/store/tags/tag_edits.h"

using namespace tesra;
using namespace tesra::test;
using fake::Fault;

namespace {

models::AiRecord record(const QString& uid, qint64 aiAt, int level, QStringList tags = {},
                        std::optional<QString> title = std::nullopt) {
    return {.uid = uid,
            .aiAt = aiAt,
            .aiLevel = level,
            .aiBy = QStringLiteral("dev-b"),
            .title = std::move(title),
            .tags = std::move(tags)};
}

class AiExchangeTest : public EngineFixture {
protected:
    void SetUp() override { bind(); }
    // A record another device pushed.
    void putRemote(const models::AiRecord& r) {
        // Sealed with the vault key under the record's own uid, so the engine has to open it
        // before it can merge any tags or title.
        server.account().putAiRecord(
            sync::aiEnvelope(r, crypto::TesraCrypto::sealAiPayloadSync(kVaultKey, r.uid, r.toPayload())),
            QStringLiteral("dev-b"));
    }
    // -1 means that no level is stored, which cannot be confused with the 3 these tests use.
    int levelOf(const QString& uid) { return store::EnrichmentLevels(db).enrichLevelOf(uid).value_or(-1); }
};

TEST_F(AiExchangeTest, RecordsArePagedUnderTheirOwnCursor) {
    for (int i = 0; i < 620; ++i)
        putRemote(record(QStringLiteral("a%1").arg(i, 3, 10, QChar(u'0')), 281 + i, 3, {QStringLiteral("tag")}));
    await(engine.pullRemote());
    const auto pages = server.requestsMatching(QStringLiteral("GET /ai"));
    ASSERT_GE(pages.size(), 2);
    // Counted from the end, so a request for records made before this pull does not matter. The
    // 620 records fill one page of 500 and leave 120 for the second.
    const auto first = pages[pages.size() - 2];
    const auto second = pages.last();
    EXPECT_EQ(first.query.toString(), u"since=0&limit=500");
    // The second page repeats the since of the first; only the page cursor moves on.
    EXPECT_EQ(second.queryValue(QStringLiteral("since")), u"0");
    EXPECT_FALSE(second.queryValue(QStringLiteral("cursor")).isEmpty());
    // The newest record is stamped 281 + 619 = 900, and the saved cursor ends one below it.
    EXPECT_EQ(engine.cursors().ai, 899);
    EXPECT_TRUE(store::AiRecordStore(db).aiRecord(QStringLiteral("a619")));
}

TEST_F(AiExchangeTest, ARefusedSecondPageKeepsTheFirstAndTheCursorWithoutGoingOffline) {
    for (int i = 0; i < 520; ++i)
        putRemote(record(QStringLiteral("b%1").arg(i, 3, 10, QChar(u'0')), 1'000 + i, 3));
    // One request passes and the next gets the 500, so b000 to b499 arrive and b510, on the second
    // page, does not.
    server.addFault(QStringLiteral("GET /ai"), Fault{.status = 500}, 1, 1);
    await(engine.pullRemote());
    // The cursor must not move for half a pull: had it advanced past records that were never
    // fetched, a later pull could miss them.
    EXPECT_EQ(engine.cursors().ai, 0);
    EXPECT_TRUE(store::AiRecordStore(db).aiRecord(QStringLiteral("b000")));
    EXPECT_FALSE(store::AiRecordStore(db).aiRecord(QStringLiteral("b510")));
    advanceIdle(16'000);
    EXPECT_EQ(engine.state(), sync::SyncState::synced());
}

TEST_F(AiExchangeTest, ARecordWaitsForItsItemAndIsMergedWhenItArrives) {
    putRemote(record(QStringLiteral("late"), now(), 3, {QStringLiteral("invoice")}, QStringLiteral("March invoice")));
    await(engine.pullRemote());
    EXPECT_TRUE(store::AiRecordStore(db).aiRecord(QStringLiteral("late")));
    server.account().putItem(sealedEnvelope(textItem(QStringLiteral("late"), now(), QStringLiteral("Invoice 42"))));
    await(engine.pullRemote());
    const auto item = db.getByUid(QStringLiteral("late"));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->tags.contains(QStringLiteral("invoice")));
    EXPECT_EQ(item->title, u"March invoice");
    EXPECT_EQ(item->updatedAt, now()) << "a merge is not an edit";
    EXPECT_EQ(levelOf(QStringLiteral("late")), 3);
    // The merged item is not queued for a push, so a record from another device does not come back
    // from here as a change.
    EXPECT_EQ(db.pendingCount(), 0);
}

TEST_F(AiExchangeTest, ARecordThatAddsNothingLeavesTheItemButRaisesItsLevel) {
    models::Tesra item = textItem(QStringLiteral("same"), 10, QStringLiteral("text"));
    item.tags = {QStringLiteral("work")};
    db.upsert(item);
    // The user removed "home" here: the record may not bring it back, so it adds nothing.
    store::TagEdits(db).setSuppressedTags(QStringLiteral("same"), {QStringLiteral("home")});
    // "Work" differs from the item's own "work" only in case and must not be added as a second
    // tag.
    putRemote(record(QStringLiteral("same"), 20, 3, {QStringLiteral("Work"), QStringLiteral("home")}));
    const int refreshes = host.windowRefreshes;
    await(engine.pullRemote());
    EXPECT_EQ(db.getByUid(QStringLiteral("same"))->tags, QStringList{QStringLiteral("work")});
    EXPECT_EQ(levelOf(QStringLiteral("same")), 3);
    EXPECT_EQ(host.windowRefreshes, refreshes) << "nothing the screens show changed";
}

TEST_F(AiExchangeTest, RecordsGoOutTwentyFiveAtATimeAndAFinalRefusalIsNotRetried) {
    store::AiRecordStore records(db);
    for (int i = 0; i < 30; ++i) {
        db.upsert(textItem(QStringLiteral("m%1").arg(i, 2, 10, QChar(u'0')), 10, QStringLiteral("x")));
        records.putAiRecord(record(QStringLiteral("m%1").arg(i, 2, 10, QChar(u'0')), 100 + i, 3, {QStringLiteral("t")}),
                            true);
    }
    server.addFault(QStringLiteral("PUT /ai/m00"), Fault{.status = 409});
    await(engine.flushPending());
    const auto puts = server.requestsMatching(QStringLiteral("PUT /ai/.*"));
    // m00 to m24 go in the first flush, and the refused m00 takes up one of the 25 places.
    ASSERT_EQ(puts.size(), 25);
    EXPECT_EQ(puts[0].path, "/ai/m00") << "oldest first";
    // The tags do not appear among the keys: what can be read is the uid, the time and the level.
    EXPECT_EQ(json::parse(puts[1].body).toObject().keys(), (QStringList{"v", "uid", "ai_at", "level", "n", "ct"}));
    await(engine.flushPending());
    // 25 + 5 = 30; sending m00 again would make it 31.
    EXPECT_EQ(countOf(QStringLiteral("PUT /ai/.*")), 30);
    await(engine.flushPending());
    EXPECT_EQ(countOf(QStringLiteral("PUT /ai/m00")), 1) << "refused for good";
    EXPECT_TRUE(records.aiRecordsNeedingPush().isEmpty());
}

TEST_F(AiExchangeTest, ItemsLabelledBeforeRecordsExistedAreSeededOnce) {
    // Makes the engine treat the older labels as not yet turned into records; flushPending does
    // that and sets the flag. No record is stored here by hand, so the one on the server must come
    // from the item.
    host.converged = false;
    models::Tesra labelled = textItem(QStringLiteral("l1"), 10, QStringLiteral("x"));
    labelled.title = QStringLiteral("A title");
    db.upsert(labelled);
    store::EnrichmentLevels(db).setEnrichLevel(QStringLiteral("l1"), 3);
    await(engine.flushPending());
    EXPECT_TRUE(host.converged);
    const auto pushed = server.account().aiRecord(QStringLiteral("l1"));
    ASSERT_TRUE(pushed);
    // The record carries this device's id, unlike those from putRemote, which come from dev-b.
    EXPECT_EQ(pushed->value(QStringLiteral("device")), json::Value(QStringLiteral("dev-a")));
}

} // namespace
