/*
 * Runs the in-memory repository with manual time, a fake host and a fake toolkit clipboard, and
 * checks what a caller sees after queries and edits. The fixture loads ten sample items before
 * each of its tests, and the expected uids refer to those. A query goes through setQuery, which
 * also resets the window, and its results are then read from visible and matchCount. Edits are
 * given a copy of an item but work on the stored item with that uid, and the window shows them at
 * the next read. The last test builds a gallery repository by itself and checks its preview image.
 */
#include "data/repo/memory/memory_repo.h"

#include "data/repo/memory/gallery_repo.h"
#include "fakes/fake_toolkit_clipboard.h"
#include "fakes/time/manual_time.h"
#include "platform/clipboard/clipboard_bridge.h"
#include "platform/fake/fake_host.h"
#include "support/coro.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tesra::repo {
namespace {

using models::Scope;
using models::SortMode;
using models::Tesra;

QStringList uids(const QList<Tesra>& items) {
    QStringList out;
    for (const Tesra& item : items)
        out.append(item.uid);
    return out;
}

// The order of the members matters: bridge is built from host, and repo from time, bridge and
// toolkit, so repo has to be declared last. The constructor body runs after them, when repo is
// ready to load.
class MemoryRepoTest : public testing::Test {
protected:
    MemoryRepoTest() { repo.load(); }

    // Waits for setQuery to finish before it reads the window, and returns the uids in window
    // order, so comparisons check the sort too. It gives at most the first page, since setQuery
    // starts the window again.
    QStringList query(const QString& text, Scope scope = Scope::all, SortMode sort = SortMode::relevance,
                      std::optional<qint64> from = {}, std::optional<qint64> to = {}) {
        test::await(repo.setQuery(text, scope, from, to, sort));
        return uids(repo.visible());
    }
    // Dereferences the result without a check, so the uid must be present; tests for a missing
    // item call byUid themselves. The return by value gives a copy that later edits leave as it
    // was, which the tests with older copies need.
    Tesra stored(const QString& uid) const { return *repo.byUid(uid); }

