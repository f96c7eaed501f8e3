#pragma once

#include "platform/window/appearance.h"
#include "theme/tesra_colors.h"

#include <QObject>
#include <QPointer>

namespace tesra::theme {

class PlatformBrightness;
class TesraTheme;

// The preference type lives with the platform layer, which stores it; only the enum is used here.
using platform::Appearance;

// Dark for `dark`, light for `light`, and for `system` whatever the desktop reports (dark only when it says so).
[[nodiscard]] const TesraColors& colorsFor(Appearance appearance, bool platformDark);

// Keeps a theme provider in line with the appearance preference and, under "system", with the desktop's colour
// scheme while the window is open.
class ThemeController final : public QObject {
    Q_OBJECT
public:
    ThemeController(TesraTheme& theme, PlatformBrightness& brightness, Appearance appearance,
                    QObject* parent = nullptr);

    void setAppearance(Appearance appearance);
    [[nodiscard]] Appearance appearance() const { return m_appearance; }

private:
    void apply(bool crossFade);

    QPointer<TesraTheme> m_theme;
    PlatformBrightness& m_brightness;
    Appearance m_appearance;
};

} // namespace tesra::theme
