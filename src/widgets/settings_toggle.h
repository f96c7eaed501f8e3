#pragma once

#include "widgets/hoverable.h"

class QVariantAnimation;

namespace tesra::widgets {

// The settings switch. It shows `value` and reports clicks, Enter and Space to its handler; it never flips
// itself, the owner sets the new value once the change took effect. Without a handler it is disabled and drawn
// at 45 % opacity.
class SettingsToggle : public Hoverable {
    Q_OBJECT
public:
    SettingsToggle(bool value, std::function<void()> onToggle, QWidget* parent = nullptr);

    void setValue(bool value);
    [[nodiscard]] bool value() const { return m_value; }
    // Knob position from 0 (off, left) to 1 (on, right), moving while the switch animates.
    [[nodiscard]] qreal knobPosition() const { return m_position; }
    [[nodiscard]] qreal paintOpacity() const { return hasHandler() ? 1.0 : 0.45; }

    [[nodiscard]] QSize sizeHint() const override { return {40, 23}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_value;
    qreal m_position;
    QVariantAnimation* m_slide;
};

} // namespace tesra::widgets
