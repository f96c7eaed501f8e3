/*
 * Draws a tag chip and works out its size. The tag is measured once into `m_run`, which `sizeHint`
 * and `paintEvent` share, so `m_run` has to be remade whenever `m_tag` changes.
 */
#include "ui/tiles/meta_chip.h"

#include "theme/tesra_theme.h"
#include "ui/icons/file_icons.h"
#include "ui/paint/item_fonts.h"

#include <QPainter>

#include <cmath>

namespace tesra::ui {

namespace {
constexpr qreal kPadX = 8;
constexpr qreal kPadY = 2;
constexpr qreal kGlyph = 10;
constexpr qreal kGlyphGap = 3;
} // namespace

// `m_run` is built from `m_fonts` and `m_tag`, so both must stay declared before it in the class.
MetaChip::MetaChip(QString tag, std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent), m_tag(std::move(tag)), m_fonts(ItemFonts::shared()), m_run(m_fonts->run(m_fonts->tag, m_tag)) {
    setSwallowTaps(true);
    setKeyboardActivation(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setOnTap(std::move(onTap));
}

void MetaChip::setTag(const QString& tag) {
    if (tag == m_tag) return;
    m_tag = tag;
    m_run = m_fonts->run(m_fonts->tag, m_tag);
    // A new tag can change the width, so the layout is told; the repaint is asked for separately
    // because two tags may be equally wide.
    updateGeometry();
    update();
}

qreal MetaChip::widthFor(const QString& tag, const std::function<qreal(const QString&)>& measureMono10) {
    // A tag measuring 40 takes 16 + 40 = 56, or 69 with an icon and its gap.
    const qreal padding = tagIconFor(tag) ? 2 * kPadX + kGlyph + kGlyphGap : 2 * kPadX;
    return padding + measureMono10(tag);
}

QSize MetaChip::sizeHint() const {
    // The run already holds the width of `m_tag`, so the measuring function ignores its argument.
    const qreal width = widthFor(m_tag, [&](const QString&) { return m_run.width(); });
    return {int(std::ceil(width)), int(std::ceil(2 * kPadY + m_fonts->tag.height()))};
}

void MetaChip::paintEvent(QPaintEvent*) {
    const auto& c = theme::TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.chip);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    qreal x = kPadX;
    if (const auto glyph = tagIconFor(m_tag)) {
        widgets::paintGlyph(p, QRectF(x, (height() - kGlyph) / 2, kGlyph, kGlyph), *glyph, kGlyph, c.chipText);
        x += kGlyph + kGlyphGap;
    }
    m_run.draw(p, QRectF(x, 0, width() - x, height()), c.chipText);
}

} // namespace tesra::ui
