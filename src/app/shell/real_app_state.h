#pragma once

#include "app/shell/shell_deps.h"
#include "app/surfaces/shell_banners.h"
#include "app/surfaces/snack.h"
#include "app/window/popup_placement.h"
#include "data/repo/capture/capture_failure.h"
#include "models/reminder.h"
#include "models/tesra.h"
#include "platform/window/summon.h"
#include "theme/tesra_colors.h"
#include "ui/popup/observable.h"
#include "ui/popup/popup_view.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>
#include <optional>

class QKeyEvent;

namespace tesra {
class TimerHandle;
}

namespace tesra::app {

// Which surface the window shows.
enum class SurfaceKind { installOffer, onboarding, settings, picker };

// The one application state of the process: it owns the window's surface, the status item's menu, the voice
// controller, the timers and the values the picker watches, and installs the repository's hooks. Everything
// runs on the UI event loop. Its operations are grouped by concern in four files: start, repository and
// notices (real_app_state.cpp); window placement and visibility (_window); surfaces, keys and banners
// (_surface); the status menu and pausing (_tray).
class ClipboardCapture;
class HotkeyActions;
class UpdateSchedule;

class RealAppState final : public QObject {
    Q_OBJECT
public:
    // How long a blur right after a show, or after a drag, still counts as part of it.
    static constexpr qint64 kBlurGraceMs = 400;
    static constexpr int kMiniRefitMs = 130;
    static constexpr int kPasteDelayMs = 120;
    static constexpr qint64 kTooLargeEverySecs = 3600;
    static constexpr qint64 kCaptureFailedEverySecs = 600;
    static constexpr int kTuningHeight = 248;
    static constexpr QSize kInstallOfferSize{460, 420};
    static constexpr QSize kOnboardingSize{520, 560};
    // The settings window around its 740 x 560 panel where the desktop composites, with room for its shadow;
    // elsewhere the window is the panel (settingsSize).
    static constexpr QSize kSettingsSize{780, 600};
    static constexpr QSize kVoiceSettingsSize{820, 650};
    static constexpr QSize kAccountScreenSize{520, 620};

    RealAppState(ShellDeps deps, bool autostart, bool voiceSettings);
    ~RealAppState() override;

    // ---- Start, repository and notices ----
    // Starts the controller, listeners and hooks, the status item and deep links, and schedules the first-frame
    // step for the next turn of the event loop.
    void initState();
    // Undoes initState; the process goes on.
    void dispose();
    [[nodiscard]] bool mounted() const { return m_mounted; }
    void notify(const QString& title, const QString& body);
    void handleDeepLink(const QString& link);
    void didChangePlatformBrightness();

    // ---- Window placement and visibility ----
    QCoro::Task<void> show(platform::Summon summon);
    QCoro::Task<void> hide();
    QCoro::Task<void> toggle(platform::Summon summon);
    QCoro::Task<void> dismiss();
    QCoro::Task<void> present(bool activate);
    void sizeWindow(QSize size);
    [[nodiscard]] QSize popupDims() const;
    [[nodiscard]] QSize miniSize() const;
    void applyMiniBounds();
    void expandFromMini();
    void onWindowBlur();
    void onWindowFocus();

    // ---- Surfaces, keys and banners ----
    // Builds the surface again from the fields, in place where it stays the same kind.
    void rebuild();
    [[nodiscard]] SurfaceKind surfaceKind() const;
    // The key handler of the whole window: true when it used the key.
    bool onAppKey(QKeyEvent* event);
    void setTuningOpen(bool open);
    void snack(const QString& text);
    // Hides, then pastes into the application the user came from when paste-on-select is on.
    QCoro::Task<void> onPicked();

    // ---- Status menu and pausing ----
    void applyTrayVisibility();
    void updateTrayTooltip();
    void rebuildMenu();
    void onTrayMenuItemClick(const QString& key);
    void setPaused(bool paused, std::optional<std::chrono::seconds> duration = std::nullopt);
    QCoro::Task<void> quit();
    // What the update check found: the version the menu offers to install, and its one-line status.
    void setUpdateOffer(std::optional<QString> version, QString note);

