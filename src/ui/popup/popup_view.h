#pragma once

#include "models/grouped_tesra.h"
#include "ui/popup/popup_host.h"
#include "ui/popup/popup_state.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLineEdit;
class QStackedLayout;

namespace tesra {
class TimerHandle;
}
namespace tesra::widgets {
class TextLabel;
class ToastQueue;
class ToastStack;
} // namespace tesra::widgets

namespace tesra::ui {

class ActiveFilters;
class CoachTargets;
class DialogLayer;
class EmptyState;
class LoadMoreRow;
class PopupHeader;
class RowMemory;
class SearchField;
class SlimControls;
class ThumbnailCache;
class VirtualList;
struct PickerQuery;

// The history and Vault window: the full picker or, while the shell's mini mode is on, the mini picker. It reads
// and changes data only through the repository the shell hands in, reports back only through the shell's
// callbacks, and is updated in place: a repository change, a key or a click asks for a refresh, and every
// refresh asked during one turn of the event loop runs once, so focus, scroll position and typed text survive.
//
// Its methods are the window's state operations: the query and filters, the keyboard, the dialog slot, and the
// item actions the rows, keys and header call.
class PopupView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDebounceMs = 140;
    static constexpr int kRowHeight = 84;
    static constexpr int kMiniRowHeight = 30;
    static constexpr int kMiniInsetX = 5;
    static constexpr int kMiniInsetY = 4;
    static constexpr int kPagingDistance = 400;
    static constexpr int kMiniPagingRows = 3;
    // Tour targets.
    static constexpr auto kSearchKey = "search";
    static constexpr auto kFirstRowKey = "firstRow";
    static constexpr auto kScopeKey = "scope";
    static constexpr auto kHelpKey = "help";

    PopupView(PopupHost host, PopupServices services, QWidget* parent = nullptr);
    ~PopupView() override;

    // New values from the shell: observables and the repository are subscribed again when they are other
    // objects, and a new edit request opens the editor.
    void setHost(PopupHost host);
    [[nodiscard]] const PopupHost& host() const { return m_host; }

    // State and what is derived from it.
    [[nodiscard]] const PopupState& state() const { return m_state; }
    [[nodiscard]] const QList<models::GroupedTesra>& grouped() const { return m_grouped; }
    // The group representatives, in list order: what the selection, Enter and select-all count in.
    [[nodiscard]] const QList<models::Tesra>& results() const { return m_results; }
    [[nodiscard]] QString searchText() const;
    [[nodiscard]] bool isMini() const;
    [[nodiscard]] bool searching() const;
    [[nodiscard]] bool searchStateDirty() const;
    [[nodiscard]] std::optional<models::DateRange> effectiveRange() const;
    [[nodiscard]] std::optional<QString> dateChipLabel() const;
    // The query label of the no-matches view: the text as typed, else the tags, else the date chip's label.
    [[nodiscard]] QString noMatchesLabel() const;

    // Parts, for the tour, the picker actions and tests.
    [[nodiscard]] QLineEdit* searchBox() const;
    [[nodiscard]] SearchField* searchField() const { return m_searchField; }
    [[nodiscard]] PopupHeader* header() const { return m_header; }
    [[nodiscard]] SlimControls* slimControls() const { return m_slim; }
    [[nodiscard]] ActiveFilters* activeFilters() const { return m_activeFilters; }
    [[nodiscard]] VirtualList* list() const { return m_list; }
    [[nodiscard]] VirtualList* miniList() const { return m_miniList; }
    [[nodiscard]] QWidget* listArea() const; // the page the list area shows now
    [[nodiscard]] widgets::ToastQueue& toasts() { return *m_toasts; }
    [[nodiscard]] CoachTargets& targets() { return *m_targets; }

    // The dialog slot. Every call tells the shell whether a dialog is now open, also when nothing changed.
    void setDialog(QWidget* dialog);
    [[nodiscard]] QWidget* dialog() const;

