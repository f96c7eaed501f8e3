#include "ui/onboarding/sync_nudge_card.h"

#include "theme/tesra_theme.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/rounded_box.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;
using widgets::GhostButton;
using widgets::TextLabel;

namespace {
constexpr qreal kRadius = 14;
} // namespace

SyncNudgeCard::SyncNudgeCard(bool inPicker, std::function<void()> onAddPhone, std::function<void()> onNotNow,
                             QWidget* parent)
    : QWidget(parent), m_inPicker(inPicker) {
    setObjectName(QStringLiteral("syncNudgeCard"));
    auto* outer = new QVBoxLayout(this);
    // In the picker the card sits inside the column with room around it.
    outer->setContentsMargins(inPicker ? QMargins(10, 8, 10, 8) : QMargins());
    auto* card = new QWidget(this);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 12, 10, 12);
    column->setSpacing(6);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new widgets::GlyphView(widgets::Glyphs::smartphone, 15, theme::token(&TesraColors::accent), card));
    auto* title = new TextLabel(
        QString::fromLatin1(kTitle), [](const TesraColors& c) { return TesraTheme::headline(c.text, 13.5); }, card);
    title->setObjectName(QStringLiteral("nudgeTitle"));
    head->addWidget(title, 1);
    auto* close = new widgets::GhostIconButton({.icon = widgets::Glyphs::close,
                                                .onTap = onNotNow,
                                                .size = 24,
                                                .iconSize = 13,
                                                .tooltip = QStringLiteral("Not now")},
                                               card);
    close->setObjectName(QStringLiteral("nudgeClose"));
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);

    auto* body = new TextLabel(
        QString::fromLatin1(kBody), [](const TesraColors& c) { return TesraTheme::sans(12.5, c.textSecondary, 1.4); },
        card);
    body->setObjectName(QStringLiteral("nudgeBody"));
    column->addWidget(body);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* notNow = new GhostButton({.label = QStringLiteral("Not now"), .size = 28, .onTap = onNotNow}, card);
    notNow->setObjectName(QStringLiteral("nudgeNotNow"));
    buttons->addWidget(notNow);
    auto* add = new GhostButton({.icon = widgets::Glyphs::smartphone,
                                 .label = QStringLiteral("Add a phone"),
                                 .size = 28,
                                 .style = widgets::GhostStyle::filled,
                                 .onTap = onAddPhone},
                                card);
    add->setObjectName(QStringLiteral("nudgeAddPhone"));
    buttons->addWidget(add);
    column->addLayout(buttons);
}

void SyncNudgeCard::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = m_inPicker ? QRectF(rect()).adjusted(10, 8, -10, -8) : QRectF(rect());
    widgets::paintRoundedBox(p, box, kRadius, c.surface, c.border);
}

} // namespace tesra::ui
