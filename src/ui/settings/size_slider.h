#pragma once

#include <QWidget>

#include <functional>

namespace tesra::ui::settings {

// The "Max item size" strip: a pill-shaped track filled up to the value (1 to 100 MB) with a round knob. A press
// anywhere and every drag step set the value from the pointer's position.
class SizeSlider final : public QWidget {
    Q_OBJECT
public:
    SizeSlider(int value, std::function<void(int)> onChange, QWidget* parent = nullptr);

    void setValue(int value);
    [[nodiscard]] int value() const { return m_value; }
    // The value at x within a strip `width` wide: clamp(x / width, 0, 1) × 99 + 1, rounded half away from zero.
    [[nodiscard]] static int valueAt(qreal x, qreal width);

    [[nodiscard]] QSize sizeHint() const override { return {200, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int m_value;
    std::function<void(int)> m_onChange;
};

} // namespace tesra::ui::settings
