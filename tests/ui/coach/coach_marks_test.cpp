/*
 * Checks the guided tour: where its card is placed, how its steps advance and end, and how its
 * overlay treats clicks and colour changes. Steps name their targets by key, and CoachTargets maps
 * a key to a widget; CoachMarks turns that widget's place into a hole in the scrim and puts the
 * card beside it. A key without a widget gives no hole and a centred card. The placement rule is
 * tested alone through calloutOrigin(), the rest in a shown window, because geometry has to be
 * laid out first.
 */
#include "ui/coach/coach_marks.h"

#include "theme/tesra_theme.h"
#include "ui/coach/coach_targets.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::ui {
namespace {

using widgets::GhostButton;

TEST(CoachMarks, CalloutGoesBelowItsTargetAboveNearTheBottomAndCentredWithoutOne) {
    const QSizeF window(520, 680);
    struct Case {
        const char* name;
        std::optional<QRectF> target;
        QPointF want;
    };
    // The expected points fit a card of 280 by 196 with a 12 px gap. Below: x = 260 - 140 = 120
    // and y = 140 + 12 = 152. At the right edge 500 - 140 = 360 is pulled back to 520 - 12 - 280 =
    // 228. Near the bottom 600 + 12 + 196 passes 680, so y = 560 - 12 - 196 = 352. For the tall
    // target the same sum gives -108, which is held at 12.
    const QList<Case> cases{
        {"no target: centred", std::nullopt, {120, 242}},
        {"below, centred on the target", QRectF(200, 100, 120, 40), {120, 152}},
        {"top-left corner keeps 12 px from the left", QRectF(0, 0, 40, 30), {12, 42}},
        {"right edge keeps 12 px from the right", QRectF(480, 300, 40, 30), {228, 342}},
        {"near the bottom: above", QRectF(200, 560, 120, 40), {120, 352}},
        {"tall target at the bottom: above, kept on screen", QRectF(200, 100, 120, 560), {120, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CoachMarks::calloutOrigin(window, c.target), c.want);
    }
}

// The window under the tour; it counts the presses that reach it.
class Window final : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The window is the first member and so is destroyed last, taking its child widgets with it; the
// raw pointers here own nothing. The target starts at y 600 of 680, which leaves no room for a
// card below it.
class CoachMarksTest : public testing::Test {
protected:
    CoachMarksTest() {
        theme = new theme::TesraTheme(&window, theme::TesraColors::light());
        window.resize(520, 680);
        target = new GhostButton({.label = QStringLiteral("Search"), .onTap = [this] { ++targetTaps; }}, &window);
        target->setGeometry(40, 600, 120, 30);
        targets.set(QStringLiteral("search"), target);
    }
    CoachMarks* open(QList<CoachStep> steps) {
        // Finishing a tour only raises a counter here, so the overlay stays in place and can still
        // be inspected afterwards.
        auto* marks = new CoachMarks(
            {.steps = std::move(steps), .onDone = [this] { ++done; }, .defaultTopic = "help.popup"}, targets, &window);
        window.show();
        QApplication::processEvents();
        return marks;
    }
    template <typename T = GhostButton>
    T* find(CoachMarks* marks, const char* name) {
        // Returns null for a missing widget but does find hidden ones. That is why a one-step tour
        // is tested for having no Skip at all, while a longer tour is tested for hiding it on the
        // last step.
        return marks->findChild<T*>(QString::fromLatin1(name));
    }

    Window window;
    theme::TesraTheme* theme;
    GhostButton* target;
    CoachTargets targets;
    int targetTaps = 0;
    int done = 0;
};

TEST_F(CoachMarksTest, OneStepOnlyHasGotItAndNoSkip) {
    auto* marks = open({{"search", "Find anything",
                         "Type a word, a phrase in quotes, a tag or a kind; the list narrows as you type, and Enter "
                         "copies the first match.",
                         std::nullopt}});
    auto* body = find<widgets::TextLabel>(marks, "coachBody");
    ASSERT_TRUE(body);
    EXPECT_GE(body->height(), body->heightForWidth(body->width())) << "the card grows with its wrapped text";
    EXPECT_FALSE(find(marks, "coachSkip"));
    ASSERT_TRUE(find(marks, "coachNext"));
    EXPECT_EQ(find(marks, "coachNext")->options().label, QStringLiteral("Got it"));
    QTest::mouseClick(find(marks, "coachNext"), Qt::LeftButton);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(find<widgets::LearnMore>(marks, "coachLearnMore")->helpKey(), QStringLiteral("help.popup"));
}

TEST_F(CoachMarksTest, StepsWalkForwardAndSkipEndsTheTour) {
    // The middle step names a key that was never registered, and only the first step brings its
    // own help topic; the others fall back to the default one.
    auto* marks = open({{"search", "One", "First.", QStringLiteral("help.search")},
                        {"nowhere", "Two", "Second.", std::nullopt},
                        {"search", "Three", "Third.", std::nullopt}});
    // Both pointers are kept through the whole walk, so the buttons must be relabelled or hidden
    // between steps and not rebuilt.
    auto* next = find(marks, "coachNext");
    auto* skip = find(marks, "coachSkip");
    EXPECT_EQ(find<widgets::LearnMore>(marks, "coachLearnMore")->helpKey(), QStringLiteral("help.search"));
    ASSERT_TRUE(marks->targetRect());
    EXPECT_EQ(*marks->targetRect(), QRectF(35, 595, 130, 40)) << "the control grown by 5 px";
    EXPECT_LT(marks->callout()->y(), 595) << "a target near the bottom puts the card above it";

    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(marks->index(), 1);
    EXPECT_FALSE(marks->targetRect()) << "a target that is not on screen has no hole";
    EXPECT_EQ(marks->callout()->pos(), CoachMarks::calloutOrigin(QSizeF(520, 680), std::nullopt).toPoint());
    EXPECT_EQ(find<widgets::LearnMore>(marks, "coachLearnMore")->helpKey(), QStringLiteral("help.popup"));
    EXPECT_TRUE(skip->isVisible());

    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(marks->index(), 2);
    EXPECT_EQ(next->options().label, QStringLiteral("Got it"));
    EXPECT_FALSE(skip->isVisible()) << "no Skip on the last step";
    EXPECT_EQ(done, 0);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(done, 1);

    // A second tour opens over the first in the same window and shares its counter, so Skip takes
    // done from 1 to 2. The index stays at 0 because skipping ends the tour without moving on.
    auto* again = open({{"search", "One", "First.", std::nullopt}, {"search", "Two", "Second.", std::nullopt}});
    QTest::mouseClick(find(again, "coachSkip"), Qt::LeftButton);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(again->index(), 0);
}

TEST_F(CoachMarksTest, ClicksThroughTheHoleReachNothingAndTheScrimFollowsTheColourSet) {
    auto* marks = open({{"search", "Find anything", "Type a word.", std::nullopt}});
    // Clicks go in at the window, as the pointer's would, and reach whatever lies on top there.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, target->geometry().center());
    // This point lies on the plain scrim, away from both the hole and the card.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(300, 20));
    EXPECT_EQ(targetTaps, 0) << "the highlighted control takes no click";
    EXPECT_EQ(window.presses, 0) << "nor does the window below";
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      marks->callout()->geometry().topLeft() + QPoint(20, 20));
    EXPECT_EQ(window.presses, 0) << "nor through the callout's empty parts";
    EXPECT_EQ(done, 0);

    // The target moves: the hole follows at the next layout.
    target->move(40, 100);
    ASSERT_TRUE(marks->targetRect());
    EXPECT_EQ(marks->targetRect()->topLeft(), QPointF(35, 95));
    EXPECT_GT(marks->callout()->y(), 100) << "now there is room below";

    // The pixel near the top right corner is covered by neither the hole nor the card, so it shows
    // the scrim over the window. Each call grabs the window afresh, which makes the two shades
    // comparable across the switch.
    auto scrimShade = [&] { return window.grab().toImage().pixelColor(500, 10); };
    const QColor light = scrimShade();
    theme->setColors(theme::TesraColors::dark());
    const QColor dark = scrimShade();
    EXPECT_NE(light, dark);
    EXPECT_LT(dark.lightness(), 80);
}

} // namespace
} // namespace tesra::ui
