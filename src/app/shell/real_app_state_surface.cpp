// Surfaces, the window's keys, the banners and the floating notice.
#include "app/shell/real_app_state.h"

#include "app/hotkeys/hotkey_actions.h"
#include "app/neighbours/account_binding.h"
#include "app/neighbours/voice_control.h"
#include "app/surfaces/shell_banners.h"
#include "app/surfaces/snack.h"
#include "app/tray/status_item.h"
#include "app/window/display_geometry.h"
#include "app/window/shell_navigator.h"
#include "app/window/shell_window.h"
#include "data/repo/demo/demo_seed.h"
#include "data/repo/local_desk_repo.h"
#include "data/search/search_tuning.h"
#include "platform/input/input_injector.h"
#include "platform/system/app_activation.h"
#include "theme/platform_brightness.h"
#include "theme/tesra_theme.h"
#include "ui/popup/popup_view.h"
#include "ui/settings/settings_view.h"
#include "util/time/timer_source.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tesra::app {

using theme::TesraColors;

// The user's own choice of dark or light wins; the platform's brightness counts only under system.
// Light leaves the switch and falls to the final false, so an unmatched value would also end up
// light.
bool RealAppState::useDark() const {
    switch (m_deps.repo.prefs().appearance) {
    case platform::Appearance::dark:
        return true;
    case platform::Appearance::system:
        return m_deps.brightness.isDark();
    case platform::Appearance::light:
        break;
    }
    return false;
}

// m_colors is still null on the first call, so the first palette never fades, even if the window
// is already visible. The address is kept after the call, so dark() and light() have to return
// palettes that outlive this state.
void RealAppState::applyColors() {
    const TesraColors& colors = useDark() ? TesraColors::dark() : TesraColors::light();
    // A switch while the window is open fades over; the first set goes in as it is.
    m_deps.window.theme().setColors(colors, m_colors && m_visible);
    m_colors = &colors;
}

// The flags are ranked, not exclusive: with m_onboarding and m_settingsOpen both set, onboarding
// shows, and settings come up once m_onboarding is cleared. Code that wants the picker must
// therefore clear each flag that ranks above it.
SurfaceKind RealAppState::surfaceKind() const {
    if (m_installOffer) return SurfaceKind::installOffer;
    if (m_onboarding) return SurfaceKind::onboarding;
    if (m_settingsOpen) return SurfaceKind::settings;
    return SurfaceKind::picker;
}

// Brings the window in line with the flags and may be called after any change. A surface is built
// only when the kind changes or none exists, so arguments read at creation, such as openOnVoice,
// do not reach a screen already showing. Colours go first so that a new surface is built under the
// current theme, and the update calls come after showSurface because they read m_surfaceKind.
void RealAppState::rebuild() {
    applyColors();
    const SurfaceKind kind = surfaceKind();
    if (kind != m_surfaceKind || !m_surface) showSurface(kind);
    if (kind == SurfaceKind::picker && m_popup) m_popup->setHost(pickerHost());
    updateBanners();
    updateTuningPanel();
    updateVoiceOffer();
    updateMinimumSize();
}

void RealAppState::updateMinimumSize() {
    // The window manager keeps the full picker at least as large as its layout fits (the filter row needs its
    // width, the list a row's height); the mini picker and the other surfaces are sized by the shell alone, and
    // a minimum left over from the picker would stop them from shrinking to their sizes.
    const bool fullPicker = m_surfaceKind == SurfaceKind::picker && !m_mini.value() && m_pickerSurface;
    m_deps.window.setMinimumSize(fullPicker ? m_pickerSurface->minimumSizeHint() : QSize(0, 0));
}

