/*
 * Builds a list row from child widgets in a horizontal layout: icon, then title line over
 * subtitle, then trailing controls. The row paints only the hover tint and the separator itself,
 * beneath those children. Widgets passed in the options become its children and are destroyed with
 * it.
 */
#include "ui/onboarding/drill_row.h"

#include "theme/tesra_theme.h"
#include "widgets/glyph_view.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::TextLabel;

DrillRow::DrillRow(Options o, QWidget* parent) : Hoverable(parent), m_last(o.last) {
    setOnTap(std::move(o.onTap));
    // Its height follows the width: a long subtitle wraps.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 11, 10, 11);
    row->setSpacing(12);
    // The colour is a function of the theme, not a fixed value; a row that sets none gets the
    // secondary text colour.
    m_icon = new widgets::GlyphView(o.icon, 16, o.iconColor.value_or(theme::token(&TesraColors::textSecondary)), this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    // The label's style closure copies this function, because the options are gone once the
    // constructor returns.
    const theme::ColorFn titleColor = o.titleColor.value_or(theme::token(&TesraColors::text));
    m_title = new TextLabel(
        o.title, [titleColor](const TesraColors& c) { return TesraTheme::sans(13, titleColor(c)); }, this);
    // A long title is cut short instead of widening the row or pushing out the badge and controls.
    m_title->setOverflow(TextLabel::Overflow::elide);
    m_title->setObjectName(QStringLiteral("drillRowTitle"));
    titleLine->addWidget(m_title, 1);
    if (o.badge) {
        o.badge->setParent(this);
        titleLine->addWidget(o.badge, 0, Qt::AlignVCenter);
    }
    texts->addLayout(titleLine);
    const bool mono = o.subtitleMono;
    m_subtitle = new TextLabel(
        o.subtitle,
        [mono](const TesraColors& c) {
            return mono ? TesraTheme::mono(10.5, c.textMuted) : TesraTheme::sans(11.5, c.textMuted);
        },
        this);
    m_subtitle->setObjectName(QStringLiteral("drillRowSubtitle"));
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    // Controls appear from left to right in list order, after the texts, which take all the spare
    // width.
    for (QWidget* control : o.trailing) {
        control->setParent(this);
        row->addWidget(control, 0, Qt::AlignVCenter);
    }
}

void DrillRow::setIcon(widgets::Glyph icon) { m_icon->setGlyph(icon); }
QString DrillRow::title() const { return m_title->text(); }
QString DrillRow::subtitle() const { return m_subtitle->text(); }

void DrillRow::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hasHandler() && isHovered()) widgets::paintRoundedBox(p, rect(), 8, c.hover);
    // In a row 300 wide and 50 high the line covers x 10 to 290 at y 49, in line with the side
    // margins of the content.
    if (!m_last) p.fillRect(QRectF(10, height() - 1, width() - 20, 1), c.hairline);
}

} // namespace tesra::ui
