#pragma once

#include <QObject>

namespace tesra::theme {

// Whether the desktop currently prefers a dark colour scheme, and a signal when that changes. Consulted only
// while the appearance preference is "system".
class PlatformBrightness : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] virtual bool isDark() const = 0;

signals:
    void changed();
};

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
