/*
 * Sizes and paints the secret badge, either through the free functions on any painter or through
 * the widget that wraps them. `paintSecretBadge` takes its box from `secretBadgeSize`, and both
 * place the parts with the same constants, so space reserved by a caller matches what is drawn.
 */
#include "ui/tiles/secret_badge.h"

#include "theme/tesra_theme.h"
#include "ui/icons/file_icons.h"
#include "ui/paint/item_fonts.h"

#include <QPainter>

#include <cmath>

namespace tesra::ui {

namespace {
constexpr qreal kPadX = 8;
constexpr qreal kPadY = 4;
constexpr qreal kGlyph = 10;
constexpr qreal kGap = 4;
} // namespace

QSizeF secretBadgeSize(const ItemFonts& fonts) {
    // A word 34 wide gives 8 + 10 + 4 + 34 + 8 = 64. The height follows the taller of glyph and
    // font, so neither is cut.
    return {kPadX + kGlyph + kGap + fonts.secretWord.width() + kPadX,
            kPadY + std::max(kGlyph, fonts.badge.height()) + kPadY};
}

void paintSecretBadge(QPainter& p, const QPointF& topLeft, const theme::TesraColors& c, const ItemFonts& fonts) {
    const QSizeF size = secretBadgeSize(fonts);
    const QRectF box(topLeft, size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.chip);
    p.drawRoundedRect(box, 6, 6);
    const qreal midY = box.center().y();
    widgets::paintGlyph(p, QRectF(box.left() + kPadX, midY - kGlyph / 2, kGlyph, kGlyph), ItemGlyphs::secretBadge,
                        kGlyph, c.chipText);
    const qreal textX = box.left() + kPadX + kGlyph + kGap;
    // The word's box is one unit wider than its measured width and reaches into the right padding:
    // for that 64 wide badge it starts at 22 and is 35 wide.
    fonts.secretWord.draw(p, QRectF(textX, box.top(), box.right() - kPadX - textX + 1, box.height()), c.chipText);
    p.restore();
}

SecretBadge::SecretBadge(QWidget* parent) : QWidget(parent), m_fonts(ItemFonts::shared()) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize SecretBadge::sizeHint() const {
    const QSizeF s = secretBadgeSize(*m_fonts);
    // Rounds up, since rounding down would cut off the chip's right or bottom edge.
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

void SecretBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintSecretBadge(p, QPointF(0, 0), theme::TesraTheme::lookup(this), *m_fonts);
}

} // namespace tesra::ui
