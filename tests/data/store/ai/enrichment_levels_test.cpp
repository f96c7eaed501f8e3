/*
 * Covers how far each item has been analysed and the text extracted from its attachments, together
 * with the backlogs drawn from both. An item is written first, then its level or attachment text
 * is set, since neither call creates a missing item. Attachment text has three states that the
 * tests rely on: NULL for not read, empty for read without result, and actual text, which must
 * also reach the full-text index. The last test measures the cost of the backlog reads in SQLite's
 * own step counts.
 */
#include "data/store/ai/enrichment_levels.h"

#include "data/store/ai/attachment_text_store.h"
#include "data/store/store_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

using tesra::models::Attachment;
using tesra::models::Kind;
using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

// Keeps the order of the items, so comparing the result checks sorting as well as membership.
QStringList uidsOf(const QList<Tesra>& items) {
    QStringList uids;
    for (const Tesra& item : items)
        uids << item.uid;
    return uids;
}

// The virtual-machine steps `work` takes on the store's connection: the work a read does, row by row.
qint64 stepsOf(tesra::sql::Database& connection, const std::function<void()>& work) {
    sqlite3* handle = connection.handle();
    // The last argument of 1 zeroes each counter as it is read, so steps from earlier work are not
    // counted.
    for (sqlite3_stmt* st = sqlite3_next_stmt(handle, nullptr); st; st = sqlite3_next_stmt(handle, st))
        sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 1);
    work();
    qint64 steps = 0;
    // Walks the list again because work may have prepared new statements. Only statements still
    // open on the connection appear in it.
    for (sqlite3_stmt* st = sqlite3_next_stmt(handle, nullptr); st; st = sqlite3_next_stmt(handle, st))
        steps += sqlite3_stmt_status(st, SQLITE_STMTSTATUS_VM_STEP, 0);
    return steps;
}

class Enrichment : public StoreTest {
protected:
    EnrichmentLevels levels{db};
    AttachmentTextStore attachments{db};

    // The item has a PDF but no extracted text, which is what puts it in the attachment backlog.
    Tesra withAttachment(const QString& uid, qint64 age = 0) {
        Tesra item = textItem(uid, "note", age);
        item.attachments = {Attachment{.id = "a1", .name = "doc.pdf", .mime = "application/pdf", .size = 10}};
        return item;
    }
    // Both arguments are pasted into the SQL, so they must not contain quotes. The match is exact
    // and case-sensitive, as instr is.
    bool triContains(const QString& uid, const QString& needle) {
        return scalar(
                   QStringLiteral("SELECT instr(body, '%2') > 0 FROM tesras_tri WHERE uid = '%1'").arg(uid, needle)) ==
               1;
    }
};

TEST_F(Enrichment, RaisingNeverLowersSettingDoes) {
    db.upsert(textItem("u", "x"));
    EXPECT_EQ(levels.enrichLevelOf("u"), 0);
    levels.setEnrichLevel("u", 3);
    // Raising to 2 leaves the 3 in place, while setting to 2 further down does lower the level.
    levels.raiseEnrichLevel("u", 2);
    EXPECT_EQ(levels.enrichLevelOf("u"), 3);
    levels.raiseEnrichLevel("u", 4);
    EXPECT_EQ(levels.enrichLevelOf("u"), 4);
    levels.setEnrichLevel("u", 2);
    EXPECT_EQ(levels.enrichLevelOf("u"), 2);
    // An item write leaves the level alone.
    db.upsert(textItem("u", "edited"));
    EXPECT_EQ(levels.enrichLevelOf("u"), 2);

    // Neither call may create an item for an unknown uid, which the row count below confirms.
    levels.setEnrichLevel("none", 3);
    levels.raiseEnrichLevel("none", 3);
    EXPECT_EQ(levels.enrichLevelOf("none"), std::nullopt);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tesras"), 1);
}

TEST_F(Enrichment, WorkListsAreNewestUnheldItemsBelowTheLevel) {
    for (int i = 0; i < 15; ++i)
        db.upsert(textItem(QStringLiteral("t%1").arg(i), "x", i));
    db.upsert(textItem("old-held", "x", 100));
    // The item with age 100 is the oldest, so it is the one held.
    db.holdOldest(1);
    levels.setEnrichLevel("t0", 3);

    const QList<Tesra> batch = levels.needingEnrich(3);
    // Of t0 to t14, t0 is already at level 3, which leaves 14. The batch stops at 12, t1 to t12,
    // newest first, while the count below is not capped.
    ASSERT_EQ(batch.size(), 12);
    EXPECT_EQ(batch.front().uid, "t1");
    EXPECT_EQ(batch.back().uid, "t12");
    EXPECT_EQ(batch.front().content, "x");
    EXPECT_EQ(levels.countNeedingEnrich(3), 14);
    EXPECT_EQ(levels.countNeedingEnrich(0), 0);
}

TEST_F(Enrichment, PhotosReadAtLevelThreeOnly) {
    const auto photo = [this](const QString& uid, int level, std::optional<QString> blobKey) {
        Tesra item = textItem(uid, "ocr");
        item.kind = Kind::photo;
        item.blobKey = std::move(blobKey);
        db.upsert(item);
        levels.setEnrichLevel(uid, level);
    };
    photo("read", 3, "k1");
    photo("new", 4, "k2");
    photo("early", 2, "k3");
    photo("no-blob", 3, std::nullopt);
    db.upsert(textItem("text", "x"));
    levels.setEnrichLevel("text", 3);
    // Level 4 and level 2 both fall outside, as do a photo without a blob key and an item that is
    // no photo.
    EXPECT_EQ(levels.photosReadBetween(), (QList<BlobRow>{{"k1", "read"}}));
}

