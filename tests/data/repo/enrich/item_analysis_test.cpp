/*
 * Runs items through the analysis against the fake sidecar and checks the level, tags, vectors and
 * AI record that end up in the store. Most tests store an item, await enrichOne with a target
 * level and read the rows back. Two of them make the sidecar server hang, change the store while
 * the request is open, and then move the clock to the timeout so that the analysis finishes over
 * the changed row. The last one takes the other way in, the backfill for items that have a level
 * but no vector.
 */
#include "data/repo/enrich/item_analysis.h"

#include "enrichment_fixture.h"

#include "data/store/ai/ai_record_store.h"
#include "data/store/tags/tag_edits.h"
#include "data/store/vectors/vector_store.h"
#include "util/json/json_value.h"

namespace tesra::test {
namespace {

using models::Kind;

class ItemAnalysisTest : public EnrichmentFixture {
protected:
    // Both read the database the analysis writes to, so its results show without any reload.
    store::AiRecordStore records{db};
    store::VectorStore vectorRows{db};

    // The requests the classify server was sent, decoded.
    [[nodiscard]] QList<json::Value> classifyRequests() const {
        QList<json::Value> out;
        for (const QString& line : fake.inputLines()) {
            // The text test picks out classify requests before parsing and drops other input. The
            // order is kept, so the last entry is the newest request.
            if (line.contains(u"\"kind\"")) out << json::parse(line);
        }
        return out;
    }
};

TEST_F(ItemAnalysisTest, ItemsWithNothingToAnalyseGetTheirLevelAtOnce) {
    attachSidecar();
    models::Tesra blank = text(QStringLiteral("blank"), 1000, QStringLiteral(" \n "));
    // Content, note and title all hold nothing but whitespace; text in any one of them would give
    // the analysis something to work on.
    blank = blank.copyWith({.note = QStringLiteral("\t"), .title = QStringLiteral("  ")});
    db.upsert(blank);
    models::Tesra other;
    other.uid = QStringLiteral("other");
    other.kind = Kind::other;
    db.upsert(other);

    // False means nothing was analysed, yet the level is written below. Without it the items would
    // stay at a lower level and keep looking unfinished.
    EXPECT_FALSE(await(analysis.enrichOne(blank, 3)));
    EXPECT_FALSE(await(analysis.enrichOne(other, 3)));
    EXPECT_EQ(levelOf(QStringLiteral("blank")), 3);
    EXPECT_EQ(levelOf(QStringLiteral("other")), 3);
    EXPECT_EQ(startsOf("classify"), 0);
}

TEST_F(ItemAnalysisTest, TextItemGetsTagsVectorsAndAnAiRecord) {
    for (const bool vault : {false, true}) {
        SCOPED_TRACE(vault ? "vault bound" : "no vault");
        host.vaultKey = vault;
        const QString uid = vault ? QStringLiteral("with-vault") : QStringLiteral("without-vault");
        attachSidecar();
        const models::Tesra item = text(uid, 1000, QStringLiteral("lunch at noon"));
        // Set before the analysis starts, because the request sent to the sidecar carries this
        // title.
        db.setCopyContext(uid, models::CopyContext{.title = QStringLiteral("Mail")}, 1000);

        EXPECT_TRUE(await(analysis.enrichOne(item, 3)));
        const models::Tesra after = reread(uid);
        EXPECT_EQ(after.tags, (QStringList{"label", "fake", "serve"})) << "bound label first, then the sidecar's";
        EXPECT_EQ(after.content, item.content);
        EXPECT_EQ(levelOf(uid), 3);

        const QList<store::StoredVector> stored = vectorRows.allVectors();
        // Counted by uid, so rows of the other pass cannot change the result.
        const auto mine = std::count_if(stored.cbegin(), stored.cend(), [&](const auto& v) { return v.uid == uid; });
        EXPECT_EQ(mine, 2) << "the item vector and its chunk";
        EXPECT_TRUE(vectors.contains(uid));

        const auto record = records.aiRecord(uid);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->aiBy, QStringLiteral("device-a"));
        EXPECT_EQ(record->aiLevel, 3);
        EXPECT_EQ(record->tags, (QStringList{"label", "fake", "serve"}));
        // The record exists in both passes; only its place in the push queue depends on the vault
        // key.
        bool queued = false;
        for (const models::AiRecord& waiting : records.aiRecordsNeedingPush())
            queued = queued || waiting.uid == uid;
        EXPECT_EQ(queued, vault) << "records go out only while a vault is bound";
        // Taking the flag clears it: with a vault the two calls give true, then false; without one
        // both give false.
        EXPECT_EQ(analysis.takeAiPushPending(), vault);
        EXPECT_FALSE(analysis.takeAiPushPending());

        const json::Value request = classifyRequests().last();
        EXPECT_EQ(request.value(QStringLiteral("context")).value(QStringLiteral("title")).toString(), u"Mail");
        db.deleteItem(uid);
    }
}

TEST_F(ItemAnalysisTest, CaptionsAreAskedForVaultItemsUnlessHistoryIsDescribedToo) {
    attachSidecar();
    prefs.describeItems = true;
    prefs.describeEverything = false;
    const models::Tesra history = text(QStringLiteral("h"), 1000, QStringLiteral("from the history"));
    models::Tesra kept = text(QStringLiteral("v"), 1001, QStringLiteral("kept in the vault"));
    // The text helper cannot mark an item as promoted, so the changed copy is stored again and is
    // also the one analysed.
    kept = kept.copyWith({.promoted = true});
    db.upsert(kept);

    (void)await(analysis.enrichOne(history, 3));
    (void)await(analysis.enrichOne(kept, 3));
    const QList<json::Value> requests = classifyRequests();
    // Stops the test here on a wrong count, since the next lines index into the list.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].value(QStringLiteral("label")).toBool());
    EXPECT_TRUE(requests[1].value(QStringLiteral("label")).toBool());
    // The item had no title of its own, so the caption fills it.
    EXPECT_EQ(reread(QStringLiteral("v")).title, QStringLiteral("a caption"));
}

TEST_F(ItemAnalysisTest, FiveFailuresInARowGiveThePhotoItsLevel) {
    attachSidecar();
    // Without its blob the photo cannot be analysed.
    const models::Tesra photo = withBlob(QStringLiteral("p"), 1000, Kind::photo, QStringLiteral("kp"), std::nullopt);
    // Four failures are one short of the limit, so the level must still be 0.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(await(analysis.enrichOne(photo, 4)));
    EXPECT_EQ(levelOf(QStringLiteral("p")), 0);

    // A success in between starts the count anew.
    ASSERT_TRUE(blobs.write(QStringLiteral("kp"), QByteArray("png bytes")));
    EXPECT_TRUE(await(analysis.enrichOne(photo, 4)));
    // The success raised the level. It is put back to 0 so that the check after the next four
    // failures can tell whether they changed it.
    levels.setEnrichLevel(QStringLiteral("p"), 0);
    blobs.deleteFiles(QStringLiteral("kp"));
    // Eight failures in total by the end of this loop, but only four since the success, so the
    // level stays 0.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(await(analysis.enrichOne(photo, 4)));
    EXPECT_EQ(levelOf(QStringLiteral("p")), 0);
    // The fifth in a row. The call still reports failure, but the photo now gets the level that
    // was asked for.
    EXPECT_FALSE(await(analysis.enrichOne(photo, 4)));
    EXPECT_EQ(levelOf(QStringLiteral("p")), 4) << "not offered again at that level";
}

TEST_F(ItemAnalysisTest, EditsMadeWhileThePhotoIsAnalysedSurvive) {
    // Set before the sidecar is attached, so that the server starts with it.
    fake.script({{"serve", "hang"}});
    attachSidecar();
    const models::Tesra photo =
        withBlob(QStringLiteral("p"), 1000, Kind::photo, QStringLiteral("kp"), QByteArray("png bytes"));
    auto analysed = analysis.enrichOne(photo, 4);
    // Once the request has reached the server, the analysis is working from the old photo, so the
    // edit below truly falls in the middle of it.
    ASSERT_TRUE(fake.waitForInputs(1));

    // The blob key stays the same, so the analysed picture is still the item's picture and the
    // result may be merged into the edited row.
    const models::Tesra edited = photo.copyWith({.note = QStringLiteral("for the visa"),
                                                 .promoted = true,
                                                 .title = QStringLiteral("My trip"),
                                                 .userTags = QStringList{"travel"}});
    db.upsert(edited);
    // The hung server times out and the one-shot command answers.
    time.advance(ai::KestleSidecar::kClassifyTimeout);
    EXPECT_TRUE(await(std::move(analysed)));

    const models::Tesra after = reread(QStringLiteral("p"));
    EXPECT_EQ(after.title, QStringLiteral("My trip"));
    EXPECT_EQ(after.note, QStringLiteral("for the visa"));
    EXPECT_TRUE(after.promoted);
    EXPECT_EQ(after.userTags, QStringList{"travel"});
    // The "oneshot" tag proves the answer came from the fallback command and not from the hung
    // server.
    EXPECT_EQ(after.tags, (QStringList{"label", "fake", "oneshot"}));
    EXPECT_EQ(levelOf(QStringLiteral("p")), 4);
    // The record keeps the sidecar's caption even though the row keeps the user's title.
    EXPECT_EQ(records.aiRecord(QStringLiteral("p"))->title, QStringLiteral("a caption"));
}

TEST_F(ItemAnalysisTest, ItemsChangedOrDeletedWhileAnalysedAreNotWritten) {
    fake.script({{"serve", "hang"}});
    attachSidecar();
    const models::Tesra edited = text(QStringLiteral("edited"), 1000, QStringLiteral("first words"));
    const models::Tesra deleted = text(QStringLiteral("deleted"), 1001, QStringLiteral("other words"));
    const std::pair<models::Tesra, std::function<void()>> cases[] = {
        {edited,
         [&] {
             db.upsert(edited.copyWith({.content = QStringLiteral("new words")}));
             // The test writes to the store directly, so it resets the level itself. A stale
             // result that was written anyway would show as level 3 at the end.
             levels.setEnrichLevel(edited.uid, 0);
         }},
        {deleted, [&] { db.deleteItem(deleted.uid); }},
    };
    qsizetype inputs = 0;
    for (const auto& [item, change] : cases) {
        SCOPED_TRACE(item.uid.toStdString());
        auto analysed = analysis.enrichOne(item, 3);
        // Waits for one input more than were seen before this case, so an earlier request cannot
        // satisfy it.
        ASSERT_TRUE(fake.waitForInputs(++inputs));
        change();
        time.advance(ai::KestleSidecar::kClassifyTimeout);
        EXPECT_FALSE(await(std::move(analysed)));
        // The fallback command may add inputs of its own. If the first case ends with 2, the
        // second must wait for the third.
        inputs = fake.inputs().size();
        EXPECT_FALSE(records.aiRecord(item.uid));
        EXPECT_FALSE(vectors.contains(item.uid));
    }
    EXPECT_EQ(levelOf(QStringLiteral("edited")), 0) << "the edit queued it for a fresh analysis";
    EXPECT_TRUE(reread(QStringLiteral("edited")).tags.isEmpty());
}

TEST_F(ItemAnalysisTest, BoundLabelsTheUserRemovedStayRemoved) {
    // The sidecar's "Label" is bound to "Travel", and the user has removed "TRAVEL": the match has
    // to ignore case.
    fake.script({{"tags_bound_output", R"({"mapping":{"Label":"Travel"},"added":[]})"}});
    attachSidecar();
    const models::Tesra item = text(QStringLiteral("t"), 1000, QStringLiteral("flight to Lisbon"));
    store::TagEdits(db).setSuppressedTags(item.uid, {QStringLiteral("TRAVEL")});
    (void)await(analysis.enrichOne(item, 3));
    EXPECT_EQ(reread(item.uid).tags, (QStringList{"fake", "serve"}));
    // The record holds the full result; the removal applies only to the tags on the item.
    EXPECT_EQ(records.aiRecord(item.uid)->tags, (QStringList{"Travel", "fake", "serve"}));
    EXPECT_TRUE(analysis.provisionalTags().contains(QStringLiteral("Travel")));
}

TEST_F(ItemAnalysisTest, BackfillEmbedsAnalysedItemsAndSkipsThoseWithoutVectors) {
    attachSidecar();
    const models::Tesra item = text(QStringLiteral("t"), 1000, QStringLiteral("needs a vector"));
    // Setting the level by hand makes the item look analysed while it has no vector, which is what
    // the backfill searches for.
    levels.setEnrichLevel(item.uid, 3);
    EXPECT_EQ(vectorRows.countNeedingVectors(), 1);
    EXPECT_TRUE(await(analysis.backfillVectors()));
    EXPECT_EQ(vectorRows.countNeedingVectors(), 0);
    EXPECT_TRUE(vectors.contains(item.uid));

    // Both ways have to fail. With only the server failing, the one-shot command would still
    // answer.
    fake.script({{"serve", "error"}, {"classify", "fail"}});
    ai.sidecar()->stopServer(); // the running server keeps the script it started with
    const models::Tesra failing = text(QStringLiteral("f"), 1001, QStringLiteral("the sidecar fails on this"));
    levels.setEnrichLevel(failing.uid, 3);
    EXPECT_FALSE(await(analysis.backfillVectors()));
    // The failed uid is remembered, and the next backfill passes over it without starting the
    // program.
    EXPECT_EQ(analysis.noVectorCount(), 1);
    const qsizetype startsBefore = fake.starts().size();
    EXPECT_FALSE(await(analysis.backfillVectors()));
    EXPECT_EQ(fake.starts().size(), startsBefore) << "not asked again until the model changes";

    prefs.aiEmbeddings = false;
    // Clears the remembered uid, so that the switched-off preference is the only thing left to
    // keep the backfill from trying again.
    analysis.forgetNoVectorUids();
    EXPECT_FALSE(await(analysis.backfillVectors()));
    EXPECT_EQ(fake.starts().size(), startsBefore);
}

} // namespace
} // namespace tesra::test
