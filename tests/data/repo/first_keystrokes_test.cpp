#include "data/repo/results/first_keystrokes.h"

#include "data/prefs/preferences.h"
#include "data/repo/results/hybrid_ranker.h"
#include "data/repo/results/result_window.h"
#include "data/repo/results/vector_index.h"
#include "data/repo/results/worker_store_reader.h"
#include "data/search/query_page.h"
#include "data/search/search_tuning.h"
#include "data/store/ranking/word_rank.h"
#include "data/store/savepoint.h"
#include "data/store/tesra_db.h"
#include "fakes/time/manual_time.h"
#include "platform/fake/fake_process_heap.h"

#include "support/coro.h"
#include "support/ranked_window.h"
#include "support/temp_dir.h"

#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <utility>

using namespace tesra;
using namespace tesra::repo;
using models::Scope;
using models::SortMode;
using tesra::test::await;

namespace {

constexpr qint64 kNow = 1'700'000'000;

// Enough words and items that every letter's postings fill many pages of the index, with many rows tied in
// score (one-word items) and words of every letter and digit.
QList<models::Tesra> history(int count) {
    const QStringList words{"server", "network", "timeout",    "docs",    "python", "alpha",  "bravo",   "charlie",
                            "delta",  "echo",    "foxtrot",    "golf",    "hotel",  "india",  "juliett", "kilo",
                            "lima",   "mike",    "november",   "oscar",   "papa",   "quebec", "romeo",   "sierra",
                            "tango",  "uniform", "victor",     "whiskey", "xray",   "yankee", "zulu",    "2024",
                            "404",    "8080",    "serverless", "see",     "sea",    "shore"};
    QRandomGenerator random(7);
    QList<models::Tesra> items;
    for (int i = 0; i < count; ++i) {
        QStringList text;
        const int length = i % 13 == 0 ? 1 : 2 + int(random.bounded(30));
        for (int w = 0; w < length; ++w)
            text << words[random.bounded(words.size())];
        const QString content = text.join(u' ');
        items.append(models::Tesra{.uid = QStringLiteral("u%1").arg(i, 5, 10, QChar(u'0')),
                                   .createdAt = kNow - i * 60,
                                   .updatedAt = kNow - i * 60,
                                   .byteSize = content.toUtf8().size(),
                                   .content = content,
                                   .preview = content.left(40)});
    }
    return items;
}

using Window = tesra::test::RankedWindow;

class FirstKeystrokesTest : public testing::Test, public test::WindowStore {
protected:
    FirstKeystrokesTest() : WindowStore(kNow) { db.bulkLoad(history(3000), {}); }

    // How many walks the reader's connection made to learn a prefix, whether each letter given is ranked
    // without another (asked after the count is read), and the bytes of its page cache before they were asked.
    struct Known {
        qint64 walks = 0;
        bool allKnown = true;
        qint64 cacheBytes = 0;
        size_t scratchBytes = 0;
    };
    Known known(WorkerStoreReader& reader, const QStringList& letters = {}) {
        return await(store::readStore<Known>(reader, [letters](store::TesraDb& store) {
            int cache = 0;
            int highest = 0;
            sqlite3_db_status(store.connection().handle(), SQLITE_DBSTATUS_CACHE_USED, &cache, &highest, 0);
            Known k{.walks = store::WordRank::prefixWalks(store.connection()),
                    .cacheBytes = cache,
                    .scratchBytes = store::WordRank::scratchBytes(store.connection())};
            const store::Savepoint snapshot(store.connection());
            for (const QString& letter : letters) {
                const qint64 before = store::WordRank::prefixWalks(store.connection());
                (void)store::WordRank::bestOfPrefix(store.connection(), QStringLiteral("\"%1\"*").arg(letter),
                                                    search::relevanceWeights(), 1);
                k.allKnown = k.allKnown && store::WordRank::prefixWalks(store.connection()) == before;
            }
            return k;
        }));
    }

