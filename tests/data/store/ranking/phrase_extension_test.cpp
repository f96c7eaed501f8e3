#include "ranking_test.h"

using tesra::models::Tesra;
using namespace tesra::store;
using namespace tesra::store::test;

namespace {

// Every match's bm25() score with these column weights.
QList<std::pair<qint64, double>> everyMatch(tesra::sql::Database& db, const QString& expression,
                                            const std::vector<double>& weights) {
    QString list;
    for (const double w : weights)
        list += QStringLiteral(", %1").arg(w);
    return scoresOf(db, expression, list).builtin;
}

// Links typed on after a phrase in every way the index can hold them: followed by different words (some of another
// letter), at the end of a text, twice in one text, in the title and the tags beside the body, in capitals, and a
// word the shorter phrase's prefix matches that the longer does not ("pythonic"). The odd ones are rare, as they
// are in a real history.
Tesra linkItem(int i) {
    static const char* const texts[] = {
        "read docs.python.org/3/library/os.html now",
        "docs.python.org/3/library/re.html then docs.python.org/3/library/sys.html",
        "see DOCS.Python.Org/3/library/json.html",
        "docs.python.org/3/library/io.html",
    };
    static const char* const rare[] = {
        "docs pythonic org and docs.python.ok",
        "ends with docs.python",
        "docs.python.org/3/l docs.python.org/3/language",
        "docs.python.org docs.python.org/3/the tutorial and the docs.python.org/3/ index",
        "docs.python.org/3/library/le.html",
    };
    Tesra t = textItem(QStringLiteral("link%1").arg(i), QString::fromUtf8(texts[i % 4]), i);
    if (i % 40 % 4 == 3 && i % 40 < 20) t.content = QString::fromUtf8(rare[i % 40 / 4]);
    if (i % 5 == 0) t.title = QStringLiteral("docs.python.org/3/library reference");
    if (i % 7 == 0) t.tags = {QStringLiteral("docs.python.org")};
    return t;
}

class PhraseExtensionTest : public testing::Test {
protected:
    PhraseExtensionTest() {
        QList<Tesra> items;
        for (int i = 0; i < 240; ++i)
            items.append(linkItem(i));
        for (int i = 0; i < 60; ++i)
            items.append(
                textItem(QStringLiteral("other%1").arg(i), QStringLiteral("of on or org python docs"), 500 + i));
        writer.upsertMany(items);
    }

