/*
 * Runs the exchange of AI records against a fake account server, without the engine around it. One
 * test pushes a local record and then pulls one from another device into its item; the other makes
 * the listing fail in three ways. A pull shows its outcome in several places that the tests read
 * together: its return value, the pass, the stored cursor, the link's failure count and the item's
 * tags.
 */
#include "data/sync/ai/ai_exchange.h"

#include "data/store/ai/ai_record_store.h"
#include "data/sync/pull/pull_pass.h"
#include "data/sync/pull/pull_reach.h"
#include "data/sync/push/item_envelope.h"

#include "data/sync/part_fixture.h"

using namespace tesra;
using namespace tesra::test;
using fake::Fault;
using fake::FaultKind;

namespace {

models::AiRecord record(const QString& uid, qint64 aiAt, QStringList tags) {
    return {.uid = uid, .aiAt = aiAt, .aiLevel = 3, .aiBy = QStringLiteral("dev-b"), .tags = std::move(tags)};
}

// The AI-record exchange on its own, reporting to a test link in place of the engine.
class AiExchangePart : public PartFixture {
protected:
    // Declared before ai, which is built from it.
    sync::PullReach reach{time};
    sync::AiExchange ai{context(), reach};

    void putRemote(const models::AiRecord& r) {
        // Sealed with the vault key as another device would do it, so the pull has to open the
        // payload itself.
        server.account().putAiRecord(
            sync::aiEnvelope(r, crypto::TesraCrypto::sealAiPayloadSync(kVaultKey, r.uid, r.toPayload())),
            QStringLiteral("dev-b"));
    }
};

TEST_F(AiExchangePart, RecordsGoOutSealedAndComeInMergedIntoTheirItems) {
    db.upsert(textItem(QStringLiteral("mine"), now(), QStringLiteral("analysed here")));
    ASSERT_TRUE(
        store::AiRecordStore(db).putAiRecord(record(QStringLiteral("mine"), now(), {QStringLiteral("own")}), true));
    await(ai.push());
    const auto puts = server.requestsMatching(QStringLiteral("PUT /ai/mine"));
    ASSERT_EQ(puts.size(), 1);
    EXPECT_FALSE(puts[0].body.contains("own")) << "the tags travel sealed";
    EXPECT_TRUE(store::AiRecordStore(db).aiRecordsNeedingPush().isEmpty());
    EXPECT_EQ(view.aiPushed, 1) << "the next nudge may be its echo";

    db.upsert(textItem(QStringLiteral("theirs"), now(), QStringLiteral("invoice 42")));
    putRemote(record(QStringLiteral("theirs"), now() + 1, {QStringLiteral("invoice")}));
    sync::PullPass pass;
    // The account now holds "mine" from the push as well as "theirs", but the pass counts just the
    // one from elsewhere.
    EXPECT_TRUE(await(ai.pull(0, pass)));
    EXPECT_TRUE(db.getByUid(QStringLiteral("theirs"))->tags.contains(QStringLiteral("invoice")));
    EXPECT_EQ(files.cursors().ai, now()) << "the newest record's time less a second";
    EXPECT_TRUE(pass.seen == 1 && pass.listed(sync::ListKind::aiRecords)) << "a record from elsewhere, listed whole";
    EXPECT_EQ(link.failed, 0);
}

TEST_F(AiExchangePart, OnlyAnUnreadableAnswerCountsAsTheServerFailing) {
    struct Case {
        const char* name;
        Fault fault;
        bool failing;
    };
    // A 500 is still an answer and leaves the failure count at 0; a broken body or a dropped
    // connection raises it.
    for (const Case& c : {Case{"refused", Fault{.status = 500}, false},
                          Case{"not a page", Fault{.kind = FaultKind::malformedBody}, true},
                          Case{"no answer", Fault{.kind = FaultKind::dropBefore}, true}}) {
        SCOPED_TRACE(c.name);
        db.upsert(textItem(QStringLiteral("waits"), now(), QStringLiteral("text")));
        putRemote(record(QStringLiteral("waits"), now() + 1, {QStringLiteral("later")}));
        server.addFault(QStringLiteral("GET /ai"), c.fault, -1);
        // The link outlives the round, so a count left by the last case would blur this one.
        link.failed = 0;
        sync::PullPass pass;
        EXPECT_FALSE(await(ai.pull(0, pass)));
        EXPECT_FALSE(pass.listed(sync::ListKind::aiRecords));
        EXPECT_FALSE(db.getByUid(QStringLiteral("waits"))->tags.contains(QStringLiteral("later")));
        // The cursor stays at 0 after a failed pull, since moving it on could skip the record that
        // never arrived.
        EXPECT_EQ(files.cursors().ai, 0);
        EXPECT_EQ(link.failed > 0, c.failing);
        server.clearFaults();
    }
}

} // namespace
