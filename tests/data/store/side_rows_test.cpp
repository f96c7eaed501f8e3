/*
 * Exercises what the store keeps around an item: copy context, rich body, use count and reminders.
 * Most steps write through a store method and read back through another, with raw SQL where a
 * state cannot be set or seen that way. Several cases also use a uid that has no item, to show
 * that none is created.
 */
#include "store_fixture.h"

#include <gtest/gtest.h>

using tesra::json::Object;
using tesra::models::CopyContext;
using tesra::models::Kind;
using tesra::models::Reminder;
using tesra::models::RichBody;
using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

// In seconds, the unit of kNow.
constexpr qint64 kDay = 86'400;

} // namespace

TEST_F(StoreTest, CopyContextRows) {
    db.setCopyContext("u", CopyContext{.title = "Page", .url = "https://a.example", .before = "x", .after = "y"}, 1);
    // Replaces the row as a whole and does not merge: "Page", "x" and "y" from the first call are
    // gone afterwards.
    db.setCopyContext("u", CopyContext{.title = std::nullopt, .url = "https://b.example"}, 2);
    EXPECT_EQ(db.copyContextOf("u"), (CopyContext{.title = std::nullopt, .url = "https://b.example"}));
    EXPECT_EQ(db.copyContextOf("u")->before, QString(""));
    EXPECT_EQ(scalar("SELECT captured_at FROM copy_context"), 2);
    EXPECT_EQ(db.copyContextOf("none"), std::nullopt);
    db.setCopyContext("v", CopyContext{.before = "b"}, 3);
    db.deleteCopyContext("u");
    EXPECT_EQ(db.copyContextOf("u"), std::nullopt);
    EXPECT_TRUE(db.copyContextOf("v").has_value());
    db.clearCopyContext();
    EXPECT_EQ(db.copyContextOf("v"), std::nullopt);
}

TEST_F(StoreTest, RichBodyOfATextItemCountsInItsSize) {
    Tesra item = textItem("t", "héllo");
    item.voice = Object{{QStringLiteral("mode"), QStringLiteral("dictation")}};
    db.upsert(item);
    Tesra photo = textItem("p", "ocr text");
    photo.kind = Kind::photo;
    photo.blobKey = QStringLiteral("blob");
    photo.byteSize = 5000;
    db.upsert(photo);

    // The fingerprint is that of "héllo", yet the photo with the text "ocr text" takes and returns
    // the same body, so neither call compares it with the item's content.
    const RichBody rich =
        *RichBody::create(tesra::models::richFingerprint(u"héllo"), QStringLiteral("<i>héllo</i>"), std::nullopt);
    db.setRich("t", rich);
    db.setRich("p", rich);
    db.setRich("missing", rich);
    EXPECT_EQ(db.richOf("t"), rich);
    EXPECT_EQ(db.richOf("p"), rich);
    EXPECT_EQ(db.richOf("missing"), std::nullopt);
    // A text item's size is worked out again from text, rich body and voice together, while the
    // photo below keeps the 5000 it was given.
    EXPECT_EQ(db.getByUid("t")->byteSize, tesra::models::textByteSize(u"héllo", rich, item.voice));
    EXPECT_EQ(db.getByUid("p")->byteSize, 5000);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tesras"), 2);

    // A value that cannot be read as a rich body counts as none and raises no error.
    db.connection().exec("UPDATE tesras SET rich = 'garbage' WHERE uid = 't'");
    EXPECT_EQ(db.richOf("t"), std::nullopt);
}

