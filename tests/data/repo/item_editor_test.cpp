/*
 * Checks what edits do to stored items: text, tags, titles, notes, attachments, keeping, deleting
 * and restoring. The EditTest cases take a copy of an item, pass it to the repository with a
 * change, and read the row again, because the copy itself does not follow the store. Several leave
 * that copy out of date on purpose, to show that an edit merges into the current row instead of
 * overwriting it. The last fixture runs the editor without a repository and records the order in
 * which it calls its hooks.
 */
#include "data/repo/edit/item_editor.h"
#include "data/store/ai/enrichment_levels.h"
#include "data/store/tags/tag_edits.h"
#include "models/files/attachment_bundle.h"

#include "data/repo/capture/capture_pipeline.h"
#include "repo_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace tesra;
using namespace tesra::repo;
using tesra::test::await;
using tesra::test::kAwsKey;

namespace {

// Adds short ways to capture an item and look at its row, suppressed tags, enrichment level and
// blob files. A returned item is a snapshot, so a test that needs the present state has to call
// reload after each edit.
class EditTest : public test::RepoFixture {
protected:
    models::Tesra captured(const QString& text) {
        EXPECT_TRUE(repo->capture().captureText(text));
        return *itemWithText(text);
    }
    // Needs a row that still exists, as the result is dereferenced at once. Tests of deleted items
    // ask getByUid instead.
    models::Tesra reload(const models::Tesra& item) { return *db().getByUid(item.uid); }
    QStringList suppressed(const models::Tesra& item) { return store::TagEdits(db()).suppressedTags(item.uid); }
    std::optional<int> level(const models::Tesra& item) {
        return store::EnrichmentLevels(db()).enrichLevelOf(item.uid);
    }
    void setLevel(const models::Tesra& item, int l) { store::EnrichmentLevels(db()).setEnrichLevel(item.uid, l); }
    QStringList blobFiles() { return QDir(repo->blobs().path()).entryList(QDir::Files, QDir::Name); }
};

} // namespace

TEST_F(EditTest, SecretTextIsNotEditableAndKeepsItsTag) {
    const models::Tesra secret = captured(kAwsKey);
    ASSERT_TRUE(secret.isSecret());
    // The new text is refused as a whole, so a masked display text cannot replace the real one.
    // The tags are still taken, but the secret tag is put back although the list leaves it out.
    await(repo->updateMeta(secret, {.content = QStringLiteral("masked \u2022\u2022\u2022"),
                                    .tags = QStringList{"mine"},
                                    .userTags = QStringList()}));
    const models::Tesra after = reload(secret);
    EXPECT_EQ(after.content, kAwsKey);
    EXPECT_TRUE(after.tags.contains(QStringLiteral("secret")));
    EXPECT_TRUE(after.tags.contains(QStringLiteral("mine")));
}

TEST_F(EditTest, ChangedTextReevaluatesDetectorTagsButKeepsStickyAndOwnTags) {
    models::Tesra item = captured(QStringLiteral("https://example.com/path"));
    ASSERT_TRUE(item.tags.contains(QStringLiteral("url")));
    // Plants two tags the text does not account for: jwt, which sticks once set, and trip, which
    // stands for a tag no detector gave. Only url may go when the text stops being a link.
    db().upsert(item.copyWith({.tags = item.tags + QStringList{"jwt", "trip"}}));
    item = reload(item);

    // No tags are passed, so every change to the automatic tags below comes from the new text
    // alone: url is dropped and email is found.
    await(repo->updateMeta(
        item, {.content = QStringLiteral("me@example.org"), .userTags = QStringList{QStringLiteral("user")}}));
    const models::Tesra after = reload(item);
    EXPECT_FALSE(after.tags.contains(QStringLiteral("url")));
    EXPECT_TRUE(after.tags.contains(QStringLiteral("jwt")));
    EXPECT_TRUE(after.tags.contains(QStringLiteral("trip")));
    EXPECT_TRUE(after.tags.contains(QStringLiteral("email")));
    EXPECT_EQ(after.userTags, QStringList{"user"});
    EXPECT_EQ(after.preview, QStringLiteral("me@example.org"));
    EXPECT_EQ(after.byteSize, after.content->toUtf8().size());
    EXPECT_EQ(after.updatedAt, now());
}

