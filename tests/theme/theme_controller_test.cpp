/*
 * Checks how the user's appearance choice and the desktop's dark flag together pick the colour
 * set, both through a live ThemeController that updates a TesraTheme and through the plain
 * function colorsFor().
 */
#include "theme/theme_controller.h"

#include "fakes/fake_brightness.h"
#include "theme/platform_brightness.h"
#include "theme/tesra_theme.h"

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

namespace tesra::theme {
namespace {

TEST(ThemeController, SystemAppearanceFollowsTheDesktopWhileOpen) {
    QWidget root;
    TesraTheme theme(&root);
    FakeBrightness desktop(false);
    ThemeController controller(theme, desktop, Appearance::system);
    EXPECT_EQ(&theme.colors(), &TesraColors::light());

    QSignalSpy spy(&theme, &TesraTheme::colorsChanged);
    desktop.setDark(true);
    EXPECT_EQ(&theme.colors(), &TesraColors::dark());
    EXPECT_EQ(spy.count(), 1);

    // A fixed preference ignores the desktop.
    controller.setAppearance(Appearance::light);
    // The desktop was dark, so choosing light above was the second switch; these two flips must
    // add nothing to the count of 2.
    desktop.setDark(false);
    desktop.setDark(true);
    EXPECT_EQ(&theme.colors(), &TesraColors::light());
    EXPECT_EQ(spy.count(), 2);
}

TEST(ThemeController, ChoosesTheSetByAppearance) {
    // The first two cases set the desktop flag against the fixed choice, so a rule that let it
    // through would fail here.
    EXPECT_EQ(&colorsFor(Appearance::dark, false), &TesraColors::dark());
    EXPECT_EQ(&colorsFor(Appearance::light, true), &TesraColors::light());
    EXPECT_EQ(&colorsFor(Appearance::system, false), &TesraColors::light());
    EXPECT_EQ(&colorsFor(Appearance::system, true), &TesraColors::dark());
}

} // namespace
} // namespace tesra::theme
