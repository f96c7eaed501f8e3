/*
 * Checks how ReminderSweep takes due reminders from the store and hands them to a hook, on a clock
 * that the tests move by hand. The fixture records what the hook receives, so tests can check both
 * how often it ran and with which reminders. Sweeps are set off by startAfterLoad() and a delay,
 * by follow(true) at once, or by calling sweep() directly.
 */
#include "data/repo/output/reminder_sweep.h"

#include "data/prefs/preferences.h"
#include "data/store/tesra_db.h"
#include "fakes/time/manual_time.h"

#include <gtest/gtest.h>

using namespace tesra;
using namespace tesra::repo;

namespace {

class ReminderSweepTest : public testing::Test {
protected:
    ReminderSweepTest() {
        prefs.reminders = true;
        onDue = [this](const QList<models::Reminder>& due) { handed.append(due); };
    }

    store::TesraDb db = store::TesraDb::memory();
    bool open = true;
    prefs::Preferences prefs;
    ManualTime time;
    ReminderSweep::DueHook onDue;
    // Holds one inner list per hook call, so its size counts deliveries, not reminders.
    QList<QList<models::Reminder>> handed;
    // Declared last because it is built from the members above. At that point onDue is still
    // empty, and tests later change it, prefs and open, so the sweep has to see the members
    // themselves, not copies. A null store stands for a closed one.
    ReminderSweep sweep{[this] { return open ? &db : nullptr; }, prefs, time, time, onDue};
};

TEST_F(ReminderSweepTest, OverdueReminderIsHandedOutOnceShortlyAfterLoad) {
    const qint64 overdue = *sweep.addReminder(QStringLiteral("a"), time.nowMs() - 60'000);
    const qint64 later = *sweep.addReminder(QStringLiteral("b"), time.nowMs() + 100'000);

    sweep.startAfterLoad();
    // One millisecond short of 5 s nothing has run; the next step reaches the first sweep.
    time.advance(4'999);
    EXPECT_TRUE(handed.isEmpty());
    time.advance(1);
    ASSERT_EQ(handed.size(), 1);
    ASSERT_EQ(handed[0].size(), 1);
    EXPECT_EQ(handed[0][0].id, overdue);
    EXPECT_TRUE(sweep.remindersFor(QStringLiteral("a")).isEmpty()) << "marked fired before the hook ran";

    // The periodic sweep reports the later one when it falls due, and nothing twice.
    time.advance(90'000);
    // The clock stands at 95 s, 5 s before the second reminder is due; the next step takes it to
    // 140 s.
    EXPECT_EQ(handed.size(), 1);
    time.advance(45'000);
    ASSERT_EQ(handed.size(), 2);
    EXPECT_EQ(handed[1][0].id, later);
    time.advance(450'000);
    EXPECT_EQ(handed.size(), 2);
}

TEST_F(ReminderSweepTest, NothingIsSweptWithoutTheSettingTheStoreOrTheHook) {
    struct Case {
        const char* name;
        bool reminders;
        bool storeOpen;
        bool hook;
    };
    const QList<Case> cases{
        {"reminders off", false, true, true},
        {"store closed", true, false, true},
        {"no hook", true, true, false},
    };
    // Already due by 1 ms, so in each row the one missing condition is all that holds it back.
    sweep.addReminder(QStringLiteral("a"), time.nowMs() - 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.reminders = c.reminders;
        open = c.storeOpen;
        if (!c.hook) onDue = nullptr;
        sweep.sweep();
        EXPECT_TRUE(handed.isEmpty());
        prefs.reminders = true;
        open = true;
        onDue = [this](const QList<models::Reminder>& due) { handed.append(due); };
    }
    EXPECT_EQ(sweep.remindersFor(QStringLiteral("a")).size(), 1) << "still open for the next sweep";
}

TEST_F(ReminderSweepTest, TurningOffStopsTheSweepAndTurningOnSweepsAtOnce) {
    sweep.startAfterLoad();
    prefs.reminders = false;
    sweep.follow(false);
    // Falls due during the long advance below, so a sweep still running would hand it out.
    sweep.addReminder(QStringLiteral("a"), time.nowMs() + 1'000);
    prefs.reminders = true; // the preference alone does not restart a stopped sweep
    time.advance(600'000);
    EXPECT_TRUE(handed.isEmpty());
    EXPECT_FALSE(sweep.running());

    sweep.follow(true);
    // No time passes after follow(true), so the delivery comes from the call itself and not from a
    // timer.
    EXPECT_EQ(handed.size(), 1);
    EXPECT_TRUE(sweep.running());
}

TEST_F(ReminderSweepTest, AFailingStoreNeitherEndsTheSweepNorLosesAReminder) {
    const qint64 first = *sweep.addReminder(QStringLiteral("a"), time.nowMs() - 2);
    const qint64 second = *sweep.addReminder(QStringLiteral("b"), time.nowMs() - 1);
    // SQLite aborts updates of the second reminder's row alone, so the first can still be marked
    // as fired in the same sweep.
    db.connection().exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON reminders WHEN NEW.id = %1 "
                                        "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END")
                             .arg(second));
    sweep.follow(true);
    ASSERT_EQ(handed.size(), 1);
    EXPECT_EQ(handed[0], (QList<models::Reminder>{{first, QStringLiteral("a"), time.nowMs() - 2, std::nullopt}}));

    db.connection().exec(QStringLiteral("DROP TRIGGER refuse"));
    time.advance(45'000);
    ASSERT_EQ(handed.size(), 2);
    // The reminder that could not be marked was held back, and a later sweep delivers it once
    // updates work again.
    EXPECT_EQ(handed[1].first().id, second);
}

TEST_F(ReminderSweepTest, WithoutAStoreRemindersAreNone) {
    open = false;
    // The result is an empty optional here, so it may be dereferenced only when the store is open,
    // as in the tests above.
    EXPECT_FALSE(sweep.addReminder(QStringLiteral("a"), 1));
    EXPECT_TRUE(sweep.remindersFor(QStringLiteral("a")).isEmpty());
}

} // namespace
