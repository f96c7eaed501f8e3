/*
 * Tests the onboarding step that asks for the accessibility permission, and the watcher that polls
 * for the grant. The watcher is tested first, over a scripted check and a manual clock, for its
 * limit of 180 checks, slow answers and cancelling. The step then runs on a fake host that answers
 * the trust question from a field the tests change midway, as if the user had granted the
 * permission. Callbacks count the moves to the next step and record the window's on-top changes.
 */
#include "ui/onboarding/accessibility_step.h"

#include "fakes/time/manual_time.h"
#include "platform/fake/fake_host.h"
#include "support/coro.h"
#include "theme/tesra_theme.h"
#include "ui/onboarding/accessibility_grant_watcher.h"
#include "ui/onboarding/screen_support.h"

#include <QLabel>

namespace tesra::ui {
namespace {

using test::enabled;
using test::press;
using test::text;

const QString kInput = QStringLiteral("tesra/input");
const QString kTrusted = QStringLiteral("accessibilityTrusted");

// The watcher over a check the test scripts: how long each answer takes on the manual clock and what it says.
class GrantWatcherTest : public testing::Test {
protected:
    // Moves the clock in small steps, letting each resumed check run on.
    void advance(std::chrono::milliseconds by) {
        // The last step is cut to what is left: 250 ms is run as 100, 100 and 50. Events are
        // handled after each step, so a resumed check can finish before the clock moves again.
        for (auto left = by; left.count() > 0; left -= std::chrono::milliseconds(100)) {
            time.advance(std::min(left, std::chrono::milliseconds(100)));
            QCoreApplication::processEvents();
        }
    }

    AccessibilityGrantWatcher watcher{[this](bool) -> QCoro::Task<bool> {
                                          ++checks;
                                          if (answerAfterMs > 0)
                                              co_await time.sleep(std::chrono::milliseconds(answerAfterMs));
                                          // With grantAt at 4, checks 1 to 3 answer false and the
                                          // fourth true. The second condition is needed for 0,
                                          // since checks >= 0 would hold from the start.
                                          co_return checks >= grantAt&& grantAt > 0;
                                      },
                                      [this] { ++grants; }, time};
    ManualTime time;
    int checks = 0;
    int grantAt = 0; // the check that first answers true; 0: never
    int answerAfterMs = 0;
    int grants = 0;
};

TEST_F(GrantWatcherTest, GivesUpSilentlyAfter180FailedChecks) {
    watcher.start();
    // Checks run once a second, the first at 1 s, so after 179 s one is still to come.
    advance(std::chrono::seconds(179));
    EXPECT_TRUE(watcher.polling());
    advance(std::chrono::seconds(1));
    EXPECT_EQ(checks, 180);
    EXPECT_FALSE(watcher.polling());
    advance(std::chrono::seconds(30));
    EXPECT_EQ(checks, 180);
    EXPECT_EQ(grants, 0);
}

TEST_F(GrantWatcherTest, CallsOnGrantedOnceAndStops) {
    grantAt = 4;
    watcher.start();
    // The grant comes at 4 s; the 6 s left over would reveal a further check or a second callback.
    advance(std::chrono::seconds(10));
    EXPECT_EQ(checks, 4);
    EXPECT_EQ(grants, 1);
    EXPECT_FALSE(watcher.polling());
}

TEST_F(GrantWatcherTest, ASlowCheckIsNotOverlappedAndItsSkippedTicksDoNotCount) {
    answerAfterMs = 2500;
    watcher.start();
    advance(std::chrono::seconds(6));
    // Checks start at 1 s and 4 s (ticks at 2 s and 3 s find the first still running); the second still runs.
    EXPECT_EQ(checks, 2);
    // Two checks have started but one has finished, so the count goes down when a check fails, not
    // when it starts.
    EXPECT_EQ(watcher.remaining(), 179);
    watcher.start();
    EXPECT_EQ(watcher.remaining(), 180) << "a new start counts afresh";
    // The check still running is let finish, so it does not outlive the clock it sleeps on.
    watcher.cancel();
    advance(std::chrono::seconds(3));
}

TEST_F(GrantWatcherTest, AnAnswerAfterCancelDoesNothing) {
    grantAt = 1;
    answerAfterMs = 500;
    watcher.start();
    // The check starts at 1 s and would answer true at 1.5 s, so the cancel falls between question
    // and answer.
    advance(std::chrono::seconds(1));
    ASSERT_EQ(checks, 1);
    watcher.cancel();
    watcher.cancel(); // safe when idle
    advance(std::chrono::seconds(5));
    EXPECT_EQ(grants, 0);
}

// The step on the fake host, as on macOS, where a system page grants the permission.
class AccessibilityStepTest : public testing::Test {
protected:
    void SetUp() override {
        new theme::TesraTheme(&window, theme::TesraColors::light());
        window.resize(520, 560);
        window.show();
        // The answer is read from the field at the time of each call, so a test can grant the
        // permission while the step is polling. The prompt argument is kept to tell silent checks
        // from those that may show the system dialog.
        host.answerWith(kInput, kTrusted, [this](const QVariant& args) {
            prompts << args.toMap().value(QStringLiteral("prompt")).toBool();
            return QVariant(trusted);
        });
        host.answer(kInput, QStringLiteral("openAccessibilitySettings"), QVariant());
        host.answer(QStringLiteral("tesra/activate"), QStringLiteral("activate"), QVariant());
    }
    AccessibilityStep* open(platform::HostOs os = platform::HostOs::MacOs) {
        auto* step = new AccessibilityStep({.host = &host,
                                            .os = os,
                                            .timers = &time,
                                            .setAlwaysOnTop = [this](bool onTop) -> QCoro::Task<void> {
                                                onTopCalls << onTop;
                                                // The co_return makes this lambda a coroutine, as
                                                // the Task return type needs, although it has
                                                // nothing to wait for.
                                                co_return;
                                            },
                                            .onNext = [this] { ++nexts; }},
                                           &window);
        // The window has no layout, so the step would not take its size by itself.
        step->resize(window.size());
        return step;
    }
    [[nodiscard]] qsizetype callsTo(const char* method) const {
        return host.callsTo(kInput, QString::fromLatin1(method)).size();
    }

