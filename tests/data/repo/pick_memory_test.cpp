/*
 * Checks what a recorded pick leaves behind for ranking: the item's use, its link to the query and
 * its link to the application. Each case records one pick into an in-memory database and reads the
 * three factors back through the search functions. With personal ranking off, none of the three
 * may appear.
 */
#include "data/repo/output/pick_memory.h"

#include "data/prefs/preferences.h"
#include "data/search/personal_factors.h"
#include "data/store/tesra_db.h"
#include "fakes/time/manual_time.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::repo;

namespace {

TEST(PickMemory, RemembersUseQueryAndApplicationOnlyWhilePersonalRankingIsOn) {
    struct Case {
        const char* name;
        bool personalRank;
        const char* query;
        std::optional<QString> app;
        bool use;
        bool queryPick;
        bool appPick;
    };
    // A query of two spaces counts as no query, yet the use itself is still learnt. A pick made
    // under invoice march must also be found for invoice, the query each case looks up.
    const QList<Case> cases{
        {"off", false, "invoice", QStringLiteral("mail"), false, false, false},
        {"blank query, no app", true, "  ", std::nullopt, true, false, false},
        {"query", true, "invoice march", std::nullopt, true, true, false},
        {"query and app", true, "invoice", QStringLiteral("mail"), true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each case, so a pick learnt in one cannot show up in the next.
        store::TesraDb db = store::TesraDb::memory();
        const models::Tesra picked{.uid = QStringLiteral("a"),
                                   .createdAt = 1,
                                   .updatedAt = 1,
                                   .tags = {QStringLiteral("Work")},
                                   .content = QStringLiteral("x")};
        db.upsert(picked);
        prefs::Preferences prefs;
        prefs.personalRank = c.personalRank;
        ManualTime time;
        PickMemory memory([&db] { return &db; }, prefs, time);

        memory.record(picked, QString::fromLatin1(c.query), c.app);
        const QStringList uids{QStringLiteral("a")};
        const qint64 now = time.nowSecs();
        EXPECT_EQ(search::useFactors(db, uids, now).contains(QStringLiteral("a")), c.use);
        EXPECT_EQ(search::queryPickFactors(db, QStringLiteral("invoice"), uids, now).contains(QStringLiteral("a")),
                  c.queryPick);
        EXPECT_EQ(search::contextFactors(db, QStringLiteral("mail"), uids, now).contains(QStringLiteral("a")),
                  c.appPick);
    }
}

} // namespace