    ManualTime time;
    platform::FakeHost host;
    platform::ClipboardBridge bridge{host};
    FakeToolkitClipboard toolkit;
    MemoryRepo repo{time, bridge, toolkit};
};

TEST_F(MemoryRepoTest, SampleItemsAreListedNewestFirstAndFilteredByScopeWordsTagsAndDates) {
    const qint64 now = time.nowSecs();
    struct Case {
        const char* name;
        QString text;
        Scope scope;
        SortMode sort;
        std::optional<qint64> from;
        std::optional<qint64> to;
        QStringList want;
    };
    // Uid 10 stands between 7 and 8, so the default order cannot come from the uids. Item 1 is
    // created 120 seconds before the load, so the last case, with now - 120 as its excluded end,
    // starts at item 2. The double space in "deploy  kubectl" must not count as an empty word.
    const QList<Case> cases{
        {"default query",
         {},
         Scope::all,
         SortMode::relevance,
         {},
         {},
         {"1", "2", "3", "4", "5", "6", "7", "10", "8", "9"}},
        {"the Vault", {}, Scope::vault, SortMode::relevance, {}, {}, {"4", "9"}},
        {"oldest first", {}, Scope::vault, SortMode::oldest, {}, {}, {"9", "4"}},
        {"tag term in capitals", QStringLiteral("TAG:OPS"), Scope::all, SortMode::newest, {}, {}, {"4"}},
        {"tag term is the whole tag", QStringLiteral("tag:dep"), Scope::all, SortMode::newest, {}, {}, {}},
        {"every word must be found", QStringLiteral("deploy  kubectl"), Scope::all, SortMode::newest, {}, {}, {"4"}},
        {"a word in the content", QStringLiteral("deploy"), Scope::all, SortMode::newest, {}, {}, {"4", "8"}},
        {"a word in the file name", QStringLiteral("FORECAST"), Scope::all, SortMode::newest, {}, {}, {"6"}},
        {"tag term and word", QStringLiteral("tag:ops rollout"), Scope::all, SortMode::newest, {}, {}, {"4"}},
        {"tag term and a word it lacks", QStringLiteral("tag:ops docker"), Scope::all, SortMode::newest, {}, {}, {}},
        {"from is included, to is not", {}, Scope::all, SortMode::newest, now - 900, now - 120, {"2", "3", "4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(query(c.text, c.scope, c.sort, c.from, c.to), c.want);
        // The longest expected list has ten uids, well below a page of fifty, so the count equals
        // the list and nothing is left to load.
        EXPECT_EQ(repo.matchCount(), c.want.size());
        EXPECT_FALSE(repo.hasMore());
    }
}

TEST_F(MemoryRepoTest, WindowShowsFiftyMatchesAndGrowsByFiftyUntilAQueryResetsIt) {
    // The 110 extra items and the ten samples make 120 matches. The window then grows from 50 to
    // 100 and, at the second loadMore, to 120, where the matches end before the page is full.
    for (int i = 0; i < 110; ++i)
        test::await(repo.restore(Tesra{.uid = QStringLiteral("extra-%1").arg(i), .createdAt = i}, std::nullopt));
    query({});
    EXPECT_EQ(repo.visible().size(), 50);
    EXPECT_EQ(repo.matchCount(), 120);
    EXPECT_TRUE(repo.hasMore());
    test::await(repo.loadMore());
    test::await(repo.loadMore());
    EXPECT_EQ(repo.visible().size(), 120);
    EXPECT_FALSE(repo.hasMore());
    query({});
    EXPECT_EQ(repo.visible().size(), 50) << "a new query starts at one page again";
}

TEST_F(MemoryRepoTest, EditsShowInTheWindowAtTheNextReadWithoutANewQuery) {
    EXPECT_EQ(query(QStringLiteral("deploy"), Scope::all, SortMode::newest), QStringList({"4", "8"}));
    test::await(repo.deleteItem(stored(QStringLiteral("8"))));
    EXPECT_EQ(uids(repo.visible()), QStringList({"4"}));
    EXPECT_EQ(repo.matchCount(), 1);
    // Item 1 did not match "deploy" when the query was set. Its new title makes it match, so the
    // window must filter the current items again instead of keeping the uids found at first.
    test::await(repo.updateMeta(stored(QStringLiteral("1")),
                                {.title = QStringLiteral("deploy notes"), .userTags = QStringList()}));
    EXPECT_EQ(uids(repo.visible()), QStringList({"1", "4"}));
    // Item 4 still has "deploy" but lacks "notes", and both words are needed, so item 1 is the one
    // match.
    EXPECT_EQ(query(QStringLiteral("deploy notes")), QStringList({"1"}))
        << "the next query searches the edited texts too";
    repo.setItems({});
    EXPECT_TRUE(repo.visible().isEmpty());
    EXPECT_EQ(repo.matchCount(), 0);
}

TEST_F(MemoryRepoTest, EditsStartFromTheStoredItemSoAnOlderCopyUndoesNothing) {
    // This copy keeps the Vault flag and the old title through all the edits below. Each edit may
    // change just the fields it is about; writing the whole copy back would undo the edit before
    // it.
    const Tesra oldCopy = stored(QStringLiteral("4"));
    // Time moves on after the load, so the updatedAt check below compares with the time of the
    // edit and not with that of the load.
    time.advance(5000);
    test::await(repo.promote(oldCopy, false));
    test::await(
        repo.updateMeta(oldCopy, {.title = QStringLiteral("Renamed"), .userTags = QStringList{QStringLiteral("ops")}}));
    Tesra now = stored(QStringLiteral("4"));
    EXPECT_FALSE(now.promoted) << "the tag edit from an older copy must not bring the Vault flag back";
    EXPECT_EQ(now.title, QStringLiteral("Renamed"));
    EXPECT_EQ(now.userTags, QStringList{QStringLiteral("ops")});
    EXPECT_EQ(now.content, oldCopy.content) << "absent values keep their field";
    EXPECT_EQ(now.updatedAt, time.nowSecs());

    test::await(repo.promote(oldCopy, true));
    EXPECT_EQ(stored(QStringLiteral("4")).title, QStringLiteral("Renamed")) << "keeping does not undo the rename";

    // A secret's content cannot be changed this way; its title can.
    test::await(repo.updateMeta(
        stored(QStringLiteral("5")),
        {.content = QStringLiteral("leaked"), .title = QStringLiteral("Live key"), .userTags = QStringList()}));
    EXPECT_EQ(stored(QStringLiteral("5")).content, QStringLiteral("demo_token_X7q2Lm9Vb4Tz8Rw3Jn6Hd1Kc5Fg0Pa"));
    EXPECT_EQ(stored(QStringLiteral("5")).title, QStringLiteral("Live key"));

    // An item deleted meanwhile stays deleted.
    const Tesra gone = stored(QStringLiteral("7"));
    // Both edits get a full copy of the deleted item, so they could bring it back if they stored
    // what they were given. They have to look up the uid and do nothing when it is missing.
    test::await(repo.deleteItem(gone));
    test::await(repo.updateMeta(gone, {.userTags = QStringList{QStringLiteral("x")}}));
    test::await(repo.promote(gone, true));
    EXPECT_FALSE(repo.byUid(QStringLiteral("7")));
}

TEST_F(MemoryRepoTest, DeleteAndRestore) {
    const Tesra item = stored(QStringLiteral("2"));
    const Tesra edited = item.copyWith({.title = QStringLiteral("changed")});
    test::await(repo.restore(edited, QByteArray("ignored")));
    EXPECT_EQ(stored(QStringLiteral("2")), item) << "restoring a present uid changes nothing";
    test::await(repo.deleteItem(item));
    EXPECT_FALSE(repo.byUid(QStringLiteral("2")));
    test::await(repo.restore(item, std::nullopt));
    // A restored item goes to the end of the list instead of back to its old place. The listing
    // order does not depend on that, because queries sort by time.
    EXPECT_EQ(repo.all().last(), item);
}

TEST_F(MemoryRepoTest, TagsAreRenamedCountedAndDeletedButTheSecretTagStays) {
    EXPECT_EQ(test::await(repo.renameTag(QStringLiteral("secret"), QStringLiteral("key"), false)), 0);
    EXPECT_EQ(test::await(repo.deleteTag(QStringLiteral("secret"), false)), 0);
    EXPECT_EQ(stored(QStringLiteral("5")).tags, QStringList{QStringLiteral("secret")});

    EXPECT_EQ(test::await(repo.renameTag(QStringLiteral("ops"), QStringLiteral("deploy"), true)), 1);
    EXPECT_EQ(stored(QStringLiteral("4")).userTags, QStringList{QStringLiteral("deploy")});

    // A name that no item carries is left out of the result instead of being counted as 0, so a
    // caller must expect missing keys.
    EXPECT_EQ(repo.tagCounts({QStringLiteral("deploy"), QStringLiteral("nothing")}, false),
              (QHash<QString, int>{{QStringLiteral("deploy"), 1}}));
    EXPECT_EQ(repo.tagCounts({QStringLiteral("deploy")}, true), (QHash<QString, int>{{QStringLiteral("deploy"), 1}}));
    // The Secrets collection counts the tag rows never show, in any case.
    EXPECT_EQ(repo.tagCounts({QStringLiteral("SECRET")}, false), (QHash<QString, int>{{QStringLiteral("SECRET"), 1}}));

    // Four cases of a custom tag: a new one is listed with count 0, one already in use keeps its
    // count of 1, an empty one adds nothing, and "  Road   Trip " is stored as road-trip, trimmed,
    // in lower case and with one hyphen for the run of spaces.
    test::await(repo.addCustomTag(QStringLiteral("later")));
    test::await(repo.addCustomTag(QStringLiteral("deploy")));
    test::await(repo.addCustomTag(QString()));
    test::await(repo.addCustomTag(QStringLiteral("  Road   Trip ")));
    auto freq = repo.tagFrequencies();
    EXPECT_EQ(freq.user,
              (QHash<QString, int>{
                  {QStringLiteral("deploy"), 1}, {QStringLiteral("later"), 0}, {QStringLiteral("road-trip"), 0}}));
    EXPECT_EQ(freq.automatic, (QHash<QString, int>{{QStringLiteral("secret"), 1}}));
    // The secret tag sits on item 5, which is not in the Vault, so nothing is left when the count
    // is limited to kept items.
    EXPECT_EQ(repo.tagFrequencies(true).automatic, (QHash<QString, int>{}));

    EXPECT_EQ(test::await(repo.deleteTag(QStringLiteral("deploy"), true)), 1);
    EXPECT_TRUE(stored(QStringLiteral("4")).userTags.isEmpty());
    // Deleting the tag also takes it off the custom tags; otherwise deploy would come back in the
    // tag list with count 0.
    EXPECT_EQ(repo.customTags(), (QStringList{QStringLiteral("later"), QStringLiteral("road-trip")}));
}

TEST_F(MemoryRepoTest, PutsTextOutSensitiveAndFallsBackToThePlainPasteboard) {
    constexpr auto kClip = "tesra/clipboard";
    host.answer(kClip, QStringLiteral("writeSensitiveText"), true);
    test::await(repo.putOnClipboard(stored(QStringLiteral("1"))));
    ASSERT_EQ(host.callsTo(kClip).size(), 1);
    EXPECT_TRUE(toolkit.texts.isEmpty());

    // With the sensitive write failing, the text has to reach the toolkit clipboard. The list
    // there was empty until now, so its single entry comes from this call.
    host.fail(kClip, QStringLiteral("writeSensitiveText"));
    test::await(repo.putOnClipboard(stored(QStringLiteral("6"))));
    EXPECT_EQ(toolkit.texts, QStringList{QStringLiteral("q3-forecast-regional-breakdown-FINAL-v4.xlsx")});

    // Forgets the two earlier writes, so that the check below sees just what the photo causes, on
    // any channel.
    host.clearCalls();
    test::await(repo.putOnClipboard(stored(QStringLiteral("3"))));
    EXPECT_TRUE(host.calls().isEmpty()) << "a photo without text writes nothing";
}

TEST_F(MemoryRepoTest, FixedStatusAndNoNotifications) {
    // The spy has to be connected before the edits, as it counts only signals sent after that.
    // Callers of this repository must read again after an edit, since no signal tells them to.
    QSignalSpy changed(&repo, &TesraRepo::changed);
    test::await(repo.promote(stored(QStringLiteral("1")), true));
    test::await(repo.deleteItem(stored(QStringLiteral("2"))));
    test::await(repo.renameTag(QStringLiteral("ops"), QStringLiteral("x"), true));
    query(QStringLiteral("x"));
    EXPECT_EQ(changed.count(), 0);

    EXPECT_EQ(repo.account(), MemoryRepo::kAccount);
    EXPECT_EQ(repo.sync(), sync::SyncState::synced());
    EXPECT_EQ(repo.tesraSync(stored(QStringLiteral("1"))), sync::TesraSync::synced);
    // The cast comes before the shift because shifting a plain int by 62 bits is undefined; the
    // result still fits in a qint64.
    EXPECT_EQ(repo.syncNudgeSnoozedUntil(), qint64(1) << 62);
    EXPECT_FALSE(test::await(repo.ensureBlob(stored(QStringLiteral("3")))));
    EXPECT_FALSE(test::await(repo.blobBytes(stored(QStringLiteral("3")))));
    // A try block instead of EXPECT_THROW, because the message is checked as well as the type.
    // ADD_FAILURE is reached only if createShare returns normally.
    try {
        test::await(repo.createShare(stored(QStringLiteral("1")), false, 3600));
        ADD_FAILURE() << "sharing must fail";
    } catch (const account::ShareException& e) {
        EXPECT_STREQ(e.what(), "sharing not available on this repo");
    }
}

TEST_F(MemoryRepoTest, LoadAgainReplacesTheItemsWithFreshOnes) {
    test::await(repo.deleteItem(stored(QStringLiteral("1"))));
    time.advance(60'000);
    repo.load();
    EXPECT_EQ(repo.all().size(), 10);
    // The age is counted from the time of the second load. An item kept from the first one would
    // be older than 120 seconds by now.
    EXPECT_EQ(stored(QStringLiteral("1")).createdAt, time.nowSecs() - 120);
}

TEST(GalleryRepo, WarmsOnePreviewImageThatOnlyPhotosShow) {
    ManualTime time;
    platform::FakeHost host;
    platform::ClipboardBridge bridge{host};
    FakeToolkitClipboard toolkit;
    GalleryRepo repo{time, bridge, toolkit};
    repo.load();
    const Tesra photo = *repo.byUid(QStringLiteral("3"));
    EXPECT_FALSE(repo.localImagePath(photo)) << "no picture before it is warmed";

    repo.warmGalleryImage();
    const auto path = repo.localImagePath(photo);
    // Stops the test here if there is no path, because the lines below dereference it.
    ASSERT_TRUE(path);
    EXPECT_TRUE(QFileInfo(*path).dir().dirName().startsWith(QStringLiteral("tesra_gallery_")));
    EXPECT_EQ(QFileInfo(*path).fileName(), QStringLiteral("preview.png"));
    EXPECT_EQ(QFileInfo(*path).size(), 74);
    const QImage image(*path);
    // The size must be right before a pixel is read: in an 8 by 8 image the indexes run from 0 to
    // 7, so (7, 7) is the last corner.
    ASSERT_EQ(image.size(), QSize(8, 8));
    EXPECT_EQ(image.pixelColor(7, 7), QColor(0x2E, 0x4F, 0x5A));

    repo.warmGalleryImage();
    EXPECT_EQ(repo.localImagePath(photo), path) << "warming twice keeps the one image";
    // The image is warmed by now, so the missing path comes from the item, which is not a photo.
    EXPECT_FALSE(repo.localImagePath(*repo.byUid(QStringLiteral("6"))));
}

} // namespace
} // namespace tesra::repo
