#include "data/search/query_page.h"

#include "data/store/ranking/column_weights.h"
#include "search_fixture.h"

namespace tesra::search::test {
namespace {

// The uids of bm25()'s own best `limit` rows for an FTS5 expression, ties broken as the page breaks them.
QStringList bm25Page(sql::Database& db, const QString& expression, int limit) {
    sql::Statement ranked = db.prepare(
        QStringLiteral(
            "SELECT r.uid FROM tesras_fts JOIN tesras r ON r.rowid = tesras_fts.rowid WHERE tesras_fts MATCH ?1 "
            "ORDER BY bm25(tesras_fts, %1), r.created_at DESC, r.rowid DESC LIMIT ?2")
            .arg(store::columnWeightsSql()));
    ranked.bind(1, expression).bind(2, qint64(limit));
    QStringList uids;
    while (ranked.step())
        uids << ranked.text(0);
    return uids;
}

using models::Scope;

class QueryPageTest : public SearchTest {
protected:
    void SetUp() override {
        add(item("held", "quarterly report held back", 30).copyWith({.tags = QStringList{"work"}}));
        db.holdOldest(1);
        add(item("a1", "quarterly report budget 2024", 1).copyWith({.tags = QStringList{"work"}}));
        add(item("a2", "memo about the quarterly report", 2).copyWith({.userTags = QStringList{"Work"}}));
        add(item("a3", "password reset link", 3).copyWith({.promoted = true}));
        models::Tesra photo = item("a4", {}, 4);
        photo.content.reset();
        photo.kind = models::Kind::photo;
        photo.filename = QStringLiteral("sunset.png");
        photo.blobKey = QStringLiteral("blob-a4");
        add(photo);
        add(item("a5", "Éclair recipe", 5).copyWith({.userTags = QStringList{"Éclair"}}));
        add(item("a6", "the of", 6));
        add(item("a7", "email from bob", 7));
        add(item("a8", "100% cotton shirt, do not iron", 8));
        add(item("a9", "1000 cotton bags and a_b", 9));
    }

