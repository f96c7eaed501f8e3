/*
 * Builds two gallery cards in a themed window and checks the state they show. The lock card is
 * built with and without the wrong-passphrase flag. The recovery card is clicked and its buttons
 * tapped, to show that its saved state follows the tick row alone.
 */
#include "theme/tesra_theme.h"
#include "ui/gallery/lock_view.h"
#include "ui/gallery/recovery_kit_view.h"
#include "widgets/ghost_button.h"
#include "widgets/text_label.h"

#include <QTest>

#include <gtest/gtest.h>

namespace tesra::ui::gallery {
namespace {

TEST(LockView, AWrongPassphraseShowsEightBulletsAndSaysSo) {
    for (const bool incorrect : {false, true}) {
        QWidget window;
        new theme::TesraTheme(&window, theme::TesraColors::dark());
        auto* view = new LockView(incorrect, &window);
        EXPECT_EQ(view->bulletCount(), incorrect ? 8 : 10);
        // The error line is found by object name and is absent, not just hidden, when the
        // passphrase was not wrong.
        auto* line = view->findChild<widgets::TextLabel*>(QStringLiteral("lockIncorrect"));
        EXPECT_EQ(line != nullptr, incorrect);
        if (line) {
            EXPECT_EQ(line->text(), QString::fromUtf8(LockView::kIncorrect));
        }
    }
}

TEST(RecoveryKitView, TheTickRowTogglesContinueAndNoButtonDoesAnythingElse) {
    QWidget window;
    new theme::TesraTheme(&window, theme::TesraColors::dark());
    auto* view =
        new RecoveryKitView(QStringLiteral("0a1b 2c3d 4e5f 6a7b 8c9d 0e1f 2a3b 4c5d 6e7f 8a9b 0c1d 2e3f"), &window);
    window.show();
    EXPECT_FALSE(view->saved());
    // Having a handler is what makes Continue active, so the handler must come and go with the
    // tick.
    EXPECT_FALSE(view->continueButton()->hasHandler());
    QTest::mouseClick(view->tickRow(), Qt::LeftButton, {}, QPoint(5, view->tickRow()->height() / 2));
    EXPECT_TRUE(view->saved());
    EXPECT_TRUE(view->continueButton()->hasHandler());
    view->continueButton()->tap();
    // The buttons are tapped while the row is ticked, so a handler that cleared the tick would
    // show up below.
    for (auto* button : view->findChildren<widgets::GhostButton*>())
        button->tap();
    EXPECT_TRUE(view->saved()) << "pressing Continue or Copy changes nothing";
    QTest::mouseClick(view->tickRow(), Qt::LeftButton, {}, QPoint(5, view->tickRow()->height() / 2));
    EXPECT_FALSE(view->saved());
    EXPECT_FALSE(view->continueButton()->hasHandler());
}

} // namespace
} // namespace tesra::ui::gallery
