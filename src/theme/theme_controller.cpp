/*
 * Turns the appearance preference and the desktop's brightness into one of two colour sets and
 * hands it to the theme provider. The first set goes in without a fade; later ones cross-fade.
 */
#include "theme/theme_controller.h"

#include "theme/platform_brightness.h"
#include "theme/tesra_theme.h"

namespace tesra::theme {

const TesraColors& colorsFor(Appearance appearance, bool platformDark) {
    switch (appearance) {
    case Appearance::dark:
        return TesraColors::dark();
    case Appearance::light:
        return TesraColors::light();
    case Appearance::system:
        return platformDark ? TesraColors::dark() : TesraColors::light();
    }
    return TesraColors::light();
}

ThemeController::ThemeController(TesraTheme& theme, PlatformBrightness& brightness, Appearance appearance,
                                 QObject* parent)
    : QObject(parent), m_theme(&theme), m_brightness(brightness), m_appearance(appearance) {
    // Under a fixed light or dark preference a desktop change is dropped; nothing is lost, since
    // apply() reads the brightness afresh on a later switch to system.
    connect(&brightness, &PlatformBrightness::changed, this, [this] {
        if (m_appearance == Appearance::system) apply(true);
    });
    apply(false);
}

void ThemeController::setAppearance(Appearance appearance) {
    m_appearance = appearance;
    apply(true);
}

void ThemeController::apply(bool crossFade) {
    if (m_theme) m_theme->setColors(colorsFor(m_appearance, m_brightness.isDark()), crossFade);
}

} // namespace tesra::theme