    QStringList page(const QString& query, bool byRelevance = false, bool oldestFirst = false, Scope scope = Scope::all,
                     std::optional<qint64> from = {}, std::optional<qint64> to = {}) {
        const QStringList uids = uidsOf(queryPage(db, query, scope, 50, byRelevance, from, to, oldestFirst));
        // The count runs the same translation and retries, so it always describes the page.
        EXPECT_EQ(countMatching(db, query, scope, from, to), uids.size()) << query.toStdString();
        return uids;
    }
};

struct PageCase {
    const char* query;
    QStringList uids; // in date order, newest first
};

const QStringList kAllUnheld{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"};

TEST_F(QueryPageTest, FiltersWordsAndExclusions) {
    const PageCase cases[] = {
        {"", kAllUnheld},
        {"  tag:WORK ", {"a1", "a2"}},
        {"TAG:ÉCLAIR", {"a5"}},
        {"tag:work tag:éclair", {}},
        {"tag:wor", {}},
        {"kind:IMG", {"a4"}},
        {"kind:Photo has:blob", {"a4"}},
        {"kind:video", {}},
        {"is:kept", {"a3"}},
        {"has:file", {"a4"}},
        {"report", {"a1", "a2"}},
        {"Report -MEMO", {"a1"}},
        {"\"quarterly report\"", {"a1", "a2"}},
        {"\"report quarterly\"", {}},
        {"-memo", {}},
        {"tag:work -memo", {"a1", "a2"}},
        {"retag:work", {"a1", "a2"}},
        {"sunset", {"a4"}},
        {"is:archived", {}},
        {"the of", {"a6"}},
        {"NOT", {"a8"}},
        {"near( iron", {"a8"}},
        {"cotton -\"x\" AND", {"a8", "a9"}}, // "x" is a word here, found by the any-word retry
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(page(QString::fromUtf8(c.query)), c.uids);
    }
    QStringList oldest = kAllUnheld;
    std::reverse(oldest.begin(), oldest.end());
    EXPECT_EQ(page({}, true, true), oldest);
    EXPECT_EQ(page(QStringLiteral("tag:work"), true, true), (QStringList{"a2", "a1"}));
}

TEST_F(QueryPageTest, RetriesRunIdenticallyForPageAndCount) {
    const PageCase cases[] = {
        {"pass word", {"a3"}},  // run together: "password"
        {"emial", {"a7"}},      // synonym expansion
        {"budget zzz", {"a1"}}, // any word
        {"quarterly zzz", {"a1", "a2"}},
        {"pass word -reset", {}}, // every retry keeps the exclusion
        {"zzz yyy", {}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(page(QString::fromUtf8(c.query)), c.uids);
        EXPECT_EQ(page(QString::fromUtf8(c.query), true).size(), c.uids.size());
    }
}

TEST_F(QueryPageTest, RelevanceWeighsNamedTextOverBody) {
    add(item("r1", "plain words here", 20).copyWith({.title = QStringLiteral("zebra")}));
    add(item("r2", "zebra crossing with a great many other words around it", 0));
    EXPECT_EQ(page(QStringLiteral("zebra"), true), (QStringList{"r1", "r2"}));
    EXPECT_EQ(page(QStringLiteral("zebra"), false), (QStringList{"r2", "r1"}));
    EXPECT_EQ(uidsOf(queryPage(db, QStringLiteral("zebra"), Scope::all, 1, true)), QStringList{"r1"});
}

TEST_F(QueryPageTest, ScopeAndDatesNarrowEveryShape) {
    // [from, to): a3 lies exactly on the start and is in; a1 lies exactly on the end and is out.
    const qint64 from = kNow - 3 * kDay;
    const qint64 to = kNow - kDay;
    EXPECT_EQ(page({}, false, false, Scope::all, from, to), (QStringList{"a2", "a3"}));
    EXPECT_EQ(page(QStringLiteral("report"), true, false, Scope::all, from, to), QStringList{"a2"});
    EXPECT_EQ(page(QStringLiteral("report"), true, false, Scope::all, std::nullopt, to), QStringList{"a2"});
    EXPECT_EQ(page(QStringLiteral("report"), true, false, Scope::all, from), (QStringList{"a1", "a2"}));
    EXPECT_EQ(page({}, false, false, Scope::vault), QStringList{"a3"});
    EXPECT_EQ(page(QStringLiteral("password"), true, false, Scope::vault), QStringList{"a3"});
    EXPECT_EQ(page(QStringLiteral("report"), true, false, Scope::vault), QStringList{});
}

TEST_F(QueryPageTest, FullTextErrorFallsBackToLiteralSubstrings) {
    exec("DROP TABLE tesras_fts");
    const PageCase cases[] = {
        {"report", {"a1", "a2"}},
        {"REPORT -memo", {"a1"}},
        {"tag:work report", {"a1", "a2"}},
        {"100%", {"a8"}}, // % is literal, not "any text"
        {"a_b", {"a9"}},  // _ is literal, not "any character"
        {"sunset", {"a4"}},
        {"kind:photo sunset", {"a4"}},
        {"kind:string sunset", {}},
        {"quarterly", {"a1", "a2"}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(page(QString::fromUtf8(c.query), true), c.uids);
    }
    EXPECT_EQ(page(QStringLiteral("report"), true, true), (QStringList{"a2", "a1"}));
    EXPECT_EQ(page(QStringLiteral("report"), true, false, Scope::vault), QStringList{});
    EXPECT_EQ(page(QStringLiteral("report"), true, false, Scope::all, kNow - 2 * kDay, kNow - kDay), QStringList{"a2"});
}

TEST_F(QueryPageTest, ExcludedPhrasesEmojiAndCaseOfFilterValues) {
    add(item("b1", "party 🎉 tonight at eight", 10));
    add(item("b2", "quarterly numbers", 11));
    const PageCase cases[] = {
        {"quarterly -\"report budget\"", {"a2", "b2"}}, // an excluded phrase, not a required one
        {"quarterly -\"memo about\"", {"a1", "b2"}},
        {"🎉", {"b1"}}, // nothing for the index: found in the texts
        {"IS:KEPT", {"a3"}},
        {"has:File", {"a4"}},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(page(QString::fromUtf8(c.query)), c.uids);
    }
}

TEST_F(QueryPageTest, ALongPasteThatTheIndexRejectsIsSearchedWithoutAnError) {
    QStringList words;
    for (int i = 0; i < 1'500; ++i)
        words << QStringLiteral("w%1").arg(i);
    add(item("long", words.join(u' '), 0));
    // The NUL makes the full-text statement fail; the substring search looks for the first words only.
    const QString pasted = words.join(u' ') + QChar(u'\0');
    EXPECT_EQ(page(pasted), QStringList{"long"});
    EXPECT_EQ(page(pasted, true), QStringList{"long"});
}

TEST_F(QueryPageTest, ErrorsOutsideTheFullTextPathPropagate) {
    exec("ALTER TABLE tesras RENAME TO tesras_gone");
    EXPECT_THROW((void)queryPage(db, QStringLiteral("tag:work"), Scope::all, 50, true), sql::SqlError);
    // (The count of a blank query comes from the store's kept counts, not from the items table.)
    EXPECT_THROW((void)countMatching(db, QStringLiteral("kind:file"), Scope::all), sql::SqlError);
}

} // namespace
} // namespace tesra::search::test

namespace tesra::search::test {
namespace {

// Without held rows, plain relevance queries rank on the index alone; the answers must not change when a
// held row (which forces the general statement) exists.
TEST_F(SearchTest, PlainRelevanceMatchesTheGeneralStatement) {
    for (int i = 0; i < 6; ++i)
        add(item(QStringLiteral("s%1").arg(i), QStringLiteral("server %1").arg(i), 10 - i));
    add(item("long", "server logs and a long tail of other words", 20));
    add(item("title", "x", 30).copyWith({.title = QStringLiteral("server")}));
    const QStringList queries{"server", "servr", "logs server", "s", "server -logs", "qzx", "tag:x server"};
    const auto answers = [&] {
        QList<QPair<QStringList, int>> all;
        for (const QString& query : queries) {
            for (int limit : {1, 3, 50}) {
                const QStringList uids = uidsOf(queryPage(db, query, models::Scope::all, limit, true));
                const int count = countMatching(db, query, models::Scope::all);
                // A page that counts its matches while ranking them gives the count of the count's own pass.
                const PageAndCount both = pageAndCount(db, query, models::Scope::all, limit, true);
                EXPECT_EQ(uidsOf(both.items), uids) << query.toStdString();
                EXPECT_EQ(both.count, count) << query.toStdString();
                all.append({uids, count});
            }
        }
        return all;
    };
    const auto plain = answers();
    // Equal scores at the cut go newest first.
    EXPECT_EQ(uidsOf(queryPage(db, QStringLiteral("server"), models::Scope::all, 3, true)),
              (QStringList{"title", "s5", "s4"}));
    add(item("held", "unrelated", 40));
    db.holdOldest(1);
    EXPECT_EQ(answers(), plain);
}

} // namespace
} // namespace tesra::search::test

#include "data/search/fts_expression.h"
#include "data/sqlite/statement.h"

namespace tesra::search::test {
namespace {

// Typed words rank from the store's memory of prefixes: their pages must be the pages bm25() gives over every
// match (equal scores newest first, items of one second last inserted first) with the count of
// every match, however the history changes between them.
TEST_F(SearchTest, TypedPrefixPagesAreTheBestOfEveryMatchAsTheHistoryChanges) {
    static const QStringList kWords{"server", "sea",  "settings", "of",     "the", "timeout", "2024",  "22", "stack",
                                    "trace",  "open", "order",    "secret", "x11", "alpha",   "seven", "to", "sort"};
    const auto textOf = [](int i) {
        QStringList words;
        for (int w = 0; w <= (i * 7) % 11; ++w)
            words << kWords[(i * 5 + w * 3) % kWords.size()];
        return words.join(u' ');
    };
    // Four items a second: ties on the creation time as well as on the score.
    const auto itemOf = [&](int i, const QString& text) {
        models::Tesra made = item(QStringLiteral("i%1").arg(i), text);
        made.createdAt = kNow - i / 4;
        if (i % 5 == 0) made.title = QStringLiteral("settings %1").arg(i % 3);
        if (i % 7 == 0) made.tags = QStringList{QStringLiteral("sql")};
        return made;
    };
    QList<models::Tesra> items;
    for (int i = 0; i < 240; ++i)
        items.append(itemOf(i, textOf(i)));
    db.upsertMany(items);

    const auto expectEveryMatchRanked = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const char* typed : {"s", "se", "T", "o", "2", "x", "zq", "ser", "settin", "timeo", "202", "x11",
                                  "stack.tr", "secretive", "seven s", "timeout se", "seven se o"}) {
            const QString query = QString::fromUtf8(typed);
            const QString expression = *detail::ftsExpr(query);
            sql::Statement count =
                db.connection().prepare(QStringLiteral("SELECT count(*) FROM tesras_fts WHERE tesras_fts MATCH ?1"));
            count.bind(1, expression).step();
            for (const int limit : {1, 3, 20, 50, 400}) {
                SCOPED_TRACE(testing::Message() << typed << " limit " << limit);
                const QStringList expected = bm25Page(db.connection(), expression, limit);
                const PageAndCount both = pageAndCount(db, query, models::Scope::all, limit, true);
                EXPECT_EQ(uidsOf(both.items), expected);
                EXPECT_EQ(both.count, count.int64(0));
            }
        }
    };
    expectEveryMatchRanked("loaded");

    add(itemOf(1'000, QStringLiteral("s")));
    add(itemOf(1'001, QStringLiteral("seven seas of settings")));
    db.deleteItem(QStringLiteral("i3"));
    add(itemOf(5, QStringLiteral("order of the stack")));
    expectEveryMatchRanked("added, deleted and rewritten");

    QList<models::Tesra> rewritten;
    for (int i = 0; i < 240; i += 2)
        rewritten.append(itemOf(i, textOf(i + 1)));
    for (int i = 2'000; i < 2'300; ++i)
        rewritten.append(itemOf(i, textOf(i)));
    db.upsertMany(rewritten);
    expectEveryMatchRanked("many rewritten");
}

} // namespace
} // namespace tesra::search::test

namespace tesra::search::test {
namespace {

// A URL pasted again and again: hundreds of rows of one score at the cut, created in no order of their rowids
// and several in one second. The page holds the rows that score better, then the newest of the tie (last
// inserted first within a second), as bm25() over every match orders them.
TEST_F(SearchTest, ALargeTieAtTheCutShowsItsNewestRows) {
    QList<models::Tesra> items;
    for (int i = 0; i < 400; ++i) {
        models::Tesra pasted = item(QStringLiteral("u%1").arg(i), QStringLiteral("docs python library"));
        pasted.createdAt = kNow - (i * 37) % 400 / 3;
        items.append(pasted);
    }
    for (int i = 0; i < 3; ++i)
        items.append(
            item(QStringLiteral("t%1").arg(i), QStringLiteral("x"), i).copyWith({.title = QStringLiteral("docs")}));
    for (int i = 0; i < 200; ++i)
        items.append(item(QStringLiteral("o%1").arg(i), QStringLiteral("other words"), i % 7));
    db.upsertMany(items);
    // Asked again after the tie changed (an old copy pasted again, a newer one, the newest deleted), on the connection
    // that wrote it.
    const auto expectNewestOfTie = [&](const char* when) {
        for (const char* typed : {"docs", "docs.python", "library", "d"}) {
            const QString expression = *detail::ftsExpr(QString::fromUtf8(typed));
            for (const int limit : {1, 3, 4, 10, 50, 120}) {
                SCOPED_TRACE(testing::Message() << when << ": " << typed << " limit " << limit);
                const QStringList expected = bm25Page(db.connection(), expression, limit);
                EXPECT_EQ(uidsOf(queryPage(db, QString::fromUtf8(typed), models::Scope::all, limit, true)), expected);
            }
        }
    };
    expectNewestOfTie("as pasted");
    models::Tesra bumped = items[7];
    bumped.createdAt = kNow + 3;
    db.upsert(bumped);
    expectNewestOfTie("an old copy pasted again");
    models::Tesra again = item(QStringLiteral("again"), QStringLiteral("docs python library"));
    again.createdAt = kNow + 5;
    db.upsert(again);
    expectNewestOfTie("pasted again");
    db.deleteItem(QStringLiteral("again"));
    db.deleteItem(QStringLiteral("u346"));
    expectNewestOfTie("the newest deleted");
}

} // namespace
} // namespace tesra::search::test