TEST_F(EditTest, RemovedAutomaticTagsAreSuppressedUntilPutBack) {
    models::Tesra item = captured(QStringLiteral("https://example.com/x"));
    // The pattern matches any tag except exactly url, since the lookahead fails only when url is
    // followed by the end. A tag such as urls would stay.
    const QStringList withoutUrl = QStringList(item.tags).filter(QRegularExpression(QStringLiteral("^(?!url$)")));
    await(repo->updateMeta(item, {.tags = withoutUrl, .userTags = QStringList()}));
    EXPECT_EQ(suppressed(item), QStringList{"url"});
    EXPECT_FALSE(reload(item).tags.contains(QStringLiteral("url")));

    // A suppressed tag is not brought back by a text change.
    item = reload(item);
    // The new text is again a link, so detection alone would add url. The suppression recorded by
    // the first edit has to win.
    await(repo->updateMeta(item, {.content = QStringLiteral("https://example.com/y"), .userTags = QStringList()}));
    EXPECT_FALSE(reload(item).tags.contains(QStringLiteral("url")));

    item = reload(item);
    // Putting the tag back by hand lifts the suppression, and the capitals show that the match
    // ignores case.
    await(repo->updateMeta(item, {.tags = item.tags + QStringList{"URL"}, .userTags = QStringList()}));
    EXPECT_TRUE(suppressed(item).isEmpty());
}

TEST_F(EditTest, TagsAddedSinceTheEditorOpenedSurvive) {
    const models::Tesra opened = captured(QStringLiteral("plain note"));
    // Changes the row behind the back of the opened copy, as background tagging would while an
    // editor is open.
    db().upsert(opened.copyWith({.tags = QStringList{"from-ai"}}));
    await(repo->updateMeta(opened, {.tags = QStringList{"edited"}, .userTags = QStringList()}));
    // The edit is measured against the copy it started from. from-ai was not in that copy, so its
    // absence from the edited list does not count as a removal.
    EXPECT_EQ(reload(opened).tags, (QStringList{"edited", "from-ai"}));
}