TEST_F(Enrichment, AttachmentTextReachesTheIndexAndIsNeverOverwrittenByAnArrival) {
    db.upsert(withAttachment("u"));
    EXPECT_TRUE(attachments.applyAttachmentText("u", "quarterly figures"));
    EXPECT_EQ(text("SELECT attachment_text FROM tesras"), "quarterly figures");
    EXPECT_TRUE(triContains("u", "quarterly figures"));

    EXPECT_FALSE(attachments.applyAttachmentText("u", "from another device"));
    // An empty text records that this device has read the attachment, so an arriving text is
    // refused just as it is over real text.
    attachments.setAttachmentText("u", "");
    EXPECT_FALSE(attachments.applyAttachmentText("u", "from another device"));
    EXPECT_EQ(text("SELECT attachment_text FROM tesras"), "");
    EXPECT_FALSE(attachments.applyAttachmentText("none", "x"));

    attachments.setAttachmentText("u", "quarterly figures");
    attachments.clearAttachmentText("u");
    // Clearing goes back to NULL rather than empty, so the attachment counts as unread again, and
    // its words leave the index too.
    EXPECT_EQ(text("SELECT attachment_text FROM tesras"), std::nullopt);
    EXPECT_FALSE(triContains("u", "quarterly figures"));
    // The item stays indexed after the clearing; only its attachment text is gone.
    EXPECT_EQ(indexRows("u"), 2);
    attachments.clearAttachmentText("none");
    EXPECT_EQ(indexRows("none"), 0);
}

TEST_F(Enrichment, FailedIndexRewriteKeepsTheOldAttachmentText) {
    db.upsert(withAttachment("u"));
    attachments.setAttachmentText("u", "first");
    // Full-text tables take no triggers; without one, writing its row fails.
    db.connection().exec(QStringLiteral("DROP TABLE tesras_tri"));
    // The item row and the index row must change together: when the index write throws, the new
    // text is rolled back and no transaction stays open.
    EXPECT_THROW(attachments.setAttachmentText("u", "second"), tesra::sql::SqlError);
    EXPECT_EQ(text("SELECT attachment_text FROM tesras"), "first");
    EXPECT_FALSE(db.connection().inTransaction());
}

TEST_F(Enrichment, ExtractionBacklogs) {
    db.upsert(withAttachment("newer", 1));
    db.upsert(withAttachment("older", 2));
    db.upsert(withAttachment("done", 3));
    // An empty result counts as done; otherwise a PDF without text would be extracted again and
    // again.
    attachments.setAttachmentText("done", "");
    db.upsert(textItem("plain", "x"));
    db.upsert(withAttachment("held", 50));
    db.holdOldest(1);
    // Newest first, without the held item and without the one that has no attachment.
    EXPECT_EQ(attachments.attachmentsNeedingText(), (QStringList{"newer", "older"}));

    const auto file = [this](const QString& uid, std::optional<QString> content, bool haveBlob, qint64 age) {
        Tesra item = textItem(uid, "", age);
        item.kind = Kind::file;
        item.content = std::move(content);
        item.filename = "doc.pdf";
        db.upsert(item, haveBlob);
    };
    file("f-empty", "", true, 4);
    file("f-none", std::nullopt, true, 5);
    file("f-text", "has text", true, 6);
    file("f-remote", std::nullopt, false, 7);
    // Empty and missing content both count as not extracted. \"f-remote\" is left out because its
    // blob is not here to be read.
    EXPECT_EQ(uidsOf(attachments.filesNeedingText()), (QStringList{"f-empty", "f-none"}));
}

// The backlogs are read a few seconds after every start: what they cost must not grow with the history, only
// with what is still to extract.
TEST_F(Enrichment, BacklogReadsVisitOnlyWhatIsLeftToExtract) {
    db.upsert(withAttachment("pending", 1));
    Tesra file = textItem("file", "", 2);
    file.kind = Kind::file;
    file.filename = "doc.pdf";
    db.upsert(file, true);
    const auto readBoth = [this] {
        EXPECT_EQ(attachments.attachmentsNeedingText(), QStringList{"pending"});
        EXPECT_EQ(uidsOf(attachments.filesNeedingText()), QStringList{"file"});
    };
    // The baseline is taken with one attachment and one file pending, and the same two must remain
    // the only results later.
    const qint64 few = stepsOf(db.connection(), readBoth);
    // Adds 600 items that need no extraction, half with finished attachments and half without any.
    for (int i = 0; i < 300; ++i) {
        Tesra done = withAttachment(QStringLiteral("done-%1").arg(i), 10 + i);
        db.upsert(done);
        attachments.setAttachmentText(done.uid, QStringLiteral("text"));
        db.upsert(textItem(QStringLiteral("plain-%1").arg(i), "words", 10 + i));
    }
    // Equality is exact on purpose: visiting even one finished row would add steps, so the reads
    // must be able to skip those rows altogether.
    EXPECT_EQ(stepsOf(db.connection(), readBoth), few);
}

} // namespace
