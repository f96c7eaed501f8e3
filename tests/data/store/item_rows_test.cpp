/*
 * Exercises the SQLite item store end to end: an item goes in through a write call, becomes a row
 * in `tesras` plus one row in each of two index tables, and may leave an entry in the queue of
 * pending operations. The tests read it back through the store's own calls and, where those would
 * hide a column, through raw SQL. `failOn` makes a chosen statement fail, so a test can check how
 * much of the surrounding write is undone. The third argument of `textItem` is an age in seconds
 * before `kNow`, so a larger number means an older item and a negative one lies in the future.
 */
#include "data/sqlite/transaction.h"
#include "data/store/item_row.h"

#include "models/tesra_fields.h"
#include "store_fixture.h"
#include "support/full_item.h"

#include <gtest/gtest.h>

using tesra::json::Object;
using tesra::models::Attachment;
using tesra::models::Kind;
using tesra::models::RichBody;
using tesra::models::Source;
using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

// Second implementation of the sampled hash, so that `contentHash` can be compared with something
// other than itself. The byte count is the seed, which makes an empty array hash to 0. Reducing at
// each step keeps the product well inside 64 bits and the result below 2^31. `step` must be
// positive, or the loop would not end.
qint64 referenceHash(const QByteArray& bytes, qsizetype step) {
    quint64 h = quint64(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); i += step)
        h = (h * 31 + quint8(bytes[i])) % (1ull << 31);
    return qint64(h);
}

Object voice(const char* mode) { return Object{{QStringLiteral("mode"), QString::fromUtf8(mode)}}; }

} // namespace