    // Until the worker's work between reads is done: a look is a read, after which that work starts over.
    static void settle(WorkerStoreReader& reader) {
        const QFuture<void> settled = reader.idleSettled();
        ASSERT_TRUE(QTest::qWaitFor([&] { return settled.isFinished(); }, 60'000));
    }

    // Whether the worker walked every letter once by the time its work between reads was done.
    bool learntAll(WorkerStoreReader& reader, qint64 from) {
        settle(reader);
        return known(reader).walks >= from + 4;
    }
};

// After its first read the worker comes to know every one-letter query without being asked, and leaves its page
// cache no larger than its reads made it: the walks' pages would otherwise fill it at start. Once every letter is
// learnt, the working memory the walks kept from one to the next goes back too. Pages and counts of the letters it
// learnt stay those the store's own connection ranks over every match, also after the history changed.
TEST_F(FirstKeystrokesTest, LearnsTheFirstLettersBetweenReadsAndKeepsThePagesExact) {
    platform::FakeProcessHeap heap;
    WorkerStoreReader reader(path, std::make_unique<FirstKeystrokes>(heap));
    // The first read opens the connection; learning starts only after it.
    const Known first = known(reader);
    EXPECT_EQ(first.walks, 0);
    ASSERT_TRUE(learntAll(reader, 0));
    const Known learnt = known(reader, {"t", "s", "a", "o"});
    EXPECT_TRUE(learnt.allKnown);
    // The letters' postings over 3,000 items take some 200 KiB of pages; the reads above take a few. The heap the
    // walks freed went back as well.
    EXPECT_LT(learnt.cacheBytes, first.cacheBytes + 64 * 1024);
    EXPECT_GE(heap.releases, 4);
    // A read restarts the passes: looked at once they end.
    settle(reader);
    EXPECT_EQ(known(reader).scratchBytes, 0U);

    store::InlineStoreReader inlineReader(db);
    Window synchronous(inlineReader, vectors, tuning, prefs, time);
    Window worker(reader, vectors, tuning, prefs, time);
    const auto bothShow = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const char* text : {"s", "n", "t", "q", "x", "2", "se", "server"}) {
            SCOPED_TRACE(text);
            for (Window* w : {&synchronous, &worker})
                await(w->window.setQuery(QString::fromUtf8(text), Scope::all, std::nullopt, std::nullopt,
                                         SortMode::relevance));
            EXPECT_EQ(worker.uids(), synchronous.uids());
            EXPECT_EQ(worker.window.matchCount(), synchronous.window.matchCount());
        }
    };
    bothShow("learnt between reads");

    db.upsert(models::Tesra{.uid = QStringLiteral("fresh"),
                            .createdAt = kNow + 60,
                            .updatedAt = kNow + 60,
                            .byteSize = 6,
                            .content = QStringLiteral("sierra")});
    db.deleteItem(QStringLiteral("u00013"));
    db.upsert(models::Tesra{.uid = QStringLiteral("u00026"),
                            .createdAt = kNow - 26 * 60,
                            .updatedAt = kNow,
                            .byteSize = 9,
                            .content = QStringLiteral("tango tango")});
    // The read after the change brings the letters up to date between reads.
    (void)known(reader);
    settle(reader);
    bothShow("after the history changed");
}

// Items whose words start with every letter and digit: each letter matches every item, more rows than the
// letters may hold together. The most often typed are learnt until they hold the budget; the rest wait for their
// first query, and the passes after every read walk nothing more.
TEST_F(FirstKeystrokesTest, LearnsTheMostTypedLettersUpToARowBudgetThatGrowsWithTheHistory) {
    const QString words = QStringLiteral("tango sierra alpha oscar charlie papa mike delta foxtrot bravo romeo hotel "
                                         "india lima echo whiskey november golf uniform victor kilo juliett yankee "
                                         "quebec zulu xray 0 1 2 3 4 5 6 7 8 9");
    QList<models::Tesra> items;
    for (int i = 0; i < 200; ++i) {
        items.append(models::Tesra{.uid = QStringLiteral("every%1").arg(i),
                                   .createdAt = kNow - i,
                                   .updatedAt = kNow - i,
                                   .byteSize = qint64(words.size()),
                                   .content = words});
    }
    const QString everyLetter = dir.file(QStringLiteral("every_letter.db"));
    store::TesraDb::open(everyLetter).bulkLoad(items, {});
    platform::FakeProcessHeap heap;
    WorkerStoreReader reader(everyLetter, std::make_unique<FirstKeystrokes>(heap));
    (void)known(reader);
    // Until a pass after a read walks nothing more.
    qint64 walks = -1;
    for (int round = 0;; ++round) {
        ASSERT_LT(round, 50) << "the passes never stop walking";
        settle(reader);
        const qint64 before = std::exchange(walks, known(reader).walks);
        if (walks >= FirstKeystrokes::kRowsPerItem && walks == before) break;
    }
    // The 16th most typed letter is known; the next one, and the digits, are not.
    EXPECT_TRUE(known(reader, {"t", "s", "e", "w"}).allKnown);
    for (const char* later : {"n", "x", "9"})
        EXPECT_FALSE(known(reader, {QString::fromLatin1(later)}).allKnown) << later;
}

} // namespace