    QWidget window;
    ManualTime time;
    platform::FakeHost host;
    bool trusted = false;
    QList<bool> prompts;
    QList<bool> onTopCalls;
    int nexts = 0;
};

TEST_F(AccessibilityStepTest, MovesOnAtStartOnlyWhenAlreadyTrustedOnMacAndAlwaysOnLinux) {
    const struct {
        platform::HostOs os;
        bool trusted;
        int nexts;
    } cases[] = {{platform::HostOs::MacOs, true, 1},
                 {platform::HostOs::MacOs, false, 0},
                 {platform::HostOs::Linux, false, 1},
                 {platform::HostOs::Linux, true, 1}};
    for (const auto& c : cases) {
        nexts = 0;
        prompts.clear();
        trusted = c.trusted;
        AccessibilityStep* step = open(c.os);
        tesra::test::await(step->routeAtStart());
        EXPECT_EQ(nexts, c.nexts) << c.trusted;
        // The question is asked once on Linux too, although the answer does not change the outcome
        // there.
        EXPECT_EQ(prompts, QList<bool>{false}) << "asked without the system prompt";
        delete step;
    }
}

TEST_F(AccessibilityStepTest, NamesThePasteChordThePlatformsWay) {
    for (const auto& [os, chord] :
         {std::pair{platform::HostOs::MacOs, "\u2318V"}, std::pair{platform::HostOs::Linux, "Ctrl+V"}}) {
        AccessibilityStep* step = open(os);
        // The character after the chord must open a tag in the label's markup, so a longer chord
        // that merely starts the same way does not pass.
        EXPECT_TRUE(test::child<QLabel>(step, "accessibilityNote")->text().contains(QString::fromUtf8(chord) + u'<'))
            << chord;
        delete step;
    }
}

TEST_F(AccessibilityStepTest, AGrantWhilePollingPutsTheWindowOnTopActivatesAndMovesOn) {
    AccessibilityStep* step = open();
    press(step, "accessibilityOpen");
    ASSERT_SOON(step->settingsOpened());
    // The window gives up its place on top before the settings page opens, and gets it back once
    // the grant is seen.
    EXPECT_EQ(onTopCalls, QList<bool>{false}) << "System Settings may come in front";
    EXPECT_EQ(callsTo("openAccessibilitySettings"), 1);
    EXPECT_EQ(prompts, QList<bool>{true});
    EXPECT_EQ(text(step, "accessibilitySkip"), QStringLiteral("Done, continue"));
    EXPECT_TRUE(step->watcher().polling());

    // Three seconds of polling without a grant must not move on. The field then changes, and the
    // check at the fourth second finds it.
    time.advance(std::chrono::seconds(3));
    EXPECT_EQ(nexts, 0);
    trusted = true;
    time.advance(std::chrono::seconds(1));
    ASSERT_SOON_EQ(nexts, 1);
    EXPECT_EQ(onTopCalls, (QList<bool>{false, true}));
    EXPECT_EQ(host.callsTo(QStringLiteral("tesra/activate"), QStringLiteral("activate")).size(), 1);
    EXPECT_FALSE(step->watcher().polling());
}

TEST_F(AccessibilityStepTest, OpeningWhenAlreadyTrustedMovesOnWithoutTouchingTheWindow) {
    trusted = true;
    AccessibilityStep* step = open();
    press(step, "accessibilityOpen");
    ASSERT_SOON_EQ(nexts, 1);
    EXPECT_TRUE(onTopCalls.isEmpty());
    // The check made on pressing already answers true, so there is no need to open the settings or
    // start polling.
    EXPECT_EQ(callsTo("openAccessibilitySettings"), 0);
    EXPECT_FALSE(step->watcher().polling());
}

TEST_F(AccessibilityStepTest, SkippingMovesOnAndStopsPollingAndClosingStopsItToo) {
    AccessibilityStep* step = open();
    EXPECT_EQ(text(step, "accessibilitySkip"), QStringLiteral("Skip for now"));
    press(step, "accessibilityOpen");
    ASSERT_SOON(step->watcher().polling());
    press(step, "accessibilitySkip");
    EXPECT_EQ(nexts, 1);
    EXPECT_FALSE(step->watcher().polling());
    // Skipping also has to put the window back on top, since opening the settings took it down.
    EXPECT_EQ(onTopCalls.last(), true);

    AccessibilityStep* other = open();
    press(other, "accessibilityOpen");
    ASSERT_SOON(other->watcher().polling());
    other->close();
    // The permission is granted only after closing, so a watcher still polling would find it
    // within the 5 s and raise the count above the 1 left by the skip.
    trusted = true;
    time.advance(std::chrono::seconds(5));
    QCoreApplication::processEvents();
    EXPECT_EQ(nexts, 1) << "a closed flow never moves";
}

} // namespace
} // namespace tesra::ui
