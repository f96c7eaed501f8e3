#include "ui/popup/popup_view.h"

#include "data/repo/tesra_repo.h"
#include "models/files/item_files.h"
#include "platform/hotkeys/shortcut_label.h"
#include "theme/gaps.h"
#include "theme/tesra_theme.h"
#include "ui/coach/coach_marks.h"
#include "ui/coach/coach_targets.h"
#include "ui/drag/drag_tracker.h"
#include "ui/drag/tesra_drag_source.h"
#include "ui/popup/banners/banner_strip.h"
#include "ui/popup/bars/bulk_bar.h"
#include "ui/popup/bars/stack_bar.h"
#include "ui/popup/empty/empty_state.h"
#include "ui/popup/filters/active_filters.h"
#include "ui/popup/filters/scope_bar.h"
#include "ui/popup/filters/slim_controls.h"
#include "ui/popup/header/popup_header.h"
#include "ui/popup/layers/dialog_layer.h"
#include "ui/popup/layers/overlay_layer.h"
#include "ui/popup/list/load_more_row.h"
#include "ui/popup/list/virtual_list.h"
#include "ui/popup/search/search_field.h"
#include "ui/popup/tour/sample_tile.h"
#include "ui/popup/unawaited.h"
#include "ui/rows/mini_result_row.h"
#include "ui/rows/result_row.h"
#include "ui/rows/row_memory.h"
#include "ui/tiles/thumbnail_cache.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"
#include "widgets/layout_builder.h"
#include "widgets/text_label.h"
#include "widgets/toast_queue.h"
#include "widgets/toast_stack.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <mutex>

