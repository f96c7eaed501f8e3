/*
 * Pins down which of two AI results for the same item is kept, then how the record store applies
 * that rule. Records enter through putAiRecord, whose flag decides whether they wait for a push,
 * or are seeded from items already analysed. They leave the push queue through markPushed. The
 * fixture's stores share one database, so levels and attachment texts written by one are seen by
 * the others, and held items stay out of the work lists.
 */
#include "data/store/ai/ai_record_store.h"

#include "data/store/ai/attachment_text_store.h"
#include "data/store/ai/enrichment_levels.h"
#include "data/store/store_fixture.h"

#include <gtest/gtest.h>

using tesra::models::AiRecord;
using tesra::models::Kind;
using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

// The default uid makes two records compete for the same item unless a test names another.
AiRecord record(int level, qint64 at, std::optional<QString> by, const QString& uid = "u") {
    return AiRecord{.uid = uid, .aiAt = at, .aiLevel = level, .aiBy = std::move(by)};
}

// An empty stored record stands for an item that has none yet.
struct WinCase {
    const char* name;
    AiRecord incoming;
    std::optional<AiRecord> stored;
    bool wins;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case prints its name rather
// than the raw bytes of the struct.
void PrintTo(const WinCase& c, std::ostream* os) { *os << c.name; }

class AiWinner : public testing::TestWithParam<WinCase> {};

TEST_P(AiWinner, Decides) { EXPECT_EQ(aiResultWins(GetParam().incoming, GetParam().stored), GetParam().wins); }

// Level decides first, whatever the times. At equal levels the same author wins when newer or
// equally old, while between different authors the earlier result wins: at level 3, time 11
// against a stored 10 wins for \"a\" over \"a\" but loses for \"b\" over \"a\". Equal times go to
// the smaller id. A missing author is never taken for the same device, even when both are missing.
// The names end up in the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Rule, AiWinner,
    testing::Values(WinCase{"firstRecord", record(1, 10, "a"), std::nullopt, true},
                    WinCase{"higherLevelFromAnyoneAnyTime", record(4, 99, "b"), record(3, 10, "a"), true},
                    WinCase{"lowerLevelNever", record(2, 1, "a"), record(3, 10, "a"), false},
                    WinCase{"otherDeviceLater", record(3, 11, "b"), record(3, 10, "a"), false},
                    WinCase{"otherDeviceEarlier", record(3, 9, "b"), record(3, 10, "a"), true},
                    WinCase{"sameDeviceNewer", record(3, 11, "a"), record(3, 10, "a"), true},
                    WinCase{"sameDeviceSameTime", record(3, 10, "a"), record(3, 10, "a"), true},
                    WinCase{"sameDeviceOlder", record(3, 9, "a"), record(3, 10, "a"), false},
                    WinCase{"noAuthorLater", record(3, 11, std::nullopt), record(3, 10, std::nullopt), false},
                    WinCase{"noAuthorEarlier", record(3, 9, std::nullopt), record(3, 10, "a"), true},
                    WinCase{"tieSmallerIdWins", record(3, 10, "a"), record(3, 10, "b"), true},
                    WinCase{"tieLargerIdLoses", record(3, 10, "b"), record(3, 10, "a"), false},
                    WinCase{"tieWithoutAuthorsKeepsStored", record(3, 10, std::nullopt), record(3, 10, std::nullopt),
                            false}),
    [](const testing::TestParamInfo<WinCase>& info) { return std::string(info.param.name); });

// Two devices, each holding one record and receiving the other's, must end with the same record.
TEST(AiWinner, DevicesConvergeOnTiesWhateverAuthorIsMissing) {
    const std::optional<QString> authors[] = {std::nullopt, QString("a"), QString("b"), QString("")};
    for (const auto& first : authors) {
        for (const auto& second : authors) {
            // Equal authors give the same answer both ways: \"a\" replaces \"a\", and a missing
            // author keeps the stored one.
            if (first == second) continue;
            SCOPED_TRACE(first.value_or("<none>").toStdString() + " vs " + second.value_or("<none>").toStdString());
            const AiRecord x = record(3, 10, first);
            const AiRecord y = record(3, 10, second);
            // Exactly one direction may win. If both did, the devices would swap records; if
            // neither did, each would keep its own.
            EXPECT_NE(aiResultWins(y, x), aiResultWins(x, y));
        }
    }
}