// The old surface goes by deleteLater because the switch is often started by one of its own
// callbacks: the settings' onClose runs closeSettings, which ends up here. Deleting at once would
// destroy the widget while its handler is still running.
void RealAppState::showSurface(SurfaceKind kind) {
    m_surfaceKind = kind;
    // The picker stays across surfaces, so its search, selection and scroll survive a visit to settings.
    if (m_surface && m_surface != m_pickerSurface) m_surface->deleteLater();
    switch (kind) {
    case SurfaceKind::installOffer:
        // The dereference holds because surfaceKind() picks this case only while m_installOffer is
        // set.
        m_surface = m_deps.screens.installOffer({.location = *m_installOffer,
                                                 .install = m_deps.installIntoApplications,
                                                 .reveal = m_deps.revealApplicationsFolder,
                                                 .quit = [this] { endProcess(); }});
        break;
    case SurfaceKind::onboarding:
        m_surface = m_deps.screens.onboarding(onboardingArgs());
        break;
    case SurfaceKind::settings:
        // Only a translucent window on a compositing desktop shows a margin as the panel's shadow; anywhere else
        // it would be an opaque band around the panel.
        m_settingsShadow = m_deps.window.translucent() && m_deps.displays.compositing();
        m_surface = m_deps.screens.settings({
            .repo = &m_deps.repo,
            .voice = m_voice.get(),
            .navigator = &m_deps.window.navigator(),
            .onClose = [this] { closeSettings(); },
            .onConnect =
                [this] {
                    // Cleared before onboarding opens, or leaving onboarding would land in
                    // settings instead of the picker. Escape would go wrong too, as onAppKey looks
                    // at m_settingsOpen before m_onboarding.
                    m_settingsOpen = false;
                    openOnboarding(false, false);
                },
            .onDisconnect =
                [this] {
                    // The kind stays settings, so the rebuild keeps this screen and refreshes what
                    // surrounds it, such as the signed-out state in the banners.
                    m_deps.account.disconnectSync();
                    rebuildMenu();
                    if (m_mounted) rebuild();
                },
            .onSwitchAccount = [this] { switchAccount(); },
            .onAfterConnect = [this] { launch(afterDesktopConnect(), QStringLiteral("after connect")); },
            .onRenameDevice = [this](const QString& name) { m_deps.repo.settings().setDeviceName(name); },
            .openOnSync = m_settingsOnSync,
            .openOnVoice = m_settingsOnVoice,
            .shadowMargin = m_settingsShadow,
            .host = &m_deps.host,
            .clock = &m_deps.clock,
            .timers = &m_deps.timers,
            .help = m_deps.popupServices.helpLinks,
            .unregisterAllHotkeys =
                [this] {
                    if (m_hotkeys) m_hotkeys->unregisterAll();
                },
            .os = m_deps.os,
            .openUrl = m_deps.openUrl,
            .updateCheck = m_deps.updateCheck,
            .selfUpdate = m_deps.selfUpdate,
        });
        break;
    case SurfaceKind::picker:
        // Made on the first visit only. Later visits find the same widget, since the deletion
        // above passes over it.
        if (!m_pickerSurface) m_pickerSurface = makePicker();
        m_surface = m_pickerSurface;
        break;
    }
    // m_settingsShadow keeps its value after settings close, so the kind is tested as well;
    // otherwise the picker would lose its backdrop after a visit to settings with a shadow.
    m_deps.window.setBackdrop(!(kind == SurfaceKind::settings && m_settingsShadow));
    m_deps.window.setSurface(m_surface);
}

// Depends on m_settingsShadow, which showSurface sets while it builds the settings, so ask for the
// size after rebuild(), as openSettings does. Without a shadow the window is exactly the panel,
// and m_settingsOnVoice makes no difference.
QSize RealAppState::settingsSize() const {
    if (!m_settingsShadow) return {ui::settings::SettingsView::kWidth, ui::settings::SettingsView::kHeight};
    return m_settingsOnVoice ? kVoiceSettingsSize : kSettingsSize;
}

// Stacks the banners above the popup, which takes the spare height through its stretch of 1. The
// surface starts without a parent and showSurface hands it to the window; the banners and popup
// belong to the surface. updateTuningPanel later appends to this same layout, so it has to stay a
// QVBoxLayout.
QWidget* RealAppState::makePicker() {
    auto* surface = new QWidget;
    surface->setObjectName(QStringLiteral("pickerSurface"));
    auto* column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banners = new BannerColumn({
                                     .signIn =
                                         [this] {
                                             toAppMode();
                                             openOnboarding(true, false);
                                         },
                                     .resendEmail = [this] { resendEmail(); },
                                     .dismissVerify =
                                         [this] {
                                             // This dismissal is held in a field of the state,
                                             // while the demo nudge's goes through the repo's
                                             // settings.
                                             m_verifyDismissed = true;
                                             updateBanners();
                                         },
                                     .createVault =
                                         [this] {
                                             m_deps.repo.settings().dismissDemoNudge();
                                             toAppMode();
                                             openOnboarding(false, false);
                                         },
                                     .dismissDemo =
                                         [this] {
                                             m_deps.repo.settings().dismissDemoNudge();
                                             updateBanners();
                                         },
                                 },
                                 surface);
    column->addWidget(m_banners);
    m_popup = new ui::PopupView(pickerHost(), m_deps.popupServices, surface);
    // The voice offer covers the whole picker, so it waits until the tour is over (a demo starts with one), also
    // through the moment before the tour's first step, or it would show and go again as the tour came.
    connect(m_popup, &ui::PopupView::coachChanged, this, [this] { updateVoiceOffer(); });
    column->addWidget(m_popup, 1);
    return surface;
}

