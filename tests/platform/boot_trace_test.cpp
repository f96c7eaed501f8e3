/*
 * Moves a clock by hand and compares the whole list of marks, so a mark that should have been
 * dropped shows up as clearly as a wrong time. The mark made before begin leaves no entry.
 */
#include "platform/log/boot_trace.h"

#include "fakes/time/manual_time.h"

#include <gtest/gtest.h>

namespace tesra::platform {
namespace {

TEST(BootTrace, MarksElapsedTimeFromTheFirstBeginOnly) {
    ManualTime time;
    BootTrace trace(time);

    trace.mark(QStringLiteral("too early"));
    time.advance(500);
    trace.begin();
    time.advance(120);
    trace.mark(QStringLiteral("repo loaded"));
    time.advance(30);
    // A second begin adds no mark and does not move the zero point: the next mark reads 120 + 30 =
    // 150, where a restarted trace would read 0.
    trace.begin(QStringLiteral("again"));
    trace.mark(QStringLiteral("first frame"));

    EXPECT_EQ(trace.marks(), (QList<BootMark>{{QStringLiteral("begin"), 0},
                                              {QStringLiteral("repo loaded"), 120},
                                              {QStringLiteral("first frame"), 150}}));
}

} // namespace
} // namespace tesra::platform
