#include "data/search/fts_expression.h"
#include "data/search/prefix_learning.h"
#include "data/search/query_page.h"
#include "data/sqlite/statement.h"
#include "data/store/ranking/column_weights.h"
#include "data/store/ranking/word_rank.h"

#include "search_fixture.h"

#include <QRandomGenerator>

#include <array>

// A differential test of the relevance path: random histories, queries typed key by key, random edits and idle
// learning between the keys, and every page and count compared with what SQLite's own bm25() gives over every
// match. The fast path keeps a great deal of state from one keystroke to the next (learnt prefixes, narrowed
// and extended terms, kept AND pages, ties); any of it going stale shows up here as a differing page.
//
// TESRA_RANDOM_TYPING_SEED replays one seed (printed on failure); TESRA_RANDOM_TYPING_ROUNDS sets how many
// histories are tried (a few by default, so the test takes seconds; thousands for a long hunt).

namespace tesra::search::test {
namespace {

// A vocabulary with shared prefixes, so typed prefixes match many words and words extend each other.
const QStringList& vocabulary() {
    static const QStringList words{
        "server",  "servers",   "serve",   "service", "settings", "set",     "sea",   "seal",  "search",  "second",
        "network", "net",       "netflix", "new",     "news",     "timeout", "time",  "timer", "tim",     "tide",
        "docs",    "doc",       "python",  "py",      "library",  "lib",     "order", "ore",   "of",      "the",
        "to",      "top",       "stack",   "trace",   "x11",      "2024",    "22",    "alpha", "a",       "zz",
        "quartz",  "quarterly", "report",  "repo",    "reply",    "org",     "org3",  "open",  "opening", "s"};
    return words;
}

class RandomTyping {
public:
    explicit RandomTyping(quint32 seed) : m_random(seed) {}

    int below(int n) { return int(m_random.bounded(quint32(n))); }
    bool chance(int percent) { return below(100) < percent; }

    // Words drawn with a skew towards the start of the vocabulary, as real histories repeat common words.
    QString word() {
        const int n = int(vocabulary().size());
        return vocabulary()[std::min(below(n), below(n))];
    }

    QString text() {
        QStringList words;
        const int count = 1 + below(12);
        for (int i = 0; i < count; ++i)
            words << word();
        // Some texts join words as URLs and paths do.
        if (chance(20)) return words.join(chance(50) ? u'.' : u'/');
        return words.join(u' ');
    }

    // What a user sets out to type: one to three words, the last often cut short, sometimes joined by a dot.
    QString target() {
        QStringList words;
        const int count = 1 + below(3);
        for (int i = 0; i < count; ++i)
            words << word();
        QString last = words.takeLast();
        if (chance(60)) last.truncate(1 + below(int(last.size())));
        words << last;
        return words.join(chance(25) ? u'.' : u' ');
    }

private:
    QRandomGenerator m_random;
};

quint32 seedFromEnvironment(quint32 fallback) {
    bool ok = false;
    const quint32 seed = qEnvironmentVariable("TESRA_RANDOM_TYPING_SEED").toUInt(&ok);
    return ok ? seed : fallback;
}

int roundsFromEnvironment() {
    bool ok = false;
    const int rounds = qEnvironmentVariable("TESRA_RANDOM_TYPING_ROUNDS").toInt(&ok);
    return ok && rounds > 0 ? rounds : 3;
}

// bm25()'s own page for an expression, ties broken as the page breaks them, and its count of every match.
struct Expected {
    QStringList uids;
    qint64 count = 0;
};

Expected bm25Of(sql::Database& db, const QString& expression, int limit) {
    Expected expected;
    sql::Statement ranked = db.prepare(
        QStringLiteral(
            "SELECT r.uid FROM tesras_fts JOIN tesras r ON r.rowid = tesras_fts.rowid WHERE tesras_fts MATCH ?1 "
            "ORDER BY bm25(tesras_fts, %1), r.created_at DESC, r.rowid DESC LIMIT ?2")
            .arg(store::columnWeightsSql()));
    ranked.bind(1, expression).bind(2, qint64(limit));
    while (ranked.step())
        expected.uids << ranked.text(0);
    sql::Statement count = db.prepare(QStringLiteral("SELECT count(*) FROM tesras_fts WHERE tesras_fts MATCH ?1"));
    count.bind(1, expression).step();
    expected.count = count.int64(0);
    return expected;
}

class RandomTypingTest : public SearchTest {
protected:
    int m_next = 0;

    models::Tesra made(RandomTyping& random, int index) {
        models::Tesra tesra = item(QStringLiteral("r%1").arg(index), random.text());
        // Several items a second: ties on the creation time as well as on the score.
        tesra.createdAt = kNow - random.below(400);
        if (random.chance(15)) tesra.title = random.word();
        if (random.chance(10)) tesra.tags = QStringList{random.word()};
        return tesra;
    }

    // A copy, a deletion or a rewrite of an existing item, as the history changes while the user types.
    void edit(RandomTyping& random) {
        const int kind = random.below(3);
        if (kind == 0 || m_next == 0) {
            add(made(random, m_next++));
        } else if (kind == 1) {
            db.deleteItem(QStringLiteral("r%1").arg(random.below(m_next)));
        } else {
            const int index = random.below(m_next);
            add(made(random, index));
        }
    }

    // Between keys the reader learns what it was asked for and guesses the next keystroke, as the idle reads do.
    void idle(RandomTyping& random, const QString& typed) {
        int steps = random.below(4);
        while (steps-- > 0 && store::WordRank::learnWanted(db.connection())) {
        }
        if (typed.size() <= 2 && random.chance(50)) (void)learnTypedPrefix(db, typed);
    }
};

TEST_F(RandomTypingTest, EveryKeystrokesPageAndCountAreBm25sOverEveryMatch) {
    const quint32 firstSeed = seedFromEnvironment(QRandomGenerator::global()->generate());
    const bool replaying = qEnvironmentVariableIsSet("TESRA_RANDOM_TYPING_SEED");
    const int rounds = replaying ? 1 : roundsFromEnvironment();
    for (int round = 0; round < rounds && !HasFailure(); ++round) {
        const quint32 seed = firstSeed + quint32(round);
        SCOPED_TRACE(testing::Message() << "replay with TESRA_RANDOM_TYPING_SEED=" << seed);
        db = store::TesraDb::memory();
        m_next = 0;
        RandomTyping random(seed);

        QList<models::Tesra> history;
        const int size = 50 + random.below(400);
        for (; m_next < size; ++m_next)
            history.append(made(random, m_next));
        db.upsertMany(history);

        for (int query = 0; query < 12 && !HasFailure(); ++query) {
            const QString target = random.target();
            for (qsizetype keys = 1; keys <= target.size() && !HasFailure(); ++keys) {
                const QString typed = target.left(keys);
                const std::optional<QString> expression = detail::ftsExpr(typed);
                if (!expression) continue;
                const int limit = std::array{1, 7, 50}[size_t(random.below(3))];
                SCOPED_TRACE(testing::Message() << "typed \"" << typed.toStdString() << "\" limit " << limit);
                const Expected expected = bm25Of(db.connection(), *expression, limit);
                // The query as typed may find nothing and be retried in another form; compare only what the
                // full-text expression itself answers.
                if (expected.count == 0) continue;
                const PageAndCount page = pageAndCount(db, typed, models::Scope::all, limit, true);
                EXPECT_EQ(uidsOf(page.items), expected.uids);
                EXPECT_EQ(page.count, expected.count);
                if (random.chance(30)) edit(random);
                idle(random, typed);
            }
        }
    }
}

} // namespace
} // namespace tesra::search::test
