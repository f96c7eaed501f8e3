/*
 * Lays out the control row: scope bar, collection strip, date button and sort button. Clicks leave
 * through the callbacks in Actions, and state comes back in through setFields(), which hands each
 * child its part. The fields are also kept, because updateSort() runs again on every resize, when
 * only the width is new.
 */
#include "ui/popup/filters/slim_controls.h"

#include "ui/popup/filters/collection_strip.h"
#include "ui/popup/filters/scope_bar.h"
#include "ui/popup/popup_glyphs.h"
#include "widgets/ghost_button.h"

#include <QHBoxLayout>

namespace tesra::ui {

using models::SortMode;
using widgets::GhostButton;
using widgets::GhostStyle;

QString sortWord(SortMode sort) {
    switch (sort) {
    case SortMode::relevance:
        return QStringLiteral("Best");
    case SortMode::newest:
        return QStringLiteral("Newest");
    case SortMode::oldest:
        return QStringLiteral("Oldest");
    }
    // Reached only by a value that none of the cases name; the word is then empty.
    return {};
}

namespace {
widgets::Glyph sortGlyph(SortMode sort) {
    switch (sort) {
    case SortMode::relevance:
        return PopupGlyphs::sortBest;
    case SortMode::newest:
        return PopupGlyphs::sortNewest;
    case SortMode::oldest:
        return PopupGlyphs::sortOldest;
    }
    return PopupGlyphs::sortBest;
}
} // namespace

SlimControls::SlimControls(Actions actions, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("slimControls"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 10, 0);
    row->setSpacing(4);
    // Each callback is moved out of `actions` on its own, so the ones not yet used stay intact for
    // the children built further down.
    m_scope = new ScopeBar(std::move(actions.onScope), this);
    row->addWidget(m_scope);
    m_collections = new CollectionStrip(std::move(actions.onCollection), this);
    m_collections->setFixedHeight(kHeight);
    // The stretch of 1 gives the strip the width the other controls leave over, which keeps the
    // two buttons at the right end.
    row->addWidget(m_collections, 1);
    m_date = new GhostButton({.icon = PopupGlyphs::calendar,
                              .size = 28,
                              .onTap = std::move(actions.onDate),
                              .tooltip = QStringLiteral("Filter by date"),
                              .iconSize = 14},
                             this);
    m_date->setObjectName(QStringLiteral("dateButton"));
    row->addWidget(m_date);
    m_sort = new GhostButton(
        {.icon = PopupGlyphs::sortBest, .size = 28, .onTap = std::move(actions.onSort), .iconSize = 14}, this);
    m_sort->setObjectName(QStringLiteral("sortButton"));
    row->addWidget(m_sort);
    // Comes last because setFields() uses all four children.
    setFields({});
}

void SlimControls::setFields(const Fields& fields) {
    m_fields = fields;
    m_scope->setScope(fields.scope);
    // Without chips the strip stays as empty space between the scope bar and the buttons.
    m_collections->setCounts(fields.showCollections ? fields.collectionCounts : QHash<QString, int>{});
    m_date->setGhostStyle(fields.dateActive ? GhostStyle::active : GhostStyle::ghost);
    updateSort();
}

void SlimControls::updateSort() {
    const QString word = sortWord(m_fields.sort);
    m_sort->setIcon(sortGlyph(m_fields.sort));
    // Relevance counts as the neutral order; any other sort marks the button as active.
    m_sort->setGhostStyle(m_fields.sort == SortMode::relevance ? GhostStyle::ghost : GhostStyle::active);
    m_sort->setLabel(isWide() ? word : QString());
    // The word shows in one place at a time: with SortMode::newest a wide row has the label
    // "Newest" and no tooltip, a narrow one has no label and the tooltip "Sort: Newest".
    m_sort->setTooltip(isWide() ? QString() : QStringLiteral("Sort: ") + word);
}

void SlimControls::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    updateSort();
}

} // namespace tesra::ui