class AiRecords : public StoreTest {
protected:
    AiRecordStore records{db};
    EnrichmentLevels levels{db};
    AttachmentTextStore attachments{db};

    // The item must exist before its level is set, since setting a level creates no row. Holding
    // takes no uid, so it also reaches items added earlier.
    void addItem(const Tesra& item, int level, std::optional<QString> heldBy = std::nullopt) {
        db.upsert(item);
        levels.setEnrichLevel(item.uid, level);
        if (heldBy) db.holdAll(*heldBy);
    }
};

TEST_F(AiRecords, StoringMergesMissingFieldsFromTheStoredRecord) {
    AiRecord first = record(3, 10, "a");
    first.title = "Invoice";
    first.tags = {"invoice", "pdf"};
    first.aiText = "  total 12  ";
    first.attText = "attached";
    EXPECT_TRUE(records.putAiRecord(first, true));

    // Same author and a later time, so this record wins although it carries nothing; the stored
    // fields must fill its gaps.
    const AiRecord later = record(3, 11, "a"); // no title, no tags, no texts
    EXPECT_TRUE(records.putAiRecord(later, false));
    EXPECT_EQ(records.aiRecord("u"), (AiRecord{.uid = "u",
                                               .aiAt = 11,
                                               .aiLevel = 3,
                                               .aiBy = "a",
                                               .title = "Invoice",
                                               .tags = {"invoice", "pdf"},
                                               .aiText = "total 12",
                                               .attText = "attached"}));
    // The second call passed false, so the merged row no longer waits for a push, although the
    // first call had queued it.
    EXPECT_EQ(scalar("SELECT pushed FROM ai_records"), 1);
}

TEST_F(AiRecords, BlankAttachmentTextIsStoredAsFoundNothing) {
    AiRecord blank = record(3, 10, "a");
    blank.attText = "   ";
    blank.aiText = "   ";
    records.putAiRecord(blank, true);
    // An empty attachment text means it was read and held nothing, which must stay distinct from
    // NULL, not read yet. A blank AI text carries no such meaning and becomes NULL.
    EXPECT_EQ(text("SELECT att_text FROM ai_records"), "");
    EXPECT_EQ(text("SELECT ai_text FROM ai_records"), std::nullopt);
    EXPECT_EQ(scalar("SELECT pushed FROM ai_records"), 0);
}

TEST_F(AiRecords, LosingRecordChangesNothing) {
    AiRecord stored = record(3, 10, "a");
    stored.title = "kept";
    records.putAiRecord(stored, false);
    // Same level, another author, later time: the rule favours the stored record, and none of the
    // new title may leak into it.
    AiRecord later = record(3, 20, "b");
    later.title = "other";
    EXPECT_FALSE(records.putAiRecord(later, true));
    EXPECT_EQ(records.aiRecord("u"), stored);
    EXPECT_EQ(records.aiRecord("none"), std::nullopt);
}

TEST_F(AiRecords, MalformedStoredTagsReadAsEmpty) {
    records.putAiRecord(record(1, 1, "a"), false);
    // Writing past the store plants tags that are not valid JSON; the record must still load, just
    // without tags.
    db.connection().exec(QStringLiteral("UPDATE ai_records SET tags = '{oops'"));
    EXPECT_EQ(records.aiRecord("u")->tags, QStringList());
}

TEST_F(AiRecords, UnappliedRecordsAreThoseAheadOfTheirUnheldItem) {
    addItem(textItem("behind", "a"), 1);
    addItem(textItem("level", "b"), 3);
    addItem(textItem("older", "c"), 0);
    records.putAiRecord(record(3, 20, "x", "behind"), false);
    records.putAiRecord(record(3, 20, "x", "level"), false);
    records.putAiRecord(record(2, 10, "x", "older"), false);
    records.putAiRecord(record(5, 5, "x", "no-item"), false);
    // \"level\" is missing because its item is already at 3, the record's own level, and
    // \"no-item\" because there is no item to apply it to.
    EXPECT_EQ(records.aiRecordsUnapplied(), (QStringList{"older", "behind"}));
    db.holdAll("acct");
    EXPECT_EQ(records.aiRecordsUnapplied(), QStringList());
}

