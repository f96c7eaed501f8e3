/*
 * Keeps one flag as the platform's brightness; setDark() stores a new value before emitting
 * changed(), so listeners read it through isDark(), and an unchanged value emits nothing.
 */
#pragma once

#include "theme/platform_brightness.h"

namespace tesra::theme {

// Tests and screenshots set the brightness by hand.
class FakeBrightness final : public PlatformBrightness {
    Q_OBJECT
public:
    explicit FakeBrightness(bool dark = false, QObject* parent = nullptr) : PlatformBrightness(parent), m_dark(dark) {}
    [[nodiscard]] bool isDark() const override { return m_dark; }
    void setDark(bool dark) {
        if (dark == m_dark) return;
        m_dark = dark;
        emit changed();
    }

private:
    bool m_dark;
};

} // namespace tesra::theme
