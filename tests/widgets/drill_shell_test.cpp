/*
 * Tests a page shell in two ways. One test clicks its back button inside a QStackedWidget and
 * watches the signal and the page count; the other renders the shell to an image and samples
 * pixels around a button to see how far its glow reaches.
 */
#include "widgets/drill_shell.h"

#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"

#include <QApplication>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tesra::widgets {
namespace {

TEST(DrillShell, BackPopsThePageWhenThereIsOneBelow) {
    QStackedWidget stack;
    auto* first = new QWidget;
    stack.addWidget(first);
    auto* shell = new DrillShell({.title = QStringLiteral("Add a device"), .body = new QWidget});
    stack.addWidget(shell);
    stack.setCurrentWidget(shell);
    int backs = 0;
    QObject::connect(shell, &DrillShell::backRequested, [&] { ++backs; });

    QTest::mouseClick(shell->backButton(), Qt::LeftButton);
    EXPECT_EQ(backs, 1);
    // The page has left the stack by the time the click returns, and the page below is current
    // again.
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.currentWidget(), first);

    // The only page stays where it is.
    auto* alone = new DrillShell({.title = QStringLiteral("Security")});
    QStackedWidget single;
    single.addWidget(alone);
    QTest::mouseClick(alone->backButton(), Qt::LeftButton);
    EXPECT_EQ(single.count(), 1);
    EXPECT_EQ(alone->backButton()->options().tooltip, QStringLiteral("Back"));
}

TEST(DrillShell, AButtonsGlowSpreadsPastTheBodyItSitsIn) {
    QWidget window;
    new theme::TesraTheme(&window, theme::TesraColors::light());
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // Without margins the body ends where the button does on the left and at the bottom, so a glow
    // clipped to the body would not show at the points sampled below.
    column->setContentsMargins(0, 0, 0, 0);
    auto* button = new PrimaryButton({.label = QStringLiteral("Show code"), .onTap = [] {}});
    column->addWidget(button, 0, Qt::AlignLeft); // flush with the body's left and bottom edges
    auto* shell = new DrillShell({.title = QStringLiteral("Add a device"), .body = body, .center = true}, &window);
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell);
    window.resize(520, 340);
    window.show();
    QApplication::processEvents();

    const QImage picture = shell->grab().toImage();
    // Widget coordinates are used directly as pixel positions, which matches the picture only at a
    // device pixel ratio of 1.
    const QRect box(button->mapTo(shell, QPoint()), button->size());
    const auto warmth = [&](QPoint p) { // gold raises red over blue
        const QRgb px = picture.pixel(p);
        return qRed(px) - qBlue(px);
    };
    // A point 40 pixels up and left of the button serves as the reference, since the surface may
    // have a tint of its own. With a reference of 5, a glowing point has to read above 13.
    const int card = warmth(box.topLeft() + QPoint(-40, -40));
    EXPECT_GT(warmth(QPoint(box.left() - 6, box.center().y() + 8)), card + 8) << "left of the body's edge";
    EXPECT_GT(warmth(QPoint(box.center().x(), box.bottom() + 10)), card + 8) << "below the body's edge";
}

} // namespace
} // namespace tesra::widgets
