/*
 * Gives dialogs their frame and their header row. The frame paints its own rounded box over an
 * attached shadow; the header lays out icon, title and close button and leaves its bottom line to
 * HairlineBox.
 */
#include "widgets/modal_frame.h"

#include "theme/shadows.h"
#include "theme/tesra_theme.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace tesra::widgets {

using theme::TesraColors;
using theme::TesraTheme;

namespace {
// Shared by the shadow and the painted box, so both follow the same corner curve.
constexpr qreal kModalRadius = 18;
} // namespace

ModalFrame::ModalFrame(QWidget* parent) : QWidget(parent) {
    theme::attachShadow(this, theme::Shadows::window, kModalRadius);
    theme::markShadowSurface(this);
}

void ModalFrame::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    paintRoundedBox(p, rect(), kModalRadius, c.surface, c.border);
}

DialogHeader::DialogHeader(QWidget* leadingIcon, const QString& title, std::function<void()> onClose, QWidget* parent)
    : HairlineBox(HairlineBox::bottom, parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 16, 12, 16);
    row->setSpacing(0);
    // Without an icon its 12 px gap goes too, and the title starts right at the 20 px margin.
    if (leadingIcon) {
        row->addWidget(leadingIcon);
        row->addSpacing(12);
    }
    m_title = new TextLabel(
        title, [](const TesraColors& c) { return TesraTheme::headline(c.text, 15); }, this);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setOverflow(TextLabel::Overflow::elide);
    // The only stretch in the row: the title takes the spare width and the button stays at the
    // end.
    row->addWidget(m_title, 1);
    m_close = new GhostIconButton(
        {.icon = Glyphs::close, .onTap = std::move(onClose), .size = 28, .iconSize = 15, .tooltip = {}}, this);
    m_close->setObjectName(QStringLiteral("dialogClose"));
    // The button shows just an icon, so screen readers need a name in words.
    m_close->setAccessibleName(QStringLiteral("Close"));
    row->addWidget(m_close);
}

void DialogHeader::setTitle(const QString& title) { m_title->setText(title); }

} // namespace tesra::widgets
