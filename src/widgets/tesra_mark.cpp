/*
 * Widgets that show the gem alone or beside the product word. The mark keeps size, colour and fill
 * as state and hands them to the shard painter on each paint, while the wordmark only arranges a
 * gold icon and a text label.
 */
#include "widgets/tesra_mark.h"

#include "theme/tesra_theme.h"
#include "widgets/shard_painter.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>

#include <cmath>

namespace tesra::widgets {

TesraMark::TesraMark(qreal size, std::optional<QColor> color, bool filled, QWidget* parent)
    : QWidget(parent), m_size(size), m_color(color), m_filled(filled) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TesraMark::setMarkSize(qreal size) {
    if (size == m_size) return;
    m_size = size;
    updateGeometry();
    update();
}

void TesraMark::setColor(std::optional<QColor> color) {
    if (color == m_color) return;
    m_color = color;
    update();
}

QSize TesraMark::sizeHint() const {
    // Both sides round up so the gem keeps its full height: size 100 needs a width of 98.67 and
    // gets 99, whereas 98 would shrink the gem to about 99.3 high.
    return {int(std::ceil(m_size * shard::kDesignWidth / shard::kDesignHeight)), int(std::ceil(m_size))};
}

void TesraMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    shard::paint(p, size(), m_color, m_filled);
}

TesraWordmark::TesraWordmark(qreal size, std::optional<QColor> color, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new TesraIcon(size, this));
    row->addSpacing(int(std::round(0.33 * size)));
    m_word = new TextLabel(
        QStringLiteral("Tesra"),
        [size, color](const theme::TesraColors& c) {
            // Runs with the current colour set, so the word follows the theme unless a fixed
            // colour was given; the gem stays gold either way.
            return theme::TesraTheme::headline(color.value_or(c.text), size, 1.0, -0.02 * size, 400);
        },
        this);
    m_word->setObjectName(QStringLiteral("wordmarkText"));
    row->addWidget(m_word);
}

} // namespace tesra::widgets
