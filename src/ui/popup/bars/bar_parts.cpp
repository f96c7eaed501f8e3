/*
 * Supplies the pieces the popup's bars are assembled from: a small button factory, a right-aligned
 * row that scrolls sideways, and a chip with an optional close glyph. A control can be created
 * without a parent and handed to EndAlignedRow::append, whose layout takes it over until clear
 * removes it. BarChip works out its size from its label and glyphs; its sizeHint, resizeEvent and
 * paintEvent rely on the same constants, so a change to one needs a matching change in the others.
 */
#include "ui/popup/bars/bar_parts.h"

#include "theme/tesra_theme.h"
#include "ui/paint/text_paint.h"
#include "widgets/ghost_button.h"
#include "widgets/rounded_box.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace tesra::ui {

using theme::TesraTheme;

namespace {
constexpr int kChipHeight = 22;
constexpr qreal kPadX = 8;
constexpr qreal kGlyph = 11;
constexpr qreal kGap = 5;
constexpr qreal kRadius = 6;

MeasuredFont chipFont() { return MeasuredFont(TesraTheme::mono(11).font()); }
} // namespace

widgets::GhostButton* barButton(const QString& label, widgets::Glyph icon, std::function<void()> onTap, bool danger,
                                QWidget* parent) {
    return new widgets::GhostButton({.icon = icon,
                                     .label = label,
                                     .size = 26,
                                     .style = danger ? widgets::GhostStyle::danger : widgets::GhostStyle::ghost,
                                     .onTap = std::move(onTap),
                                     .iconSize = 13,
                                     .labelSize = 12},
                                    parent);
}

EndAlignedRow::EndAlignedRow(QWidget* parent) : HScroll(parent), m_content(new QWidget) {
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // This stretch stays at index 0 for the life of the row; clear counts on it.
    row->addStretch(1);
    setWidget(m_content);
    // The scroll area fills the widget it is given; the bar's own fill shows through instead.
    m_content->setAutoFillBackground(false);
    QScrollBar* bar = horizontalScrollBar();
    // Pinned to the right end until the user scrolls away from it.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (m_atEnd) bar->setValue(max);
    });
    // A growing maximum emits no valueChanged, so m_atEnd still tells where the bar stood when
    // rangeChanged runs. From value 0 and maximum 0, a new maximum of 120 moves the value to 120;
    // once the user scrolls back to 80, m_atEnd is false and later growth leaves the position
    // alone.
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_atEnd = value == bar->maximum(); });
}

void EndAlignedRow::append(QWidget* control) {
    // The cast holds because the constructor installs a QHBoxLayout. Adding the control to it also
    // makes m_content its parent.
    static_cast<QHBoxLayout*>(m_content->layout())->addWidget(control, 0, Qt::AlignVCenter);
    watchForDrag(control);
}

namespace {

// The chip's close glyph, a click target of its own.
class ChipClose final : public widgets::Hoverable {
public:
    ChipClose(std::function<void()> onTap, QWidget* parent) : Hoverable(parent) {
        setObjectName(QStringLiteral("chipClose"));
        setFixedSize(int(kGlyph + 6), kChipHeight);
        setOnTap(std::move(onTap));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        widgets::paintGlyph(p, QRectF((width() - kGlyph) / 2, (height() - kGlyph) / 2, kGlyph, kGlyph),
                            widgets::Glyphs::close, kGlyph, isHovered() ? c.chipText : c.textFaint);
    }
};

} // namespace

void EndAlignedRow::clear() {
    QLayout* row = m_content->layout();
    // The stretch that pushes the controls to the right end stays.
    while (row->count() > 1) {
        QLayoutItem* item = row->takeAt(1);
        if (QWidget* control = item->widget()) {
            // Deletion is deferred because clear may run inside a click handler of the very
            // control being removed; hiding takes it off the screen at once.
            control->hide();
            control->deleteLater();
        }
        delete item;
    }
}

BarChip::BarChip(Options options, QWidget* parent) : Hoverable(parent), m_options(std::move(options)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(m_options.label);
    setOnTap(m_options.onTap);
    if (m_options.onClose) m_close = new ChipClose(m_options.onClose, this);
}

void BarChip::setLabel(const QString& label) {
    if (label == m_options.label) return;
    m_options.label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

qreal BarChip::labelWidth() const {
    const qreal natural = chipFont().width(m_options.label);
    return m_options.maxLabelWidth > 0 ? std::min(natural, m_options.maxLabelWidth) : natural;
}

// With a label 40.3 px wide, an icon and a close glyph this is 8 + 40.3 + 8 + 16 + 16 = 88.3,
// rounded up to 89 so that the contents still fit.
QSize BarChip::sizeHint() const {
    qreal width = kPadX + labelWidth() + kPadX;
    if (m_options.icon) width += kGlyph + kGap;
    if (m_options.onClose) width += kGap + kGlyph;
    return {int(std::ceil(width)), kChipHeight};
}

void BarChip::close() {
    if (m_options.onClose) m_options.onClose();
}

void BarChip::resizeEvent(QResizeEvent*) {
    // The target extends 3 px past the glyph on each side, so shifting it 3 px into the padding
    // makes the glyph end where the padding begins. In a chip 100 px wide it starts at 78 and the
    // glyph covers 81 to 92.
    if (m_close) m_close->move(int(width() - kPadX + 3 - m_close->width()), 0);
}

void BarChip::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    widgets::paintRoundedBox(p, rect(), kRadius, c.chip,
                             m_options.edge ? std::optional<QColor>(c.border) : std::nullopt);
    // Steps through the same parts that sizeHint adds up: the label starts at 8, or at 8 + 11 + 5
    // = 24 after an icon.
    qreal x = kPadX;
    const qreal midY = height() / 2.0;
    if (m_options.icon) {
        widgets::paintGlyph(p, QRectF(x, midY - kGlyph / 2, kGlyph, kGlyph), *m_options.icon, kGlyph, c.chipText);
        x += kGlyph + kGap;
    }
    drawTextLine(p, QRectF(x, 0, labelWidth() + 1, height()), m_options.label, chipFont(), c.chipText);
}

} // namespace tesra::ui
