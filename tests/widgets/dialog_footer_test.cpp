/*
 * Checks the footer row that holds a cancel and an action button: order, gaps, margins, height and
 * the handler a click runs. choice() supplies a description whose handlers append to taps,
 * addButtons() turns it into widgets, and layOut() has to run before a geometry is read.
 */
#include "widgets/dialog_footer.h"

#include "theme/tesra_theme.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::widgets {
namespace {

using theme::TesraColors;
using theme::TesraTheme;

struct FooterFixture : testing::Test {
    QWidget root;
    TesraTheme* theme = new TesraTheme(&root, TesraColors::light());
    QStringList taps;

    DialogChoice choice() {
        return {.cancelName = QStringLiteral("cancel"),
                .onCancel = [this] { taps << QStringLiteral("cancel"); },
                .actionName = QStringLiteral("action"),
                .actionLabel = QStringLiteral("Save"),
                .onAction = [this] { taps << QStringLiteral("action"); }};
    }
    // The fixed width makes the expected edge positions exact. activate() runs the layout at once
    // instead of on a later event, so geometry() is final on return.
    void layOut(DialogFooter* footer) {
        footer->setFixedWidth(420);
        footer->adjustSize();
        root.show();
        footer->layout()->activate();
    }
};

TEST_F(FooterFixture, EndsWithCancelThenTheActionAtTheRightEdge) {
    auto* footer = new DialogFooter(&root);
    const DialogButtons buttons = footer->addButtons(choice());
    layOut(footer);

    EXPECT_EQ(buttons.cancel->objectName(), QStringLiteral("cancel"));
    EXPECT_EQ(buttons.cancel->options().label, QStringLiteral("Cancel"));
    ASSERT_NE(buttons.primary, nullptr);
    EXPECT_EQ(buttons.action, buttons.primary);
    EXPECT_EQ(buttons.action->options().style, GhostStyle::filled);
    // QRect::right() is the last column inside the rectangle, hence the extra 1: with a margin of
    // 20 the button ends at column 399.
    EXPECT_EQ(buttons.action->geometry().right(), 420 - 20 - 1);
    // Counts the free columns between the buttons: if cancel ends at 330 and the action starts at
    // 339, 339 - 330 - 1 = 8.
    EXPECT_EQ(buttons.action->geometry().left() - buttons.cancel->geometry().right() - 1, 8);
    EXPECT_EQ(buttons.action->geometry().top(), 12);
    EXPECT_EQ(footer->height(), 12 + 30 + 12);

    QTest::mouseClick(buttons.cancel, Qt::LeftButton);
    QTest::mouseClick(buttons.action, Qt::LeftButton);
    EXPECT_EQ(taps, (QStringList{QStringLiteral("cancel"), QStringLiteral("action")}));
}

TEST_F(FooterFixture, AGhostActionAndALeadingPartThatTakesTheFreeWidth) {
    // The second argument replaces the side margin of 20 seen in the test above, at both ends of
    // the row.
    auto* footer = new DialogFooter(&root, 16);
    auto* lead = new TextLabel(
        QStringLiteral("Tomorrow"), [](const TesraColors& c) { return TesraTheme::sans(11.5, c.text); }, footer);
    footer->row()->addWidget(lead, 1);
    DialogChoice c = choice();
    c.actionStyle = GhostStyle::dangerTint;
    c.onAction = {};
    c.cancelLabel = QStringLiteral("Close");
    // The stretched label already takes the free width, so the buttons need no push of their own.
    c.pushToEnd = false;
    const DialogButtons buttons = footer->addButtons(std::move(c));
    layOut(footer);

    // primary is null for this style although the button exists, so code that accepts either style
    // has to go through action.
    EXPECT_EQ(buttons.primary, nullptr);
    EXPECT_EQ(buttons.action->options().style, GhostStyle::dangerTint);
    EXPECT_EQ(buttons.cancel->options().label, QStringLiteral("Close"));
    EXPECT_EQ(lead->geometry().left(), 16);
    EXPECT_EQ(lead->geometry().right() + 1 + 8, buttons.cancel->geometry().left());
    EXPECT_EQ(buttons.action->geometry().right(), 420 - 16 - 1);

    // No handler: shown, refused.
    QTest::mouseClick(buttons.action, Qt::LeftButton);
    EXPECT_TRUE(taps.isEmpty());
}

} // namespace
} // namespace tesra::widgets