TEST_F(EditTest, TextTitleAndNoteEditsResetTheLevelOfTextItemsOnly) {
    const models::Tesra text = captured(QStringLiteral("some text"));
    // Gives the image a later stamp than the text, so that it is the first row read below.
    time.advance(2'000);
    ASSERT_TRUE(repo->capture().captureImage(test::pngHeader(3, 3)));
    const models::Tesra image = db().allRows().first();
    struct Case {
        const char* name;
        models::Tesra item;
        std::optional<QString> title;
        std::optional<QString> note;
        int want;
    };
    // The order matters: the first case stores the title T, and the third passes the same T again,
    // which is no change and so leaves level 3 alone. The image keeps its level even with a new
    // title.
    for (const Case& c : {Case{"text title", text, QStringLiteral("T"), std::nullopt, 0},
                          Case{"text note", text, std::nullopt, QStringLiteral("N"), 0},
                          Case{"text same title", text, QStringLiteral("T"), std::nullopt, 3},
                          Case{"photo title", image, QStringLiteral("P"), std::nullopt, 3}}) {
        SCOPED_TRACE(c.name);
        setLevel(c.item, 3);
        // Reloads the item for each case, so that the third one starts from the title the first
        // one stored.
        await(repo->updateMeta(reload(c.item), {.note = c.note, .title = c.title, .userTags = QStringList()}));
        EXPECT_EQ(level(c.item), c.want);
    }
}

TEST_F(EditTest, RichBodyIsDroppedWhenTheTextChanges) {
    ASSERT_TRUE(repo->capture().captureText(QStringLiteral("bold"), {.html = QStringLiteral("<b>bold</b>")}));
    const models::Tesra item = *itemWithText(QStringLiteral("bold"));
    ASSERT_TRUE(item.rich);
    // The HTML body still says bold, so keeping it beside the text bolder would leave the item
    // with two different contents.
    await(repo->updateMeta(item, {.content = QStringLiteral("bolder"), .userTags = QStringList()}));
    EXPECT_FALSE(reload(item).rich);
}

TEST_F(EditTest, PromoteAndPromoteLast) {
    const models::Tesra first = captured(QStringLiteral("first"));
    time.advance(2'000);
    const models::Tesra second = captured(QStringLiteral("second"));
    // Takes the newest item, which is why the clock moves between the two captures.
    EXPECT_TRUE(repo->editor().promoteLast());
    EXPECT_TRUE(reload(second).promoted);
    EXPECT_FALSE(reload(first).promoted);
    await(repo->promote(reload(second), false));
    EXPECT_FALSE(reload(second).promoted);
    // Positions count from 1, so 2 is the older item and 0 gives nothing.
    EXPECT_EQ(repo->nthMostRecent(2)->uid, first.uid);
    EXPECT_FALSE(repo->nthMostRecent(0));
}

TEST_F(EditTest, EditsFromAnOlderCopyChangeOnlyWhatTheyChange) {
    const models::Tesra shown = captured(QStringLiteral("meeting notes"));
    // A note saved from the editor after the window took its copy of the item.
    await(repo->updateMeta(shown, {.note = QStringLiteral("room 4"), .userTags = QStringList()}));
    // shown was copied before the note was saved and has none. Writing the whole copy back would
    // erase room 4, so only the kept flag may be written.
    await(repo->promote(shown, true));
    EXPECT_TRUE(reload(shown).promoted);
    EXPECT_EQ(reload(shown).note, QStringLiteral("room 4"));
}

TEST_F(EditTest, ADeletedItemStaysDeleted) {
    const models::Tesra shown = captured(QStringLiteral("soon gone"));
    await(repo->deleteItem(shown));
    // Both edits carry a full copy of the item. Were they to insert it when the row is missing,
    // the deleted item would come back.
    await(repo->promote(shown, true));
    await(repo->updateMeta(shown, {.content = QStringLiteral("new text"),
                                   .note = QStringLiteral("note"),
                                   .title = QStringLiteral("title"),
                                   .userTags = QStringList{QStringLiteral("mine")}}));
    EXPECT_FALSE(db().getByUid(shown.uid));
    EXPECT_TRUE(db().allRows().isEmpty());
}

TEST_F(EditTest, KeepingAnUntitledTextQueuesItForACaption) {
    const models::Tesra item = captured(QStringLiteral("caption me"));
    setLevel(item, 4);
    // The item has no title, so keeping it sets its level back from 4 to 0.
    await(repo->promote(item, true));
    EXPECT_EQ(level(item), 0);
}

TEST_F(EditTest, DeleteQueuesWhileBoundAndRestoreBringsBackTheBlob) {
    fake::FakeAccountServer server;
    bindSync(server);
    // The account never answers, so what is queued stays queued.
    server.addFault(QStringLiteral(".*"), fake::Fault{.kind = fake::FaultKind::hang}, -1);
    ASSERT_TRUE(repo->capture().captureImage(test::pngHeader(4, 4, "img")));
    const models::Tesra photo = db().allRows().first();
    // The bytes must be read before the delete, which removes the blob file. The snapshot is then
    // the only source the restore has.
    const auto snapshot = await(repo->snapshotBlob(photo));
    ASSERT_TRUE(snapshot);

    await(repo->deleteItem(photo));
    EXPECT_FALSE(db().getByUid(photo.uid));
    EXPECT_TRUE(blobFiles().isEmpty());
    EXPECT_TRUE(db().hasPendingDelete(photo.uid));

    // Besides the row and the file, the restore has to withdraw the queued delete, or the account
    // would be told to delete an item that is back.
    await(repo->restore(photo, snapshot));
    EXPECT_TRUE(db().getByUid(photo.uid));
    EXPECT_FALSE(db().hasPendingDelete(photo.uid));
    EXPECT_EQ(readFile(blobPath(*photo.blobKey)), *snapshot);
}

// A delete is stamped after the copy it deletes, and that copy may come from a desktop whose clock runs ahead of
// this one: once the delete went out, undoing it must bring the item back on the account too.
TEST_F(EditTest, ARestoreIsNewerThanTheDeleteItUndoesAlsoOnTheAccount) {
    fake::FakeAccountServer server;
    bindSync(server);
    // Waits up to 10 seconds until nothing is pending and the engine is idle, and gives false on
    // timeout. An empty queue alone would not show that the engine has finished its work.
    const auto sent = [&] {
        return QTest::qWaitFor([&] { return db().pendingCount() == 0 && repo->syncEngine().idle(); }, 10'000);
    };
    const models::Tesra item = captured(QStringLiteral("back again"));
    ASSERT_TRUE(sent());
    // As pulled from a desktop an hour ahead.
    db().upsert(item.copyWith({.updatedAt = now() + 3'600}));
    const models::Tesra shown = reload(item);
    await(repo->deleteItem(shown));
    ASSERT_TRUE(sent());
    ASSERT_TRUE(server.account().tombstones().contains(shown.uid));

    // Stamped with the plain clock, the restore would be about an hour older than the delete and
    // lose to the tombstone. It has to be stamped past the delete instead.
    await(repo->restore(shown, std::nullopt));
    ASSERT_TRUE(sent());
    EXPECT_TRUE(server.account().item(shown.uid)) << "the account kept the delete";
    EXPECT_TRUE(db().getByUid(shown.uid));
}

TEST_F(EditTest, NoteWithOnlyAnAttachmentIsChargedTheBundle) {
    const QList<PickedFile> files{{QStringLiteral("plan.pdf"), QStringLiteral("application/pdf"), "PDFDATA"}};
    // Blank text and a blank title are stored as absent, not as spaces, so the preview falls back
    // to the file name and the size is the 7 bytes of PDFDATA.
    EXPECT_TRUE(await(repo->createNote(QStringLiteral("  \n"), files, false, QStringLiteral("  "), {})));
    const models::Tesra note = db().allRows().first();
    EXPECT_EQ(note.preview, QStringLiteral("plan.pdf"));
    EXPECT_EQ(note.byteSize, 7);
    EXPECT_EQ(note.source, models::Source::upload);
    EXPECT_FALSE(note.content);
    EXPECT_FALSE(note.title);
    ASSERT_EQ(note.attachments.size(), 1);
    EXPECT_EQ(readFile(*repo->attachmentPath(note, note.attachments[0].id)), QByteArray("PDFDATA"));
    // With neither text nor files there is nothing to store, so no note is made.
    EXPECT_FALSE(await(repo->createNote(QStringLiteral(" "), {}, false, std::nullopt, {})));
}

TEST_F(EditTest, AttachmentEdits) {
    using models::AttachmentEditResult;
    const QList<PickedFile> two{{QStringLiteral("a.txt"), {}, "aaa"}, {QStringLiteral("b.txt"), {}, "bbbb"}};
    ASSERT_TRUE(await(repo->createNote(QStringLiteral("body"), two, true, std::nullopt, {})));
    models::Tesra note = db().allRows().first();
    const QString oldKey = *note.blobKey;

    // Keep b, drop a, add c: a new bundle under a new key, the old files gone.
    EXPECT_EQ(await(repo->updateAttachments(note, {{QStringLiteral("c.txt"), {}, "cc"}}, {note.attachments[0].id})),
              AttachmentEditResult::ok);
    note = reload(note);
    ASSERT_TRUE(note.blobKey);
    EXPECT_NE(*note.blobKey, oldKey);
    // The bundle is the attachments' bytes end to end, kept files before added ones. The size is 4
    // + 2 = 6 and leaves out the 4 bytes of body.
    EXPECT_EQ(readFile(blobPath(*note.blobKey)), QByteArray("bbbbcc"));
    EXPECT_EQ(note.byteSize, 6);
    EXPECT_FALSE(QFileInfo::exists(blobPath(oldKey)));

    repo->settings().setMaxItemMb(1);
    // The limit is 1,048,576 bytes. The new file alone is 5 below it, but with the 6 bytes already
    // in the bundle the total is 1,048,577, so the check must cover the whole bundle.
    EXPECT_EQ(await(repo->updateAttachments(note, {{QStringLiteral("big"), {}, QByteArray(1'048'571, 'x')}}, {})),
              AttachmentEditResult::tooLarge);

    QSet<QString> all;
    for (const auto& a : note.attachments)
        all.insert(a.id);
    // Removing every attachment drops the blob key and the file, and the size goes back to that of
    // the text, 4 bytes for body.
    EXPECT_EQ(await(repo->updateAttachments(note, {}, all)), AttachmentEditResult::ok);
    note = reload(note);
    EXPECT_FALSE(note.blobKey);
    EXPECT_TRUE(note.attachments.isEmpty());
    EXPECT_EQ(note.byteSize, 4);
    EXPECT_TRUE(blobFiles().isEmpty());
}

TEST_F(EditTest, AttachmentEditOfAMissingBundleChangesNothing) {
    using models::AttachmentEditResult;
    ASSERT_TRUE(
        await(repo->createNote(QStringLiteral("body"), {{QStringLiteral("a"), {}, "a"}}, true, std::nullopt, {})));
    const models::Tesra note = db().allRows().first();
    // The new bundle is built from the old one's bytes, so without the file a cannot be carried
    // over. The edit must then fail before it touches the row, or the note would lose its record
    // of a.
    QFile::remove(blobPath(*note.blobKey));
    EXPECT_EQ(await(repo->updateAttachments(note, {{QStringLiteral("b"), {}, "b"}}, {})),
              AttachmentEditResult::bundleUnavailable);
    EXPECT_EQ(reload(note), note);
    time.advance(2'000);
    ASSERT_TRUE(repo->capture().captureImage(test::pngHeader(2, 2)));
    // The newest row is now the image, whose blob is the item itself and not a bundle, so it takes
    // no attachments.
    EXPECT_EQ(await(repo->updateAttachments(db().allRows().first(), {{QStringLiteral("b"), {}, "b"}}, {})),
              AttachmentEditResult::unsupported);
}

TEST_F(EditTest, SecretTagIsGuardedOnlyAsAnAutomaticTag) {
    const models::Tesra secret = captured(kAwsKey);
    // Gives the item an own tag of the same name beside the automatic one. The last argument of
    // the tag calls picks the kind: false for automatic tags, true for the user's.
    db().upsert(secret.copyWith({.userTags = QStringList{"Secret"}}));
    EXPECT_EQ(await(repo->renameTag(QStringLiteral("SECRET"), QStringLiteral("open"), false)), 0);
    EXPECT_EQ(await(repo->deleteTag(QStringLiteral("secret"), false)), 0);
    EXPECT_EQ(await(repo->renameTag(QStringLiteral("x"), QStringLiteral("Secret"), false)), 0);
    EXPECT_TRUE(reload(secret).isSecret());
    // Removes the own tag Secret, again ignoring case, and counts 1 changed item. The automatic
    // tag is not touched by this.
    EXPECT_EQ(await(repo->deleteTag(QStringLiteral("secret"), true)), 1);
    EXPECT_TRUE(reload(secret).userTags.isEmpty());
}

TEST_F(EditTest, CustomTagsFollowAddRenameAndDelete) {
    // The name is normalised before it is saved: trimmed, put in lower case, and each run of
    // spaces inside turned into one hyphen.
    await(repo->addCustomTag(QStringLiteral("  Road   Trip ")));
    EXPECT_EQ(repo->prefs().customTags, QSet<QString>{"road-trip"});
    const models::Tesra item = captured(QStringLiteral("packing list"));
    db().upsert(item.copyWith({.userTags = QStringList{"road-trip"}}));

    EXPECT_EQ(await(repo->renameTag(QStringLiteral("road-trip"), QStringLiteral("travel"), true)), 1);
    EXPECT_EQ(repo->prefs().customTags, QSet<QString>{"travel"});
    // Asked for by name, a tag that no item has is left out of the result. The frequencies below
    // do list an unused custom tag, with 0.
    EXPECT_EQ(repo->tagCounts({QStringLiteral("travel"), QStringLiteral("none")}, false),
              (QHash<QString, int>{{"travel", 1}}));
    await(repo->addCustomTag(QStringLiteral("empty")));
    EXPECT_EQ(repo->tagFrequencies().user, (QHash<QString, int>{{"travel", 1}, {"empty", 0}}));
    EXPECT_EQ(await(repo->deleteTag(QStringLiteral("travel"), true)), 1);
    EXPECT_EQ(repo->prefs().customTags, QSet<QString>{"empty"});
}

TEST_F(EditTest, DeleteLeavesABlobThatAnotherItemStillUses) {
    writeBlob(QStringLiteral("shared"), "bytes");
    const models::Tesra gone = stored(QStringLiteral("gone"), 100, false, QStringLiteral("shared"));
    stored(QStringLiteral("held"), 101, false, QStringLiteral("shared"));
    // Holds both rows for another account, so the only remaining user of the blob is a held row.
    // The check for other users has to count such rows too, or the file would vanish under it.
    db().holdAll(QStringLiteral("other-account"));
    await(repo->deleteItem(gone));
    EXPECT_FALSE(db().getByUid(QStringLiteral("gone")));
    EXPECT_EQ(blobFiles(), QStringList{"shared"});
}

// The editor on its own, over a store and hooks that record what it asks of the repository after each edit.
namespace {

// Builds the editor over the store parts of its base class, with hooks that append a word to
// asked. The hooks that do nothing leave no trace in the list, and ensureBlob reports that no blob
// could be had. asked is declared before editor, so it exists for as long as the hooks can be
// called.
class ItemEditorDirect : public testing::Test, protected test::CollaboratorParts {
protected:
    QStringList asked;
    ItemEditor editor{EditContext{
        .parts = itemParts,
        .savePrefs = [this] { asked.append(QStringLiteral("save")); },
        .refresh = [this] { asked.append(QStringLiteral("refresh")); },
        .notify = [this] { asked.append(QStringLiteral("notify")); },
        .kickSync = [this] { asked.append(QStringLiteral("sync")); },
        .forgetItems = [this](const QStringList& uids) { asked.append(QStringLiteral("forget ") + uids.join(u',')); },
        .deleteBlobFilesIfUnused = [this](const std::optional<QString>&) { asked.append(QStringLiteral("blob")); },
        .forgetUploaded = [](const QString&) {},
        .ensureBlob = [](models::Tesra) -> QCoro::Task<bool> { co_return false; },
        .enforceRetention = [this] { asked.append(QStringLiteral("retention")); },
        .startEnrichment = [this] { asked.append(QStringLiteral("enrich")); },
        .startAttachmentText = [](const QString&) {},
    }};
};

} // namespace

TEST_F(ItemEditorDirect, EachEditAsksTheRepositoryForItsFollowUpsInOrder) {
    ASSERT_TRUE(editor.createNote(QStringLiteral("a note"), {}, false, std::nullopt, {}));
    const models::Tesra note = db.allRows().value(0);
    editor.updateMeta(note, {.title = QStringLiteral("title"), .userTags = QStringList()});
    editor.addCustomTag(QStringLiteral("work"));
    editor.renameTag(QStringLiteral("work"), QStringLiteral("job"), true);
    editor.deleteItem(note);
    // These three close each edit here that changes a row: the new note, the title and the delete.
    const QStringList sync{QStringLiteral("refresh"), QStringLiteral("notify"), QStringLiteral("sync")};
    // Adding a custom tag only saves and notifies. The rename also refreshes but starts no sync,
    // as no item carries work. The delete forgets the item and offers up its blob before the
    // closing three.
    const QStringList expected =
        QStringList{QStringLiteral("retention")} + sync + QStringList{QStringLiteral("enrich")} + sync +
        QStringList{QStringLiteral("save"),    QStringLiteral("notify"), QStringLiteral("save"),
                    QStringLiteral("refresh"), QStringLiteral("notify"), QStringLiteral("forget ") + note.uid,
                    QStringLiteral("blob")} +
        sync;
    EXPECT_EQ(asked, expected);
    EXPECT_TRUE(db.allRows().isEmpty());
}
