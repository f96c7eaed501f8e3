/*
 * Drives a result window through queries, paging, refreshes and re-ranking over an in-memory
 * store, and checks which uids it shows, in what order, and the match count. The fixture wires the
 * store, a scripted embedder, item vectors and a manual clock into a ranker, which the window then
 * uses. The usual path is to add items, script a vector for the exact query text, run the query to
 * its end and compare uids. Tests about overtaken work do not wait: they hold an embedding or a
 * store read, start newer work, then let the older one finish.
 */
#include "data/repo/results/result_window.h"

#include "data/store/store_reader.h"

#include "data/ai/tag_vectors.h"
#include "data/prefs/preferences.h"
#include "data/repo/output/pick_memory.h"
#include "data/repo/results/hybrid_ranker.h"
#include "data/repo/results/vector_index.h"
#include "data/search/search_tuning.h"
#include "data/store/tesra_db.h"
#include "fakes/fake_embedder.h"
#include "fakes/time/manual_time.h"

#include "support/coro.h"
#include "support/temp_dir.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QPromise>

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::repo;
using models::Scope;
using models::SortMode;
using tesra::test::await;

namespace {

// The fixed present, in seconds. The manual clock is given the same moment times 1000, so item
// ages and the ranker's clock agree.
constexpr qint64 kNow = 1'700'000'000;

// Items made with the default age share one timestamp, so their order has to come from score or
// uid. A negative age puts an item after kNow: -10 makes it ten seconds newer than the default
// ones.
models::Tesra item(const QString& uid, const QString& content, qint64 ageSecs = 0) {
    return models::Tesra{.uid = uid,
                         .createdAt = kNow - ageSecs,
                         .updatedAt = kNow - ageSecs,
                         .byteSize = content.toUtf8().size(),
                         .content = content};
}

QStringList uidsOf(const QList<models::Tesra>& items) {
    QStringList uids;
    for (const auto& tesra : items)
        uids.append(tesra.uid);
    return uids;
}

// Reads that run and answer only when the test says so, in any order, as a busy worker might finish them.
class HeldStoreReader final : public store::StoreReader {
public:
    explicit HeldStoreReader(store::TesraDb& db) : m_db(db) {}

    // Queues the read without running it and returns a task that stays suspended until answer()
    // finishes the promise. The second argument is ignored, so a read that has been overtaken
    // still runs when the test asks for it.
    QCoro::Task<void> run(Read read, Wanted) override {
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        m_reads.append({std::move(read), done});
        return answered(done->future());
    }
    [[nodiscard]] qsizetype count() const { return m_reads.size(); }
    // Runs read `i` against the store as it is now.
    void read(qsizetype i) { m_reads[i].read(m_db); }
    // Hands its answer back to whoever waits for it.
    void answer(qsizetype i) {
        // Finishing the promise does not by itself run the waiting coroutine: that is resumed
        // through the event loop, and one resumed step may queue another. Hence several passes, so
        // that the caller can check the window as soon as this returns.
        m_reads[i].done->finish();
        for (int spin = 0; spin < 5; ++spin)
            QCoreApplication::processEvents();
    }

private:
    // Takes the future by value so that the suspended coroutine holds its own copy. The promise
    // behind it stays alive in m_reads.
    static QCoro::Task<void> answered(QFuture<void> done) { co_await done; }

    struct Pending {
        Read read;
        std::shared_ptr<QPromise<void>> done;
    };
    store::TesraDb& m_db;
    // Entries stay after they are answered, so an index means the same read for the whole test: 0
    // is the first one asked for, and count() includes those already answered.
    QList<Pending> m_reads;
};

class ResultWindowTest : public testing::Test {
protected:
    // The ranker starts with the fake embedder; a test that wants none sets it to null before its
    // first query.
    ResultWindowTest() { ranker.setEmbedder(&embedder); }

    void add(const models::Tesra& tesra) { db.upsert(tesra); }
    // Item i is i seconds old, so word0 is the newest and the last one the oldest. The distinct
    // ages give the date sorts one definite order.
    void addMany(const QString& word, int count) {
        QList<models::Tesra> items;
        for (int i = 0; i < count; ++i)
            items.append(item(word + QString::number(i), word + QStringLiteral(" number ") + QString::number(i), i));
        db.upsertMany(items);
    }
    // Waits for the whole task, ranking included. A test that needs to look at the window before
    // ranking ends, or needs another scope, calls setQuery itself.
    void query(const QString& text, SortMode sort = SortMode::relevance, std::optional<qint64> from = std::nullopt) {
        await(window.setQuery(text, Scope::all, from, std::nullopt, sort));
    }
    QStringList visibleUids() const { return uidsOf(window.visible()); }

