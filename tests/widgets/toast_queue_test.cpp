/*
 * Runs the toast queue on a manual clock, so timers fire exactly when a test moves the time. A
 * toast is identified by its shared handle and not by its fields, and one handle may stand in the
 * list more than once. Each showing has its own timer, and the changed signal is counted to show
 * that a timer or dismissal which finds nothing stays silent. The last test checks the colours of
 * the severities in both themes.
 */
#include "widgets/toast_queue.h"

#include "fakes/time/manual_time.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tesra::widgets {
namespace {

using namespace std::chrono_literals;

// Declaration order matters: the queue takes the clock and the spy watches the queue, so each is
// built after what it uses and destroyed before it.
struct ToastQueueFixture : testing::Test {
    ManualTime time;
    ToastQueue queue{time};
    QSignalSpy changes{&queue, &ToastQueue::changed};
};

TEST_F(ToastQueueFixture, SameMessageTwiceShowsTwiceAndEachTimerRemovesOne) {
    auto copied = std::make_shared<const ToastMsg>(ToastMsg{.text = QStringLiteral("Copied to clipboard")});
    queue.show(copied);
    time.advance(1000);
    queue.show(copied);
    EXPECT_EQ(queue.items(), (QList<ToastHandle>{copied, copied}));
    EXPECT_EQ(changes.count(), 2);

    time.advance(1400); // the first timer (2400 ms) fires
    EXPECT_EQ(queue.items().size(), 1);
    time.advance(1000);
    EXPECT_TRUE(queue.items().isEmpty());
    // Two showings and two removals by timer, one signal each.
    EXPECT_EQ(changes.count(), 4);
}

TEST_F(ToastQueueFixture, EqualFieldsAreStillTwoMessages) {
    const auto a = queue.show(ToastMsg{.text = QStringLiteral("Deleted")});
    const auto b = queue.show(ToastMsg{.text = QStringLiteral("Deleted")});
    queue.dismiss(b);
    EXPECT_EQ(queue.items(), QList<ToastHandle>{a});
    EXPECT_TRUE(queue.contains(a));
    EXPECT_FALSE(queue.contains(b));
}

TEST_F(ToastQueueFixture, DismissRemovesTheFirstEntryOnlyAndIsSilentWhenAbsent) {
    const auto twice = queue.show(ToastMsg{.text = QStringLiteral("Kept")});
    const auto other = queue.show(ToastMsg{.text = QStringLiteral("Other")});
    // The list is now twice, other, twice. Dismissing takes the entry at the front and leaves the
    // later one in its place.
    queue.show(twice);
    changes.clear();
    queue.dismiss(twice);
    EXPECT_EQ(queue.items(), (QList<ToastHandle>{other, twice}));
    EXPECT_EQ(changes.count(), 1);

    queue.dismiss(std::make_shared<const ToastMsg>());
    EXPECT_EQ(changes.count(), 1) << "dismissing a message that is not shown notifies nobody";
}

TEST_F(ToastQueueFixture, DurationsAreHonouredAndLateTimersAreSilent) {
    // All three are shown at time 0, so they are due at 2400 (the default), 5000 and 8000 ms; the
    // advances below add up to those moments.
    const auto plain = queue.show(ToastMsg{.text = QStringLiteral("Copied")});
    const auto undo = queue.show(ToastMsg{
        .text = QStringLiteral("Deleted"), .actionLabel = QStringLiteral("Undo"), .onAction = [] {}, .duration = 5s});
    const auto nudge = queue.show(ToastMsg{.text = QStringLiteral("Sync"), .duration = 8s});
    time.advance(2399);
    EXPECT_EQ(queue.items().size(), 3);
    time.advance(1);
    EXPECT_EQ(queue.items(), (QList<ToastHandle>{undo, nudge}));
    queue.dismiss(undo); // as its action would
    // Drops the signal of the dismissal above, so the count that follows covers the timers alone.
    changes.clear();
    time.advance(2600); // undo's own timer fires now and finds nothing
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(queue.items(), QList<ToastHandle>{nudge});
    time.advance(3000);
    EXPECT_TRUE(queue.items().isEmpty());
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(ToastQueueFixture, AStaleTimerNeverCutsALaterShowingShort) {
    const auto msg = std::make_shared<const ToastMsg>(ToastMsg{.text = QStringLiteral("Copied")});
    queue.show(msg); // due at 2400
    time.advance(500);
    queue.dismiss(msg); // its timer is now stale
    time.advance(1500);
    queue.show(msg);   // due at 4400
    time.advance(400); // 2400: the stale timer fires
    EXPECT_TRUE(queue.contains(msg)) << "the second showing keeps its full duration";
    // Now at 4399, one millisecond before the second showing is due.
    time.advance(1999);
    EXPECT_TRUE(queue.contains(msg));
    time.advance(1);
    EXPECT_FALSE(queue.contains(msg));
}

TEST(ToastColours, WarningAndDangerHaveTintedBordersOthersShareTheRaisedSurface) {
    for (const auto* set : {&theme::TesraColors::dark(), &theme::TesraColors::light()}) {
        const auto& c = *set;
        SCOPED_TRACE(c.isDark ? "dark" : "light");
        for (auto s : {ToastSeverity::success, ToastSeverity::accent, ToastSeverity::neutral}) {
            EXPECT_EQ(toastColors(s, c).background, c.surfaceRaised);
            EXPECT_EQ(toastColors(s, c).border, c.border);
        }
        EXPECT_EQ(toastColors(ToastSeverity::success, c).icon, c.success);
        EXPECT_EQ(toastColors(ToastSeverity::accent, c).icon, c.accent);
        EXPECT_EQ(toastColors(ToastSeverity::neutral, c).icon, c.textSecondary);
        const auto warning = toastColors(ToastSeverity::warning, c);
        EXPECT_EQ(warning.background, c.warningBg);
        // rgb() ignores the alpha, so the tint's base colour and its opacity are checked apart.
        // The opacity gets a tolerance because a colour channel is stored in whole steps.
        EXPECT_EQ(warning.border.rgb(), c.warning.rgb());
        EXPECT_NEAR(warning.border.alphaF(), 0.35, 0.003);
        const auto danger = toastColors(ToastSeverity::danger, c);
        EXPECT_EQ(danger.icon, c.dangerText);
        EXPECT_EQ(danger.background, c.dangerBg);
        EXPECT_EQ(danger.border.rgb(), c.danger.rgb());
        EXPECT_NEAR(danger.border.alphaF(), 0.4, 0.003);
    }
}

} // namespace
} // namespace tesra::widgets