namespace tesra::ui {

using models::Tesra;
using theme::TesraColors;
using theme::TesraTheme;
using namespace widgets::layout;

namespace {

void pruneViewCacheOnce() {
    static std::once_flag pruned;
    std::call_once(pruned, [] { files::pruneTesraViewCache(); });
}

} // namespace

PopupView::PopupView(PopupHost host, PopupServices services, QWidget* parent)
    : QWidget(parent), m_host(std::move(host)), m_services(std::move(services)),
      m_rowMemory(std::make_unique<RowMemory>()), m_thumbs(std::make_unique<ThumbnailCache>()),
      m_toasts(new widgets::ToastQueue(*m_services.timers, this)), m_targets(new CoachTargets(this)) {
    Q_ASSERT(m_host.repo && m_services.clock && m_services.timers);
    setObjectName(QStringLiteral("popupView"));
    // The window's root: it takes the keys its controls leave.
    setFocusPolicy(Qt::ClickFocus);
    // Files from other applications are kept (the full window only).
    setAcceptDrops(true);
    m_rowMemory->forgetOnHide(this);
    buildColumn();
    buildLayers();
    connect(m_toasts, &widgets::ToastQueue::changed, this, &PopupView::onToastsChanged);
    connect(m_thumbs.get(), &ThumbnailCache::ready, this, [this] { m_list->rebindAll(); });
    // The undo key works from anywhere in the application, ahead of focus handling.
    qApp->installEventFilter(this);
    subscribe(PopupHost{});
    // Mini mode is watched through the object the window started with.
    if (m_host.miniMode) {
        connect(m_host.miniMode, &ObservableBase::changed, this, &PopupView::requestRefresh);
        // The minimum size depends on the mode: a layout holding the view reads it again.
        connect(m_host.miniMode, &ObservableBase::changed, this, [this] { updateGeometry(); });
    }
    pruneViewCacheOnce();
    m_tourAhead = !repo()->coachMarksSeen();
    QTimer::singleShot(0, this, &PopupView::start);
    refreshNow();
}

PopupView::~PopupView() {
    qApp->removeEventFilter(this);
    // The box is deleted with the column below, from inside ~SearchField: its last focus events must not reach
    // a filter that asks the half-destroyed field for its box.
    m_searchField->box()->removeEventFilter(this);
    m_debounce.reset();
    m_coachDelay.reset();
    // The rows and layers hold the row memory, the thumbnails and the toast queue: they go first.
    delete m_coach;
    delete m_menuLayer;
    delete m_popoverLayer;
    delete m_toastStack;
    delete m_dialogLayer;
    delete m_column;
}

void PopupView::buildColumn() {
    m_column = named(new QWidget(this), "popupColumn");
    Column{noMargin,
           Spacing{0},
           m_header = new PopupHeader(*m_targets, m_column),
           makeBanners(),
           makeSearchField(),
           makeSlimControls(),
           Space{theme::kGapTight},
           makeActiveFilters(),
           makeStackBar(),
           makeBulkBar(),
           Cell{.widget = makeListPages(), .stretch = 1}}
        .attachTo(m_column);
}

QWidget* PopupView::makeBanners() {
    // The banners act through the host the window holds when they are clicked.
    m_banners = new BannerStrip({.onConnect =
                                     [this] {
                                         if (m_host.onConnect) m_host.onConnect();
                                     },
                                 // The held items are decided on the Sync and account pane.
                                 .onReview =
                                     [this] {
                                         if (m_host.onOpenSyncSettings)
                                             m_host.onOpenSyncSettings();
                                         else if (m_host.onOpenSettings)
                                             m_host.onOpenSettings();
                                     },
                                 .onLinkVault =
                                     [this] {
                                         if (m_host.onLinkVault) m_host.onLinkVault();
                                     },
                                 .onHideSecondVault = [this] { dismissSecondVaultNotice(); },
                                 .onAddPhone =
                                     [this] {
                                         if (m_host.onAddPhone) m_host.onAddPhone();
                                     },
                                 .onNotNow = [this] { dismissSyncNudge(); }},
                                m_column);
    return m_banners;
}

QWidget* PopupView::makeSearchField() {
    m_searchField = new SearchField([this](const QString& text) { onSearchChanged(text); }, m_column);
    m_searchField->box()->installEventFilter(this);
    m_targets->set(QString::fromLatin1(kSearchKey), m_searchField);
    m_targets->set(QString::fromLatin1(kHelpKey), m_searchField->helpBadge());
    return m_searchField;
}

QWidget* PopupView::makeSlimControls() {
    m_slim = new SlimControls({.onScope = [this](models::Scope s) { onScopeChanged(s); },
                               .onCollection = [this](const QString& tag) { toggleTag(tag); },
                               .onDate = [this] { openDateFilter(); },
                               .onSort = [this] { cycleSort(); }},
                              m_column);
    m_targets->set(QString::fromLatin1(kScopeKey), m_slim->scopeBar());
    return m_slim;
}

QWidget* PopupView::makeActiveFilters() {
    m_activeFilters = new ActiveFilters({.onClearDate = [this] { clearDateFilter(); },
                                         .onRemoveTag = [this](const QString& tag) { toggleTag(tag); },
                                         .onClearTags = [this] { clearTags(); }},
                                        m_column);
    return m_activeFilters;
}

QWidget* PopupView::makeStackBar() {
    m_stackBar = new StackBar({.onRemove = [this](const QString& uid) { repo()->removeFromStack(uid); },
                               .onReverse = [this] { repo()->reverseStack(); },
                               .onClear = [this] { repo()->clearStack(); }},
                              m_column);
    return m_stackBar;
}

QWidget* PopupView::makeBulkBar() {
    m_bulkBar = new BulkBar({.onCopy = [this] { bulkCopy(); },
                             .onKeep = [this] { bulkPromote(); },
                             .onTag = [this] { bulkTag(); },
                             .onDelete = [this] { bulkDelete(); },
                             .onClear = [this] { clearSelection(); },
                             .onCycleSeparator = [this] { cycleCombineSep(); },
                             .onCombine = [this] { combinePaste(); },
                             .onStack = [this] { loadStack(); }},
                            m_column);
    return m_bulkBar;
}

// The pages in place of the list: the full list, the mini list, and what shows when there is nothing to list.
QWidget* PopupView::makeListPages() {
    auto* pages = new QWidget(m_column);
    m_listPages = new QStackedLayout(pages);
    m_listPages->addWidget(makeResultList(pages));
    m_listPages->addWidget(makeMiniPage(pages));
    m_noMatches = noMatchesView(pages);
    m_listPages->addWidget(m_noMatches);
    m_emptyVault = emptyVaultView(
        platform::platformChords(QStringLiteral("Copies come and go. Keep one and it stays forever, on every device. "
                                                "Select a row and click the gem, or press \u2318K."),
                                 m_services.os),
        m_services.helpLinks, pages);
    m_listPages->addWidget(m_emptyVault);
    m_emptyHistory = emptyHistoryView(pages);
    m_listPages->addWidget(m_emptyHistory);
    m_sampleTile = new SampleTile(pages);
    m_listPages->addWidget(m_sampleTile);
    return pages;
}

QWidget* PopupView::makeResultList(QWidget* pages) {
    m_list = new VirtualList(
        {.rowHeight = kRowHeight},
        [this](QWidget* viewport) {
            auto* row = new ResultRow(*m_services.clock, *m_rowMemory, *m_thumbs, viewport);
            new TesraDragSource(row, *repo(), m_services.drags ? *m_services.drags : DragTracker::process());
            return row;
        },
        [this](QWidget* row, int index) { bindRow(row, index); }, pages);
    m_list->setObjectName(QStringLiteral("resultList"));
    m_loadMore = new LoadMoreRow;
    m_loadMore->setOnTap([this] { loadMore(); });
    m_list->setFooter(m_loadMore, LoadMoreRow::kEntryHeight);
    connect(m_list, &VirtualList::laidOut, this, &PopupView::updateFirstRowTarget);
    connect(m_list, &VirtualList::scrolled, this, &PopupView::onScroll);
    return m_list;
}

QWidget* PopupView::makeMiniPage(QWidget* pages) {
    m_miniPage = new QWidget(pages);
    m_miniList = new VirtualList(
        {.rowHeight = kMiniRowHeight, .insetX = kMiniInsetX, .insetY = kMiniInsetY},
        [this](QWidget* viewport) { return new MiniResultRow(*m_thumbs, viewport); },
        [this](QWidget* row, int index) { bindMiniRow(row, index); }, m_miniPage);
    m_miniList->setObjectName(QStringLiteral("miniList"));
    connect(m_miniList, &VirtualList::scrolled, this, &PopupView::onScroll);
    m_miniEmpty = new widgets::TextLabel(
        QString(), [](const TesraColors& c) { return TesraTheme::sans(12.5, c.textFaint); }, m_miniPage);
    m_miniEmpty->setObjectName(QStringLiteral("miniEmpty"));
    m_miniEmpty->setAlignment(Qt::AlignCenter);
    m_miniEmpty->setFixedHeight(kMiniRowHeight);
    Column{noMargin, Spacing{0}, Cell{.widget = m_miniList, .stretch = 1},
           // Alone on the page (the list hidden), the line stands at the top.
           Cell{.widget = m_miniEmpty, .align = Qt::AlignTop}}
        .attachTo(m_miniPage);
    return m_miniPage;
}

void PopupView::buildLayers() {
    // Bottom to top: the column, the dialog slot, the toasts. Each layer covers the window.
    m_dialogLayer = new DialogLayer([this] { setDialog(nullptr); }, this);
    m_toastStack = new widgets::ToastStack(*m_toasts, this);
    m_toastStack->setObjectName(QStringLiteral("toastStack"));
    m_toastStack->raise();
}

void PopupView::start() {
    focusSearchOnSummon();
    applyQuery();
    recomputeCollections();
    maybeShowCoach();
    // At most one of the two after the first frame; the add-phone nudge can still come with a new device count.
    if (!maybeShowKeepHint()) maybeShowAddPhoneNudge();
    if (m_host.editRequest) openAnnotate(*m_host.editRequest);
}

void PopupView::setHost(PopupHost host) {
    const PopupHost old = std::exchange(m_host, std::move(host));
    if (old.repo != m_host.repo) {
        // Rows hold the repository they drag from; they are made again for the new one.
        m_list->discardRows();
    }
    subscribe(old);
    if (m_host.editRequest && m_host.editRequest != old.editRequest) openAnnotate(*m_host.editRequest);
    requestRefresh();
}

void PopupView::subscribe(const PopupHost& old) {
    // Listeners follow the values the host holds now; an observable handed again keeps its listener.
    const auto follow = [this](ObservableBase* was, ObservableBase* now, auto slot) {
        if (was == now) return;
        if (was) disconnect(was, &ObservableBase::changed, this, nullptr);
        if (now) connect(now, &ObservableBase::changed, this, slot);
    };
    follow(old.resetSignal, m_host.resetSignal, &PopupView::resetSearchState);
    follow(old.summonSignal, m_host.summonSignal, &PopupView::focusSearchOnSummon);
    follow(old.deviceCount, m_host.deviceCount, &PopupView::onDeviceCount);
    follow(old.capturePaused, m_host.capturePaused, &PopupView::requestRefresh);
    if (old.repo != m_host.repo) {
        if (old.repo) disconnect(old.repo, &repo::TesraRepo::changed, this, nullptr);
        if (m_host.repo) {
            connect(m_host.repo, &repo::TesraRepo::changed, this, &PopupView::requestRefresh);
            // The open editor takes the stored item again, and the "Not synced" sheet its list, in place.
            connect(m_host.repo, &repo::TesraRepo::changed, this, &PopupView::refreshEditor);
            connect(m_host.repo, &repo::TesraRepo::changed, this, &PopupView::reloadSyncIssues);
        }
    }
}

QLineEdit* PopupView::searchBox() const { return m_searchField->box(); }
QString PopupView::searchText() const { return m_searchField->box()->text(); }
bool PopupView::isMini() const { return m_host.miniMode && m_host.miniMode->value(); }

QWidget* PopupView::listArea() const { return m_listPages->currentWidget(); }

QWidget* PopupView::dialog() const { return m_dialogLayer->dialog(); }

void PopupView::setDialog(QWidget* dialog) {
    // Focus left with the dialog (or on the window, where a click on the scrim puts it) goes back to the box.
    QWidget* focus = QApplication::focusWidget();
    const bool focusBehind = !focus || focus == this || m_dialogLayer->isAncestorOf(focus);
    m_dialogLayer->setDialog(dialog);
    if (dialog) {
        m_dialogLayer->setGeometry(rect());
        stackLayers();
        // Keys go to the dialog now; the search box behind the scrim must not take typing.
        if (!dialog->isAncestorOf(QApplication::focusWidget())) dialog->setFocus(Qt::OtherFocusReason);
    } else if (focusBehind) {
        searchBox()->setFocus(Qt::OtherFocusReason);
    }
    if (m_host.onDialogChanged) m_host.onDialogChanged(dialog != nullptr);
}

void PopupView::focusSearchOnSummon() {
    if (dialog()) return;
    searchBox()->setFocus(Qt::OtherFocusReason);
}

void PopupView::onToastsChanged() {
    // The undo lapses with its toast.
    if (m_state.undoToast && !m_toasts->contains(m_state.undoToast)) {
        m_state.undoToast.reset();
        m_state.undoAction = nullptr;
    }
    requestRefresh();
}

void PopupView::requestRefresh() {
    if (m_refreshPending) return;
    m_refreshPending = true;
    QMetaObject::invokeMethod(this, &PopupView::refreshNow, Qt::QueuedConnection);
}

void PopupView::refreshNow() {
    m_refreshPending = false;
    m_grouped = repo() ? models::collapseDuplicates(repo()->visible()) : QList<models::GroupedTesra>{};
    m_results.clear();
    m_results.reserve(m_grouped.size());
    for (const auto& group : m_grouped)
        m_results.append(group.item);
    // The window shrank under the selection: the last row. An empty list keeps the index for later.
    if (!m_results.isEmpty() && m_state.selected >= m_results.size()) m_state.selected = int(m_results.size()) - 1;
    m_analyzing = repo() ? repo()->analyzingUids() : QSet<QString>{};
    m_provisional = repo() ? repo()->provisionalTags() : QSet<QString>{};

    const bool mini = isMini();
    refreshColumn(mini);
    refreshListArea(mini);
    refreshLayers();
    refreshCoach();
    emit refreshed();
}

// The rows below a bar that came at the top of the list move down by its height; a click aimed at the middle of a
// row before must still land in it.
static_assert(BulkBar::kHeight < PopupView::kRowHeight / 2);

void PopupView::showBulkBar(bool show) {
    if (show != m_bulkBar->isHidden()) return;
    // The bar comes with the first Ctrl-click and goes with the last, in a place of its own above the list. In a
    // list scrolled part way the rows must not move under the pointer between two clicks, so the list scrolls by
    // as much as the bar takes or gives back. At the top of the list that scroll would put the first row's title
    // and check mark out of sight right under the bar: there the rows move down by the bar's height instead, less
    // than half a row, so a click aimed at the middle of a row still lands in it.
    const bool fromTop = show && m_list->offset() == 0;
    const int before = m_list->mapTo(this, QPoint(0, 0)).y();
    m_bulkBar->setVisible(show);
    if (!m_list->isVisible() || fromTop) return;
    m_column->layout()->activate();
    m_list->holdRows(m_list->mapTo(this, QPoint(0, 0)).y() - before);
}

void PopupView::refreshColumn(bool mini) {
    // The mini picker is the search field over its list; nothing else of the column is built.
    m_header->setVisible(!mini);
    m_banners->setVisible(!mini);
    m_slim->setVisible(!mini);
    m_searchField->setHelp(mini ? std::function<void()>{} : [this] { openHelp(); });
    const std::optional<QString> chip = dateChipLabel();
    m_activeFilters->setVisible(!mini && (!m_state.activeTags.isEmpty() || chip));
    repo::TesraRepo* r = repo();
    // The paste stack shows only while the feature is on, even when the repository still holds a queue.
    const QList<Tesra> queue = !mini && r && r->pasteStackOn() ? r->pasteStack() : QList<Tesra>{};
    m_stackBar->setVisible(!queue.isEmpty());
    if (!queue.isEmpty()) m_stackBar->setQueue(queue);
    showBulkBar(!mini && !m_state.selection.isEmpty());
    if (mini) return;
    refreshBanners();
    if (!m_state.selection.isEmpty())
        m_bulkBar->setFields({.count = int(m_state.selection.size()),
                              .combineOn = r && r->multiCombine(),
                              .separatorLabel = separatorLabel(m_state.combineSep),
                              .stackOn = r && r->pasteStackOn()});

    const bool syncOn = r && r->syncEnabled();
    SyncChipFields chipFields{.state = r ? r->sync() : sync::SyncState::synced(),
                              .busy = r && r->syncBusy(),
                              .uploadFraction = r ? r->uploadingFraction() : std::nullopt,
                              .local = !syncOn};
    if (syncOn) {
        chipFields.onTap = [this] {
            if (!repo()) return;
            if (repo()->sync().kind == sync::SyncKind::quotaFull)
                openSyncIssues();
            else
                unawaited(repo()->syncNow());
        };
        chipFields.tooltip = lastSyncLabel(r->lastSyncedAt(), m_services.clock->nowSecs());
    }
    m_header->setFields({.chip = std::move(chipFields),
                         .onOpenSettings = m_host.onOpenSettings,
                         .onClose = m_host.onClose,
                         .onTags = [this] { openTags(); },
                         .onCompose = [this] { compose(); },
                         .pinned = m_host.pinned,
                         .onTogglePin = m_host.onTogglePin});
    m_slim->setFields({.scope = m_state.scope,
                       .sort = m_state.sort,
                       .dateActive = effectiveRange().has_value(),
                       .showCollections = !searching(),
                       .collectionCounts = m_state.collectionCounts});
    m_activeFilters->setFilters(chip, m_state.activeTags);
}

void PopupView::refreshListArea(bool mini) {
    repo::TesraRepo* r = repo();
    const int count = int(m_results.size());
    if (mini) {
        m_listPages->setCurrentWidget(m_miniPage);
        m_miniList->setVisible(count > 0);
        m_miniEmpty->setVisible(count == 0);
        m_miniEmpty->setText(searching() ? QStringLiteral("No matches") : QStringLiteral("Nothing here yet"));
        m_miniList->setRows(count, false);
        updateFirstRowTarget();
        return;
    }
    if (count > 0) {
        const bool more = r && r->hasMore();
        m_loadMore->setCounts(count, r ? r->matchCount() : count);
        m_list->setRows(count, more);
        m_listPages->setCurrentWidget(m_list);
    } else if (searching()) {
        m_noMatches->setTitle(noMatchesTitle(noMatchesLabel()));
        m_listPages->setCurrentWidget(m_noMatches);
    } else if (m_state.coachShowing) {
        // The tour's row steps point at an example while there is nothing to list.
        m_listPages->setCurrentWidget(m_sampleTile);
    } else if (m_state.scope == models::Scope::vault) {
        m_emptyVault->setPillText(keepHotkeyPill(r ? r->keepHotkeyLabel() : QString()));
        m_listPages->setCurrentWidget(m_emptyVault);
    } else {
        m_listPages->setCurrentWidget(m_emptyHistory);
    }
    if (count == 0) m_list->setRows(0, false);
    updateFirstRowTarget();
}

QString PopupView::noMatchesLabel() const {
    if (!searchText().trimmed().isEmpty()) return searchText();
    if (!m_state.activeTags.isEmpty()) {
        QStringList tags;
        for (const QString& tag : m_state.activeTags)
            tags.append(QStringLiteral("#") + tag);
        return tags.join(u' ');
    }
    return dateChipLabel().value_or(QString());
}

void PopupView::bindRow(QWidget* widget, int index) {
    auto* row = static_cast<ResultRow*>(widget);
    if (index >= m_grouped.size() || !repo()) return;
    const models::GroupedTesra& group = m_grouped[index];
    const Tesra& item = group.item;
    repo::TesraRepo& r = *repo();
    const sync::TesraSync sync = r.tesraSync(item);
    ResultRowFields fields{
        .item = item,
        .selected = index == m_state.selected,
        .now = m_services.clock->nowSecs(),
        .onTap = [this, index, item](Qt::KeyboardModifiers mods) { rowTapped(index, item, mods); },
        .onCopy = [this, item] { copy(item); },
        .onPromote = [this, item] { promote(item); },
        .onEdit = [this, item] { edit(item); },
        .onDelete = [this, item] { deleteItem(item); },
        .analyzing = m_analyzing.contains(item.uid),
        .onOpenLink = [this, item] { openLink(item); },
        .onOpenFile = [this, item] { openFile(item); },
        .onMore = [this, item](QRect anchor) { openMenu({.anchor = anchor, .atPointer = false, .item = item}); },
        .onTagTap = [this](const QString& tag) { toggleTag(tag); },
        .sync = sync,
        .uploadFraction = r.uploadFraction(item),
        .localImagePath = r.localImagePath(item),
        .onContextMenu =
            [this, index, item](QPoint at) {
                m_state.selected = index;
                openMenu({.anchor = QRect(at, QSize(0, 0)), .atPointer = true, .item = item});
            },
        .multiSelected = m_state.selection.contains(item.uid),
        .dupDevices = group.dupDevices(),
        .provisionalTags = m_provisional,
    };
    if (item.blobKey && !item.hasAttachments()) fields.onDownload = [this, item] { download(item); };
    if (sync == sync::TesraSync::blocked)
        fields.onSyncBadgeTap = [this, item](QRect anchor) { openSyncInfo({.anchor = anchor, .item = item}); };
    row->bind(std::move(fields));
    if (auto* drag = row->findChild<TesraDragSource*>())
        drag->bind(item, !item.tags.contains(models::kSecretTag.toString()));
}

void PopupView::bindMiniRow(QWidget* widget, int index) {
    auto* row = static_cast<MiniResultRow*>(widget);
    if (index >= m_results.size() || !repo()) return;
    const Tesra& item = m_results[index];
    repo::TesraRepo& r = *repo();
    MiniResultRowFields fields{
        .item = item,
        .selected = index == m_state.selected,
        .localImagePath = r.localImagePath(item),
        .onHover =
            [this, index] {
                m_state.selected = index;
                requestRefresh();
            },
        .onTap = [this, item] { copy(item); },
        .unsynced = !(r.tesraSync(item) == sync::TesraSync::synced && !r.uploadFraction(item)),
    };
    if (m_host.onExpandFromMini) fields.onEdit = [this, item] { expandAndEdit(item); };
    row->bind(std::move(fields));
}

void PopupView::updateFirstRowTarget() {
    // The tour points at the first row only while that row is built, or at the example while it shows.
    QWidget* first = isMini() ? nullptr : m_list->rowWidget(0);
    if (!isMini() && listArea() == m_sampleTile) first = m_sampleTile->card();
    if (m_targets->find(QString::fromLatin1(kFirstRowKey)) == first) return;
    if (first)
        m_targets->set(QString::fromLatin1(kFirstRowKey), first);
    else
        m_targets->remove(QString::fromLatin1(kFirstRowKey));
}

void PopupView::paintEvent(QPaintEvent*) {
    const auto& c = TesraTheme::lookup(this);
    QPainter p(this);
    p.fillRect(rect(), c.background);
    p.setPen(c.border);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

QSize PopupView::minimumSizeHint() const {
    // The full picker as its column fits: as wide as its widest bar needs, and as tall as the header, the search
    // field, the filter row, a line of active filters, the paste-stack bar and the bulk bar over one row of the
    // list. Taken from the parts whether they show now or not, so the minimum does not change with a filter or a
    // selection. The mini picker is the search field over its rows and is held to nothing of that.
    if (isMini()) return QWidget::minimumSizeHint();
    int width = 0;
    int height = theme::kGapTight + kRowHeight;
    for (const QWidget* part : std::initializer_list<const QWidget*>{m_header, m_searchField, m_slim, m_activeFilters,
                                                                     m_stackBar, m_bulkBar}) {
        width = std::max(width, part->minimumSizeHint().width());
        height += part->sizeHint().height();
    }
    // The one-pixel border on each side.
    return QSize(width, height) + QSize(2, 2);
}

void PopupView::resizeEvent(QResizeEvent*) {
    m_column->setGeometry(rect().adjusted(1, 1, -1, -1));
    m_dialogLayer->setGeometry(rect());
    for (QWidget* layer : {static_cast<QWidget*>(m_menuLayer), static_cast<QWidget*>(m_popoverLayer)})
        if (layer) layer->setGeometry(rect());
}

} // namespace tesra::ui