    // Query and filters.
    void onSearchChanged(const QString& text);
    void applyQuery();
    void onScopeChanged(models::Scope scope);
    void toggleTag(const QString& tag);
    void clearTags();
    void cycleSort();
    void clearDateFilter();
    void openDateFilter();
    void recomputeCollections();
    void resetSearchState();
    void openHelp();

    // Keyboard and selection. `handleKey` is the window's key table: true when it took the key.
    bool handleKey(QKeyEvent* event);
    void move(int step);
    void selectAll();

    // Item actions. Copy and keep are complete here; the others are the window actions the row, the keys and
    // the header call, filled in by the picker's item actions.
    QCoro::Task<void> copy(models::Tesra item);
    QCoro::Task<void> promote(models::Tesra item);
    void rowTapped(int index, const models::Tesra& item, Qt::KeyboardModifiers modifiers);
    void openMenu(MenuTarget target);
    void openSyncInfo(SyncInfoTarget target);
    // Makes `undo` the one pending undo and shows `toast` offering it ("Undo"); the undo lapses with the toast.
    widgets::ToastHandle offerUndo(widgets::ToastMsg toast, std::function<void()> undo);
    void performUndo();
    void edit(const models::Tesra& item);
    void expandAndEdit(const models::Tesra& item);
    void deleteItem(const models::Tesra& item);
    void openLink(const models::Tesra& item);
    void openFile(const models::Tesra& item);
    void download(const models::Tesra& item);
    void compose();
    void openTags();
    void openSyncIssues();
    void openAnnotate(const EditRequest& request);

    // Asks for a refresh; every request of one event-loop turn is served by one refresh.
    void requestRefresh();

signals:
    // A refresh moved the widgets to the state and the repository's window.
    void refreshed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildColumn();
    void buildLayers();
    void start();
    void subscribe(const PopupHost& old);
    void refreshNow();
    void refreshColumn(bool mini);
    void refreshListArea(bool mini);
    void bindRow(QWidget* row, int index);
    void bindMiniRow(QWidget* row, int index);
    void updateFirstRowTarget();
    void onToastsChanged();
    void onScroll();
    void loadMore();
    QCoro::Task<void> runLoadMore();
    void scrollListToSelected();
    void scrollMiniToSelected();
    bool editSearchFromList(QKeyEvent* event);
    void focusSearchOnSummon();
    void applyDateFilter(std::optional<models::DateRange> range, std::optional<QString> label);
    [[nodiscard]] repo::TesraRepo* repo() const { return m_host.repo; }

    PopupHost m_host;
    PopupServices m_services;
    PopupState m_state;
    QList<models::GroupedTesra> m_grouped;
    QList<models::Tesra> m_results;
    // Read once per refresh for every row bound until the next one.
    QSet<QString> m_analyzing;
    QSet<QString> m_provisional;

    std::unique_ptr<TimerHandle> m_debounce;
    bool m_refreshPending = false;
    bool m_loadingMore = false;

    std::unique_ptr<RowMemory> m_rowMemory;
    std::unique_ptr<ThumbnailCache> m_thumbs;
    widgets::ToastQueue* m_toasts;
    CoachTargets* m_targets;

    QWidget* m_column = nullptr;
    PopupHeader* m_header = nullptr;
    SearchField* m_searchField = nullptr;
    SlimControls* m_slim = nullptr;
    ActiveFilters* m_activeFilters = nullptr;
    QStackedLayout* m_listPages = nullptr;
    VirtualList* m_list = nullptr;
    LoadMoreRow* m_loadMore = nullptr;
    QWidget* m_miniPage = nullptr;
    VirtualList* m_miniList = nullptr;
    widgets::TextLabel* m_miniEmpty = nullptr;
    EmptyState* m_noMatches = nullptr;
    EmptyState* m_emptyVault = nullptr;
    EmptyState* m_emptyHistory = nullptr;

    DialogLayer* m_dialogLayer = nullptr;
    widgets::ToastStack* m_toastStack = nullptr;
};

} // namespace tesra::ui
