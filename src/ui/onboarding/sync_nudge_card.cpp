/*
 * Builds the nudge card from nested layouts and paints its rounded background behind them. Both
 * callbacks go straight to the buttons, so the card keeps no state but whether it sits in the
 * picker; hiding it is left to whoever supplied them. The constructor's outer margins and the
 * painted box rest on the same constant and have to change together.
 */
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
constexpr qreal kRadius = 18;
// Shared by the two buttons so that they line up in their row.
constexpr int kButtonHeight = 32;
constexpr int kIcon = 15;
// Room around the card in the picker: at the top and the sides, none below (the search field follows).
constexpr QMargins kPickerRoom(12, 12, 12, 0);
} // namespace

SyncNudgeCard::SyncNudgeCard(bool inPicker, std::function<void()> onAddPhone, std::function<void()> onNotNow,
                             QWidget* parent)
    : QWidget(parent), m_inPicker(inPicker) {
    setObjectName(QStringLiteral("syncNudgeCard"));
    auto* outer = new QVBoxLayout(this);
    // Only the picker gets room around the card; elsewhere the margins are zero and the card fills
    // the widget.
    outer->setContentsMargins(inPicker ? kPickerRoom : QMargins());
    auto* card = new QWidget(this);
    outer->addWidget(card);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 10, 14);
    column->setSpacing(10);

    // The icon, the title over the text, and the close icon at the end.
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(
        new widgets::GlyphView(widgets::Glyphs::smartphone, kIcon, theme::token(&TesraColors::accent), card), 0,
        Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(3);
    auto* title = new TextLabel(
        QString::fromLatin1(kTitle), [](const TesraColors& c) { return TesraTheme::headline(c.text, 14); }, card);
    title->setObjectName(QStringLiteral("nudgeTitle"));
    words->addWidget(title);
    auto* body = new TextLabel(
        QString::fromLatin1(kBody), [](const TesraColors& c) { return TesraTheme::sans(12.5, c.textSecondary, 1.4); },
        card);
    body->setObjectName(QStringLiteral("nudgeBody"));
    words->addWidget(body);
    head->addLayout(words, 1);
    // Gets the same callback as the "Not now" button below, so the two cannot drift apart.
    auto* close = new widgets::GhostIconButton({.icon = widgets::Glyphs::close,
                                                .onTap = onNotNow,
                                                .size = 24,
                                                .iconSize = 13,
                                                .tooltip = QStringLiteral("Not now")},
                                               card);
    close->setObjectName(QStringLiteral("nudgeClose"));
    head->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(head);

    // The main action first, then the snooze, under the words.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Indents the buttons to where the words start: the icon's 15 plus the head's spacing of 10
    // gives 25.
    buttons->addSpacing(kIcon + head->spacing());
    auto* add = new widgets::PrimaryButton({.icon = widgets::Glyphs::smartphone,
                                            .label = QStringLiteral("Add a phone"),
                                            .onTap = onAddPhone,
                                            .height = kButtonHeight},
                                           card);
    add->setObjectName(QStringLiteral("nudgeAddPhone"));
    buttons->addWidget(add);
    auto* notNow =
        new GhostButton({.label = QStringLiteral("Not now"), .size = kButtonHeight, .onTap = onNotNow}, card);
    notNow->setObjectName(QStringLiteral("nudgeNotNow"));
    buttons->addWidget(notNow);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

// Paints on the outer widget, beneath the child that holds the contents. Colours are looked up on
// each paint, not stored.
void SyncNudgeCard::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Takes off the same room as the layout does: in a picker 400 wide the box starts at 12 and is
    // 376 wide, and it reaches the bottom edge.
    const QRectF box = QRectF(rect()).marginsRemoved(m_inPicker ? QMarginsF(kPickerRoom) : QMarginsF());
    widgets::paintRoundedBox(p, box, kRadius, c.accentWash, c.border);
}

} // namespace tesra::ui
