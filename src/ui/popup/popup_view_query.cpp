// The picker's query and filter operations: the debounce, the query assembly, scope, tags, sort, the date
// filter, the collection counts, the reset on every hide, and the help sheet.
#include "ui/popup/popup_view.h"

#include "data/repo/tesra_repo.h"
#include "ui/popup/filters/collections.h"
#include "ui/popup/help/help_sheet.h"
#include "ui/popup/list/virtual_list.h"
#include "ui/popup/query/picker_query.h"
#include "ui/popup/unawaited.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QLineEdit>

namespace tesra::ui {

using models::Scope;
using models::SortMode;

std::optional<models::DateRange> PopupView::effectiveRange() const {
    return ui::effectiveRange(m_state.dateRange, m_state.temporal);
}

std::optional<QString> PopupView::dateChipLabel() const {
    return ui::dateChipLabel(m_state.dateRange, m_state.dateLabel, m_state.temporal);
}

bool PopupView::searching() const {
    return !searchText().trimmed().isEmpty() || !m_state.activeTags.isEmpty() || effectiveRange().has_value();
}

bool PopupView::searchStateDirty() const {
    return searching() || m_state.scope != Scope::all || m_state.sort != SortMode::relevance || !searchText().isEmpty();
}

void PopupView::onSearchChanged(const QString&) {
    m_debounce = m_services.timers->singleShot(std::chrono::milliseconds(kDebounceMs), [this] {
        m_state.selected = 0;
        applyQuery();
    });
}

void PopupView::applyQuery() {
    m_state.selection.clear();
    const PickerQuery query = assembleQuery({.text = searchText(),
                                             .dateRange = m_state.dateRange,
                                             .activeTags = m_state.activeTags,
                                             .scope = m_state.scope,
                                             .sort = m_state.sort},
                                            m_services.clock->nowLocal());
    m_state.temporal = query.temporal;
    // Not awaited: the window shows whatever the repository notifies next.
    if (repo()) unawaited(repo()->setQuery(query.text, query.scope, query.from, query.to, query.sort));
    requestRefresh();
}

void PopupView::onScopeChanged(Scope scope) {
    m_state.scope = scope;
    m_state.selected = 0;
    applyQuery();
    recomputeCollections();
}

void PopupView::toggleTag(const QString& tag) {
    if (!m_state.activeTags.removeOne(tag)) m_state.activeTags.append(tag);
    m_state.selected = 0;
    applyQuery();
}

void PopupView::clearTags() {
    m_state.activeTags.clear();
    m_state.selected = 0;
    applyQuery();
}

void PopupView::cycleSort() {
    switch (m_state.sort) {
    case SortMode::relevance:
        m_state.sort = SortMode::newest;
        break;
    case SortMode::newest:
        m_state.sort = SortMode::oldest;
        break;
    case SortMode::oldest:
        m_state.sort = SortMode::relevance;
        break;
    }
    m_state.selected = 0;
    applyQuery();
}

void PopupView::clearDateFilter() {
    if (!m_state.dateRange && m_state.temporal.hasRange()) {
        // The chip came from a typed phrase: the phrase leaves the box.
        searchBox()->setText(m_state.temporal.residual);
    }
    if (m_state.dateRange) {
        // A phrase still in the text becomes the window at the next query.
        m_state.dateRange.reset();
        m_state.dateLabel.reset();
    }
    m_state.selected = 0;
    applyQuery();
    recomputeCollections();
}

void PopupView::openDateFilter() {
    QPointer<PopupView> self(this);
    setDialog(m_services.dialogs.dateFilter(
        {.initial = effectiveRange(),
         .onPick =
             [self](std::optional<models::DateRange> range, std::optional<QString> label) {
                 if (self) self->applyDateFilter(range, label);
             },
         .onClose =
             [self] {
                 if (self) self->setDialog(nullptr);
             }}));
}

void PopupView::applyDateFilter(std::optional<models::DateRange> range, std::optional<QString> label) {
    m_state.dateRange = range;
    m_state.dateLabel = range ? label : std::nullopt;
    m_state.selected = 0;
    setDialog(nullptr);
    applyQuery();
    recomputeCollections();
}

void PopupView::recomputeCollections() {
    static const QStringList tags = collectionTags();
    m_state.collectionCounts = repo() ? repo()->tagCounts(tags, m_state.scope == Scope::vault) : QHash<QString, int>{};
    requestRefresh();
}

void PopupView::resetSearchState() {
    m_debounce.reset();
    // Every hide starts the next summon on the newest row with nothing picked, even when there is no search to
    // clear: a summon and Enter must paste the newest item, not the one left selected.
    m_state.selected = 0;
    m_state.selection.clear();
    m_list->jumpTo(0);
    m_miniList->jumpTo(0);
    if (!searchStateDirty()) {
        requestRefresh();
        return;
    }
    searchBox()->clear();
    m_state.activeTags.clear();
    m_state.dateRange.reset();
    m_state.dateLabel.reset();
    m_state.temporal = {};
    m_state.scope = Scope::all;
    m_state.sort = SortMode::relevance;
    // The collection counts keep their last values until the next recount.
    applyQuery();
}

void PopupView::openHelp() {
    QPointer<PopupView> self(this);
    const bool enterPastes = m_host.pickPastes && m_host.pickPastes();
    setDialog(new HelpSheet(m_host.globalShortcuts, m_services.os, enterPastes, m_services.helpLinks, [self] {
        if (self) self->setDialog(nullptr);
    }));
}

} // namespace tesra::ui