    // Members are built in this order and destroyed in reverse. The reader refers to the store,
    // the ranker to the vectors, tuning, preferences and clock, and the window to the ranker, so
    // each must stay below what it uses.
    store::TesraDb db = store::TesraDb::memory();
    // Read by the lambdas of both the ranker and the window on each call; false makes them return
    // null, which stands for a closed store.
    bool open = true;
    test::TempDir dir;
    search::SearchTuning tuning{dir.path()};
    prefs::Preferences prefs;
    ManualTime time{kNow * 1000};
    VectorIndex vectors;
    FakeEmbedder embedder;
    store::InlineStoreReader reader{db};
    HybridRanker ranker{[this] { return open ? &reader : nullptr; }, vectors, tuning, prefs, time};
    int notified = 0;
    ResultWindow window{[this] { return open ? &reader : nullptr; }, ranker, [this] { ++notified; }};
};

TEST_F(ResultWindowTest, RankingGatesOnLengthFiltersExclusionsSortAndMatchCount) {
    struct Case {
        const char* text;
        SortMode sort;
        int matches;
        bool ranked;
    };
    // Two characters are too few and three are enough, counted after trimming. 150 matches still
    // rank, 151 do not. A filter blocks ranking in either letter case, but "mankind:x" does not
    // count as "kind:" because the name must begin the word. In the same way "-draft" is an
    // exclusion, while the hyphen inside "e-mail" and a hyphen standing alone are not.
    const QList<Case> cases{
        {"ab", SortMode::relevance, 1, false},
        {"  ab  ", SortMode::relevance, 1, false},
        {"abc", SortMode::relevance, 1, true},
        {"abc", SortMode::newest, 1, false},
        {"abc", SortMode::oldest, 1, false},
        {"abc", SortMode::relevance, 150, true},
        {"abc", SortMode::relevance, 151, false},
        {"Tag:Work notes", SortMode::relevance, 1, false},
        {"notes kind:photo", SortMode::relevance, 1, false},
        {"is:kept notes", SortMode::relevance, 1, false},
        {"notes has:link", SortMode::relevance, 1, false},
        {"notes -draft", SortMode::relevance, 1, false},
        {"-draft notes", SortMode::relevance, 1, false},
        {"e-mail notes", SortMode::relevance, 1, true},
        {"notes - draft", SortMode::relevance, 1, true},
        {"mankind:x notes", SortMode::relevance, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        // wantsRanking is given trimmed text here, so the padded "  ab  " is judged as the two
        // characters "ab".
        EXPECT_EQ(ResultWindow::wantsRanking(text.trimmed(), c.sort, c.matches), c.ranked);
    }
}

TEST_F(ResultWindowTest, RankingRunsForAt150MatchesAndNotFor151) {
    addMany(QStringLiteral("apple"), 150);
    query(QStringLiteral("apple"));
    EXPECT_EQ(window.matchCount(), 150);
    EXPECT_EQ(embedder.asked(), QStringList{QStringLiteral("apple")});

    add(item(QStringLiteral("one-more"), QStringLiteral("apple one more")));
    query(QStringLiteral("apple"));
    EXPECT_EQ(window.matchCount(), 151);
    EXPECT_EQ(embedder.asked().size(), 1) << "no second ranking";
    EXPECT_EQ(window.visible().size(), ResultWindow::kPageSize);

    // The exclusion drops "apple one more" and leaves the 150 "apple number N" items, a count that
    // would still be ranked. So it must be the exclusion itself that keeps the embedder from being
    // asked.
    query(QStringLiteral("apple -one"));
    EXPECT_EQ(embedder.asked().size(), 1);
}

TEST_F(ResultWindowTest, LoadMoreGrowsByOnePageUntilEveryMatchShows) {
    addMany(QStringLiteral("pear"), 120);
    query(QStringLiteral("pear"), SortMode::newest);
    EXPECT_EQ(window.visible().size(), 50);
    EXPECT_EQ(visibleUids().first(), QStringLiteral("pear0"));
    // 120 matches show as 50, then 100, then 120: the last step adds the 20 that are left, not a
    // full page.
    for (int want : {100, 120}) {
        await(window.loadMore());
        EXPECT_EQ(window.visible().size(), want);
    }
    EXPECT_FALSE(window.hasMore());
    // Once every match shows, loadMore must still complete, but without calling the notify
    // callback.
    const int before = notified;
    await(window.loadMore());
    EXPECT_EQ(notified, before) << "nothing more to show";

    query(QStringLiteral("pear"), SortMode::oldest);
    EXPECT_EQ(visibleUids().first(), QStringLiteral("pear119"));
    EXPECT_EQ(window.visible().size(), 50) << "a new query starts from one page";
}

TEST_F(ResultWindowTest, WithoutASidecarTheLexicalLegsStillRank) {
    ranker.setEmbedder(nullptr);
    // The pineapple item is the newer one (5 seconds old against 10), so the expected order, pie
    // first, shows that the match on the whole word outweighs age.
    add(item(QStringLiteral("pie"), QStringLiteral("apple pie"), 10));
    add(item(QStringLiteral("pine"), QStringLiteral("pineapple juice"), 5));
    add(item(QStringLiteral("other"), QStringLiteral("banana bread")));

    window.setAppContextKey(QStringLiteral("editor"));
    query(QStringLiteral("apple"));
    // The trigram leg finds the word inside "pineapple", which the word index alone does not.
    EXPECT_EQ(visibleUids(), (QStringList{"pie", "pine"}));
    EXPECT_EQ(window.matchCount(), 2);
}

// What the picker lists for a quoted phrase, typos and nonsense. A phrase lists only the items holding it, also
// when the meaning or a tag of another item is close; a typo finds the word it meant; a word that shares one
// three-letter window with an item ("pho" of "photo.jpg") finds nothing, so the window says there is nothing.
TEST_F(ResultWindowTest, PhrasesTyposAndNonsenseListWhatTheyName) {
    add(item(QStringLiteral("zebra"), QStringLiteral("zebra crossings at the north gate"), 10));
    add(item(QStringLiteral("meeting"), QStringLiteral("Budget meeting moved"), 20));
    add(item(QStringLiteral("probe"), QStringLiteral("probe-B-bravo"), 30));
    add(item(QStringLiteral("photo"), QStringLiteral("photo.jpg"), 40));
    add(item(QStringLiteral("server"), QStringLiteral("restart the server"), 50));
    add(item(QStringLiteral("crosswalk"), QStringLiteral("pedestrian crosswalk rules"), 60));
    add(item(QStringLiteral("lights"), QStringLiteral("signal timing")).copyWith({.tags = QStringList{"traffic"}}));
    const QString phrase = QStringLiteral("\"zebra crossings\"");
    // The crosswalk item and the "traffic" tag get the same vector as the phrase, the closest
    // possible. Without the rule for quoted phrases, the crosswalk and lights items would be
    // candidates for the list.
    vectors.add(QStringLiteral("crosswalk"), {1, 0});
    embedder.script(phrase, {1.0, 0.0});
    ai::TagVectors tagVectors{.table = {{QStringLiteral("traffic"), {1, 0}}}, .dim = 2};
    ranker.setTagVectorSource({.current = [&tagVectors] { return &tagVectors; }, .refreshInBackground = [] {}});

    query(phrase);
    EXPECT_EQ(visibleUids(), QStringList{"zebra"});
    EXPECT_EQ(window.matchCount(), 1);
    // An extra misspelt word beside the phrase must not loosen it: the result is still the one
    // item that holds the phrase.
    query(phrase + QStringLiteral(" gatte"));
    EXPECT_EQ(visibleUids(), QStringList{"zebra"});

    // Both typos swap two neighbouring letters: "serevr" for "server", "meetnig" for "meeting".
    for (const auto& [typo, uid] : {std::pair{"serevr", "server"}, std::pair{"meetnig", "meeting"}}) {
        query(QString::fromLatin1(typo));
        EXPECT_EQ(visibleUids(), QStringList{QString::fromLatin1(uid)}) << typo;
    }
    query(QStringLiteral("xylophone"));
    EXPECT_TRUE(window.visible().isEmpty());
    EXPECT_EQ(window.matchCount(), 0);
}

TEST_F(ResultWindowTest, SemanticLegAddsNearItemsAboveTheFloorWithTiesByUid) {
    add(item(QStringLiteral("lex"), QStringLiteral("holiday plans")));
    add(item(QStringLiteral("b-near"), QStringLiteral("flights to lisbon")));
    add(item(QStringLiteral("a-near"), QStringLiteral("hotel in porto")));
    add(item(QStringLiteral("far"), QStringLiteral("tax return")));
    // All vectors here have length 1, so their dot product with the query {1, 0} is the cosine:
    // 0.8 for both near items and 0 for the far one, which stays below the floor. The near items
    // tie, and a-near comes first by uid although it was added later.
    vectors.add(QStringLiteral("b-near"), {0.8f, 0.6f});
    vectors.add(QStringLiteral("a-near"), {0.8f, 0.6f});
    vectors.add(QStringLiteral("far"), {0.0f, 1.0f});
    embedder.script(QStringLiteral("holiday"), {1.0, 0.0});

    query(QStringLiteral("holiday"));
    EXPECT_EQ(visibleUids(), (QStringList{"lex", "a-near", "b-near"}));

    // The embeddings preference turns the semantic leg off.
    prefs.aiEmbeddings = false;
    query(QStringLiteral("holiday"));
    EXPECT_EQ(visibleUids(), QStringList{"lex"});
}

// No item contains "zebra" and both vectors equal the query's, so the two differ only in being
// promoted. The scope must therefore also be applied to items found by meaning.
TEST_F(ResultWindowTest, VaultScopeRanksOnlyKeptItemsSemantically) {
    add(item(QStringLiteral("kept"), QStringLiteral("kept note")).copyWith({.promoted = true}));
    add(item(QStringLiteral("loose"), QStringLiteral("loose note")));
    vectors.add(QStringLiteral("kept"), {1, 0});
    vectors.add(QStringLiteral("loose"), {1, 0});
    embedder.script(QStringLiteral("zebra"), {1.0, 0.0});
    await(window.setQuery(QStringLiteral("zebra"), Scope::vault, std::nullopt, std::nullopt, SortMode::relevance));
    EXPECT_EQ(visibleUids(), QStringList{"kept"});
}

TEST_F(ResultWindowTest, RankingThatFinishesAfterANewerQueryIsDropped) {
    add(item(QStringLiteral("alpha"), QStringLiteral("alpha text")));
    add(item(QStringLiteral("beta"), QStringLiteral("beta text")));
    add(item(QStringLiteral("x"), QStringLiteral("xylophone")));
    add(item(QStringLiteral("y"), QStringLiteral("yodel")));
    vectors.add(QStringLiteral("x"), {1, 0});
    vectors.add(QStringLiteral("y"), {0, 1});
    embedder.script(QStringLiteral("alpha"), {1.0, 0.0});
    embedder.script(QStringLiteral("beta"), {0.0, 1.0});
    embedder.hold(QStringLiteral("alpha"));

    // The task is kept, not awaited, because the embedder holds "alpha" and it cannot finish yet.
    // The inline reader has already answered, which is why the text matches are visible on the
    // next line.
    auto first = window.setQuery(QStringLiteral("alpha"), Scope::all, std::nullopt, std::nullopt, SortMode::relevance);
    EXPECT_EQ(visibleUids(), QStringList{"alpha"}) << "the SQL page shows at once";
    query(QStringLiteral("beta"));
    EXPECT_EQ(visibleUids(), (QStringList{"beta", "y"}));

    // The older ranking now completes with alpha and x as its candidates. Its task must still
    // finish, but neither the list nor the count may change; the count of 2 is beta plus y, which
    // was found by its vector.
    embedder.release(QStringLiteral("alpha"));
    await(std::move(first));
    EXPECT_EQ(visibleUids(), (QStringList{"beta", "y"}));
    EXPECT_EQ(window.matchCount(), 2);
}

// Reads answered out of order: the page of an older keystroke, or an older read of the same query, never
// replaces what a newer one put in the window.
TEST_F(ResultWindowTest, AnOlderReadNeverReplacesANewerOne) {
    add(item(QStringLiteral("apple"), QStringLiteral("apple pie")));
    add(item(QStringLiteral("banana"), QStringLiteral("banana bread")));
    HeldStoreReader held(db);
    // A second window whose reads go through the held reader, while the shared ranker keeps the
    // fixture's inline one. The queries sort by newest, so no ranking runs and each setQuery or
    // refresh asks for exactly one read. The indexes below rely on that.
    ResultWindow late([&held] { return &held; }, ranker, [this] { ++notified; });
    const auto uids = [&late] { return uidsOf(late.visible()); };

    auto apple = late.setQuery(QStringLiteral("apple"), Scope::all, std::nullopt, std::nullopt, SortMode::newest);
    // This read runs while "apple" is still the current query, so it has real rows to deliver;
    // only its answer is late.
    held.read(0);
    auto banana = late.setQuery(QStringLiteral("banana"), Scope::all, std::nullopt, std::nullopt, SortMode::newest);
    held.read(1);
    held.answer(1);
    ASSERT_EQ(uids(), QStringList{"banana"});
    held.answer(0);
    EXPECT_EQ(uids(), QStringList{"banana"}) << "the earlier keystroke's page arrived last";
    // An overtaken query must still complete, or whoever awaits it would hang.
    EXPECT_TRUE(apple.isReady());
    EXPECT_TRUE(banana.isReady());

    // Two refreshes of the same query, the second after another item came: the first answer comes last.
    late.refresh();
    // Read 2 sees the store before banana2 is added. If its late answer were applied, the window
    // would fall back to one item.
    held.read(2);
    add(item(QStringLiteral("banana2"), QStringLiteral("banana split"), -10));
    late.refresh();
    held.read(3);
    held.answer(3);
    ASSERT_EQ(uids(), (QStringList{"banana2", "banana"}));
    held.answer(2);
    EXPECT_EQ(uids(), (QStringList{"banana2", "banana"}));
    EXPECT_EQ(late.matchCount(), 2);

    // A read overtaken before it began reads nothing at all.
    late.refresh();
    // This second refresh overtakes read 4 before it has run. The deletion below makes the
    // difference visible: had read 4 counted, banana2 would already be gone after its answer,
    // whereas it must stay until read 5 is answered.
    late.refresh();
    ASSERT_EQ(held.count(), 6);
    db.deleteItem(QStringLiteral("banana2"));
    held.read(4);
    held.answer(4);
    EXPECT_EQ(uids(), (QStringList{"banana2", "banana"})) << "overtaken: nothing read, nothing shown";
    held.read(5);
    held.answer(5);
    EXPECT_EQ(uids(), QStringList{"banana"});
}

TEST_F(ResultWindowTest, DeletedItemsLeaveTheRankedWindowAndTheCount) {
    add(item(QStringLiteral("a"), QStringLiteral("gadget one")));
    add(item(QStringLiteral("b"), QStringLiteral("gadget two")));
    add(item(QStringLiteral("c"), QStringLiteral("widget")));
    vectors.add(QStringLiteral("c"), {1, 0});
    embedder.script(QStringLiteral("gadget"), {1.0, 0.0});
    query(QStringLiteral("gadget"));
    // Two items match by text and the widget by its vector alone, so the count covers both kinds.
    ASSERT_EQ(window.matchCount(), 3);

    db.deleteItem(QStringLiteral("c"));
    db.deleteItem(QStringLiteral("a"));
    // Not awaited: with the inline reader the new rows are in place when refresh() returns.
    window.refresh();
    EXPECT_EQ(visibleUids(), QStringList{"b"});
    EXPECT_EQ(window.matchCount(), 1);

    // Cleared history leaves the ranking before any refresh.
    window.forgetRanked({QStringLiteral("b")});
    // Item b is still in the store and still contains "gadget". It stays away because refresh()
    // works from the ranking already held and does not search again.
    window.refresh();
    EXPECT_TRUE(window.visible().isEmpty());
    EXPECT_EQ(window.matchCount(), 0);
}

TEST_F(ResultWindowTest, SnippetsNamedByTheQueryArePinnedFirstButNotForDatedQueries) {
    const QStringList snippet{QStringLiteral("snippet")};
    add(item(QStringLiteral("addr-in-text"), QStringLiteral("my addr is secret"), 30));
    add(item(QStringLiteral("work"), QStringLiteral("1 Office Park"), 20)
            .copyWith({.tags = snippet, .title = QStringLiteral("Addr: work office")}));
    // 400 days old and without "addr" in its content: it is found through its title, and it can
    // lead the list only because pinning disregards age.
    add(item(QStringLiteral("home"), QStringLiteral("2 Home Lane"), 400 * 86'400)
            .copyWith({.tags = snippet, .title = QStringLiteral("Addr: home")}));

    query(QStringLiteral("addr"));
    EXPECT_EQ(visibleUids().mid(0, 3), (QStringList{"home", "work", "addr-in-text"}));
    query(QStringLiteral("addr: home"));
    EXPECT_EQ(visibleUids().first(), QStringLiteral("home"));

    // Pins would ignore the dates, so a dated query gets none: the old snippet stays out.
    query(QStringLiteral("addr"), SortMode::relevance, kNow - 30 * 86'400);
    EXPECT_EQ(visibleUids(), (QStringList{"work", "addr-in-text"}));
}

TEST_F(ResultWindowTest, TagExpansionFiresNearTagsAndAsksForVectorsOfTheQuerysDimension) {
    add(item(QStringLiteral("inv"), QStringLiteral("march statement")).copyWith({.tags = QStringList{"invoice"}}));
    add(item(QStringLiteral("text"), QStringLiteral("money matters")));
    ai::TagVectors tagVectors{.table = {{QStringLiteral("invoice"), {1, 0}}}, .dim = 2};
    int refreshes = 0;
    // The source hands out a pointer to the local table, so later changes to it are seen by the
    // next query.
    ranker.setTagVectorSource(
        {.current = [&tagVectors] { return &tagVectors; }, .refreshInBackground = [&refreshes] { ++refreshes; }});
    embedder.script(QStringLiteral("money"), {1.0, 0.0});
    prefs.aiEmbeddings = false; // the tag leg does not depend on it
    query(QStringLiteral("money"));
    // The "inv" item does not contain "money"; it comes in because its tag's vector equals the
    // query's. Both have dimension 2, so no refresh is asked for.
    EXPECT_EQ(visibleUids(), (QStringList{"text", "inv"}));
    EXPECT_EQ(refreshes, 0);

    // A query vector of another dimension: no tags fire, and new tag vectors are asked for.
    embedder.script(QStringLiteral("money"), {1.0, 0.0, 0.0});
    query(QStringLiteral("money"));
    EXPECT_EQ(visibleUids(), QStringList{"text"});
    EXPECT_EQ(refreshes, 1);

    // None loaded yet: nothing to replace.
    tagVectors = {};
    // The query vector still has three numbers, but an empty table is not treated as a mismatch,
    // so the counter stays at 1.
    query(QStringLiteral("money"));
    EXPECT_EQ(refreshes, 1);
}

TEST_F(ResultWindowTest, PersonalRankingLiftsPickedItemsWhileItIsOn) {
    add(item(QStringLiteral("a"), QStringLiteral("quarterly report")));
    add(item(QStringLiteral("b"), QStringLiteral("quarterly report")));
    query(QStringLiteral("report"));
    ASSERT_EQ(visibleUids(), (QStringList{"a", "b"})) << "equal scores go by uid";

    // Picked once under the mail client: its use and the application's memory lift it.
    PickMemory([this] { return &db; }, prefs, time)
        .record(db.getByUid(QStringLiteral("b")).value(), QStringLiteral("quarterly"), QStringLiteral("mail"));
    // The pick was recorded for the query "quarterly" while the search below is for "report", so
    // the lift does not depend on typing the same words again.
    window.setAppContextKey(QStringLiteral("mail"));
    query(QStringLiteral("report"));
    EXPECT_EQ(visibleUids(), (QStringList{"b", "a"}));

    // The recorded pick stays in the store; with the preference off it no longer counts, and the
    // tie is again settled by uid.
    prefs.personalRank = false;
    query(QStringLiteral("report"));
    EXPECT_EQ(visibleUids(), (QStringList{"a", "b"}));
}

TEST_F(ResultWindowTest, RetuneRunsTheCurrentQueryAgainUnlessItIsBlank) {
    add(item(QStringLiteral("a"), QStringLiteral("tuning fork")));
    // Spaces alone count as blank, so neither the query nor the retune after it may reach the
    // embedder. For "tuning" the query asks once and the retune once more, which gives the two
    // entries expected at the end.
    query(QStringLiteral("   "));
    await(window.retune());
    EXPECT_TRUE(embedder.asked().isEmpty());
    query(QStringLiteral("tuning"));
    await(window.retune());
    EXPECT_EQ(embedder.asked(), (QStringList{"tuning", "tuning"}));
}

TEST_F(ResultWindowTest, NothingHappensWhileTheStoreIsClosed) {
    open = false;
    // The text is long enough to be ranked, so the embedder is left alone because there is no
    // store. The await also shows that the query completes instead of waiting for one.
    query(QStringLiteral("anything"));
    EXPECT_TRUE(window.visible().isEmpty());
    EXPECT_EQ(window.matchCount(), 0);
    EXPECT_TRUE(embedder.asked().isEmpty());
}

} // namespace