// Chips are joined with plus signs, so Ctrl, Shift and V read "Ctrl + Shift + V". The quick-paste
// hint shows the first binding in full and only the label of the last: chips Ctrl and 1 with a
// last label of 5 give "Ctrl + 1 … 5". That reads right only if the list is in position order.
QList<ui::ShortcutHint> RealAppState::globalShortcuts() const {
    const prefs::Preferences& prefs = m_deps.repo.prefs();
    const platform::HostOs os = m_deps.os;
    const auto keys = [os](const platform::HotkeyBinding& binding) { return binding.chipsOn(os).join(" + "); };
    QList<ui::ShortcutHint> hints{
        {keys(prefs.historyHotkey), QStringLiteral("open your history")},
        {keys(prefs.miniHotkey), QStringLiteral("open the mini picker")},
        {keys(prefs.captureHotkey), QStringLiteral("save and annotate the selection")},
        {keys(prefs.promoteHotkey), QStringLiteral("promote the last capture")},
    };
    // first() and last() must not be called on an empty list.
    if (!prefs.quickPasteHotkeys.isEmpty()) {
        hints.append(
            {keys(prefs.quickPasteHotkeys.first()) + QStringLiteral(" \u2026 ") + prefs.quickPasteHotkeys.last().label,
             QStringLiteral("paste your 5 most-recent items by position")});
    }
    return hints;
}

// The pin, the edit request, the shortcuts and the device label are read at the moment of the
// call, so rebuild() hands the popup a new host to pass on a change. What is given by address,
// such as m_mini, m_deviceCount and m_pausedSignal, can be followed without one.
ui::PopupHost RealAppState::pickerHost() {
    return {
        .repo = &m_deps.repo,
        .onClose = [this] { launch(hide(), QStringLiteral("close")); },
        .onOpenSettings =
            [this] {
                toAppMode();
                openSettings(false);
            },
        .onOpenSyncSettings =
            [this] {
                toAppMode();
                openSettings(false, true);
            },
        .editRequest = m_editRequest,
        .onDialogChanged =
            [this](bool open) {
                m_dialogOpen = open;
                // Dropped when the dialog closes, or the next rebuild would hand the popup the
                // same request again.
                if (!open) m_editRequest.reset();
            },
        .onPicked = [this] { return onPicked(); },
        .pickPastes = [this] { return m_deps.repo.prefs().pasteOnSelect; },
        .onConnect =
            [this] {
                toAppMode();
                openOnboarding(false, false);
            },
        .pinned = m_pinned,
        .onTogglePin =
            [this] {
                // The host carries the pin as a value, so the popup learns of the change through
                // the rebuild.
                m_pinned = !m_pinned;
                rebuild();
            },
        .resetSignal = &m_hideCount,
        .summonSignal = &m_summonCount,
        .miniMode = &m_mini,
        .onExpandFromMini = [this]() -> QCoro::Task<void> {
            expandFromMini();
            co_return;
        },
        .globalShortcuts = globalShortcuts(),
        .capturePaused = &m_pausedSignal,
        .pausedUntil = [this] { return m_pausedUntil; },
        .onResumeCapture = [this] { setPaused(false); },
        .deviceCount = &m_deviceCount,
        .onAddPhone = [this] { launch(openAddDevice(), QStringLiteral("add device")); },
        .onLinkVault =
            [this] {
                toAppMode();
                openOnboarding(false, true);
            },
        .deviceLabel = m_deps.repo.deviceLabel(),
    };
}

void RealAppState::openEditor(std::shared_ptr<const ui::EditRequest> request) {
    // The editor belongs to the picker, so an open settings surface gives way to it.
    if (m_settingsOpen) {
        m_settingsOpen = false;
        m_settingsOnVoice = false;
        m_settingsOnSync = false;
    }
    // Set before the window is shown, and after the settings flag is cleared, so the rebuild
    // inside brings up the picker with the request already in its host.
    setEditRequest(std::move(request));
    launch(show(platform::Summon::annotate), QStringLiteral("annotate"));
}