    tesra::test::TempDir dir;
    QString path = dir.file(QStringLiteral("tesras.db"));
    TesraDb writer = TesraDb::open(path);
};

// A phrase typed on from a known one ("docs.python.o" after "docs.python.") is learnt from the known phrase's rows
// and the exact phrases of the words that follow it, and ranks exactly as bm25() ranks every match: also after the
// history changed under the known phrase, and then kept current as it changes again. Where the known phrase's rows
// hold many hits the longer one does not have, or with weights that do not add up exactly, it is walked instead,
// with the same result.
TEST_F(PhraseExtensionTest, APhraseTypedOnRanksFromTheShorterPhrasesRowsAsBm25) {
    struct Case {
        const char* known;
        const char* asked;
        bool extended;
    };
    // Rows read from their text: "docs pythonic", "docs.python.ok", a phrase at the end of a text, "/3/l" alone; a
    // separator typed after a word adds no token, and the phrase is the known one. Walked
    // instead: many rows with the shorter phrase's tags, a word after it of another letter, or nothing after it.
    const Case cases[] = {
        {R"("docs.python."*)", R"("docs.python.o"*)", true},
        {R"("docs.python.o"*)", R"("docs.python.or"*)", true},
        {R"("docs.python.or"*)", R"("docs.python.org"*)", true},
        {R"("docs.python.org/3/"*)", R"("docs.python.org/3/l"*)", true},
        {R"("docs.python.org/3/l"*)", R"("docs.python.org/3/li"*)", true},
        {R"("docs.python"*)", R"("docs.python."*)", true},
        {R"("docs.python.org/3"*)", R"("docs.python.org/3/"*)", true},
        {R"("docs.python.org"*)", R"("docs.python.org/3"*)", false},
        {R"("docs.python.org/3/l"*)", R"("docs.python.org/3/la"*)", false},
        {R"("docs.python.org/3/library/"*)", R"("docs.python.org/3/library/o"*)", false},
        {R"("docs."*)", R"("docs.p"*)", false},
        {R"("docs.python.org/3/"*)", R"("docs.python.org/3/t"*)", false},
        {R"("docs.python.org"*)", R"("docs.python.zz"*)", false},
        {R"("python"*)", R"("python.org"*)", false},
    };
    const std::vector<double> halves{0.0, 14.5, 10.0, 3.0, 5.0};
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "the history changed after the shorter phrase was learnt" : "as learnt");
        for (const Case& c : cases) {
            for (const std::vector<double>* weights : {&kWeights, &halves}) {
                const QString asked = QString::fromUtf8(c.asked);
                for (const int limit : {1, 3, 40}) {
                    SCOPED_TRACE(testing::Message() << c.known << " then " << c.asked << " limit " << limit
                                                    << (weights == &halves ? " weights not whole" : ""));
                    TesraDb fresh = TesraDb::openReader(path);
                    tesra::sql::Database& db = fresh.connection();
                    {
                        const Savepoint snapshot(db);
                        (void)WordRank::bestOfPrefix(db, QString::fromUtf8(c.known), *weights, 1);
                    }
                    if (changed) {
                        writer.upsert(textItem(QStringLiteral("late%1").arg(limit),
                                               QStringLiteral("docs.python.org/3/library docs.python.on"), 900));
                        writer.deleteItem(QStringLiteral("link%1").arg(limit));
                        writer.upsert(linkItem(limit + 1).copyWith({.content = QStringLiteral("docs.python.ok")}));
                    }
                    const qint64 extensions = WordRank::prefixExtensions(db);
                    expectRankedAsBm25(db, asked, *weights, limit, everyMatch(db, asked, *weights));
                    EXPECT_EQ(WordRank::prefixExtensions(db) - extensions, c.extended && weights == &kWeights ? 1 : 0);
                    // Learnt, it is kept current through the next change like any typed term.
                    while (WordRank::learnWanted(db)) {
                    }
                    writer.upsert(textItem(QStringLiteral("later%1").arg(limit),
                                           QStringLiteral("docs.python.org/3/library/os.html"), 950));
                    writer.deleteItem(QStringLiteral("link%1").arg(limit + 6));
                    expectRankedAsBm25(db, asked, *weights, limit, everyMatch(db, asked, *weights));
                }
            }
        }
    }
}

// Typed letter by letter on one connection, each keystroke extending the last (and walking again the exact phrases
// the one before walked), with the history changing between some of them: every page and count is bm25()'s.
TEST_F(PhraseExtensionTest, TypingAPhraseOnRanksEachKeystrokeAsBm25WhileTheHistoryChanges) {
    TesraDb reader = TesraDb::openReader(path);
    tesra::sql::Database& db = reader.connection();
    const QString typed = QStringLiteral("docs.python.org/3/library");
    const qint64 before = WordRank::prefixExtensions(db);
    for (qsizetype n = 1; n <= typed.size(); ++n) {
        const QString expression = u'"' + typed.left(n) + QStringLiteral("\"*");
        SCOPED_TRACE(expression.toStdString());
        if (n % 5 == 0) {
            writer.upsert(textItem(QStringLiteral("typed%1").arg(n),
                                   QStringLiteral("docs.python.org/3/library/%1.html docs.python.org").arg(n), n));
            writer.deleteItem(QStringLiteral("link%1").arg(n));
        }
        for (const int limit : {2, 40})
            expectRankedAsBm25(db, expression, kWeights, limit, everyMatch(db, expression, kWeights));
        while (WordRank::learnWanted(db)) {
        }
    }
    EXPECT_GT(WordRank::prefixExtensions(db), before);
}

} // namespace