    // ---- Account hand-offs ----
    // Runs a connect of the onboarding flow; after success leaves onboarding for the picker and runs the
    // follow-up. Answers none, or the failure's sentence; a pending e-mail confirmation is thrown on.
    QCoro::Task<std::optional<QString>> doDesktopConnect(QCoro::Task<void> connect);
    // After every binding: the notice about the previous account's items, this device's registration, the
    // device count, and the recovery kit of a vault the connect created.
    QCoro::Task<void> afterDesktopConnect();
    // Ends the binding and shows onboarding from its start.
    void switchAccount();
    // The browser sign-in: `leaving` hides the window while the browser is in front; else it comes back on top.
    QCoro::Task<void> oauthBrowserHandoff(bool leaving);
    QCoro::Task<account::SupabaseSession> browserSignIn(account::SupabaseProvider provider,
                                                        std::function<void(const QUrl&)> browserMissing);
    // The add-device screen over the window until it closes; nothing without the vault key in memory.
    QCoro::Task<void> openAddDevice();
    QCoro::Task<void> refreshDeviceCount();

    // Asks whether synthesised keys reach other applications; without the grant the notice says so, once a run.
    QCoro::Task<bool> canSynthesizePaste();

    // ---- State ----
    [[nodiscard]] bool visible() const { return m_visible; }
    [[nodiscard]] bool paused() const { return m_paused; }
    [[nodiscard]] std::optional<QDateTime> pausedUntil() const { return m_pausedUntil; }
    [[nodiscard]] bool onboarding() const { return m_onboarding; }
    [[nodiscard]] bool onboardingAtSignIn() const { return m_onboardingAtSignIn; }
    [[nodiscard]] bool onboardingToWelcome() const { return m_onboardingToWelcome; }
    [[nodiscard]] bool settingsOpen() const { return m_settingsOpen; }
    [[nodiscard]] bool settingsOnVoice() const { return m_settingsOnVoice; }
    // The window's size for the settings: with the shadow margin while the shown settings have one.
    [[nodiscard]] QSize settingsSize() const;
    // The window's minimum for the surface shown: the full picker's layout, else none.
    void updateMinimumSize();
    [[nodiscard]] bool tuningOpen() const { return m_tuningOpen; }
    [[nodiscard]] bool pinned() const { return m_pinned; }
    [[nodiscard]] bool dialogOpen() const { return m_dialogOpen; }
    [[nodiscard]] bool isMini() const { return m_mini.value(); }
    [[nodiscard]] bool miniBelow() const { return m_miniBelow; }
    [[nodiscard]] int hideCount() const { return m_hideCount.value(); }
    [[nodiscard]] int summonCount() const { return m_summonCount.value(); }
    [[nodiscard]] std::optional<int> deviceCount() const { return m_deviceCount.value(); }
    [[nodiscard]] VoiceControl* voice() const { return m_voice.get(); }
    // The capture of other applications' copies; none without a pasteboard.
    [[nodiscard]] ClipboardCapture* capture() const { return m_capture.get(); }
    // The system-wide hotkeys' actions; none without a registry.
    [[nodiscard]] HotkeyActions* hotkeyActions() const { return m_hotkeys.get(); }
    // The daily update check and the status menu's update items; none without a release check.
    [[nodiscard]] UpdateSchedule* updates() const { return m_updates.get(); }
    [[nodiscard]] ui::PopupView* popupView() const { return m_popup; }
    [[nodiscard]] BannerColumn* banners() const { return m_banners; }
    [[nodiscard]] Snack* snackBar() const { return m_snack; }
    [[nodiscard]] QWidget* voiceOfferCard() const { return m_voiceOffer; }
    [[nodiscard]] QWidget* tuningPanel() const { return m_tuningPanel; }
    [[nodiscard]] const std::shared_ptr<const ui::EditRequest>& editRequest() const { return m_editRequest; }
    void setEditRequest(std::shared_ptr<const ui::EditRequest> request);
    // An account screen is over the window (the add-device or recovery kit screen).
    void setAccountScreenOpen(bool open) { m_accountScreenOpen = open; }
    [[nodiscard]] bool accountScreenOpen() const { return m_accountScreenOpen; }
    // Shows the picker with the item editor open on a just-saved item (the annotate hotkey).
    void openEditor(std::shared_ptr<const ui::EditRequest> request);

    // The first-hide notice's body, for the history hotkey's display text.
    [[nodiscard]] static QString trayHintBody(const QString& display, platform::HostOs os);

private:
    // Start.
    void firstFrame();
    void stayHidden();
    void onRepoTick();
    void voiceChanged();
    void onTooLarge(int maxItemMb);
    void onCaptureFailed(repo::CaptureFailure why);
    void onRemindersDue(const QList<models::Reminder>& reminders);
    [[nodiscard]] bool freshInstall() const;
    // Runs a task nobody awaits; an error goes to the crash log.
    void launch(QCoro::Task<void> task, const QString& context);

