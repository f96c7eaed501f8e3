// What the window says about sync, the account and first use outside the rows: the banners between the header
// and the search field, the "Not synced" sheet, the guided tour with its example tile, and the one-time keep
// hint and add-phone toast.
//
// Every rule checks the shell's values, the preferences and the device count first, then the account, and counts
// items no further than it needs (`itemCountUpTo`); the whole history is read only when it holds at most 19
// items. The window builds itself on every keystroke, so a rule must stay cheap on a large history.
#include "ui/popup/popup_view.h"

#include "data/repo/tesra_repo.h"
#include "ui/coach/coach_marks.h"
#include "ui/popup/banners/banner_strip.h"
#include "ui/popup/banners/paused_text.h"
#include "ui/popup/popup_glyphs.h"
#include "ui/popup/sync/sync_issues_sheet.h"
#include "ui/popup/tour/coach_steps.h"
#include "ui/popup/unawaited.h"
#include "util/text/counted.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"
#include "widgets/toast_queue.h"
#include "widgets/toast_stack.h"

#include <algorithm>
#include <utility>

namespace tesra::ui {

using widgets::ToastSeverity;

namespace {

constexpr int kSecondVaultMaxItems = 19;
constexpr int kNudgeMinItems = 5;
constexpr int kHintMinItems = 20;
// Every rule's question about the count is answered by counting this far.
constexpr int kCountCap = std::max({kSecondVaultMaxItems + 1, kNudgeMinItems, kHintMinItems});
constexpr qint64 kNudgeSnoozeSecs = 1'209'600; // 14 days
constexpr auto kTourDelay = std::chrono::milliseconds(350);
constexpr auto kNudgeToast = std::chrono::seconds(8);

} // namespace

// What the rules read from the repository, each read at most once per build of the window and only when a rule
// gets that far.
class NoticeFacts {
public:
    explicit NoticeFacts(const repo::TesraRepo& r) : m_repo(r) {}
    const std::optional<sync::AccountInfo>& account() {
        if (!m_account) m_account = m_repo.account();
        return *m_account;
    }
    // The item count, counted no further than every rule needs.
    int items() {
        if (!m_items) m_items = m_repo.itemCountUpTo(kCountCap);
        return *m_items;
    }

private:
    const repo::TesraRepo& m_repo;
    std::optional<std::optional<sync::AccountInfo>> m_account;
    std::optional<int> m_items;
};

std::optional<int> PopupView::deviceCount() const {
    return m_host.deviceCount ? m_host.deviceCount->value() : std::nullopt;
}

bool PopupView::secondVaultShows(NoticeFacts& facts) const {
    repo::TesraRepo* r = repo();
    if (deviceCount() != 1 || m_host.deviceLabel.isEmpty() || r->secondVaultNoticeDismissed()) return false;
    if (!facts.account()) return false;
    const int count = facts.items();
    if (count < 1 || count > kSecondVaultMaxItems) return false;
    // Everything here was saved on this device: the account may be a second vault.
    const QList<models::Tesra> items = r->all();
    return std::all_of(items.begin(), items.end(),
                       [&](const models::Tesra& item) { return item.device == m_host.deviceLabel; });
}

bool PopupView::syncNudgeShowing(std::optional<int> devices, NoticeFacts& facts) const {
    if (!m_host.onAddPhone || devices != 1) return false;
    if (m_services.clock->nowSecs() < repo()->syncNudgeSnoozedUntil()) return false;
    if (!facts.account()) return false;
    return facts.items() >= kNudgeMinItems;
}

void PopupView::refreshBanners() {
    repo::TesraRepo* r = repo();
    NoticeFacts facts(*r);
    const bool syncOn = r->syncEnabled();
    BannerFields fields{
        .connect = m_host.onConnect && !syncOn,
        .mergeOffers = syncOn ? r->mergeOfferCount() : 0,
        .secondVault = secondVaultShows(facts),
        .onResume = m_host.onResumeCapture,
        .syncNudge = syncNudgeShowing(deviceCount(), facts),
    };
    if (m_host.capturePaused && m_host.capturePaused->value())
        fields.pausedText =
            pausedText(m_host.pausedUntil ? m_host.pausedUntil() : std::nullopt, m_services.clock->nowLocal());
    m_banners->setFields(fields);
}

void PopupView::dismissSecondVaultNotice() {
    unawaited(repo()->markSecondVaultNoticeDismissed());
    requestRefresh();
}

void PopupView::dismissSyncNudge() {
    unawaited(repo()->snoozeSyncNudge(m_services.clock->nowSecs() + kNudgeSnoozeSecs));
    requestRefresh();
}

void PopupView::onDeviceCount() {
    if (!isVisible()) return;
    requestRefresh();
    maybeShowAddPhoneNudge();
}

void PopupView::maybeShowAddPhoneNudge() {
    repo::TesraRepo* r = repo();
    const std::optional<int> devices = deviceCount();
    if (!m_host.onAddPhone || devices != 1 || r->addPhoneNudgeShown() || !r->coachMarksSeen()) return;
    NoticeFacts facts(*r);
    if (syncNudgeShowing(devices, facts) || !facts.account()) return;
    if (facts.items() < kHintMinItems) return;
    // Marked first, so a second trigger in the same turn shows nothing.
    unawaited(r->markAddPhoneNudgeShown());
    QPointer<PopupView> self(this);
    m_toasts->show(widgets::ToastMsg{.text = QStringLiteral("Add your phone. Your vault travels with you."),
                                     .severity = ToastSeverity::accent,
                                     .icon = PopupGlyphs::phone,
                                     .actionLabel = QStringLiteral("Add a device"),
                                     .onAction =
                                         [self] {
                                             if (self && self->m_host.onAddPhone) self->m_host.onAddPhone();
                                         },
                                     .duration = kNudgeToast});
}

bool PopupView::maybeShowKeepHint() {
    repo::TesraRepo* r = repo();
    if (r->keepHintShown() || !r->coachMarksSeen()) return false;
    NoticeFacts facts(*r);
    const std::optional<sync::AccountInfo>& account = facts.account();
    if (!account || account->vaultCount != 0) return false;
    if (facts.items() < kHintMinItems) return false;
    unawaited(r->markKeepHintShown());
    const widgets::HelpLinks links = m_services.helpLinks;
    m_toasts->show(widgets::ToastMsg{
        .text = QStringLiteral("Nothing kept yet. Select a row and click the gem to keep it forever."),
        .severity = ToastSeverity::accent,
        .icon = PopupGlyphs::gem,
        .actionLabel = QStringLiteral("Learn more"),
        .onAction = [links] { widgets::openHelp(QStringLiteral("keep.vault"), links); },
        .duration = kNudgeToast});
    return true;
}

void PopupView::openSyncIssues() {
    const SlotTicket t = ticket();
    auto* sheet = new SyncIssuesSheet({.repo = *repo(),
                                       .now = m_services.clock->nowSecs(),
                                       .onClose = t.closer(),
                                       .onRetryAll =
                                           [t](int count) {
                                               PopupView* v = t.live();
                                               if (!v) return;
                                               v->repo()->retryAllBlocked();
                                               v->setDialog(nullptr);
                                               v->say(QStringLiteral("Retrying ") +
                                                          tesra::text::counted(count, u"item", u"items"),
                                                      ToastSeverity::neutral, PopupGlyphs::refresh);
                                           },
                                       .links = m_services.helpLinks});
    place(t, sheet);
    m_issues = t;
}

void PopupView::reloadSyncIssues() {
    if (!m_issues) return;
    if (!m_issues->live()) {
        m_issues.reset();
        return;
    }
    if (auto* sheet = qobject_cast<SyncIssuesSheet*>(dialog())) sheet->reload();
}

// ---- The guided tour ----

void PopupView::maybeShowCoach() {
    if (repo()->coachMarksSeen()) return endTourAhead();
    QPointer<PopupView> self(this);
    m_coachDelay = m_services.timers->singleShot(kTourDelay, [self] {
        if (!self) return;
        if (self->repo()->coachMarksSeen()) return self->endTourAhead();
        self->m_state.coachShowing = true;
        self->requestRefresh();
    });
}

void PopupView::endTourAhead() {
    if (!std::exchange(m_tourAhead, false) || m_coach) return;
    emit coachChanged(false);
}

QList<CoachStep> PopupView::tourSteps() const {
    return coachSteps(repo()->pasteStackOn(), m_services.voicePresent && m_services.voicePresent(), m_services.os);
}

void PopupView::refreshCoach() {
    if (!m_state.coachShowing) {
        if (m_coach) {
            m_coach->hide();
            m_coach->deleteLater();
            m_coach = nullptr;
            m_tourAhead = false;
            emit coachChanged(false);
        }
        return;
    }
    if (!m_coach) {
        m_coach = new CoachMarks({.steps = tourSteps(),
                                  .onDone = [this] { dismissCoach(); },
                                  .defaultTopic = QStringLiteral("help.popup"),
                                  .links = m_services.helpLinks},
                                 *m_targets, this);
        emit coachChanged(true);
        return;
    }
    // The steps follow the preferences while the tour runs (the paste stack turned on or off).
    QList<CoachStep> steps = tourSteps();
    if (steps.size() != m_coach->steps().size()) m_coach->setSteps(std::move(steps));
    m_coach->raise();
}

void PopupView::dismissCoach() {
    m_state.coachShowing = false;
    requestRefresh();
    unawaited(repo()->markCoachMarksSeen());
}

} // namespace tesra::ui
