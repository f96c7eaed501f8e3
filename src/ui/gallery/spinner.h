#pragma once

#include "theme/tesra_colors.h"

#include <QWidget>

class QVariantAnimation;

namespace tesra::ui::gallery {

// The arc spinner of the account cards: a faint 26 px ring with a stroked arc over it that turns clockwise once
// every 800 ms for as long as the spinner exists.
class Spinner final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 26;
    static constexpr int kTurnMs = 800;

    explicit Spinner(theme::ColorFn color, QWidget* parent = nullptr);

    // The arc's start, in degrees of clockwise turn from its resting place.
    [[nodiscard]] qreal turn() const { return m_turn; }
    [[nodiscard]] bool turning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    theme::ColorFn m_color;
    QVariantAnimation* m_control;
    qreal m_turn = 0;
};

} // namespace tesra::ui::gallery