TEST(ContentHash, SamplesEveryStepthUtf8Byte) {
    EXPECT_EQ(contentHash(u""), 0);
    // Worked by hand: the seed is the length 3, then 3 * 31 + 97 = 190, 190 * 31 + 98 = 5988 and
    // 5988 * 31 + 99 = 185727.
    EXPECT_EQ(contentHash(u"abc"), 185727);
    const QString short127 = QString(127, u'q');
    // 127 bytes are still hashed one by one; the 200 bytes below are already sampled.
    EXPECT_EQ(contentHash(short127), referenceHash(short127.toUtf8(), 1));
    // 200 bytes: step 3, bytes 0, 3, ..., 198.
    QByteArray bytes(200, 0);
    // The letters repeat every 26 bytes, so a different step would pick different letters. They
    // are all ASCII, so the text's UTF-8 form is this same array.
    for (int i = 0; i < 200; ++i)
        bytes[i] = char('a' + i % 26);
    EXPECT_EQ(contentHash(QString::fromUtf8(bytes)), referenceHash(bytes, 3));
    // Hashed as UTF-8, not UTF-16: "é" is two bytes.
    EXPECT_EQ(contentHash(u"é"), referenceHash(QByteArray("\xc3\xa9"), 1));
    // A pair of surrogates is hashed as its four bytes and a lone one as the '?' Qt writes for it.
    EXPECT_EQ(contentHash(QStringLiteral("emoji 😀 here")), 1442558544);
    // Neither surrogate has its partner next to it, so the text is hashed as the five bytes of
    // "a?b?c": 5, 252, 7875, 244223, 7570976, 234700355.
    QString lone = QStringLiteral("a");
    lone.append(QChar(0xd800)).append(u'b').append(QChar(0xdc00)).append(u'c');
    EXPECT_EQ(contentHash(lone), 234700355);
    // Mixes one-, two- and four-byte characters: 1000 + 500 * 2 + 300 * 4 = 3200 bytes of UTF-8
    // against 2100 UTF-16 units, so a length or step taken from the wrong encoding shows up here.
    EXPECT_EQ(contentHash(QString(1000, u'x') + QString(500, QChar(0xfc)) + QStringLiteral("😀").repeated(300)),
              1543843360);
    // 300,000 bytes of UTF-8. Only the range is checked: the hash has to stay in 0 to 2^31 - 1 for
    // large texts too.
    const QString large = QString(100'000, u'€');
    EXPECT_GE(contentHash(large), 0);
    EXPECT_LT(contentHash(large), qint64(1) << 31);
}

// Absent, empty, malformed and non-list input all give an empty list rather than an error. Inside
// a valid list an element that is not a text is skipped and the others keep their order.
TEST(JsonList, ReadsOnlyListsOfTexts) {
    EXPECT_EQ(jsonList(std::nullopt), QStringList());
    EXPECT_EQ(jsonList(QStringLiteral("")), QStringList());
    EXPECT_EQ(jsonList(QStringLiteral("[\"a\"")), QStringList());
    EXPECT_EQ(jsonList(QStringLiteral("{\"a\":1}")), QStringList());
    EXPECT_EQ(jsonList(QStringLiteral("[\"a\", 2, \"b\"]")), (QStringList{"a", "b"}));
}

TEST_F(StoreTest, ItemRoundTripsThroughItsRow) {
    Tesra item = textItem("u1", "hello");
    item.kind = Kind::file;
    item.source = Source::voice;
    item.promoted = true;
    item.device = QStringLiteral("Laptop");
    item.mime = QStringLiteral("text/plain");
    item.filename = QStringLiteral("a.txt");
    item.blobKey = QStringLiteral("k1");
    item.tags = {QStringLiteral("x")};
    // The repeat is deliberate: user tags come back exactly as given, while repeats in `tags` are
    // dropped on writing.
    item.userTags = {QStringLiteral("Mine"), QStringLiteral("Mine")};
    item.title = QStringLiteral("");
    item.note = QStringLiteral("n");
    item.preview = QStringLiteral("p");
    item.attachments = {Attachment{.id = "1", .name = "a.png", .mime = "image/png", .size = 3}};
    item.rich = RichBody::create(7, QStringLiteral("<b>hello</b>"), std::nullopt);
    item.unknownPayload = tesra::json::Object{{QStringLiteral("color"), QStringLiteral("teal")}};
    db.upsert(item);
    EXPECT_EQ(db.getByUid("u1"), item);
    EXPECT_EQ(scalar("SELECT content_hash FROM tesras"), contentHash(u"hello"));
    // `text` returns the SQL boolean as a string, so "0" means that the column is not NULL.
    EXPECT_EQ(text("SELECT attachments IS NULL FROM tesras"), "0");

    Tesra bare = textItem("u2", "");
    bare.content.reset();
    db.upsert(bare);
    EXPECT_EQ(db.getByUid("u2"), bare);
    // Absent values are stored as NULL, not as empty JSON. The hash is NULL too, which keeps an
    // item without content apart from one with an empty text, whose `contentHash` is 0.
    EXPECT_EQ(scalar("SELECT content_hash IS NULL AND attachments IS NULL AND rich IS NULL "
                     "AND unknown_payload IS NULL FROM tesras WHERE uid = 'u2'"),
              1);
    EXPECT_EQ(db.getByUid("missing"), std::nullopt);
}

// Every field of the item has its column, read and written; an item with all of them set comes back whole from its
// row, in full and as a result list holds it, also after an update in place.
TEST_F(StoreTest, AnItemWithEveryFieldComesBackWholeFromItsRow) {
    // The split relies on the names being joined by exactly a comma and one space. `contains` then
    // compares whole names, so a column whose name merely includes the field's name does not
    // count.
    const QStringList read = QString::fromLatin1(item_row::readColumns()).split(QStringLiteral(", "));
    const QStringList written = QString::fromLatin1(item_row::writtenColumns()).split(QStringLiteral(", "));
    // Driven by the field table, so a field added there without a column in both lists fails here
    // and is named in the output.
    for (const tesra::models::TesraField& field : tesra::models::tesraFields()) {
        EXPECT_TRUE(read.contains(field.name)) << field.name.toStdString();
        EXPECT_TRUE(written.contains(field.name)) << field.name.toStdString();
    }

    const Tesra full = tesra::test::itemWithEveryField();
    db.upsert(full);
    EXPECT_EQ(db.getByUid(full.uid), full);
    // A listed item holds at most `kListedTextChars` characters of its text, so this equality
    // needs the sample item's text to stay below that length.
    EXPECT_EQ(db.listedByUids({full.uid}), QList<Tesra>{full});
    const Tesra edited = full.copyWith({.note = QStringLiteral("sent"), .updatedAt = full.updatedAt + 1});
    db.upsert(edited);
    EXPECT_EQ(db.getByUid(full.uid), edited);
}

// The tag depends on the voice mode: "voice_note" adds "voice-note", while "dictation" and an
// empty mode both add "dictation". It goes after the item's own tags, and no voice metadata means
// no extra tag.
TEST_F(StoreTest, StoredTagsDropRepeatsAndGainTheVoiceTag) {
    struct Case {
        const char* mode; // nullptr: no voice metadata
        QStringList want;
    };
    const Case cases[] = {
        {"voice_note", {"a", "b", "voice-note"}},
        {"dictation", {"a", "b", "dictation"}},
        {"", {"a", "b", "dictation"}},
        {nullptr, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "none");
        Tesra item = textItem("v", "said");
        item.tags = {"a", "a", "b"};
        if (c.mode) item.voice = voice(c.mode);
        // All cases share one uid. Without the delete the later ones would update the stored row,
        // which keeps its earlier voice metadata, instead of inserting a new one.
        db.deleteItem("v");
        db.upsert(item);
        EXPECT_EQ(db.getByUid("v")->tags, c.want);
    }
    // A voice tag that is already there is neither added again nor moved to the end.
    Tesra already = textItem("w", "said");
    already.tags = {"dictation", "x"};
    already.voice = voice("dictation");
    db.upsert(already);
    EXPECT_EQ(db.getByUid("w")->tags, (QStringList{"dictation", "x"}));
}

TEST_F(StoreTest, UpsertUpdatesInPlaceKeepingFirstHaveBlobVoiceAndLocalColumns) {
    Tesra item = textItem("u", "first");
    item.voice = voice("voice_note");
    db.upsert(item, /*haveBlob=*/true);
    // Sets columns that an item does not carry, as other parts of the store would. An update that
    // replaced the whole row would reset them.
    db.connection().exec("UPDATE tesras SET enrich_level = 3, suppressed_tags = '[\"x\"]', "
                         "attachment_text = 'scan', use_count = 2, last_used_at = 9, held_by = 'acct'");
    // The index rows are tied to the item by rowid, so an update that deleted and inserted the row
    // again could detach them.
    const qint64 rowId = scalar("SELECT rowid FROM tesras");

    Tesra changed = textItem("u", "second", 10);
    changed.tags = {QStringLiteral("t")};
    db.upsert(changed, /*haveBlob=*/false);

    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tesras"), 1);
    EXPECT_EQ(scalar("SELECT rowid FROM tesras"), rowId);
    // `json_array` shows the stored types as well as the values: `use_count` was written as 2 but
    // comes back as the real number 2.0, and `suppressed_tags` is a text, hence the escaped
    // quotes. `have_blob` stays 1 although the second upsert passed false, and `created_at` takes
    // the new item's time.
    EXPECT_EQ(text("SELECT json_array(have_blob, enrich_level, suppressed_tags, attachment_text, use_count, "
                   "last_used_at, held_by, content, created_at) FROM tesras"),
              QStringLiteral("[1,3,\"[\\\"x\\\"]\",\"scan\",2.0,9,\"acct\",\"second\",%1]").arg(kNow - 10));
    // The voice metadata stays; the voice tag goes with the rewritten tag list.
    const Tesra stored = *db.getByUid("u");
    EXPECT_EQ(stored.voice, voice("voice_note"));
    EXPECT_EQ(stored.tags, QStringList{"t"});
    // The index is rewritten with the stored attachment text, and the item still has one row in each table.
    EXPECT_EQ(indexRows("u"), 2);
    // The parts of the body are joined by spaces even where one is empty, hence the two spaces
    // between the content and the attachment text.
    EXPECT_EQ(text("SELECT body FROM tesras_fts"), "second  scan");
}

TEST_F(StoreTest, RowsWithOddColumnsStillRead) {
    // Written with raw SQL because `upsert` starts from typed fields and could not produce these
    // values. Row "a" has a wrong value in nearly all its columns, row "b" mixes good and bad
    // ones.
    db.connection().exec(
        "INSERT INTO tesras(uid, created_at, updated_at, kind, source, promoted, tags, user_tags, attachments, "
        "rich, voice, unknown_payload) VALUES "
        "('a', 1, 2, 'sticker', 'pigeon', 2, 'not json', '{\"a\":1}', '[{\"id\":5}]', '{', '[1]', '[2]'),"
        "('b', 1, 2, 'photo', 'share', 0, '', NULL, 'nonsense', NULL, '{\"mode\":\"x\"}', '{')");
    // A column that can't be understood falls back to its own default and does not spoil the rest
    // of the row: an unknown kind reads as `other`, an unknown source as `api`, and a `promoted`
    // of 2 as true.
    const Tesra a = *db.getByUid("a");
    EXPECT_EQ(a.kind, Kind::other);
    EXPECT_EQ(a.source, Source::api);
    EXPECT_TRUE(a.promoted);
    EXPECT_TRUE(a.tags.isEmpty());
    EXPECT_TRUE(a.userTags.isEmpty());
    // The JSON is valid here, but the attachment's id is a number, so that entry is dropped.
    EXPECT_TRUE(a.attachments.isEmpty());
    EXPECT_EQ(a.rich, std::nullopt);
    EXPECT_EQ(a.voice, std::nullopt);
    EXPECT_TRUE(a.unknownPayload.isEmpty());
    const Tesra b = *db.getByUid("b");
    EXPECT_EQ(b.kind, Kind::photo);
    EXPECT_FALSE(b.promoted);
    EXPECT_TRUE(b.attachments.isEmpty());
    // Voice metadata only has to be an object; an unfamiliar mode is kept as it is.
    EXPECT_EQ(b.voice, voice("x"));
    EXPECT_TRUE(b.unknownPayload.isEmpty());
}

TEST_F(StoreTest, FailedUpsertLeavesNoRowIndexOrQueue) {
    // The refused statement is the queue insert, so the item's own row and index rows have to be
    // undone although nothing was wrong with them.
    failOn("INSERT", "pending_ops");
    EXPECT_THROW(db.upsert(textItem("u", "text"), false, /*queuePush=*/true), tesra::sql::SqlError);
    EXPECT_EQ(db.getByUid("u"), std::nullopt);
    EXPECT_EQ(indexRows("u"), 0);
    // The connection is usable afterwards.
    db.upsert(textItem("u", "text"));
    EXPECT_EQ(indexRows("u"), 2);
}

TEST_F(StoreTest, UpsertsInsideACallersTransactionFailAloneAndCommitWithIt) {
    // The condition limits the failure to one uid, so the upserts around it go through in the same
    // transaction.
    failOn("INSERT", "tesras", "NEW.uid = 'bad'");
    {
        tesra::sql::Transaction batch(db.connection());
        db.upsert(textItem("a", "first"));
        // The refused upsert takes back only its own work: the outer transaction stays open, keeps
        // "a" and still accepts "b".
        EXPECT_THROW(db.upsert(textItem("bad", "refused")), tesra::sql::SqlError);
        db.upsert(textItem("b", "second"));
        batch.commit();
    }
    EXPECT_EQ(db.allUids().size(), 2);
    EXPECT_EQ(indexRows("bad"), 0);
    {
        // Goes out of scope without a commit, which rolls back the upsert inside it although that
        // call itself succeeded.
        tesra::sql::Transaction abandoned(db.connection());
        db.upsert(textItem("c", "third"));
    }
    EXPECT_EQ(db.getByUid("c"), std::nullopt);
    EXPECT_EQ(indexRows("c"), 0);
}

// The warm-up before the first capture writes a made-up item and undoes it: nothing of it stays, on an empty
// store or one with items, and the writes after it are kept as usual.
TEST_F(StoreTest, WarmingTheWritesLeavesTheStoreAsItWas) {
    for (const bool withItems : {false, true}) {
        SCOPED_TRACE(withItems);
        if (withItems) db.upsert(textItem("a", "first"));
        const QStringList uids = db.allUids();
        // Counts the rows of both index tables and of `index_changes` in one text, so a leftover
        // in any of them changes the string.
        const QString counts = QStringLiteral("SELECT (SELECT count(*) FROM tesras_fts) || '/' || "
                                              "(SELECT count(*) FROM tesras_tri) || '/' || "
                                              "(SELECT count(*) FROM index_changes)");
        const auto indexed = text(counts);

        db.warmWrites();
        // A transaction left open would swallow the writes that follow, so it has to be closed by
        // now.
        EXPECT_FALSE(db.connection().inTransaction());
        EXPECT_EQ(db.allUids(), uids);
        EXPECT_EQ(db.isEmpty(), !withItems);
        EXPECT_EQ(text(counts), indexed);

        db.upsert(textItem("b", "second"));
        EXPECT_TRUE(db.getByUid("b"));
        EXPECT_EQ(indexRows("b"), 2);
        // Makes the second pass insert "b" again rather than update it.
        db.deleteItem("b");
    }
}

TEST_F(StoreTest, InsertNewWritesWithTheGivenIndexTextsAndRefusesAKnownUid) {
    const Tesra item = textItem("u", "fresh text");
    IndexText given = indexTextFor(item);
    // Differs from what would be derived from the item, so finding it in the index proves that the
    // given text was used.
    given.body = "given body";
    {
        tesra::sql::Transaction tx(db.connection());
        // `insertNew` runs in the caller's transaction and reports refused rows in its result; an
        // empty list means that all were written.
        EXPECT_TRUE(db.insertNew({{.item = item, .haveBlob = true, .text = given}}, /*queuePush=*/true).isEmpty());
        tx.commit();
    }
    EXPECT_EQ(db.getByUid("u"), item);
    EXPECT_EQ(text(QStringLiteral("SELECT body FROM tesras_fts WHERE uid = 'u'")), "given body");
    EXPECT_EQ(db.pendingCount(), 1);

    // A known uid among new ones fails alone; the others are written with their index rows.
    const QList<Tesra> batch{textItem("v", "first new"), textItem("u", "other"), textItem("w", "second new")};
    QList<TesraDb::NewRow> rows;
    for (const Tesra& t : batch)
        rows.append({.item = t, .text = indexTextFor(t)});
    tesra::sql::Transaction tx(db.connection());
    // Unlike `upsertMany`, which undoes the whole batch on a failure, this call skips the refused
    // row and goes on.
    const auto failures = db.insertNew(rows, false);
    tx.commit();
    ASSERT_EQ(failures.size(), 1);
    // The index is the position in the rows passed in: "u" stands between "v" at 0 and "w" at 2.
    EXPECT_EQ(failures[0].index, 1);
    EXPECT_EQ(db.getByUid("u")->content, "fresh text");
    EXPECT_EQ(indexRows("u"), 2);
    for (const char* uid : {"v", "w"}) {
        EXPECT_EQ(db.getByUid(uid)->content, batch[uid == QStringLiteral("v") ? 0 : 2].content);
        EXPECT_EQ(indexRows(uid), 2);
    }
}

// One uid has at most one push in the queue here: the one queued at 5 is replaced by one carrying
// the item's time, `kNow` - 100. The stored push rejection (413) goes, since a new push is due,
// while the delete rejection (409) stays. `recordRejection` takes the status before the time;
// `RejectionEntry` lists the time first.
TEST_F(StoreTest, UpsertQueuesAPushAndClearsOnlyThePushRejection) {
    db.queueOpInTxn("u", kOpPush, 5);
    db.recordRejection("u", kOpPush, 413, 1);
    db.recordRejection("u", kOpDelete, 409, 2);
    db.upsert(textItem("u", "text", 100), false, true);
    EXPECT_EQ(queued(), (QList<PendingOp>{{"push", kNow - 100, "u"}}));
    EXPECT_EQ(db.allRejections(), (QList<RejectionEntry>{{"delete", 2, 409, "u"}}));
}

TEST_F(StoreTest, UpsertManyUsesGivenTextsUnlessAnAttachmentTextIsStored) {
    db.upsert(textItem("scanned", "old"));
    db.connection().exec("UPDATE tesras SET attachment_text = 'ocr words'");
    // The texts below are derived from the items alone and so lack the stored attachment text. For
    // "scanned" they must be ignored and rebuilt from the row, or the OCR words would drop out of
    // the index.
    const QList<Tesra> items{textItem("fresh", "new words"), textItem("scanned", "newer")};
    QHash<QString, IndexText> derived;
    for (const Tesra& item : items) {
        IndexText given = indexTextFor(item);
        given.aux = QStringLiteral("precomputed");
        derived.insert(item.uid, given);
    }
    // The callback decides `have_blob` for each item; only "fresh" gets it, which reads as
    // "fresh1" and "scanned0" below.
    db.upsertMany(items, derived, [](const Tesra& item) { return item.uid == "fresh"; });
    EXPECT_EQ(text("SELECT aux FROM tesras_fts WHERE uid = 'fresh'"), "precomputed");
    EXPECT_EQ(text("SELECT body FROM tesras_fts WHERE uid = 'scanned'"), "newer  ocr words");
    EXPECT_EQ(column("SELECT uid || have_blob FROM tesras ORDER BY uid"), (QStringList{"fresh1", "scanned0"}));
    EXPECT_EQ(db.pendingCount(), 0);

    failOn("INSERT", "tesras", "NEW.uid = 'bad'");
    // The batch is all or nothing: "ok" is undone together with the refused "bad".
    EXPECT_THROW(db.upsertMany({textItem("ok", "fine"), textItem("bad", "boom")}), tesra::sql::SqlError);
    EXPECT_EQ(db.getByUid("ok"), std::nullopt);
    EXPECT_EQ(indexRows("ok"), 0);
}

// Times are whole seconds, so two quick copies share one; the newest is the one written last.
TEST_F(StoreTest, RowsOfTheSameSecondRankByWriteOrder) {
    db.upsert(textItem("older", "a", 100));
    db.upsert(textItem("z-first", "b"));
    db.upsert(textItem("a-second", "c"));
    EXPECT_EQ(db.mostRecentUid(), "a-second");
    EXPECT_EQ(db.nthMostRecentUid(2), "z-first");
    EXPECT_EQ(db.nthMostRecentUid(3), "older");
}

TEST_F(StoreTest, TouchMovesToTopAndQueues) {
    db.upsert(textItem("old", "a", 100));
    db.upsert(textItem("new", "b", 50));
    EXPECT_EQ(db.mostRecentUid(), "new");
    db.touch("old", kNow, true);
    EXPECT_EQ(db.mostRecentUid(), "old");
    EXPECT_EQ(db.updatedAtOf("old"), kNow);
    // There is no row for this uid, yet the push is queued all the same and no error is raised.
    db.touch("ghost", kNow, true);
    EXPECT_EQ(column("SELECT uid FROM pending_ops ORDER BY uid"), (QStringList{"ghost", "old"}));

    failOn("INSERT", "pending_ops");
    EXPECT_THROW(db.touch("new", kNow + 5, true), tesra::sql::SqlError);
    // The new time is rolled back with the failed queue insert; otherwise the item would have
    // moved without a push to tell of it.
    EXPECT_EQ(db.updatedAtOf("new"), kNow - 50);
}

// Times are whole seconds and the newer one wins on every device, so a change made here must be newer than the
// copy it changes: a second change within the same second, or one made while this clock is behind the copy's time,
// would otherwise lose to the copy it replaced. A pulled copy (no push) keeps the time it came with.
TEST_F(StoreTest, AChangeMadeHereIsStampedAfterTheCopyItChanges) {
    struct Case {
        const char* name;
        std::optional<qint64> stored; // the stored copy's age
        qint64 age;                   // the change's age
        bool queuePush;
        qint64 stampedAge;
    };
    // Ages count back from `kNow`, so a negative one is in the future. In "clock behind the copy"
    // the stored copy is 30 seconds ahead; the change is stamped one second after it, at `kNow` +
    // 31, which is age -31. A pulled older copy still replaces the content and even moves the
    // item's time back by 5 seconds.
    const QList<Case> cases{{"new item", std::nullopt, 0, true, 0},
                            {"later second", 10, 0, true, 0},
                            {"same second", 0, 0, true, -1},
                            {"clock behind the copy", -30, 0, true, -31},
                            {"pulled copy of the same second", 0, 0, false, 0},
                            {"pulled older copy", 0, 5, false, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString uid = QString::fromLatin1(c.name);
        if (c.stored) db.upsert(textItem(uid, "first", *c.stored));
        db.upsert(textItem(uid, "second", c.age), false, c.queuePush);
        EXPECT_EQ(db.updatedAtOf(uid), kNow - c.stampedAge);
        EXPECT_EQ(db.getByUid(uid)->content, "second");
        // Operations of the earlier cases are still queued, so only those of this case's uid are
        // looked at.
        QList<PendingOp> ops;
        for (const PendingOp& op : db.pendingOps()) {
            if (op.uid == uid) ops.append(op);
        }
        ASSERT_EQ(ops.size(), c.queuePush ? 1 : 0);
        if (c.queuePush) {
            // The queue entry carries the adjusted time, the same as the row, and not the time the
            // change came with.
            EXPECT_EQ(ops[0].queuedAt, kNow - c.stampedAge);
        }
    }
    // `touch` follows the same rule: the item already has the time `kNow`, so touching it at
    // `kNow` gives `kNow` + 1.
    db.upsert(textItem("touched", "a"));
    db.touch("touched", kNow, true);
    EXPECT_EQ(db.updatedAtOf("touched"), kNow + 1);
}

TEST_F(StoreTest, DeleteRemovesEveryRowOfTheItemButQueueAndReminders) {
    // Gives an item rows in each table that refers to it. `arg` replaces all the `%1` markers at
    // once. The two `context_memory` rows share a key but differ in type: one names the item, the
    // other a tag that happens to be spelled like its uid.
    const auto seed = [this](const QString& uid) {
        db.upsert(textItem(uid, "text " + uid));
        db.connection().exec(
            QStringLiteral("INSERT INTO vectors VALUES ('%1', 0, 1, x'00000000');"
                           "INSERT INTO ai_records(uid, ai_at, ai_level) VALUES ('%1', 1, 1);"
                           "INSERT INTO query_memory VALUES ('q', '%1', 1, 1);"
                           "INSERT INTO context_memory VALUES ('app', 'uid', '%1', 1, 1), ('app', 'tag', '%1', 1, 1);"
                           "INSERT INTO copy_context(uid, captured_at) VALUES ('%1', 1);")
                .arg(uid));
        db.addReminder(uid, 5);
        db.queueOpInTxn(uid, kOpPush, 1);
        db.recordRejection(uid, kOpPush, 400, 1);
    };
    // Seven table rows (one each in five tables, two in `context_memory`) and two index rows make
    // the 9 expected after seeding. The query matches `context_memory` by key alone, so it counts
    // the tag row too.
    const auto rowsOf = [this](const QString& uid) {
        return scalar(QStringLiteral(
                          "SELECT (SELECT COUNT(*) FROM tesras WHERE uid = '%1') + (SELECT COUNT(*) FROM vectors "
                          "WHERE uid = '%1') + (SELECT COUNT(*) FROM ai_records WHERE uid = '%1') + (SELECT COUNT(*) "
                          "FROM query_memory WHERE uid = '%1') + (SELECT COUNT(*) FROM context_memory WHERE key = "
                          "'%1') + (SELECT COUNT(*) FROM copy_context WHERE uid = '%1')")
                          .arg(uid)) +
               indexRows(uid);
    };
    seed("a");
    seed("b");
    EXPECT_EQ(rowsOf("a"), 9);

    db.deleteItem("a");
    EXPECT_EQ(rowsOf("a"), 1); // the tag row of context memory is not the item's
    EXPECT_EQ(rowsOf("b"), 9);
    EXPECT_EQ(db.remindersFor("a").size(), 1);
    // The push queued before the delete outlives the row, so the uid is still reported as pending.
    EXPECT_EQ(db.syncStateFor("a"), SyncStateCode::pending);

    // Besides removing the rows, this replaces the queued push of "b" with a delete and clears its
    // rejection. The given time is already later than the copy's, so it is queued unchanged.
    db.deleteAndQueue("b", kNow + 77, true);
    EXPECT_EQ(rowsOf("b"), 1);
    EXPECT_EQ(queued(), (QList<PendingOp>{{"push", 1, "a"}, {"delete", kNow + 77, "b"}}));
    EXPECT_EQ(db.rejectionFor("b"), std::nullopt);
    EXPECT_EQ(db.remindersFor("b").size(), 1);
}

// A delete is a change made here: stamped after the copy it deletes, however far ahead the clock that stamped that
// copy ran, so that it outranks every version seen here wherever it goes.
TEST_F(StoreTest, AQueuedDeleteIsStampedAfterTheCopyItDeletes) {
    struct Case {
        const char* name;
        qint64 copyAt;
        qint64 deletedAt;
        qint64 queuedAt;
    };
    for (const Case& c :
         {Case{"an older copy", kNow - 100, kNow, kNow}, Case{"a copy of this second", kNow, kNow, kNow + 1},
          Case{"a copy from a clock an hour ahead", kNow + 3'600, kNow, kNow + 3'601}}) {
        SCOPED_TRACE(c.name);
        Tesra item = textItem("d", "text");
        item.updatedAt = c.copyAt;
        db.upsert(item);
        db.deleteAndQueue("d", c.deletedAt, true);
        EXPECT_EQ(queued(), (QList<PendingOp>{{"delete", c.queuedAt, "d"}}));
        // The cases share one uid, so the queue is emptied before the next one is compared with
        // it.
        db.clearOpsForUid("d");
    }
    // With no stored copy to outrank, the delete keeps the time it was given, and it is queued
    // even though there is no row to remove.
    db.deleteAndQueue("never here", kNow, true);
    EXPECT_EQ(queued(), (QList<PendingOp>{{"delete", kNow, "never here"}}));
}

TEST_F(StoreTest, FailedDeleteAndQueueKeepsEverything) {
    db.upsert(textItem("a", "text"));
    db.queueOpInTxn("a", kOpPush, 1);
    db.recordRejection("a", kOpPush, 400, 1);
    // Refusing the removal of the row must also bring back what goes with it: the index rows, the
    // queued push with its old time 1, and the rejection.
    failOn("DELETE", "tesras");
    EXPECT_THROW(db.deleteAndQueue("a", 9, true), tesra::sql::SqlError);
    EXPECT_TRUE(db.getByUid("a").has_value());
    EXPECT_EQ(indexRows("a"), 2);
    EXPECT_EQ(queued(), (QList<PendingOp>{{"push", 1, "a"}}));
    EXPECT_EQ(db.rejectionCount(), 1);
}

TEST_F(StoreTest, PointReads) {
    db.upsert(textItem("x", "1", 30));
    db.upsert(textItem("h", "2", 20));
    db.upsert(textItem("y", "3", 10));
    // Holding and releasing under the same account has to leave all three rows visible again;
    // after that only "h" is held, set directly in its column.
    db.holdAll("acct");
    db.releaseHeld("acct");
    db.connection().exec("UPDATE tesras SET held_by = 'acct' WHERE uid = 'h'");

    const auto uidsOf = [](const QList<Tesra>& items) {
        QStringList uids;
        for (const Tesra& item : items)
            uids << item.uid;
        return uids;
    };
    // The result follows the order asked for and repeats "x" as requested; the held "h" and the
    // unknown uid are left out without an error.
    EXPECT_EQ(uidsOf(db.byUids({"x", "h", "y", "x", "nope"})), (QStringList{"x", "y", "x"}));
    EXPECT_TRUE(db.byUids({}).isEmpty());
    // Newest first: "y" is 10 seconds old and "x" 30, with the held "h" missing between them.
    EXPECT_EQ(uidsOf(db.allRows()), (QStringList{"y", "x"}));
    EXPECT_EQ(db.allUids(), (QStringList{"y", "x"}));
    EXPECT_EQ(db.getByUid("h")->uid, "h"); // point reads see held rows
    EXPECT_EQ(db.updatedAtOf("h"), kNow - 20);
    EXPECT_EQ(db.nthMostRecentUid(1), db.mostRecentUid());
    // Held rows do not take up a rank, so the second most recent is "x" and not "h". Ranks start
    // at 1; 0 and ranks past the end give nothing.
    EXPECT_EQ(db.nthMostRecentUid(2), "x");
    EXPECT_EQ(db.nthMostRecentUid(3), std::nullopt);
    EXPECT_EQ(db.nthMostRecentUid(0), std::nullopt);
    EXPECT_FALSE(db.isEmpty());
    db.holdAll("acct");
    // Held rows do not count, so the store reports itself empty although three rows are still
    // stored.
    EXPECT_TRUE(db.isEmpty());
}

TEST_F(StoreTest, ContentLookupFindsOnlyUnheldTextItems) {
    db.upsert(textItem("text", "same words"));
    Tesra photo = textItem("photo", "photo words");
    photo.kind = Kind::photo;
    photo.blobKey = QStringLiteral("blob");
    db.upsert(photo);
    Tesra empty = textItem("nullContent", "");
    empty.content.reset();
    db.upsert(empty);

    EXPECT_EQ(db.uidByContent("same words"), "text");
    // The match is exact: a second space makes it a different text.
    EXPECT_EQ(db.uidByContent("same  words"), std::nullopt);
    // Copying text equal to a photo's extracted text stores the text; it must not refresh the photo.
    EXPECT_EQ(db.uidByContent("photo words"), std::nullopt);
    // The item with NULL content must not answer for an empty text; only "blank", stored with an
    // actual empty string, does so below.
    EXPECT_EQ(db.uidByContent(""), std::nullopt);
    db.upsert(textItem("blank", ""));
    EXPECT_EQ(db.uidByContent(""), "blank");
    db.holdAll("acct");
    EXPECT_EQ(db.uidByContent("same words"), std::nullopt);
}

TEST_F(StoreTest, LocalAggregateCountsEveryRow) {
    // An empty store gives zeros rather than NULL sums.
    EXPECT_EQ(db.localAggregate(), (LocalAggregate{0, 0}));
    Tesra kept = textItem("k", "kept");
    kept.promoted = true;
    db.upsert(kept);
    db.upsert(textItem("u", "unkept!"));
    db.holdAll("acct");
    // The texts are 4 and 7 characters long, 11 together, and one of the two items is promoted.
    // Held rows are counted here, unlike in `isEmpty` and the lists.
    EXPECT_EQ(db.localAggregate(), (LocalAggregate{11, 1}));
}

TEST_F(StoreTest, BulkLoadWritesItemsAndIndexInOneTransaction) {
    QList<Tesra> items;
    for (int i = 0; i < 2'500; ++i)
        items << textItem(QStringLiteral("u%1").arg(i), QStringLiteral("item %1").arg(i), i);
    // The fourth member is `aux`. Only "u7" gets a given text; the other items are indexed with
    // texts derived from themselves, as "u2499" shows below.
    QHash<QString, IndexText> derived{{"u7", IndexText{"u7", "", "", "given", "", ""}}};
    db.bulkLoad(
        items, [](const Tesra& item) { return item.uid == "u1"; }, derived);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tesras"), 2'500);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tesras_fts"), 2'500);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tesras_tri"), 2'500);
    // Joins by rowid and compares the uids, which catches index rows that exist in the right
    // number but belong to another item.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tesras t JOIN tesras_fts f ON f.rowid = t.rowid WHERE f.uid = t.uid"),
              2'500);
    EXPECT_EQ(text("SELECT aux FROM tesras_fts WHERE uid = 'u7'"), "given");
    EXPECT_EQ(text("SELECT body FROM tesras_fts WHERE uid = 'u2499'"), "item 2499  ");
    EXPECT_EQ(column("SELECT uid FROM tesras WHERE have_blob = 1"), QStringList{"u1"});
    EXPECT_EQ(db.getByUid("u42"), items[42]);
}

TEST_F(StoreTest, FailedBulkLoadLeavesNothing) {
    QList<Tesra> items;
    for (int i = 0; i < 3'000; ++i)
        items << textItem(QStringLiteral("u%1").arg(i), QStringLiteral("x"));
    // 2,000 items stand before the refused one in the list, so work already done in the load has
    // to be undone, not just the last row.
    failOn("INSERT", "tesras", "NEW.uid = 'u2000'");
    EXPECT_THROW(db.bulkLoad(items, {}), tesra::sql::SqlError);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tesras"), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tesras_fts"), 0);
}

