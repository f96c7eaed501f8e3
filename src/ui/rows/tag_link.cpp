/*
 * Draws a clickable tag from a text run that setTag prepares, so sizeHint and paintEvent work from
 * the same measurement. BadgeArea paints nothing of its own here.
 */
#include "ui/rows/tag_link.h"

#include "theme/tesra_theme.h"
#include "ui/paint/item_fonts.h"

#include <QPainter>

#include <cmath>

namespace tesra::ui {

TagLink::TagLink(QWidget* parent) : Hoverable(parent), m_fonts(ItemFonts::shared()) {
    setSwallowTaps(true);
    setKeyboardActivation(false);
}

void TagLink::setTag(const QString& tag) {
    if (tag == m_tag) return;
    m_tag = tag;
    m_run = m_fonts->run(m_fonts->tag, u'#' + tag);
    setAccessibleName(u'#' + tag);
    update();
}

// Rounded up to whole pixels: a run 41.2 px wide asks for 42, so its end is not cut off.
QSize TagLink::sizeHint() const { return {int(std::ceil(m_run.width())), int(std::ceil(m_fonts->tag.height()))}; }

void TagLink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_run.draw(p, QRectF(rect()), theme::TesraTheme::lookup(this).meta);
}

BadgeArea::BadgeArea(QWidget* parent) : Hoverable(parent) {
    setSwallowTaps(true);
    setKeyboardActivation(false);
}

} // namespace tesra::ui