TEST_F(AiRecords, RecordsNeedingPushLeaveOutHeldItemsAndStopAt25) {
    // Times run down from 100 for r0 to 71 for r29, so oldest first means r29 leads. A batch of 25
    // ends at r5, leaving r0 to r4 for later.
    for (int i = 0; i < 30; ++i)
        records.putAiRecord(record(3, 100 - i, "me", QStringLiteral("r%1").arg(i)), true);
    // Its time of 1 would put it at the front if records stored with false were queued.
    records.putAiRecord(record(3, 1, "them", "pulled"), false);
    const QList<AiRecord> batch = records.aiRecordsNeedingPush();
    ASSERT_EQ(batch.size(), 25);
    EXPECT_EQ(batch.front().uid, "r29");
    EXPECT_EQ(batch.back().uid, "r5");

    // Records without an item are still pushed, but once r29 has a held item it drops out and r28
    // moves up.
    addItem(textItem("r29", "held"), 3, "previous");
    EXPECT_EQ(records.aiRecordsNeedingPush().front().uid, "r28");
    records.markPushed(*records.aiRecord("r28"));
    EXPECT_EQ(records.aiRecordsNeedingPush().front().uid, "r27");
}

TEST_F(AiRecords, ARecordChangedWhileItsPushWasOutStaysUnpushed) {
    records.putAiRecord(record(3, 10, "me", "r"), true);
    const AiRecord sent = *records.aiRecord("r");
    // Its attachment text is published in the same second, while the push is out.
    records.putAiRecord(sent.copyWith(QStringLiteral("found later")), true);
    // The author and time still match the stored row, so the text has to be compared as well;
    // otherwise the later text would be marked as sent and never leave the device.
    records.markPushed(sent);
    ASSERT_EQ(records.aiRecordsNeedingPush().size(), 1);
    EXPECT_EQ(records.aiRecordsNeedingPush().front().attText, "found later");
    records.markPushed(records.aiRecordsNeedingPush().front());
    EXPECT_TRUE(records.aiRecordsNeedingPush().isEmpty());
}

TEST_F(AiRecords, SeedingCoversAnalysedItemsWithSomethingToShare) {
    Tesra titled = textItem("titled", "text stays local", 10);
    titled.title = "Title";
    addItem(titled, 3);
    Tesra tagged = textItem("tagged", "x", 20);
    tagged.tags = {"url"};
    addItem(tagged, 4);
    // A photo's content is shared as AI text, cut from 30,000 to 24,576 characters, whereas the
    // content of a text item stays out of its record.
    Tesra photo = textItem("photo", QString(30'000, 'o'), 30);
    photo.kind = Kind::photo;
    addItem(photo, 3);
    Tesra blankTitle = textItem("blank", "x");
    // A title of whitespace counts as none, which leaves this item with nothing to share.
    blankTitle.title = " \n\t";
    addItem(blankTitle, 3);
    addItem(textItem("attached", "x"), 3);
    attachments.setAttachmentText("attached", "from the pdf");
    Tesra early = textItem("early", "x");
    early.title = "Early";
    // Level 2 is too low for seeding even with a title.
    addItem(early, 2);

    EXPECT_EQ(records.seedAiRecordsFromTesras("dev"), 4);
    // Items that already have a record are passed over, so seeding can be repeated.
    EXPECT_EQ(records.seedAiRecordsFromTesras("dev"), 0);
    EXPECT_EQ(column("SELECT uid FROM ai_records ORDER BY uid"),
              (QStringList{"attached", "photo", "tagged", "titled"}));
    const AiRecord titledRecord = *records.aiRecord("titled");
    // The record takes the item's own time, ten before kNow, not the time of seeding.
    EXPECT_EQ(
        titledRecord,
        (AiRecord{.uid = "titled", .aiAt = kNow - 10, .aiLevel = 3, .aiBy = "dev", .title = "Title", .tags = {}}));
    EXPECT_EQ(records.aiRecord("photo")->aiText->size(), 24'576);
    EXPECT_EQ(records.aiRecord("attached")->attText, "from the pdf");
    EXPECT_EQ(records.aiRecord("tagged")->aiLevel, 4);
    // Seeded records are queued for push like locally made ones.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM ai_records WHERE pushed = 0"), 4);
}

TEST_F(AiRecords, SeedingSkipsHeldItems) {
    Tesra titled = textItem("titled", "x");
    titled.title = "Title";
    // Level and title would qualify this item; being held is what excludes it.
    addItem(titled, 3, "previous");
    EXPECT_EQ(records.seedAiRecordsFromTesras("dev"), 0);
}

} // namespace
