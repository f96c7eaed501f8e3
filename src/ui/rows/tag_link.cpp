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
    setAccessibleName(u'#' + tag);
    update();
}

QSize TagLink::sizeHint() const {
    const MeasuredFont& font = m_fonts->tag;
    return {int(std::ceil(font.width(u'#' + m_tag))), int(std::ceil(font.height()))};
}

void TagLink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    drawTextLine(p, QRectF(rect()), u'#' + m_tag, m_fonts->tag, theme::TesraTheme::lookup(this).meta);
}

BadgeArea::BadgeArea(QWidget* parent) : Hoverable(parent) {
    setSwallowTaps(true);
    setKeyboardActivation(false);
}

} // namespace tesra::ui
