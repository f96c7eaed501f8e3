/*
 * Types the same texts into two ranked windows over one store, one reading through the store's own
 * connection and one through the worker's reader. Both must show the same uids and match counts,
 * first while the worker has yet to learn the typed words and again once it knows them.
 */
#include "data/repo/results/wanted_terms.h"

#include "data/prefs/preferences.h"
#include "data/repo/results/vector_index.h"
#include "data/repo/results/worker_store_reader.h"
#include "data/search/query_page.h"
#include "data/search/search_tuning.h"
#include "data/store/ranking/word_rank.h"
#include "data/store/savepoint.h"
#include "data/store/tesra_db.h"
#include "fakes/time/manual_time.h"

#include "support/coro.h"
#include "support/ranked_window.h"
#include "support/temp_dir.h"

#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::repo;
using models::Scope;
using models::SortMode;
using tesra::test::await;

namespace {

constexpr qint64 kNow = 1'700'000'000;

QList<models::Tesra> history() {
    const QStringList words{"server", "serial", "network", "timeout", "tiles", "the", "sea", "docs", "python"};
    QList<models::Tesra> items;
    for (int i = 0; i < 400; ++i) {
        QStringList text;
        // Texts run from 1 to 11 words. The step of 5 visits all nine words before repeating one,
        // so item 1 reads "docs timeout", and the longest texts hold some words twice.
        for (int w = 0; w <= i % 11; ++w)
            text << words[(i * 7 + w * 5) % words.size()];
        const QString content = text.join(u' ');
        // Zero-padded so that uids sort as text in the order of their numbers; u000 is the newest
        // and each next one is a minute older.
        items.append(models::Tesra{.uid = QStringLiteral("u%1").arg(i, 3, 10, QChar(u'0')),
                                   .createdAt = kNow - i * 60,
                                   .updatedAt = kNow - i * 60,
                                   .byteSize = content.toUtf8().size(),
                                   .content = content,
                                   .preview = content.left(40)});
    }
    return items;
}

// Whether the reader's connection keeps the rows of every one of the typed terms.
bool knowsAll(WorkerStoreReader& reader, const QStringList& terms) {
    // Asked through the reader, so that the answer comes from its connection and not from the
    // test's db.
    return await(store::readStore<bool>(reader, [terms](store::TesraDb& store) {
        return std::all_of(terms.begin(), terms.end(), [&store](const QString& term) {
            return store::WordRank::knowsPrefix(store.connection(), term, search::relevanceWeights());
        });
    }));
}

// Words typed into the window are shown at once, ranked as the store's own connection ranks every match, without
// the worker learning them first; between reads it learns them, and pages stay the same.
struct WantedTermsTest : testing::Test, test::WindowStore {
    WantedTermsTest() : WindowStore(kNow) { db.bulkLoad(history(), {}); }
};

TEST_F(WantedTermsTest, TermsAWindowMetUnknownAreLearntBetweenReads) {
    WorkerStoreReader reader(path, std::make_unique<WantedTerms>(nullptr));
    store::InlineStoreReader inlineReader(db);
    test::RankedWindow synchronous(inlineReader, vectors, tuning, prefs, time);
    test::RankedWindow worker(reader, vectors, tuning, prefs, time);
    // Each text ends in an unfinished word, so it is matched as a prefix.
    const char* const typed[] = {"ser", "serv", "network ti", "network tim"};
    const auto bothShow = [&](const char* when) {
        SCOPED_TRACE(when);
        for (const char* text : typed) {
            SCOPED_TRACE(text);
            for (test::RankedWindow* w : {&synchronous, &worker})
                await(w->window.setQuery(QString::fromUtf8(text), Scope::all, std::nullopt, std::nullopt,
                                         SortMode::relevance));
            EXPECT_EQ(worker.uids(), synchronous.uids());
            EXPECT_EQ(worker.window.matchCount(), synchronous.window.matchCount());
        }
    };
    bothShow("first typed");
    // The distinct words of the four texts in the quoted prefix form of a full-text query.
    const QStringList terms{R"("ser"*)", R"("serv"*)", R"("network"*)", R"("ti"*)", R"("tim"*)"};
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // knowsAll is itself a read, and learning happens between reads, so each try first
            // leaves a pause.
            QTest::qWait(20);
            return knowsAll(reader, terms);
        },
        10'000));
    // The ranking now has the learnt rows to draw on, and the pages must not change for it.
    bothShow("learnt");
}

} // namespace