void RealAppState::setEditRequest(std::shared_ptr<const ui::EditRequest> request) {
    m_editRequest = std::move(request);
    // Before mounting, the request is only stored; pickerHost() picks it up when the picker is
    // built.
    if (m_mounted) rebuild();
}

void RealAppState::updateBanners() {
    // There are no banners until the picker is first made, for instance when the first surface is
    // onboarding.
    if (!m_banners) return;
    m_banners->update({
        .signedOut = m_deps.account.signedOut(),
        .emailUnverified = m_deps.account.emailUnverified(),
        .verifyDismissed = m_verifyDismissed,
        .isDemo = m_deps.repo.demo().active(),
        .demoNudgeDismissed = m_deps.repo.prefs().demoNudgeDismissed,
        .vectorBacklog = m_deps.repo.vectorBacklog(),
    });
}

void RealAppState::updateTuningPanel() {
    const bool wanted = m_surfaceKind == SurfaceKind::picker && m_tuningOpen && m_deps.repo.tuning().isEnabled();
    // Already as wanted, so repeated rebuilds neither recreate the panel nor lose what is set in
    // it.
    if (wanted == bool(m_tuningPanel)) return;
    if (!wanted) {
        // Nothing resets the member by hand, so it has to be a pointer that clears itself when its
        // widget is deleted, as QPointer does; the test above relies on that.
        delete m_tuningPanel;
        return;
    }
    m_tuningPanel = m_deps.screens.tuningPanel({.tuning = &m_deps.repo.tuning(),
                                                .vectorModel = m_deps.repo.prefs().vectorModel.value_or(QString()),
                                                .onClose = [this] { setTuningOpen(false); }});
    m_tuningPanel->setParent(m_pickerSurface);
    // The cast rests on the layout made in makePicker. Added last, the panel sits below the popup,
    // and it needs the show() because a child added to a visible parent stays hidden.
    static_cast<QVBoxLayout*>(m_pickerSurface->layout())->addWidget(m_tuningPanel);
    m_tuningPanel->show();
}

// Runs from rebuild() and also whenever the popup's coach changes, so the offer can appear once
// the tour ends without any other change of state.
void RealAppState::updateVoiceOffer() {
    const bool wanted = m_surfaceKind == SurfaceKind::picker && m_voice && m_voice->offerPending() &&
                        !(m_popup && m_popup->tourAhead());
    if (wanted == bool(m_voiceOffer)) return;
    if (!wanted) {
        // A click on the card puts the keys on the window; once it goes they belong to the picker's search box, as
        // after any sheet, so what the user types next is searched for.
        const QWidget* focus = QApplication::focusWidget();
        // Worked out before the delete, while the card and a focused child still exist. Focus
        // counts as left behind when nothing has it, the window itself has it, or it is inside the
        // card; a field elsewhere keeps it.
        const bool focusBehind = !focus || focus->isWindow() || m_voiceOffer->isAncestorOf(focus);
        delete m_voiceOffer;
        // The card also goes when another surface takes over, and then the picker's search box
        // must not take the focus.
        if (focusBehind && m_popup && m_surfaceKind == SurfaceKind::picker) m_popup->searchBox()->setFocus();
        return;
    }
    m_voiceOffer = m_deps.screens.voiceOffer({.dark = useDark(),
                                              .os = m_deps.os,
                                              .downloadBytes = m_voice->modelDownloadBytes(),
                                              .onAccept = [this] { m_voice->acceptOffer(); },
                                              .onDecline = [this] { m_voice->declineOffer(); }});
    // Over the banners, the picker and the tuning panel alike.
    m_voiceOffer->setParent(m_pickerSurface);
    // The card is not in the column layout, so it gets its geometry by hand.
    m_voiceOffer->setGeometry(m_pickerSurface->rect());
    m_voiceOffer->show();
    m_voiceOffer->raise();
}

// Returns true when the key was used here. Escape steps back one level at a time: a page over
// settings, then settings or onboarding to the picker, and from there it hides the window.
bool RealAppState::onAppKey(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    // Drops other bits, such as the keypad modifier, that would make the exact comparison below
    // fail.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_F9 && mods == (Qt::ControlModifier | Qt::ShiftModifier) &&
        m_deps.repo.tuning().isEnabled()) {
        setTuningOpen(!m_tuningOpen);
        return true;
    }
    if (event->key() != Qt::Key_Escape) return false;
    if (m_settingsOpen) {
        ShellNavigator& navigator = m_deps.window.navigator();
        if (navigator.canPop())
            navigator.pop();
        else
            closeSettings();
        return true;
    }
    if (!m_onboarding) {
        launch(hide(), QStringLiteral("escape"));
        return true;
    }
    m_onboarding = false;
    backToPicker();
    return true;
}