TEST_F(StoreTest, UseCountDecaysWithAThirtyDayHalfLife) {
    struct Case {
        const char* name;
        std::optional<double> count; // NULL when none
        std::optional<qint64> lastUsedAgo;
        double want;
    };
    // The old count is halved for every thirty days and then one is added: 3 after sixty days
    // gives 3 * 0.25 + 1 = 1.75. A last use in the future counts as no time passed, so 3 becomes
    // 4. A count without a time, or a negative one, starts again at 1.
    const Case cases[] = {
        {"first use", 0.0, std::nullopt, 1.0},      {"sixty days later", 3.0, 60 * kDay, 1.75},
        {"thirty days later", 1.0, 30 * kDay, 1.5}, {"same second", 1.0, 0, 2.0},
        {"clock moved back", 3.0, -kDay, 4.0},      {"count without a time", 5.0, std::nullopt, 1.0},
        {"negative count", -2.0, kDay, 1.0},
    };
    db.upsert(textItem("u", "x"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto set = db.connection().prepare("UPDATE tesras SET use_count = ?1, last_used_at = ?2");
        set.bind(1, c.count.value_or(0.0));
        // Left unbound, the parameter is NULL, which gives the case without a last use.
        if (c.lastUsedAgo) set.bind(2, kNow - *c.lastUsedAgo);
        set.run();
        db.recordUse("u", kNow);
        auto st = db.connection().prepare("SELECT use_count, last_used_at FROM tesras");
        ASSERT_TRUE(st.step());
        EXPECT_NEAR(st.real(0), c.want, 1e-9);
        EXPECT_EQ(st.int64(1), kNow);
    }
    db.recordUse("ghost", kNow);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tesras"), 1);
}

TEST_F(StoreTest, ClearPersonalMemoryTouchesNothingElse) {
    db.upsert(textItem("u", "x"));
    db.recordUse("u", kNow);
    db.setCopyContext("u", CopyContext{.before = "b"}, 1);
    const qint64 reminder = db.addReminder("u", 5);
    db.connection().exec("INSERT INTO query_memory VALUES ('q', 'u', 1, 1);"
                         "INSERT INTO context_memory VALUES ('app', 'tag', 't', 1, 1);");
    const Tesra before = *db.getByUid("u");

    // The failure strikes at the item update, so the query_memory row still being there shows that
    // a failed clearing deletes nothing.
    failOn("UPDATE", "tesras");
    EXPECT_THROW(db.clearPersonalMemory(), tesra::sql::SqlError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM query_memory"), 1);
    // The trigger would make the next call fail as well.
    db.connection().exec("DROP TRIGGER fail_tesras");

    db.clearPersonalMemory();
    EXPECT_EQ(scalar("SELECT (SELECT COUNT(*) FROM query_memory) + (SELECT COUNT(*) FROM context_memory)"), 0);
    EXPECT_EQ(scalar("SELECT use_count = 0 AND last_used_at IS NULL FROM tesras"), 1);
    // The snapshot was taken after recordUse, so equality also shows that the use numbers are not
    // part of what is compared.
    EXPECT_EQ(db.getByUid("u"), before);
    EXPECT_TRUE(db.copyContextOf("u").has_value());
    EXPECT_EQ(db.remindersFor("u"), (QList<Reminder>{{reminder, "u", 5, std::nullopt}}));
}

TEST_F(StoreTest, RemindersAreDueAtExactlyTheirTime) {
    // Added before the sooner one, so the lists below prove an order by time and not by id.
    const qint64 later = db.addReminder("a", 2'000);
    const qint64 sooner = db.addReminder("a", 1'000);
    const qint64 other = db.addReminder("b", 1'500);
    EXPECT_EQ(db.remindersFor("a"), (QList<Reminder>{{sooner, "a", 1'000, std::nullopt}, {later, "a", 2'000, {}}}));
    EXPECT_TRUE(db.dueReminders(999).isEmpty());
    EXPECT_EQ(db.dueReminders(1'000), (QList<Reminder>{{sooner, "a", 1'000, {}}}));
    // The limit is inclusive: 1'000 and 1'500 are due at 1'999, 2'000 is not yet.
    EXPECT_EQ(db.dueReminders(1'999).size(), 2);

    db.markReminderFired(sooner);
    EXPECT_EQ(db.dueReminders(5'000), (QList<Reminder>{{other, "b", 1'500, {}}, {later, "a", 2'000, {}}}));
    // A fired reminder disappears from the item's list too, though its row remains until it is
    // cleared.
    EXPECT_EQ(db.remindersFor("a").size(), 1);
    db.clearReminder(sooner); // a fired reminder can still be deleted
    db.clearReminder(later);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM reminders"), 1);
}
