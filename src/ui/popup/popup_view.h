#pragma once

#include "models/grouped_tesra.h"
#include "models/text_transform.h"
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
class BannerStrip;
class CoachMarks;
class SampleTile;
struct CoachStep;
class BulkBar;
class StackBar;
class CoachTargets;
class DialogLayer;
class EmptyState;
class LoadMoreRow;
class NoticeFacts;
class OverlayLayer;
enum class MenuEntry;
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
    static constexpr auto kTourDelayMs = 350;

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
    [[nodiscard]] StackBar* stackBar() const { return m_stackBar; }
    [[nodiscard]] BulkBar* bulkBar() const { return m_bulkBar; }
    [[nodiscard]] BannerStrip* banners() const { return m_banners; }
    [[nodiscard]] CoachMarks* coach() const { return m_coach; }
    // The guided tour shows, or is still to come: it starts a moment after the picker's first frame, so what would
    // cover it waits on this rather than on coach() alone. coachChanged(false) tells when it turns false.
    [[nodiscard]] bool tourAhead() const { return m_tourAhead || m_coach; }
    // The open row menu's card and the open sync popover's card, when they are shown.
    [[nodiscard]] QWidget* menuCard() const;
    [[nodiscard]] QWidget* popoverCard() const;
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

    // Item actions, from the rows, the keys, the header, the row menu and the dialogs. Each reports its outcome
    // as a toast; the tasks end when their last step is done.
    QCoro::Task<void> copy(models::Tesra item);
    QCoro::Task<void> promote(models::Tesra item);
    void rowTapped(int index, const models::Tesra& item, Qt::KeyboardModifiers modifiers);
    void openMenu(MenuTarget target);
    void openSyncInfo(SyncInfoTarget target);
    // Makes `undo` the one pending undo and shows `toast` offering it ("Undo"); the undo lapses with the toast. A
    // toast still offering an older undo leaves at once, so only one "Undo" is ever on screen.
    widgets::ToastHandle offerUndo(widgets::ToastMsg toast, std::function<void()> undo);
    void performUndo();
    // A kept item asks first and cannot be undone; any other goes at once with an undo for 5 s.
    QCoro::Task<void> deleteItem(models::Tesra item);
    // The editor in the slot; it follows the stored item while it is open. `savedToast` is what a save that has
    // nothing else to report says.
    void edit(const models::Tesra& item, bool autofocus = false, const QString& savedToast = QStringLiteral("Saved"));
    QCoro::Task<void> expandAndEdit(models::Tesra item);
    void openAnnotate(const EditRequest& request);
    void share(const models::Tesra& item);
    void compose();
    void openTags();
    void openRemind(const models::Tesra& item);
    QCoro::Task<void> openFile(models::Tesra item);
    void openLink(const models::Tesra& item);
    QCoro::Task<void> download(models::Tesra item);
    void openSyncIssues();

    // The multi-selection and the bulk bar's actions.
    // The picked items as the user sees them: those in the list in list order, then those that left it.
    [[nodiscard]] QList<models::Tesra> selectionInDisplayOrder() const;
    QCoro::Task<void> bulkCopy();
    QCoro::Task<void> bulkPromote();
    void bulkTag();
    void bulkDelete();
    QCoro::Task<void> combinePaste();
    void cycleCombineSep();
    void loadStack();

    // Asks for a refresh; every request of one event-loop turn is served by one refresh.
    void requestRefresh();

    // The smallest full picker whose column is seen whole: what the window manager may shrink the window to.
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    // A refresh moved the widgets to the state and the repository's window.
    void refreshed();
    // The tour came up or went away; what else would cover the window waits for it.
    void coachChanged(bool showing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildColumn();
    // The parts of the column, top to bottom.
    QWidget* makeBanners();
    QWidget* makeSearchField();
    QWidget* makeSlimControls();
    QWidget* makeActiveFilters();
    QWidget* makeStackBar();
    QWidget* makeBulkBar();
    QWidget* makeListPages();
    QWidget* makeResultList(QWidget* pages);
    QWidget* makeMiniPage(QWidget* pages);
    void buildLayers();
    void start();
    void subscribe(const PopupHost& old);
    void refreshNow();
    void refreshColumn(bool mini);
    // Shows or hides the bulk bar above the list, leaving the rows where they are on screen.
    void showBulkBar(bool show);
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
    // While the tour shows, every key aimed at this window goes to it: true when `event` was taken.
    bool routedToTour(QObject* watched, QEvent* event);
    void focusSearchOnSummon();
    void applyDateFilter(std::optional<models::DateRange> range, std::optional<QString> label);
    [[nodiscard]] repo::TesraRepo* repo() const { return m_host.repo; }

    // One dialog's hold on the slot: its callbacks act only while that dialog is still the one shown, so a late
    // answer of a dialog that was replaced or closed does nothing.
    struct SlotTicket {
        QPointer<PopupView> view;
        std::shared_ptr<QPointer<QWidget>> shown = std::make_shared<QPointer<QWidget>>();
        [[nodiscard]] PopupView* live() const;
        // For a close button: empties the slot while this dialog holds it.
        [[nodiscard]] std::function<void()> closer() const;
    };
    [[nodiscard]] SlotTicket ticket() { return SlotTicket{this}; }
    void place(const SlotTicket& ticket, QWidget* dialog);

    // The editor open in the slot: the uid it follows and what it was opened with.
    struct OpenEditor {
        SlotTicket ticket;
        models::Tesra given;
        bool autofocus = false;
        QString savedToast;
    };
    [[nodiscard]] EditorArgs editorArgs(const OpenEditor& open) const;
    void refreshEditor();
    struct EditSave {
        QString title;
        QString note;
        QStringList userTags;
        QStringList tags;
        std::optional<QString> content;
        QList<repo::PickedFile> added;
        QSet<QString> removedIds;
    };
    QCoro::Task<void> saveEdit(SlotTicket ticket, models::Tesra item, EditSave save, QString savedToast);
    QCoro::Task<void> createFromCompose(SlotTicket ticket, std::optional<QString> title, QString body, QStringList tags,
                                        QList<repo::PickedFile> files, bool toVault);
    void say(const QString& text, widgets::ToastSeverity severity, widgets::Glyph icon);
    void playPromotionSound();
    // The item with its whole text: a listed one may hold only the beginning of a long copy (see
    // models::Tesra::contentMayBeCut), and what puts it back or shares it needs all of it.
    [[nodiscard]] models::Tesra wholeOf(const models::Tesra& item) const;
    // An item as it was before its delete, with its file's bytes when they could be read.
    struct DeletedItem {
        models::Tesra item;
        std::optional<QByteArray> bytes;
    };
    QCoro::Task<void> deleteKept(models::Tesra item);
    QCoro::Task<void> restoreDeleted(repo::TesraRepo* r, QList<DeletedItem> deleted);
    // The floating layers: the row menu and the sync popover.
    void stackLayers();
    void refreshLayers();
    void buildMenu();
    void closeMenu();
    void chooseMenuEntry(MenuEntry entry, const models::Tesra& item);
    QCoro::Task<void> copyAs(models::Tesra item, models::TextTransform form);
    void retrySync(const models::Tesra& item);
    void buildPopover(const sync::SyncRejection& rejection);
    void closeSyncInfo();

    // Banners, notices and the tour.
    [[nodiscard]] std::optional<int> deviceCount() const;
    [[nodiscard]] bool secondVaultShows(NoticeFacts& facts) const;
    [[nodiscard]] bool syncNudgeShowing(std::optional<int> devices, NoticeFacts& facts) const;
    void refreshBanners();
    void dismissSecondVaultNotice();
    void dismissSyncNudge();
    void onDeviceCount();
    void maybeShowAddPhoneNudge();
    bool maybeShowKeepHint();
    void reloadSyncIssues();
    void maybeShowCoach();
    void endTourAhead();
    [[nodiscard]] QList<CoachStep> tourSteps() const;
    void refreshCoach();
    void dismissCoach();

    // The texts of the picked text items joined in display order; none when no text item gave any text.
    struct JoinedText {
        QString text;
        bool sensitive = false; // a secret was among them
        int joined = 0;
        int skipped = 0;
    };
    QCoro::Task<std::optional<JoinedText>> joinSelectedText(QString separator);
    void clearSelection();
    QCoro::Task<void> applyBulkTag(QList<models::Tesra> picked, QString tag);
    QCoro::Task<void> deleteAll(QList<models::Tesra> picked);

    [[nodiscard]] bool takesDrop(const QDropEvent* event) const;
    QCoro::Task<void> keepDroppedFiles(QStringList paths);

    PopupHost m_host;
    PopupServices m_services;
    PopupState m_state;
    QList<models::GroupedTesra> m_grouped;
    QList<models::Tesra> m_results;
    // Read once per refresh for every row bound until the next one.
    QSet<QString> m_analyzing;
    QSet<QString> m_provisional;

    std::optional<OpenEditor> m_editor;
    std::optional<SlotTicket> m_issues; // the "Not synced" sheet, while it holds the slot
    std::unique_ptr<TimerHandle> m_coachDelay;

    std::unique_ptr<TimerHandle> m_debounce;
    bool m_refreshPending = false;
    bool m_loadingMore = false;

    std::unique_ptr<RowMemory> m_rowMemory;
    std::unique_ptr<ThumbnailCache> m_thumbs;
    widgets::ToastQueue* m_toasts;
    CoachTargets* m_targets;

    QWidget* m_column = nullptr;
    PopupHeader* m_header = nullptr;
    BannerStrip* m_banners = nullptr;
    SearchField* m_searchField = nullptr;
    // The search box's selection when it last lost the focus (the box drops it then), so typing from the list
    // replaces it as typing in the box would. Only good for the text it was taken from.
    struct LeftSelection {
        QString text;
        qsizetype start = 0;
        qsizetype length = 0;
    };
    std::optional<LeftSelection> m_searchSelectionLeft;
    SlimControls* m_slim = nullptr;
    ActiveFilters* m_activeFilters = nullptr;
    StackBar* m_stackBar = nullptr;
    BulkBar* m_bulkBar = nullptr;
    QStackedLayout* m_listPages = nullptr;
    VirtualList* m_list = nullptr;
    LoadMoreRow* m_loadMore = nullptr;
    QWidget* m_miniPage = nullptr;
    VirtualList* m_miniList = nullptr;
    widgets::TextLabel* m_miniEmpty = nullptr;
    EmptyState* m_noMatches = nullptr;
    EmptyState* m_emptyVault = nullptr;
    EmptyState* m_emptyHistory = nullptr;
    SampleTile* m_sampleTile = nullptr;

    DialogLayer* m_dialogLayer = nullptr;
    OverlayLayer* m_menuLayer = nullptr;
    OverlayLayer* m_popoverLayer = nullptr;
    bool m_menuStale = false;    // the menu's card shows another opening
    bool m_popoverStale = false; // the popover's card shows another opening
    widgets::ToastStack* m_toastStack = nullptr;
    CoachMarks* m_coach = nullptr;
    // Set when the picker is made for a repository whose tour was never seen; cleared once the tour ended or proved
    // not to be wanted after all.
    bool m_tourAhead = false;
};

} // namespace tesra::ui
