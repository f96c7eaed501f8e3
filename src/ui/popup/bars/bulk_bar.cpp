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
    setFixedHeight(36);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(8);
    row->addWidget(new widgets::GlyphView(PopupGlyphs::selection, 14, theme::token(&TesraColors::accent), this));
    m_count = new widgets::TextLabel(
        QString(), [](const TesraColors& c) { return TesraTheme::mono(11.5, c.textSecondary); }, this);
    m_count->setObjectName(QStringLiteral("bulkCount"));
    row->addWidget(m_count);

    auto* controls = new EndAlignedRow(this);
    const auto add = [&](const QString& label, widgets::Glyph icon, std::function<void()> onTap, bool danger = false) {
        auto* button = barButton(label, icon, std::move(onTap), danger);
        m_buttons.append(button);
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
    button(QStringLiteral("Combine"))->setVisible(f.combineOn);
    button(QStringLiteral("Stack"))->setVisible(f.stackOn);
}

QString BulkBar::countText() const { return m_count->text(); }

widgets::GhostButton* BulkBar::button(const QString& label) const {
    for (widgets::GhostButton* b : m_buttons)
        if (b->options().label == label) return b;
    return nullptr;
}

QStringList BulkBar::shownLabels() const {
    QStringList out;
    for (const QWidget* control : m_separator->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->isHidden()) continue;
        if (control == m_separator)
            out.append(m_separator->options().label);
        else if (const auto* b = qobject_cast<const widgets::GhostButton*>(control))
            out.append(b->options().label);
    }
    return out;
}

} // namespace tesra::ui
