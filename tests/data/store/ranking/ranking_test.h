#pragma once

#include "data/sqlite/statement.h"
#include "data/store/ranking/column_weights.h"
#include "data/store/ranking/prefix_ranking.h"
#include "data/store/ranking/word_rank.h"
#include "data/store/savepoint.h"
#include "data/store/store_fixture.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

// What the ranking tests compare the prefix memory with: every match's bm25() score, and the page cut from them.
namespace tesra::store::test {

// Every matching row's score from bm25() and from tesra_bm25(), by rowid, for one expression and weighting.
struct Scores {
    QList<std::pair<qint64, double>> builtin;
    QList<std::pair<qint64, double>> ours;
};

inline Scores scoresOf(sql::Database& db, const QString& expression, const QString& weights) {
    Scores scores;
    for (const auto& [function, out] :
         {std::pair{QStringLiteral("bm25"), &scores.builtin}, std::pair{QStringLiteral("tesra_bm25"), &scores.ours}}) {
        sql::Statement st = db.prepare(QStringLiteral("SELECT rowid, %1(tesras_fts%2) FROM tesras_fts "
                                                      "WHERE tesras_fts MATCH ?1 ORDER BY rowid")
                                           .arg(function, weights));
        st.bind(1, expression);
        while (st.step())
            out->append({st.int64(0), st.real(1)});
    }
    return scores;
}

// The store's own column weights, as numbers and as bm25()'s trailing arguments.
inline const std::vector<double>& kWeights = columnWeights();
inline const QString kWeightArgs = QStringLiteral(", ") + columnWeightsSql();

// The rows scoring at most the `limit`-th best, ties included, by score then rowid.
inline QList<std::pair<qint64, double>> bestOf(QList<std::pair<qint64, double>> scores, int limit) {
    std::sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    if (limit < scores.size()) {
        const double cut = scores[limit - 1].second;
        scores.removeIf([cut](const auto& row) { return row.second > cut; });
    }
    return scores;
}

inline QList<std::pair<qint64, double>> rankedRows(const std::vector<PhraseCells::Ranked>& rows) {
    QList<std::pair<qint64, double>> pairs;
    for (const PhraseCells::Ranked& row : rows)
        pairs.append({qint64(row.row), row.score});
    return bestOf(pairs, int(pairs.size()));
}

// The page and count the connection gives for the expression now, in a snapshot of its own, against bm25()'s rows
// `all` of every match.
inline void expectRankedAsBm25(sql::Database& db, const QString& expression, const std::vector<double>& weights,
                               int limit, const QList<std::pair<qint64, double>>& all) {
    std::optional<RankedRows> best;
    {
        const Savepoint snapshot(db);
        best = WordRank::rankPrefix(db, expression, weights, limit);
    }
    ASSERT_TRUE(best);
    EXPECT_EQ(best->matches, all.size());
    EXPECT_EQ(rankedRows(best->rows), bestOf(all, limit));
}

inline models::Tesra item(int i, const QString& content) {
    models::Tesra t = textItem(QStringLiteral("u%1").arg(i), content, i);
    if (i % 3 == 0) t.title = QStringLiteral("server notes %1").arg(i);
    if (i % 4 == 0) t.tags = {QStringLiteral("sql"), QStringLiteral("snippet")};
    return t;
}

inline QString contentOf(int i) {
    static const QStringList words{"server", "sea",   "network", "timeout", "quarterly", "report",
                                   "draft",  "alpha", "zulu",    "of",      "the",       "settings"};
    QString text;
    for (int w = 0; w <= (i * 7) % 40; ++w)
        text += words[(i * 5 + w * 3) % words.size()] + u' ';
    return text.trimmed();
}

// Sixty items of the words above, written, with a reader opened on them.
class RankingTest : public testing::Test {
protected:
    RankingTest() {
        QList<models::Tesra> items;
        for (int i = 0; i < 60; ++i)
            items.append(item(i, contentOf(i)));
        writer.upsertMany(items);
        // Opened on the written items, so its memory holds their counts from the start.
        reader.emplace(TesraDb::openReader(path));
    }

    // Writes `count` items from id `first` on, their texts taken from `texts` in turn.
    void writeInTurn(const QStringList& texts, int count, int first) {
        QList<models::Tesra> items;
        for (int i = 0; i < count; ++i)
            items.append(item(first + i, texts[i % texts.size()]));
        writer.upsertMany(items);
    }

    tesra::test::TempDir dir;
    QString path = dir.file(QStringLiteral("tesras.db"));
    TesraDb writer = TesraDb::open(path);
    std::optional<TesraDb> reader;
};

} // namespace tesra::store::test
