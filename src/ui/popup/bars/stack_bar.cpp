/*
 * Shows the queued items as a row of chips, with buttons to reverse or clear the queue. The bar
 * does not change the queue itself: closing a chip or pressing a button calls one of the stored
 * actions, and the display follows when setQueue is called with the new list. setQueue rebuilds
 * the chips and buttons together, and skips this while the uids and their order are unchanged.
 */
#include "ui/popup/bars/stack_bar.h"

#include "theme/tesra_theme.h"
#include "ui/popup/bars/bar_parts.h"
#include "ui/popup/popup_glyphs.h"
#include "widgets/ghost_button.h"
#include "widgets/glyph_view.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>

namespace tesra::ui {

using theme::TesraColors;
using theme::TesraTheme;

StackBar::StackBar(StackBarActions actions, QWidget* parent)
    : HairlineBox(HairlineBox::bottom, parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("stackBar"));
    setFixedHeight(36);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 1);
    row->setSpacing(8);
    row->addWidget(new widgets::GlyphView(PopupGlyphs::layers, 14, theme::token(&TesraColors::accent), this));
    m_count = new widgets::TextLabel(
        QString(), [](const TesraColors& c) { return TesraTheme::mono(11.5, c.textSecondary); }, this);
    m_count->setObjectName(QStringLiteral("stackCount"));
    row->addWidget(m_count);
    m_row = new EndAlignedRow(this);
    row->addWidget(m_row, 1);
}

void StackBar::setQueue(const QList<models::Tesra>& queue) {
    m_count->setText(queue.size() == 1 ? QStringLiteral("1 queued")
                                       : QString::number(queue.size()) + QStringLiteral(" queued"));
    QStringList uids;
    for (const models::Tesra& item : queue)
        uids.append(item.uid);
    // On a new bar m_shown is empty too, so an empty queue returns here and both buttons stay null
    // until the first item arrives.
    if (uids == m_shown) return;
    m_shown = uids;
    m_row->clear();
    m_chips.clear();
    // Each close handler holds its own copies of uid and onRemove, so it does not depend on the
    // queue passed in. It calls onRemove unchecked, so that action has to be set.
    for (const models::Tesra& item : queue) {
        // A secret is named by its title or "Secret", never by its text.
        auto* chip = new BarChip({.label = item.safeTitle(),
                                  .maxLabelWidth = kChipLabelWidth,
                                  .onClose = [onRemove = m_actions.onRemove, uid = item.uid] { onRemove(uid); }});
        m_chips.append(chip);
        m_row->append(chip);
    }
    // clear() has scheduled the old button for deletion, so the pointer must be reset even when no
    // new button follows.
    m_reverse = nullptr;
    if (queue.size() > 1) {
        m_reverse = barButton(QStringLiteral("Reverse"), PopupGlyphs::reverse, m_actions.onReverse);
        m_row->append(m_reverse);
    }
    m_clear = barButton(QStringLiteral("Clear"), PopupGlyphs::close, m_actions.onClear);
    m_row->append(m_clear);
}

QString StackBar::countText() const { return m_count->text(); }
QList<BarChip*> StackBar::chips() const { return m_chips; }

} // namespace tesra::ui