// The panel's height is added to the picker's rather than taken from it. If popupDims() were 400
// by 600 and kTuningHeight 200, opening would give 400 by 800 and closing 400 by 600 again.
void RealAppState::setTuningOpen(bool open) {
    m_tuningOpen = open;
    rebuild();
    const QSize picker = popupDims();
    sizeWindow({picker.width(), picker.height() + (open ? kTuningHeight : 0)});
}

void RealAppState::snack(const QString& text) {
    // Made on first use and then reused; the window is its parent.
    if (!m_snack) m_snack = new Snack(&m_deps.window, m_deps.timers);
    m_snack->show(text);
}

// The window hides first so that the keystroke goes to the application behind it, and the pause
// gives that one time to take the focus. The state may be destroyed during any wait, so alive is
// checked before members are touched again.
QCoro::Task<void> RealAppState::onPicked() {
    QPointer<RealAppState> alive(this);
    co_await hide();
    if (!alive || !m_deps.repo.prefs().pasteOnSelect) co_return;
    co_await m_deps.timers.sleep(std::chrono::milliseconds(kPasteDelayMs));
    if (!alive) co_return;
    // The order matters: the wait finishes first, and alive is then read on the right of the ||,
    // after the resume.
    if (!co_await canSynthesizePaste() || !alive) co_return;
    platform::InputInjector injector(m_deps.host);
    co_await injector.sendPaste();
}

void RealAppState::toAppMode() {
    // The lambda captures nothing and takes the host as a parameter. Parameters live in the
    // coroutine's frame, but captures live in the lambda object, a temporary that is gone before a
    // suspended coroutine resumes.
    launch(
        [](platform::HostChannels& host) -> QCoro::Task<void> {
            platform::AppActivation activation(host);
            co_await activation.activateApp();
        }(m_deps.host),
        QStringLiteral("activate"));
}

// The flags are set before rebuild() because onboardingArgs() reads them while the screen is made.
// Sizing comes last: rebuild() first lifts the picker's minimum size, which could otherwise keep
// the window too large.
void RealAppState::openOnboarding(bool atSignIn, bool toWelcome) {
    m_onboarding = true;
    m_onboardingAtSignIn = atSignIn;
    m_onboardingToWelcome = toWelcome;
    rebuild();
    sizeWindow(kOnboardingSize);
}

void RealAppState::openSettings(bool onVoice, bool onSync) {
    m_settingsOpen = true;
    m_settingsOnVoice = onVoice;
    m_settingsOnSync = onSync;
    rebuild();
    sizeWindow(settingsSize());
}

void RealAppState::closeSettings() {
    m_settingsOpen = false;
    m_settingsOnVoice = false;
    m_settingsOnSync = false;
    // Pages opened over the settings are closed with them, or they would stay on top of the
    // picker.
    m_deps.window.navigator().popAll();
    backToPicker();
}

// Clears no flags itself: the caller does that first, or rebuild() shows whichever surface still
// ranks highest, at the picker's size.
void RealAppState::backToPicker() {
    rebuild();
    sizeWindow(popupDims());
}

void RealAppState::resendEmail() {
    const std::optional<QString> email = m_deps.account.email();
    if (!email || email->isEmpty()) return;
    // As in toAppMode, state and address are passed as parameters rather than captured. The
    // address is a copy, so it stays valid through the wait, while the state may not, hence the
    // check before the snack.
    launch(
        [](RealAppState* self, QString address) -> QCoro::Task<void> {
            QPointer<RealAppState> alive(self);
            bool sent = true;
            try {
                co_await self->m_deps.account.resendSignupConfirmation(address);
            } catch (const std::exception&) {
                // Refused or unreachable alike.
                sent = false;
            }
            if (alive)
                self->snack(sent ? QStringLiteral("Confirmation email sent")
                                 : QStringLiteral("Could not resend the email."));
        }(this, *email),
        QStringLiteral("resend email"));
}

// The tray icon and the window go first, so both are gone even when no endProcess callback was
// supplied.
void RealAppState::endProcess() {
    m_deps.tray.remove();
    m_deps.window.hide();
    if (m_deps.endProcess) m_deps.endProcess();
}

} // namespace tesra::app
