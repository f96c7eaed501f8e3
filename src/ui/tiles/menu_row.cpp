/*
 * Measures and paints a menu entry from the options it was built with. `sizeHint` and `paintEvent`
 * add up the same paddings, icon size and gaps, so a change to one layout has to be made in the
 * other.
 */
#include "ui/tiles/menu_row.h"

#include "theme/tesra_theme.h"
#include "ui/icons/file_icons.h"
#include "ui/paint/text_paint.h"

#include <QPainter>

#include <cmath>

namespace tesra::ui {

namespace {
constexpr qreal kPadX = 12;
constexpr qreal kIcon = 13;
constexpr qreal kIconGap = 8;

MeasuredFont labelFont() { return MeasuredFont(theme::TesraTheme::sans(12.5).font()); }
} // namespace

MenuRow::MenuRow(Options options, QWidget* parent) : Hoverable(parent), m_options(std::move(options)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Reads `m_options`, because the `options` parameter has already been moved from.
    setAccessibleName(m_options.label);
    setOnTap(m_options.onTap);
}

QSize MenuRow::sizeHint() const {
    // A label 100 wide with both icon and submenu mark asks for 24 + 100 + 21 + 21 = 166.
    qreal width = 2 * kPadX + labelFont().width(m_options.label);
    if (m_options.icon) width += kIcon + kIconGap;
    if (m_options.submenu) width += kIconGap + kIcon;
    return {int(std::ceil(width)), int(std::ceil(m_options.height))};
}

void MenuRow::paintEvent(QPaintEvent*) {
    const auto& c = theme::TesraTheme::lookup(this);
    QPainter p(this);
    if (isHovered()) p.fillRect(rect(), c.hover);
    const qreal midY = height() / 2.0;
    qreal x = kPadX;
    qreal right = width() - kPadX;
    if (m_options.icon) {
        const QColor ink = m_options.color ? m_options.color(c) : c.textSecondary;
        widgets::paintGlyph(p, QRectF(x, midY - kIcon / 2, kIcon, kIcon), *m_options.icon, kIcon, ink);
        x += kIcon + kIconGap;
    }
    if (m_options.submenu) {
        // The mark sits against the right padding and the label gets what is left: at width 166
        // with an icon, `x` is 33 and `right` 141, so 108 remain for a label of 100, the spare 8
        // being the gap.
        right -= kIcon;
        widgets::paintGlyph(p, QRectF(right, midY - kIcon / 2, kIcon, kIcon), ItemGlyphs::submenu, kIcon, c.textFaint);
    }
    drawTextLine(p, QRectF(x, 0, right - x, height()), m_options.label, labelFont(),
                 m_options.color ? m_options.color(c) : c.text);
}

} // namespace tesra::ui
