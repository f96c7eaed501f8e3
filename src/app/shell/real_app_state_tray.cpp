// The status item, its menu and its commands, and pausing capture.
#include "app/shell/real_app_state.h"

#include "app/capture/clipboard_capture.h"
#include "app/neighbours/voice_control.h"
#include "app/tray/status_item.h"
#include "app/tray/status_menu.h"
#include "app/updates/update_schedule.h"
#include "app/window/shell_window.h"
#include "data/repo/local_desk_repo.h"
#include "platform/help_links.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

namespace tesra::app {

using platform::Summon;

// With the preference off the item is removed and nothing else runs. Otherwise the icon comes
// first, then tooltip and menu, both read from the state as it is now, so an item that was away
// comes back up to date.
void RealAppState::applyTrayVisibility() {
    if (!m_deps.repo.prefs().showTray) {
        m_deps.tray.remove();
        return;
    }
    m_deps.tray.showIcon();
    updateTrayTooltip();
    rebuildMenu();
}

void RealAppState::updateTrayTooltip() {
    const repo::LocalDeskRepo& repo = m_deps.repo;
    m_deps.tray.setToolTip(trayTooltip(m_paused, repo.pasteStackOn(), int(repo.pasteStack().size())));
}

// The menu is a snapshot built whole from the state. It does not follow later changes, so whoever
// changes one of these values has to call this again, as setUpdateOffer() and setPaused() do.
// Without a voice controller it gets a default voice state.
void RealAppState::rebuildMenu() {
    const repo::LocalDeskRepo& repo = m_deps.repo;
    m_deps.tray.setMenu(statusMenu({
        .voice = m_voice ? m_voice->state() : VoiceMenuState{},
        .paused = m_paused,
        .pasteStackOn = repo.pasteStackOn(),
        .stackCount = int(repo.pasteStack().size()),
        .connected = repo.vaultKeyHeld(),
        .availableUpdate = m_availableUpdate,
        .updateNote = m_updateNote,
    }));
}

void RealAppState::setUpdateOffer(std::optional<QString> version, QString note) {
    m_availableUpdate = std::move(version);
    m_updateNote = std::move(note);
    rebuildMenu();
}

// An unknown key falls through the chain and does nothing.
void RealAppState::onTrayMenuItemClick(const QString& key) {
    const auto openHelp = [this](const char* helpKey) {
        if (m_deps.openUrl) m_deps.openUrl(QUrl(platform::helpUrl(QString::fromLatin1(helpKey))));
    };
    if (key == u"voice_settings") {
        openVoiceSettings();
    } else if (key == u"voice_dictate" || key == u"voice_note") {
        m_voice->start(key == u"voice_note");
    } else if (key == u"voice_stop") {
        m_voice->stop();
    } else if (key == u"voice_cancel") {
        m_voice->cancel();
    } else if (key == u"show") {
        launch(show(Summon::tray), QStringLiteral("tray"));
    } else if (key == u"pause_10") {
        // 600 seconds are the ten minutes of the key; pause_60 passes 3600, and pause_inf passes
        // no duration, so no timer ends that pause.
        setPaused(true, std::chrono::seconds(600));
    } else if (key == u"pause_60") {
        setPaused(true, std::chrono::seconds(3600));
    } else if (key == u"pause_inf") {
        setPaused(true);
    } else if (key == u"resume") {
        setPaused(false);
    } else if (key == u"stack_clear") {
        m_deps.repo.clearStack();
    } else if (key == u"connect") {
        // Also while connected: onboarding is where another account is bound.
        m_onboarding = true;
        // The flag has to be set before show() runs: with it show() skips the caret and pointer
        // placement, and placeForSummon() leaves the size and place given here alone.
        rebuild();
        sizeWindow(kOnboardingSize);
        launch(show(Summon::tray), QStringLiteral("tray"));
    } else if (key == u"help") {
        openHelp("tray.menu");
    } else if (key == u"pause_help") {
        openHelp("tray.pause");
    } else if (key == u"check_update") {
        if (m_updates) launch(m_updates->checkForUpdates(), QStringLiteral("update check"));
    } else if (key == u"install_update") {
        if (m_updates) m_updates->installOffered();
    } else if (key == u"quit") {
        launch(quit(), QStringLiteral("quit"));
    }
}

// Goes straight to present() instead of show(), so neither the application in front nor a mini
// anchor is looked up and the summon count stays as it is.
void RealAppState::openVoiceSettings() {
    m_settingsOnVoice = true;
    m_settingsOpen = true;
    rebuild();
    sizeWindow(settingsSize());
    launch(present(true), QStringLiteral("voice settings"));
    m_visible = true;
}

void RealAppState::setPaused(bool paused, std::optional<std::chrono::seconds> duration) {
    // Cancelled first, so an expiry after a resume does nothing.
    m_pauseTimer.reset();
    m_paused = paused;
    m_pausedUntil.reset();
    if (paused && duration) {
        // With the clock at 1,000,000 ms and a pause of 600 s this is 1,600,000 ms. The timer
        // below ends the pause, not this value.
        m_pausedUntil = QDateTime::fromMSecsSinceEpoch(
            m_deps.clock.nowMs() + std::chrono::duration_cast<std::chrono::milliseconds>(*duration).count());
        // The expiry takes the same path as a manual resume, so capture, signal, tooltip and menu
        // are all refreshed.
        m_pauseTimer = m_deps.timers.singleShot(*duration, [this] { setPaused(false); });
    }
    // Told only after m_paused has changed, so capture finds the new state if it asks for it.
    if (m_capture) m_capture->pauseChanged();
    m_pausedSignal.set(paused);
    updateTrayTooltip();
    rebuildMenu();
    if (m_mounted) rebuild();
}

QCoro::Task<void> RealAppState::quit() {
    // A dictation whose saving failed is never thrown away: the voice settings offer to retry or discard it.
    if (m_voice && m_voice->state().pendingResult) {
        openVoiceSettings();
        co_return;
    }
    // Stopping the worker may take a while; if the state is destroyed meanwhile, its members must
    // not be touched and endProcess is left alone.
    QPointer<RealAppState> alive(this);
    if (m_voice) co_await m_voice->stopWorker();
    if (alive) endProcess();
}

} // namespace tesra::app