    // Placement.
    [[nodiscard]] QList<WorkArea> workAreas() const;
    [[nodiscard]] WorkArea cursorWorkArea() const;
    [[nodiscard]] WorkArea workAreaContaining(QPointF point) const;
    struct Anchor {
        QPointF point;
        WorkArea area;
    };
    QCoro::Task<std::optional<Anchor>> caretAnchor();
    QCoro::Task<QRect> summonRect(QSize size);
    [[nodiscard]] QRect cursorRect(QSize size) const;
    QCoro::Task<void> captureMiniAnchor();
    void placeForSummon(const std::optional<QRect>& rect);
    void raiseSummon();

    // Surfaces.
    [[nodiscard]] bool useDark() const;
    void applyColors();
    void showSurface(SurfaceKind kind);
    [[nodiscard]] QWidget* makePicker();
    [[nodiscard]] ui::PopupHost pickerHost();
    [[nodiscard]] QList<ui::ShortcutHint> globalShortcuts() const;
    void updateBanners();
    void updateTuningPanel();
    void updateVoiceOffer();
    void toAppMode();
    void openOnboarding(bool atSignIn, bool toWelcome);
    // The gear opens on General; the settings start on Voice or on Sync and account only when opened for them.
    void openSettings(bool onVoice, bool onSync = false);
    void closeSettings();
    void openVoiceSettings();
    void backToPicker();
    void resendEmail();
    [[nodiscard]] OnboardingArgs onboardingArgs();
    // Builds an account screen, given what closes it.
    using AccountScreenMaker = std::function<QWidget*(std::function<void()> close)>;
    // Shows the screen `make` builds over the window, sized for it, until it closes.
    QCoro::Task<void> showAccountScreen(AccountScreenMaker make);
    void endProcess();

    ShellDeps m_deps;
    const bool m_autostart;
    const bool m_voiceSettings;
    bool m_mounted = false;

    std::unique_ptr<VoiceControl> m_voice;
    std::unique_ptr<ClipboardCapture> m_capture;
    std::unique_ptr<HotkeyActions> m_hotkeys;
    std::unique_ptr<UpdateSchedule> m_updates;
    bool m_paused = false;
    std::unique_ptr<TimerHandle> m_pauseTimer;
    std::optional<QDateTime> m_pausedUntil;
    ui::Observable<bool> m_pausedSignal{false};
    bool m_visible = false;
    bool m_onboarding = false;
    bool m_onboardingAtSignIn = false;
    bool m_onboardingToWelcome = false;
    bool m_settingsOpen = false;
    bool m_tuningOpen = false;
    bool m_settingsOnVoice = false;
    bool m_settingsShadow = false; // the settings shown have a shadow margin
    bool m_settingsOnSync = false;
    std::optional<platform::BundleLocation> m_installOffer;
    ui::Observable<std::optional<int>> m_deviceCount;
    bool m_accountScreenOpen = false;
    bool m_verifyDismissed = false;
    std::optional<qint64> m_shownAtMs;
    std::optional<QPointF> m_miniAnchor;
    std::optional<WorkArea> m_miniArea;
    bool m_miniBelow = true;
    std::unique_ptr<TimerHandle> m_miniTimer;
    ui::Observable<bool> m_mini{false};
    std::optional<qint64> m_tooLargeNoticeAtMs;
    std::optional<qint64> m_captureFailedNoticeAtMs;
    ui::Observable<int> m_hideCount{0};
    ui::Observable<int> m_summonCount{0};
    QString m_voiceMenuKey;
    bool m_voiceOfferShown = false;
    int m_stackCount = 0;
    bool m_axNoticeShown = false;
    std::shared_ptr<const ui::EditRequest> m_editRequest;
    bool m_dialogOpen = false;
    bool m_pinned = false;
    std::optional<QString> m_availableUpdate;
    QString m_updateNote;

    // The surface's parts, kept while their surface stays.
    SurfaceKind m_surfaceKind = SurfaceKind::picker;
    QPointer<QWidget> m_surface;
    QPointer<QWidget> m_pickerSurface;
    QPointer<ui::PopupView> m_popup;
    QPointer<BannerColumn> m_banners;
    QPointer<QWidget> m_tuningPanel;
    QPointer<QWidget> m_voiceOffer;
    QPointer<Snack> m_snack;
    const theme::TesraColors* m_colors = nullptr;
};

} // namespace tesra::app
