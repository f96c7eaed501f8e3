/*
 * Plays key presses, releases and pauses into a PushToTalkGesture on a hand-moved clock and
 * compares the events it delivers with an exact list. A press sends candidate, a long enough hold
 * sends held, and the release then sends stop. A quick tap sends cancel but waits for a second
 * one, which latches the recording until a further tap stops it. The tests call complete() before
 * they reuse the gesture for a fresh start.
 */
#include "platform/voice/push_to_talk_gesture.h"

#include "fakes/time/manual_time.h"

#include <gtest/gtest.h>

namespace tesra::platform {
namespace {

using namespace std::chrono_literals;

// The gesture over manual time: each event is written as "name" plus its keys ("candidate note=false
// app=Editor", "cancel waiting=true").
class PushToTalkGestureTest : public testing::Test {
protected:
    // The gesture is declared last because it is built from the clock and its callbacks use the
    // other members; destruction runs in reverse, so it goes while they still exist.
    ManualTime time;
    QString frontmost = QStringLiteral("Editor");
    QStringList blockedApps;
    QStringList events;
    PushToTalkGesture gesture{{
        .timers = time,
        .frontmostApp = [this] { return frontmost; },
        .blocked = [this](const QString& app) { return blockedApps.contains(app); },
        .deliver =
            [this](const QVariantMap& event) {
                QString text = event.value(QStringLiteral("event")).toString();
                // A QVariantMap iterates in key order, so app is written before note however the
                // event was filled; expected strings must follow that order.
                for (auto it = event.begin(); it != event.end(); ++it)
                    if (it.key() != u"event") text += u' ' + it.key() + u'=' + it.value().toString();
                events.append(text);
            },
    }};
};

TEST_F(PushToTalkGestureTest, HoldTalksAndReleaseStops) {
    gesture.keyDown(false);
    time.advance(100ms);
    gesture.keyDown(false); // auto-repeat
    // The repeated press adds no second candidate, and held still arrives by 300 ms after the
    // first press.
    time.advance(200ms);
    gesture.keyUp();
    EXPECT_EQ(events, (QStringList{"candidate app=Editor note=false", "held", "stop"}));
}

TEST_F(PushToTalkGestureTest, ControlMakesAVoiceNote) {
    gesture.keyDown(true);
    time.advance(300ms);
    gesture.keyUp();
    EXPECT_EQ(events.first(), "candidate app=Editor note=true");
}

TEST_F(PushToTalkGestureTest, DoubleTapLatchesAndTheNextTapStops) {
    gesture.keyDown(false);
    time.advance(80ms);
    gesture.keyUp();
    // The first tap, 80 ms long, is too short for held. The second press comes 200 ms after its
    // release, still inside the wait for a double tap; a gap of 400 ms, tried in
    // AbandonedGestures, is too long.
    time.advance(200ms);
    gesture.keyDown(false);
    gesture.keyUp();
    time.advance(5000ms); // recording hands-free
    gesture.keyDown(false);
    gesture.keyUp();
    EXPECT_EQ(events, (QStringList{"candidate app=Editor note=false", "cancel waiting=true",
                                   "candidate app=Editor note=false", "latched", "stop"}));
    // The next press starts afresh.
    events.clear();
    // After complete() a press counts as a first tap again and sends a candidate, where the tap
    // before it sent stop.
    gesture.complete();
    gesture.keyDown(false);
    EXPECT_EQ(events, (QStringList{"candidate app=Editor note=false"}));
}

TEST_F(PushToTalkGestureTest, AbandonedGestures) {
    struct Case {
        const char* name;
        std::function<void(PushToTalkGesture&, ManualTime&)> play;
        QStringList events;
    };
    const QList<Case> cases{
        {"a chord with another key",
         [](PushToTalkGesture& g, ManualTime& t) {
             g.keyDown(false);
             t.advance(50ms);
             // At 50 ms held has not been sent, so another key means an ordinary chord.
             // waiting=false says no second tap is expected, and neither the pause nor the release
             // adds an event.
             g.otherKey(false);
             t.advance(500ms);
             g.keyUp();
         },
         {"candidate app=Editor note=false", "cancel waiting=false"}},
        {"escape while held",
         [](PushToTalkGesture& g, ManualTime& t) {
             g.keyDown(false);
             t.advance(300ms);
             // The argument true marks the key as escape, which cancels even after held; the
             // release that follows then sends no stop.
             g.otherKey(true);
             g.keyUp();
         },
         {"candidate app=Editor note=false", "held", "cancel waiting=false"}},
        {"a single tap that times out",
         [](PushToTalkGesture& g, ManualTime& t) {
             g.keyDown(false);
             g.keyUp();
             // The wait for a second tap runs out without an event of its own, so the next press
             // shows up as a new candidate instead of a latch.
             t.advance(400ms);
             g.keyDown(false);
         },
         {"candidate app=Editor note=false", "cancel waiting=true", "candidate app=Editor note=false"}},
        {"typing while held keeps recording",
         [](PushToTalkGesture& g, ManualTime& t) {
             g.keyDown(false);
             t.advance(300ms);
             g.otherKey(false);
             g.keyUp();
         },
         {"candidate app=Editor note=false", "held", "stop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one gesture, and some leave it unfinished, such as the timed-out tap
        // whose last press is never released. complete() resets it between cases and must deliver
        // nothing itself, or the exact comparison would fail.
        events.clear();
        gesture.complete();
        c.play(gesture, time);
        EXPECT_EQ(events, c.events);
    }
}

TEST_F(PushToTalkGestureTest, BlockedAppGetsNoCandidate) {
    blockedApps = {QStringLiteral("Editor")};
    gesture.keyDown(false);
    time.advance(300ms);
    gesture.keyUp();
    // Starting from the app asks the same question as a key press. Each attempt sends one blocked,
    // and the hold and release after the first add nothing.
    gesture.begin(false);
    EXPECT_EQ(events, (QStringList{"blocked", "blocked"}));
}

TEST_F(PushToTalkGestureTest, AppStartedGestureRecordsUntilATap) {
    // No key is held and the clock never moves, yet the recording latches; the whole tap that
    // follows gives a single stop.
    gesture.begin(true);
    gesture.keyDown(false);
    gesture.keyUp();
    EXPECT_EQ(events, (QStringList{"candidate app=Editor note=true", "latched", "stop"}));
}

} // namespace
} // namespace tesra::platform
