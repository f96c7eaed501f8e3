/*
 * Shows how many rows are picked and offers the actions on them, with labelled buttons that shrink
 * to icons when the strip is too narrow. The constructor creates every control once, and setFields
 * then only changes texts and visibility. m_buttons, m_labels and m_labelledWidths run in
 * parallel: the same index refers to the same button in all three, and only the add helper fills
 * them. Both setFields and a resize end in fitButtons, which chooses between the two looks.
 */
#include "ui/popup/bars/bulk_bar.h"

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

QString separatorLabel(const QString& separator) {
    if (separator == QStringLiteral(" ")) return QStringLiteral("space");
    if (separator == QStringLiteral(", ")) return QStringLiteral("comma");
    return QStringLiteral("newline");
}

BulkBar::BulkBar(BulkBarActions a, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bulkBar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(8);
    row->addWidget(new widgets::GlyphView(PopupGlyphs::selection, 14, theme::token(&TesraColors::accent), this));
    m_count = new widgets::TextLabel(
        QString(), [](const TesraColors& c) { return TesraTheme::mono(11.5, c.textSecondary); }, this);
    m_count->setObjectName(QStringLiteral("bulkCount"));
    // The count is never squeezed under the buttons: they give way first.
    m_count->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(m_count);

    auto* controls = new EndAlignedRow(this);
    const auto add = [&](const QString& label, widgets::Glyph icon, std::function<void()> onTap, bool danger = false) {
        auto* button = barButton(label, icon, std::move(onTap), danger);
        m_buttons.append(button);
        m_labels.append(label);
        // Measured while the button still has its label; in compact mode its size hint no longer
        // tells this width.
        m_labelledWidths.append(button->sizeHint().width());
        controls->append(button);
    };
    add(QStringLiteral("Copy"), PopupGlyphs::copy, a.onCopy);
    add(QStringLiteral("Keep"), PopupGlyphs::gem, a.onKeep);
    add(QStringLiteral("Tag"), PopupGlyphs::tag, a.onTag);
    add(QStringLiteral("Delete"), PopupGlyphs::trash, a.onDelete, true);
    add(QStringLiteral("Clear"), PopupGlyphs::close, a.onClear);
    m_separator = new BarChip({.icon = PopupGlyphs::separator, .onTap = a.onCycleSeparator, .edge = false});
    m_separator->setObjectName(QStringLiteral("separatorChip"));
    controls->append(m_separator);
    add(QStringLiteral("Combine"), PopupGlyphs::combine, a.onCombine);
    add(QStringLiteral("Stack"), PopupGlyphs::layers, a.onStack);
    row->addWidget(controls, 1);
}

void BulkBar::setFields(const BulkBarFields& f) {
    m_count->setText(QString::number(f.count) + QStringLiteral(" selected"));
    m_separator->setLabel(f.separatorLabel);
    m_separator->setVisible(f.combineOn);
    // The lookup goes by the exact label given in the constructor; if the two differed, button()
    // would return null here.
    button(QStringLiteral("Combine"))->setVisible(f.combineOn);
    button(QStringLiteral("Stack"))->setVisible(f.stackOn);
    fitButtons();
}

void BulkBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitButtons();
}

void BulkBar::fitButtons() {
    // What the shown controls need with their labels, against the room the count leaves them.
    const QMargins margins = layout()->contentsMargins();
    const int spacing = static_cast<QBoxLayout*>(layout())->spacing();
    int room = width() - margins.left() - margins.right();
    // The last item is the row of controls itself, so only the items before it, each with its
    // spacing, are taken off the room.
    for (int i = 0; i < layout()->count() - 1; ++i)
        room -= layout()->itemAt(i)->sizeHint().width() + spacing;
    int labelled = 0;
    int shown = 0;
    for (int i = 0; i < m_buttons.size(); ++i) {
        // isHidden tells what setFields switched off; isVisible would be false for every button
        // until the bar is on screen.
        if (m_buttons[i]->isHidden()) continue;
        labelled += m_labelledWidths[i];
        ++shown;
    }
    if (!m_separator->isHidden()) {
        labelled += m_separator->sizeHint().width();
        ++shown;
    }
    // The 4 is the spacing inside EndAlignedRow and must follow it. Three controls of 60, 60 and
    // 50 px need 170 + 2 * 4 = 178, so a room of 177 gives the compact look.
    labelled += std::max(0, shown - 1) * 4;
    const bool compact = labelled > room;
    // The sum uses the labelled widths in either state, so shrinking the buttons cannot by itself
    // flip the result back.
    if (compact == m_compact) return;
    m_compact = compact;
    for (int i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setLabel(compact ? QString() : m_labels[i]);
        m_buttons[i]->setTooltip(compact ? m_labels[i] : QString());
    }
}

QString BulkBar::labelOf(const widgets::GhostButton* b) const { return m_labels.value(m_buttons.indexOf(b)); }

QString BulkBar::countText() const { return m_count->text(); }

// Searches m_labels instead of asking the buttons, whose own labels are empty in compact mode.
widgets::GhostButton* BulkBar::button(const QString& label) const {
    const qsizetype at = m_labels.indexOf(label);
    return at < 0 ? nullptr : m_buttons[at];
}

QStringList BulkBar::shownLabels() const {
    QStringList out;
    // The chip's parent is the row's content widget, whose children are listed in the order they
    // were appended.
    for (const QWidget* control : m_separator->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isHidden()) continue;
        if (control == m_separator)
            out.append(m_separator->options().label);
        else if (const auto* b = qobject_cast<const widgets::GhostButton*>(control))
            out.append(labelOf(b));
    }
    return out;
}

} // namespace tesra::ui
