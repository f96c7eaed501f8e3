#pragma once

#include "theme/tesra_colors.h"
#include "widgets/glyph.h"

#include <QWidget>

namespace tesra::widgets {

// A glyph (or a custom icon painter) at a fixed size in a colour of the active set.
class GlyphView : public QWidget {
    Q_OBJECT
public:
    GlyphView(Glyph glyph, qreal size, theme::ColorFn color, QWidget* parent = nullptr);

    void setGlyph(Glyph glyph);
    void setIconPainter(IconPainter painter);
    void setColor(theme::ColorFn color);
    [[nodiscard]] Glyph glyph() const { return m_glyph; }
    [[nodiscard]] QColor currentColor() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Glyph m_glyph;
    qreal m_size;
    theme::ColorFn m_color;
    IconPainter m_painter;
};

} // namespace tesra::widgets
