#include "data/sync/engine/pulled_writer.h"

#include "data/store/sync_records.h"
#include "data/store/tesra_db.h"

#include "engine_fixture.h"

#include <gtest/gtest.h>

using namespace tesra;
using sync::PulledWriter;
using tesra::test::textItem;

namespace {

// A page under way gives way to the UI thread's write: it is rolled back, the write goes first, and the page is
// then weighed and written whole against what that write left. A UI thread that keeps asking is given way to a
// few times only, so the page still lands.
TEST(PulledWriterTest, APageGivesWayToTheUiThreadsWriteAndIsThenWrittenWhole) {
    struct Case {
        const char* name;
        int askedOnCheck; // the check inside the page at which the UI thread asks, each attempt; 0: never
        bool keepsAsking;
        int stepsAside;
    };
    for (const Case& c : {Case{"asked once, mid-page", 3, false, 1}, Case{"never asked", 0, false, 0},
                          Case{"asked again and again", 2, true, PulledWriter::kGiveWays}}) {
        SCOPED_TRACE(c.name);
        store::TesraDb db = store::TesraDb::memory();
        db.upsert(textItem(QStringLiteral("edited"), 10, QStringLiteral("before")));
        const QList<models::Tesra> page{textItem(QStringLiteral("a"), 20, QStringLiteral("pulled a")),
                                        textItem(QStringLiteral("edited"), 20, QStringLiteral("pulled edit")),
                                        textItem(QStringLiteral("b"), 20, QStringLiteral("pulled b"))};
        int checks = 0;
        bool asking = c.askedOnCheck > 0;
        int stepsAside = 0;
        const auto uiWaits = [&] { return asking && ++checks == c.askedOnCheck; };
        // The write the page gave way to: an edit made here, newer than the pulled copy.
        const auto stepAside = [&] {
            ++stepsAside;
            checks = 0;
            asking = c.keepsAsking;
            if (stepsAside == 1)
                db.upsert(textItem(QStringLiteral("edited"), 30, QStringLiteral("edited here")), false, true);
        };
        const PulledWriter::Applied applied = PulledWriter::writePage(db, page, {}, uiWaits, stepAside);
        EXPECT_EQ(stepsAside, c.stepsAside);
        EXPECT_TRUE(applied.wrote);
        EXPECT_EQ(db.getByUid(QStringLiteral("a"))->content, u"pulled a");
        EXPECT_EQ(db.getByUid(QStringLiteral("b"))->content, u"pulled b");
        EXPECT_EQ(db.getByUid(QStringLiteral("edited"))->content, c.stepsAside > 0 ? u"edited here" : u"pulled edit");
        EXPECT_EQ(db.allRows().size(), 3);
        EXPECT_EQ(db.pendingCount(), c.stepsAside > 0 ? 1 : 0);
    }
}

} // namespace
