#include "app/surfaces/gem_toast.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace tesra::app {
namespace {

// The toast shows at the bottom centre of the screen and goes by itself once its animation has run; a second keep
// starts it over.
TEST(GemToast, ShowsAtTheBottomCentreAndGoesByItself) {
    GemToast toast;
    ASSERT_TRUE(toast.present());
    EXPECT_TRUE(toast.isVisible());
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(toast.geometry()));
    EXPECT_EQ(toast.geometry().center().x(), area.center().x());
    EXPECT_LT(area.center().y(), toast.geometry().top());

    EXPECT_TRUE(QTest::qWaitFor([&] { return !toast.isVisible(); }, 20 * GemToast::kDurationMs));
    EXPECT_EQ(toast.progress(), 1);

    ASSERT_TRUE(toast.present());
    EXPECT_TRUE(toast.isVisible());
    EXPECT_LT(toast.progress(), 1);
}

// Once the glint and the sparks are over, the gold gem stands settled at the card's left and the card around it is
// the dark surface.
TEST(GemToast, DrawsTheGoldGemOnTheCard) {
    GemToast toast;
    toast.setProgress(0.7);
    const QImage picture = toast.grab().toImage();
    const QColor gem = picture.pixelColor(14 + 18, picture.height() / 2 + 6);
    EXPECT_GT(gem.red(), 200);
    EXPECT_GT(gem.green(), 150);
    EXPECT_LT(gem.blue(), 120);
    const QColor card = picture.pixelColor(picture.width() - 8, picture.height() / 2);
    EXPECT_LT(card.lightness(), 80);
}

} // namespace
} // namespace tesra::app
