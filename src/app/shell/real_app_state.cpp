// The application state's start, its repository hooks, its notices and its end.
#include "app/shell/real_app_state.h"
#include "app/capture/clipboard_capture.h"
#include "app/hotkeys/hotkey_actions.h"
#include "app/links/desktop_links.h"
#include "app/neighbours/account_binding.h"
#include "app/neighbours/voice_control.h"
#include "app/tray/status_item.h"
#include "app/updates/update_schedule.h"
#include "app/window/shell_window.h"
#include "data/repo/capture/capture_pipeline.h"
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "platform/hotkeys/shortcut_label.h"
#include "platform/input/input_injector.h"
#include "platform/log/error_guard.h"
#include "platform/platform_text.h"
#include "platform/system/desktop_notification.h"
#include "theme/platform_brightness.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QTimer>

namespace tesra::app {

using platform::Summon;

namespace {

// What the notice of a copy not saved tells the user to do, by its cause.
QString captureFailedBody(repo::CaptureFailure why) {
    // There is no default branch: any cause not named here falls through to the disk-space
    // sentence below, as notWritten does on purpose.
    switch (why) {
    case repo::CaptureFailure::notReadWhole:
        return QStringLiteral("The app you copied from stopped sending the copy before Tesra had all of it. "
                              "Copy it again to save it.");
    case repo::CaptureFailure::storeLocked:
        return QStringLiteral("Tesra could not save what you copied because another program has its database "
                              "locked. Copy it again when that program is done.");
    case repo::CaptureFailure::notWritten:
        break;
    }
    return QStringLiteral("Tesra could not save what you copied. Check that your disk has free space.");
}

} // namespace

// The offer is read from m_deps, not from the parameter, which has already been moved from. This
// relies on m_deps being declared before m_installOffer in the class, since members are
// initialised in declaration order.
RealAppState::RealAppState(ShellDeps deps, bool autostart, bool voiceSettings)
    : m_deps(std::move(deps)), m_autostart(autostart), m_voiceSettings(voiceSettings),
      m_installOffer(m_deps.installOffer) {}

RealAppState::~RealAppState() {
    // Hooks and connections are undone before the widgets go, so no callback can reach a surface
    // that is half gone.
    if (m_mounted) dispose();
    // The surfaces read the repository and the state's values: they go with the state, not with the window.
    delete m_voiceOffer;
    // These are QPointers: a widget already deleted, by its parent or by the line before, reads as
    // null here, and deleting null does nothing. The two pointers may therefore name the same
    // widget.
    delete m_surface;
    delete m_pickerSurface;
}

// The guarded task's handle is dropped, so a caller learns neither when the task ends nor whether
// it failed. Code after a launch must not count on the task being finished.
void RealAppState::launch(QCoro::Task<void> task, const QString& context) {
    (void)platform::guarded(std::move(task), context);
}

// Both conditions must hold: an empty repository with a vault key held is not fresh, and neither
// is one with items but no key. The answer decides about the input grant in initState and about
// onboarding in firstFrame.
bool RealAppState::freshInstall() const { return !m_deps.repo.vaultKeyHeld() && m_deps.repo.isEmpty(); }

// The mounted flag is set first because the callbacks installed below test it and return early
// without it. Every hook placed on the repository here needs its counterpart in dispose.
void RealAppState::initState() {
    m_mounted = true;
    repo::LocalDeskRepo& repo = m_deps.repo;

    // Without a factory the inert controller stands in, so m_voice is set from here on and later
    // steps use it without a null check.
    m_voice = m_deps.makeVoice ? m_deps.makeVoice(repo) : std::make_unique<NoVoiceWorker>();
    // Connected before initialize runs, so a change reported while the voice worker starts already
    // reaches voiceChanged.
    connect(m_voice.get(), &VoiceControl::changed, this, &RealAppState::voiceChanged);
    // The picker's tour shows its voice step only while the worker program is there to dictate with.
    m_deps.popupServices.voicePresent = [this] { return m_voice && m_voice->present(); };
    launch(m_voice->initialize(), QStringLiteral("voice"));

    connect(&m_deps.brightness, &theme::PlatformBrightness::changed, this, &RealAppState::didChangePlatformBrightness);
    // These three are plain function members holding a bare this. Qt does not cut them when the
    // state goes, so dispose has to empty them.
    m_deps.window.onFocus = [this] { onWindowFocus(); };
    m_deps.window.onBlur = [this] { onWindowBlur(); };
    m_deps.window.onKey = [this](QKeyEvent* event) { return onAppKey(event); };
    connect(&m_deps.tray, &StatusItem::leftPressed, this,
            [this] { launch(toggle(Summon::tray), QStringLiteral("tray")); });
    connect(&m_deps.tray, &StatusItem::itemClicked, this, &RealAppState::onTrayMenuItemClick);
    connect(&m_deps.account, &AccountBinding::flagsChanged, this, &RealAppState::updateBanners);
    // Before the mini picker is placed at its own, smaller size.
    connect(&m_mini, &ui::ObservableBase::changed, this, &RealAppState::updateMinimumSize);

    repo.onTrayChanged = [this] { applyTrayVisibility(); };
    repo.onAppearanceChanged = [this] {
        if (m_mounted) rebuild();
    };
    connect(&repo, &repo::TesraRepo::changed, this, &RealAppState::onRepoTick);
    repo.onTooLarge = [this](int maxItemMb) { onTooLarge(maxItemMb); };
    repo.capture().onFailed = [this](repo::CaptureFailure why) { onCaptureFailed(why); };
    repo.onRemindersDue = [this](const QList<models::Reminder>& due) { onRemindersDue(due); };
    repo.onSearchIndexRebuilt = [this] {
        notify(QStringLiteral("Search repaired"),
               QStringLiteral("Tesra found its search index damaged and rebuilt it. Searches find every item again."));
    };

    applyTrayVisibility();

    if (m_deps.pasteboard) {
        // The lambda reads m_paused each time it is asked, so pausing and resuming need no restart
        // of the capture.
        m_capture =
            std::make_unique<ClipboardCapture>(repo, m_deps.host, *m_deps.pasteboard, [this] { return m_paused; });
        m_capture->start();
    }
    if (m_deps.hotkeys) {
        // Comes after the capture because it takes its pointer, which is null without a
        // pasteboard. m_hotkeys is also declared after m_capture, so it is destroyed first and
        // does not outlive what it points to.
        m_hotkeys = std::make_unique<HotkeyActions>(*this, repo, m_deps.host, *m_deps.hotkeys, m_capture.get());
        m_hotkeys->initHotkeys();
        repo.onHotkeysChanged = [this] { m_hotkeys->initHotkeys(); };
    }
    // Both the check and the installer are dereferenced below, so with either one absent m_updates
    // stays null.
    if (m_deps.updateCheck && m_deps.selfUpdate) {
        m_updates = std::make_unique<UpdateSchedule>(
            UpdateScheduleDeps{.check = *m_deps.updateCheck,
                               .installer = *m_deps.selfUpdate,
                               .notifier = m_deps.notifier,
                               .clock = m_deps.clock,
                               .timers = m_deps.timers,
                               .runningVersion = m_deps.runningVersion,
                               .openUrl = m_deps.openUrl,
                               .showOffer = [this](std::optional<QString> version, QString note) {
                                   setUpdateOffer(std::move(version), std::move(note));
                               }});
        m_updates->start();
    }

    m_deps.links.onLink([this](const QString& link) { handleDeepLink(link); });

    // A first run and a pending install offer skip this request.
    if (!freshInstall() && !m_installOffer) {
        // On macOS this lets the system ask for the Accessibility grant; the answer is not needed here.
        launch(
            [](platform::HostChannels& host) -> QCoro::Task<void> {
                // The injector is a local of the coroutine, so it lives in the coroutine's frame
                // and stays valid while the answer is awaited.
                platform::InputInjector injector(host);
                co_await injector.inputInjectionAvailable(true);
            }(m_deps.host),
            QStringLiteral("input grant"));
    }

    rebuild();
    // The window is prepared hidden; what it shows first is decided once the event loop turns.
    QTimer::singleShot(0, this, [this] {
        // The timer's context object covers deletion of the state, but not a dispose before this
        // turn comes; the flag covers that.
        if (m_mounted) firstFrame();
    });

    // The state is passed as a parameter, not captured: a coroutine copies its parameters into its
    // frame, while the captures belong to this temporary lambda, which is gone once the statement
    // ends.
    launch(
        [](RealAppState* self) -> QCoro::Task<void> {
            // The state may be deleted while the registration is awaited, so self must not be
            // touched afterwards until this pointer is checked.
            QPointer<RealAppState> alive(self);
            co_await self->m_deps.account.ensureDeviceRegistered(true);
            if (alive) co_await self->refreshDeviceCount();
        }(this),
        QStringLiteral("device registration"));
}

// The order of the branches is the priority. An autostart on a fresh install, for example, stays
// hidden and does not open onboarding, because m_autostart is tested before freshInstall.
void RealAppState::firstFrame() {
    if (m_installOffer) {
        sizeWindow(kInstallOfferSize);
        launch(present(true), QStringLiteral("first frame"));
        m_visible = true;
    } else if (m_autostart) {
        stayHidden();
    } else if (m_voiceSettings) {
        // The fields are set before rebuild, which builds the surface from them, and the size is
        // asked for after it, because settingsSize depends on whether the settings now shown have
        // a shadow margin.
        m_settingsOpen = true;
        m_settingsOnVoice = true;
        rebuild();
        sizeWindow(settingsSize());
        launch(present(true), QStringLiteral("first frame"));
        m_visible = true;
    } else if (freshInstall()) {
        m_onboarding = true;
        rebuild();
        sizeWindow(kOnboardingSize);
        launch(present(true), QStringLiteral("first frame"));
        m_visible = true;
    } else {
        stayHidden();
    }
}

void RealAppState::stayHidden() {
    // A summon that came first (a link the application was started with) keeps its window.
    if (m_visible) return;
    launch(dismiss(), QStringLiteral("first frame"));
}

// Runs on every change of the repository, so the tooltip and menu are redone only when the number
// of stacked items differs from the last one seen.
void RealAppState::onRepoTick() {
    const int stack = int(m_deps.repo.pasteStack().size());
    if (stack != m_stackCount) {
        m_stackCount = stack;
        updateTrayTooltip();
        rebuildMenu();
    }
    if (m_visible && !m_onboarding && !m_settingsOpen && m_mini.value()) {
        // Only the last change of a burst refits the mini picker.
        m_miniTimer = m_deps.timers.singleShot(std::chrono::milliseconds(kMiniRefitMs), [this] {
            // Tested again because the picker may have been hidden or expanded during the wait.
            if (m_visible && m_mini.value()) applyMiniBounds();
        });
    }
    if (m_surfaceKind == SurfaceKind::picker) updateBanners();
}

void RealAppState::voiceChanged() {
    if (!m_mounted) return;
    // The signal does not say what changed, so the menu key and the offer are each compared with
    // their last value, and only the part that differs is redone.
    const QString key = m_voice->state().key();
    if (key != m_voiceMenuKey) {
        m_voiceMenuKey = key;
        rebuildMenu();
    }
    if (m_voice->offerPending() != m_voiceOfferShown) {
        m_voiceOfferShown = m_voice->offerPending();
        rebuild();
    }
}

void RealAppState::didChangePlatformBrightness() {
    if (m_mounted && m_deps.repo.prefs().appearance == platform::Appearance::system) rebuild();
}

void RealAppState::handleDeepLink(const QString& /*link*/) {
    // Any link of our scheme only brings the window forward; its path and query are not read.
    if (m_mounted) launch(show(Summon::deepLink), QStringLiteral("deep link"));
}

void RealAppState::notify(const QString& title, const QString& body) {
    m_deps.notifier.show(platform::DesktopNotification{.title = title, .body = body});
}

void RealAppState::onTooLarge(int maxItemMb) {
    const qint64 now = m_deps.clock.nowMs();
    // A suppressed notice leaves the stored time alone, so the hour runs from the last notice
    // shown: with one at 0 minutes, an item at 30 minutes is silent and one at 60 is announced.
    if (m_tooLargeNoticeAtMs && now - *m_tooLargeNoticeAtMs < kTooLargeEverySecs * 1000) return;
    m_tooLargeNoticeAtMs = now;
    notify(QStringLiteral("Too large to capture"),
           QStringLiteral("The limit is %1 MB. You can raise it in Settings.").arg(maxItemMb));
}

void RealAppState::onCaptureFailed(repo::CaptureFailure why) {
    // A full disk fails every copy: one notice now and then, not one per copy.
    const qint64 now = m_deps.clock.nowMs();
    // All causes share this one time: a locked-database notice also silences a disk notice during
    // the next 600 seconds.
    if (m_captureFailedNoticeAtMs && now - *m_captureFailedNoticeAtMs < kCaptureFailedEverySecs * 1000) return;
    m_captureFailedNoticeAtMs = now;
    notify(QStringLiteral("Copy not saved"), captureFailedBody(why));
}

void RealAppState::onRemindersDue(const QList<models::Reminder>& reminders) {
    if (reminders.isEmpty()) return;
    const auto showOnClick = [this] {
        if (m_mounted) launch(show(Summon::notification), QStringLiteral("reminder"));
    };
    // Three due reminders give three notices; four give a single one with the count, whose click
    // only shows the window.
    if (reminders.size() > 3) {
        m_deps.notifier.show(platform::actionableNotification(
            QStringLiteral("Tesra reminders"), QStringLiteral("You have %1 reminders due.").arg(reminders.size()),
            showOnClick));
        return;
    }
    for (const models::Reminder& reminder : reminders) {
        if (!m_deps.repo.db()) return;
        const std::optional<models::Tesra> item = m_deps.repo.db()->getByUid(reminder.itemUid);
        // A reminder whose item can no longer be found is passed over, and the rest are still
        // shown.
        if (!item) continue;
        // Trimmed first, so a note of nothing but spaces counts as none and the title becomes
        // "Reminder".
        const QString note = reminder.note.value_or(QString()).trimmed();
        // A secret is named by its own title only, never by what it holds.
        m_deps.notifier.show(platform::actionableNotification(
            note.isEmpty() ? QStringLiteral("Reminder") : note, item->safeTitle(), [this, item = *item] {
                if (!m_mounted) return;
                launch(
                    [](RealAppState* self, models::Tesra tesra) -> QCoro::Task<void> {
                        QPointer<RealAppState> alive(self);
                        co_await self->m_deps.repo.putOnClipboard(std::move(tesra));
                        // Two checks after the wait: the state may have been deleted, or still
                        // exist but be disposed.
                        if (alive && self->m_mounted) co_await self->show(Summon::notification);
                    }(this, item),
                    QStringLiteral("reminder"));
            }));
    }
}

QCoro::Task<bool> RealAppState::canSynthesizePaste() {
    QPointer<RealAppState> alive(this);
    platform::InputInjector injector(m_deps.host);
    // Passing false asks without the request that initState makes with true.
    if (co_await injector.inputInjectionAvailable(false)) co_return true;
    if (alive && !m_axNoticeShown) {
        m_axNoticeShown = true;
        notify(platform::platformChords(QStringLiteral("Copied \u2014 press \u2318V to paste"), m_deps.os),
               platform::platformText(QStringLiteral("Tesra needs Accessibility access to paste for you. Grant it in "
                                                     "System Settings \u2192 Privacy & Security \u2192 Accessibility."),
                                      m_deps.os));
    }
    co_return false;
}

void RealAppState::dispose() {
    if (!m_mounted) return;
    // Cleared before anything is taken down, so a callback arriving during the steps below returns
    // early and a second dispose does nothing.
    m_mounted = false;
    repo::LocalDeskRepo& repo = m_deps.repo;
    if (m_voice) {
        // Cut before the controller's own dispose, so a change it reports while shutting down no
        // longer rebuilds the menu or the surface.
        disconnect(m_voice.get(), nullptr, this, nullptr);
        m_voice->dispose();
    }
    m_deps.links.onLink({});
    // Capture and hotkeys are stopped but not destroyed, so the pointers handed out by capture()
    // and hotkeyActions() stay valid until the state itself goes.
    if (m_capture) m_capture->stop();
    if (m_hotkeys) m_hotkeys->unregisterAll();
    // The schedule is destroyed outright, and with it the showOffer callback that holds this
    // state.
    m_updates.reset();
    disconnect(&m_deps.brightness, nullptr, this, nullptr);
    repo.onHotkeysChanged = {};
    repo.onTrayChanged = {};
    repo.onAppearanceChanged = {};
    repo.onTooLarge = {};
    repo.capture().onFailed = {};
    repo.onRemindersDue = {};
    repo.onSearchIndexRebuilt = {};
    disconnect(&repo, nullptr, this, nullptr);
    m_deps.window.onFocus = {};
    m_deps.window.onBlur = {};
    m_deps.window.onKey = {};
    disconnect(&m_deps.tray, nullptr, this, nullptr);
    disconnect(&m_deps.account, nullptr, this, nullptr);
    // Dropping the handles keeps a pending pause or refit from firing into a disposed state.
    m_pauseTimer.reset();
    m_miniTimer.reset();
}

} // namespace tesra::app
