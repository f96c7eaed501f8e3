/*
 * Shows toasts from a real queue in a real window and inspects the cards that result. The stack
 * follows the queue: showing a message adds a card at the bottom, dismissing it removes that card,
 * and the remaining cards are kept. Card positions and pixels are read after the event loop has
 * run, while toast time moves through the manual clock. The action tests click a card's button to
 * check the order of dismissal and handler, and that a label without a handler does nothing.
 */
#include "widgets/toast_stack.h"

#include "fakes/time/manual_time.h"
#include "theme/tesra_theme.h"
#include "widgets/hoverable.h"
#include "widgets/text_label.h"
#include "widgets/toast_card.h"
#include "widgets/toast_queue.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::widgets {
namespace {

// The window owns the theme and the stack, which are plain pointers here. The queue is declared
// before the stack because the stack's constructor takes it.
struct ToastStackFixture : testing::Test {
    ManualTime time;
    QWidget window;
    theme::TesraTheme* theme = new theme::TesraTheme(&window, theme::TesraColors::dark());
    ToastQueue queue{time};
    ToastStack* stack = new ToastStack(queue, &window);

    void SetUp() override {
        window.resize(440, 540);
        window.show();
    }
    QStringList texts() const {
        QStringList out;
        for (auto* card : stack->cards())
            out << card->findChild<TextLabel*>(QStringLiteral("toastText"))->text();
        return out;
    }
};

TEST_F(ToastStackFixture, EmptyQueueTakesNoSpace) {
    EXPECT_TRUE(stack->cards().isEmpty());
    EXPECT_FALSE(stack->isVisible());
    EXPECT_EQ(stack->height(), 0);
}

TEST_F(ToastStackFixture, NewestSitsLowestAndNothingIsMerged) {
    for (int i = 1; i <= 5; ++i)
        queue.show(ToastMsg{.text = QStringLiteral("Toast %1").arg(i)});
    // Same text as the one before but a message of its own, so six cards are expected, not five.
    queue.show(ToastMsg{.text = QStringLiteral("Toast 5")});
    QApplication::processEvents();
    EXPECT_EQ(texts(), (QStringList{"Toast 1", "Toast 2", "Toast 3", "Toast 4", "Toast 5", "Toast 5"}));
    const auto cards = stack->cards();
    for (int i = 1; i < cards.size(); ++i)
        EXPECT_GT(cards[i]->y(), cards[i - 1]->y());
    // QRect::bottom() is the last row inside the rectangle, hence the 1 to get the edge below it.
    EXPECT_EQ(stack->geometry().bottom() + 1, window.height() - ToastStack::kBottomGap);
    EXPECT_EQ(stack->width(), window.width());
    EXPECT_EQ(cards[0]->x(), 14) << "inset 14 px from the window's edges";
}

TEST_F(ToastStackFixture, ShadowsSpreadOverTheWindowPastTheCardAndTakeNoClicks) {
    theme->setColors(theme::TesraColors::light()); // its shadow shows plainly on the light background
    queue.show(ToastMsg{.text = QStringLiteral("Copied to clipboard")});
    QApplication::processEvents();
    const auto* card = stack->cards().at(0);
    // The card widget starts 8 px above its visible box, so the point (0, 8) is mapped to window
    // coordinates and the height is cut by the same 8.
    const QRect box(card->mapTo(&window, QPoint(0, 8)), card->size() - QSize(0, 8)); // below its top margin
    const QImage picture = window.grab().toImage();
    // One channel is enough to tell light from shadow: a point counts as shaded when it is more
    // than 3 steps darker than the bare background.
    const int background = qGreen(theme::TesraColors::light().background.rgb());
    // The window shadow falls 24 px low: beside the card's lower half, past its side edges, and under it.
    for (const QPoint& p : {QPoint(box.left() - 6, box.bottom() - 4), QPoint(box.right() + 6, box.bottom() - 4),
                            QPoint(box.left() - 30, box.bottom() + 8), QPoint(box.center().x(), box.bottom() + 8)}) {
        SCOPED_TRACE(p.x() * 1000 + p.y());
        EXPECT_LT(qGreen(picture.pixel(p)), background - 3) << "the shadow stops short here";
    }
    EXPECT_EQ(window.childAt(QPoint(box.center().x(), box.bottom() + 8)), nullptr)
        << "a click under the card, on its shadow, reaches the window";
}

TEST_F(ToastStackFixture, SurvivingCardsAreKeptWhenOthersLeave) {
    const auto first = queue.show(ToastMsg{.text = QStringLiteral("first")});
    queue.show(ToastMsg{.text = QStringLiteral("second")});
    auto* secondCard = stack->cards().at(1);
    queue.dismiss(first);
    ASSERT_EQ(stack->cards().size(), 1);
    // Compares pointers, so a rebuilt card with the same text would fail here.
    EXPECT_EQ(stack->cards().at(0), secondCard);
}

TEST_F(ToastStackFixture, ActionDismissesBeforeItRuns) {
    // Declared before show() because the handler captures it by reference and reads it when
    // clicked, after show() has filled it in.
    ToastHandle undo;
    bool shownWhenRun = true;
    int runs = 0;
    undo = queue.show(ToastMsg{.text = QStringLiteral("Deleted"),
                               .actionLabel = QStringLiteral("Undo"),
                               .onAction =
                                   [&] {
                                       ++runs;
                                       shownWhenRun = queue.contains(undo);
                                   },
                               .duration = std::chrono::seconds(5)});
    QApplication::processEvents();
    auto* action = stack->findChild<Hoverable*>(QStringLiteral("toastAction"));
    ASSERT_NE(action, nullptr);
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(shownWhenRun);
    EXPECT_TRUE(queue.items().isEmpty());
    QApplication::processEvents(); // the card goes away after its click handler returned
    EXPECT_TRUE(stack->cards().isEmpty());
    // Reaches the toast's own 5 s timer, which finds it already gone and must not run the action
    // again.
    time.advance(5000);
    EXPECT_EQ(runs, 1);
}

TEST_F(ToastStackFixture, ActionLabelWithoutHandlerIsInert) {
    queue.show(ToastMsg{.text = QStringLiteral("Heads up"), .actionLabel = QStringLiteral("Later")});
    auto* action = stack->findChild<Hoverable*>(QStringLiteral("toastAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_FALSE(action->hasHandler());
    // Qt sets this attribute when a widget is given a cursor of its own, so an inert label must
    // not show a pointing hand either.
    EXPECT_FALSE(action->testAttribute(Qt::WA_SetCursor));
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(queue.items().size(), 1);
}

} // namespace
} // namespace tesra::widgets
