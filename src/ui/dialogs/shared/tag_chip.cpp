/*
 * Draws two small tag chips of fixed size, one for a chosen tag and one for a suggested tag. Both
 * measure their label with chipFont, fix their size in the constructor and paint from the same
 * constants, so the sums in sizeHint, resizeEvent and paintEvent have to change together. A chosen
 * tag's icon is either a child button that paints itself or a plain glyph painted by the chip, and
 * m_button decides which.
 */
#include "ui/dialogs/shared/tag_chip.h"

#include "theme/tesra_theme.h"
#include "ui/dialogs/shared/dialog_glyphs.h"
#include "widgets/rounded_box.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace tesra::ui::dialogs {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::Glyph;

namespace {

constexpr qreal kRadius = 6;
constexpr qreal kPadX = 8;
constexpr qreal kHeight = 24;

QFont chipFont() { return TesraTheme::mono(11).font(); }

// The icon of a removable chip: its own small click target, lit while hovered.
class ChipIconButton final : public widgets::Hoverable {
public:
    ChipIconButton(Glyph icon, std::function<void()> onTap, QWidget* parent) : Hoverable(parent), m_icon(icon) {
        setOnTap(std::move(onTap));
        setKeyboardActivation(false);
        connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& c = TesraTheme::lookup(this);
        QPainter p(this);
        // The glyph is 12 px inside a 14 px box, so the click target is slightly larger than the
        // drawing.
        widgets::paintGlyph(p, rect(), m_icon, 12, isHovered() ? c.text : c.chipText);
    }

private:
    Glyph m_icon;
};

} // namespace

TagChip::TagChip(QString label, Glyph icon, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_label(std::move(label)), m_icon(icon) {
    setObjectName(QStringLiteral("tagChip"));
    setAccessibleName(m_label);
    // An empty handler leaves m_button null, which the sizing and painting below read as "mark
    // only".
    if (onTap) {
        m_button = new ChipIconButton(icon, std::move(onTap), this);
        m_button->setObjectName(QStringLiteral("tagChipIcon"));
    }
    // This has to follow the creation of the button, because iconBox, and with it the width,
    // depends on m_button.
    setFixedSize(sizeHint());
}

qreal TagChip::iconBox() const { return m_button ? 14 : 11; }

QSize TagChip::sizeHint() const {
    const qreal text = QFontMetricsF(chipFont()).horizontalAdvance(m_label);
    // A 40 px label with a button needs 8 + 40 + 5 + 14 + 6 = 73 px, and without one 70. The right
    // padding is 2 px less than the left.
    return {int(std::ceil(kPadX + text + 5 + iconBox() + kPadX - 2)), int(kHeight)};
}

void TagChip::resizeEvent(QResizeEvent*) {
    if (!m_button) return;
    const int box = int(iconBox());
    // In a chip 73 by 24 the button lands at x = 73 - 6 - 14 = 53 and y = (24 - 14) / 2 = 5.
    m_button->setGeometry(width() - int(kPadX - 2) - box, (height() - box) / 2, box, box);
}

void TagChip::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    widgets::paintRoundedBox(p, rect(), kRadius, c.chip);
    // The same left edge as in resizeEvent, so the text ends 5 px before the icon whether it is a
    // button or a mark.
    const qreal iconLeft = width() - (kPadX - 2) - iconBox();
    p.setFont(chipFont());
    p.setPen(c.chipText);
    // With the icon at 53 the text gets 53 - 5 - 8 = 40 px, the width sizeHint reserved; the label
    // is elided only if the chip is made narrower than that.
    const QRectF textBox(kPadX, 0, iconLeft - 5 - kPadX, height());
    p.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(chipFont()).elidedText(m_label, Qt::ElideRight, textBox.width()));
    if (!m_button) widgets::paintGlyph(p, QRectF(iconLeft, (height() - 11) / 2.0, 11, 11), m_icon, 11, c.chipText);
}

AddTagChip::AddTagChip(QString label, std::function<void()> onTap, QWidget* parent)
    : Hoverable(parent), m_label(std::move(label)) {
    setObjectName(QStringLiteral("addTagChip"));
    setAccessibleName(m_label);
    setOnTap(std::move(onTap));
    connect(this, &Hoverable::hoveredChanged, this, [this] { update(); });
    setFixedSize(sizeHint());
}

QSize AddTagChip::sizeHint() const {
    const qreal text = QFontMetricsF(chipFont()).horizontalAdvance(m_label);
    // A 40 px label gives 8 + 11 + 3 + 40 + 8 = 70 px.
    return {int(std::ceil(kPadX + 11 + 3 + text + kPadX)), int(kHeight)};
}

void AddTagChip::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = !isHovered() ? c.chip : c.isDark ? c.accentWash : c.ghostHover;
    widgets::paintRoundedBox(p, rect(), kRadius, fill);
    widgets::paintGlyph(p, QRectF(kPadX, (height() - 11) / 2.0, 11, 11), DialogGlyphs::plus, 11, c.chipText);
    p.setFont(chipFont());
    p.setPen(c.chipText);
    // The 14 is the 11 px plus and its 3 px gap. The box runs to the chip's right edge, so the
    // right padding serves as slack for the text.
    p.drawText(QRectF(kPadX + 14, 0, width() - kPadX - 14, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    if (focusHighlight()) p.strokePath(widgets::roundedBox(rect(), kRadius), QPen(c.accent, 2));
}

} // namespace tesra::ui::dialogs
