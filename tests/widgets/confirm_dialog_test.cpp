/*
 * Drives a real ConfirmDialog with synthetic clicks and keys and checks what reaches its caller.
 * The fixture's make() builds the dialog under root with callbacks that bump two counters; the
 * tests then find the labels and buttons by object name and compare the counters. Those object
 * names are therefore part of what the tests depend on.
 */
#include "widgets/confirm_dialog.h"

#include "theme/tesra_theme.h"
#include "widgets/text_label.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tesra::widgets {
namespace {

using theme::TesraColors;
using theme::TesraTheme;

struct ConfirmFixture : testing::Test {
    QWidget root;
    // Members are initialized in declaration order, so root must stay above this line: the theme
    // receives its address.
    TesraTheme* theme = new TesraTheme(&root, TesraColors::dark());
    int confirmed = 0;
    int cancelled = 0;

    // The dialog is created before root is shown, because a child added to a window that is
    // already visible stays hidden until it is shown itself.
    ConfirmDialog* make(const QString& title) {
        auto* d = new ConfirmDialog({.title = title,
                                     .body = QStringLiteral("This includes items saved to your Vault. You can undo "
                                                            "for a few seconds afterwards."),
                                     .confirmLabel = QStringLiteral("Delete"),
                                     .danger = true,
                                     .onConfirm = [this] { ++confirmed; },
                                     .onCancel = [this] { ++cancelled; }},
                                    &root);
        root.resize(600, 400);
        root.show();
        return d;
    }
};

TEST_F(ConfirmFixture, ShowsItsTextsAndRoutesEachButtonToTheCaller) {
    auto* d = make(QStringLiteral("Delete from Vault?"));
    EXPECT_EQ(d->width(), ConfirmDialog::kWidth);
    EXPECT_EQ(d->findChild<TextLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Delete from Vault?"));
    EXPECT_TRUE(d->findChild<TextLabel*>(QStringLiteral("confirmBody"))->text().startsWith(u"This includes items"));
    auto* confirm = d->findChild<GhostButton*>(QStringLiteral("confirmConfirm"));
    auto* cancel = d->findChild<GhostButton*>(QStringLiteral("confirmCancel"));
    ASSERT_TRUE(confirm && cancel);
    EXPECT_EQ(confirm->options().label, QStringLiteral("Delete"));
    EXPECT_EQ(confirm->options().style, GhostStyle::dangerTint);
    EXPECT_EQ(cancel->options().label, QStringLiteral("Cancel"));
    EXPECT_EQ(confirm->look(TesraColors::dark()).foreground, TesraColors::dark().dangerText);

    QTest::mouseClick(confirm, Qt::LeftButton);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The close button takes the same route as Cancel, so cancelled ends at 2 while confirmed
    // stays at 1.
    QTest::mouseClick(d->findChild<GhostButton*>(QStringLiteral("dialogClose")), Qt::LeftButton);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(cancelled, 2);
    EXPECT_TRUE(d->isVisible()) << "the dialog never closes itself";
}

TEST_F(ConfirmFixture, KeyboardReachesBothButtons) {
    auto* d = make(QStringLiteral("Delete from Vault?"));
    auto* cancel = d->findChild<GhostButton*>(QStringLiteral("confirmCancel"));
    auto* confirm = d->findChild<GhostButton*>(QStringLiteral("confirmConfirm"));
    // QApplication::focusWidget() returns null while no window is active, so root is activated
    // before focus is set.
    QApplication::setActiveWindow(&root);
    cancel->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), cancel);
    QTest::keyClick(cancel, Qt::Key_Space);
    EXPECT_EQ(cancelled, 1);
    // Tab starts from whatever holds the focus, so this also relies on Space having left it on
    // Cancel. Confirm has to be the next stop.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), confirm);
    QTest::keyClick(confirm, Qt::Key_Return);
    EXPECT_EQ(confirmed, 1);
}

TEST_F(ConfirmFixture, LongTitleEndsInAnEllipsisAndKeepsTheCloseButton) {
    auto* d = make(QString(120, QLatin1Char('W')));
    // Lets pending show and layout events run, so that the geometries read below are settled.
    QApplication::processEvents();
    auto* title = d->findChild<TextLabel*>(QStringLiteral("dialogTitle"));
    auto* close = d->findChild<GhostButton*>(QStringLiteral("dialogClose"));
    EXPECT_TRUE(title->isElided());
    // Both rectangles are relative to a parent, so this comparison holds only while the title and
    // the close button share one. QRect::right() is the last column inside the rectangle, which
    // allows one shared column at most.
    EXPECT_LE(title->geometry().right(), close->geometry().left());
    EXPECT_LE(close->mapTo(d, QPoint(close->width(), 0)).x(), d->width());
    // Text that wrapped would need more height at a width of 100 than its size hint asks for.
    EXPECT_EQ(title->heightForWidth(100), title->sizeHint().height()) << "one line only";
}

} // namespace
} // namespace tesra::widgets
