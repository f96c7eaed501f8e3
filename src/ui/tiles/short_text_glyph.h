#pragma once

#include "theme/tesra_colors.h"

#include <QWidget>

class QPainter;

namespace tesra::ui {

// The mark of a short text item: one stroked sine wave of two periods across a square.
void paintShortTextGlyph(QPainter& painter, const QRectF& square, const QColor& color);

class ShortTextGlyph final : public QWidget {
    Q_OBJECT
public:
    ShortTextGlyph(qreal size, theme::ColorFn color, QWidget* parent = nullptr);
    void setColor(theme::ColorFn color);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
    theme::ColorFn m_color;
};

} // namespace tesra::ui