TEST_F(StoreTest, BulkLoadOfARepeatedUidKeepsOneIndexRow) {
    // Within a single load the last item with a uid wins, and the index must follow it rather than
    // keep a row for each.
    db.bulkLoad({textItem("u", "first"), textItem("u", "second")}, {});
    EXPECT_EQ(indexRows("u"), 2);
    EXPECT_EQ(text("SELECT body FROM tesras_fts"), "second  ");
    EXPECT_EQ(db.getByUid("u")->content, "second");

    // Loading over a stored uid is refused as a whole rather than leaving two index rows for it.
    EXPECT_THROW(db.bulkLoad({textItem("v", "v"), textItem("u", "third")}, {}), tesra::sql::SqlError);
    EXPECT_EQ(db.getByUid("u")->content, "second");
    EXPECT_EQ(db.getByUid("v"), std::nullopt);
}

TEST_F(StoreTest, ReindexRebuildsFromStoredRows) {
    db.upsert(textItem("a", "alpha"));
    db.upsert(textItem("h", "held"));
    db.holdAll("acct");
    // Empties both index tables behind the store's back, so whatever is found in them afterwards
    // was rebuilt from the stored rows, attachment text included.
    db.connection().exec("UPDATE tesras SET attachment_text = 'scan' WHERE uid = 'a';"
                         "DELETE FROM tesras_fts; DELETE FROM tesras_tri;");
    db.reindexFts("a");
    EXPECT_EQ(text("SELECT body FROM tesras_fts WHERE uid = 'a'"), "alpha  scan");
    // Nothing is stored under this uid, so no index row may appear: the count stays at the one row
    // of "a", as "h" has not been rebuilt yet.
    db.reindexFts("ghost");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM tesras_fts"), 1);
    db.reindexAll();
    EXPECT_EQ(indexRows("a"), 2);
    // Held items are indexed as well; both items are held at this point.
    EXPECT_EQ(indexRows("h"), 2);
    // Writes after a rebuild still find the recreated tables.
    db.upsert(textItem("b", "beta"));
    EXPECT_EQ(indexRows("b"), 2);
}
