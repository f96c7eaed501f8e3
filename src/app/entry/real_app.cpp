#include "app/entry/real_app.h"

#include "app/neighbours/repo_account.h"
#include "app/neighbours/voice_control.h"
#include "app/shell/real_app_state.h"
#include "app/surfaces/load_failure_window.h"
#include "app/updates/self_update.h"
#include "app/updates/update_check.h"
#include "app/voice/voice_controller.h"
#include "app/window/display_geometry.h"
#include "app/window/shell_window.h"
#include "data/backup/backup_service.h"
#include "data/prefs/prefs_file.h"
#include "data/repo/local_desk_repo.h"
#include "models/files/desktop_file_opener.h"
#include "platform/help_links.h"
#include "platform/install/bundle_location.h"
#include "platform/install/installer.h"
#include "platform/log/app_log.h"
#include "platform/log/boot_trace.h"
#include "platform/log/error_guard.h"
#include "platform/paths/data_dir.h"
#include "platform/process/browser_launch.h"
#include "platform/process/qprocess_runner.h"
#include "platform/system/app_activation.h"
#include "theme/platform_brightness.h"
#include "theme/tesra_theme.h"
#include "ui/dialogs/files/qt_file_picker.h"
#include "ui/text/failure_sentence.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QCoreApplication>
#include <QHostInfo>
#include <QNetworkAccessManager>

#include <cstdio>

namespace tesra::app {

// The pieces the picker's dialogs reach outside themselves, the host's sound, and the release check with its
// installer.
struct RealApp::Services {
    Services(platform::HostChannels& host, const std::function<void(int)>& quit)
        : feedback(host), installer(processes, platform::InstallPaths::standard(), [quit] { quit(0); }),
          selfUpdate(network, installer, [quit] { quit(0); }) {}
    ui::dialogs::QtFilePicker filePicker;
    files::DesktopFileOpener fileOpener;
    platform::HostFeedback feedback;
    QNetworkAccessManager network;
    platform::QProcessRunner processes;
    platform::Installer installer;
    UpdateCheck updateCheck{network};
    SelfUpdate selfUpdate;
};

RealApp::RealApp(LaunchOptions options, DesktopPlatform platform)
    : m_options(std::move(options)), m_platform(std::move(platform)),
      m_services(std::make_unique<Services>(m_platform.host, [this](int status) { quit(status); })) {}

RealApp::~RealApp() {
    // The state goes before the window and the repository it holds on to.
    m_state.reset();
}

void RealApp::prepareWindow() {
    // The background of the colour set the preference asks for, before anything else is read: the window
    // never shows a flash of the other set.
    const platform::Appearance appearance = prefs::bootAppearance(platform::appDataPath());
    const bool dark = appearance == platform::Appearance::dark ||
                      (appearance == platform::Appearance::system && m_platform.brightness.isDark());
    // Made with an alpha channel only where the desktop composites: elsewhere clear parts show as an opaque band.
    m_window = std::make_unique<ShellWindow>(m_platform.displays.compositing());
    m_window->theme().setColors(dark ? theme::TesraColors::dark() : theme::TesraColors::light());
    m_window->resize(ShellWindow::kStartSize);
    if (const auto area = m_platform.displays.primary())
        m_window->move(centredIn(ShellWindow::kStartSize, *area).topLeft());
    m_window->setAlwaysOnTop(true);
    m_window->hide();
    if (m_platform.adoptWindow) m_platform.adoptWindow(m_window.get());
}

QCoro::Task<void> RealApp::run() {
    prepareWindow();

    QString dataDir = platform::appDataPath();
    try {
        dataDir = platform::appDataDir().absolutePath();
        m_repo = std::make_unique<repo::LocalDeskRepo>(repo::LocalDeskRepoDeps{
            .dataDir = dataDir,
            .host = &m_platform.host,
            .clock = &SystemClock::instance(),
            .timers = &QtTimerSource::instance(),
            .hostName = [] { return QHostInfo::localHostName(); },
            .computerName = []() -> std::optional<QString> {
                if (!qEnvironmentVariableIsSet("COMPUTERNAME")) return std::nullopt;
                return qEnvironmentVariable("COMPUTERNAME");
            },
            .appVersion = [] { return std::optional<QString>(QCoreApplication::applicationVersion()); },
        });
        co_await m_repo->load();
    } catch (...) {
        showLoadFailure(dataDir, std::current_exception());
        co_return;
    }
    platform::BootTrace::process().mark(QStringLiteral("repository loaded"));
    // Registered only once the data opened: a start that fails must not come back at every login or link.
    if (m_platform.ensureDesktopEntry) m_platform.ensureDesktopEntry();
    m_account = std::make_unique<RepoAccount>(*m_repo);
    co_await m_account->tryAutoConnect();

    m_state = std::make_unique<RealAppState>(
        ShellDeps{
            .repo = *m_repo,
            .host = m_platform.host,
            .clock = SystemClock::instance(),
            .timers = QtTimerSource::instance(),
            .notifier = m_platform.notifier,
            .displays = m_platform.displays,
            .window = *m_window,
            .tray = m_platform.tray,
            .account = *m_account,
            .brightness = m_platform.brightness,
            .links = m_links,
            .makeVoice = [this](repo::LocalDeskRepo& repo) -> std::unique_ptr<VoiceControl> {
                return std::make_unique<VoiceController>(repo, m_platform.host, SystemClock::instance());
            },
            .popupServices =
                {
                    .clock = &SystemClock::instance(),
                    .timers = &QtTimerSource::instance(),
                    .helpLinks = {.urlFor = [](const QString& key) { return platform::helpUrl(key); },
                                  .launch = m_platform.openUrl},
                    .feedback = &m_services->feedback,
                    .dialogs = ui::PickerDialogs::make({.clock = SystemClock::instance(),
                                                        .timers = QtTimerSource::instance(),
                                                        .filePicker = m_services->filePicker,
                                                        .fileOpener = m_services->fileOpener,
                                                        .openUrl = m_platform.openUrl}),
                    .fileOpener = &m_services->fileOpener,
                    .openUrl = m_platform.openUrl,
                },
            .installOffer = platform::applicationsInstallOfferForThisProcess(),
            .openUrl = m_platform.openUrl,
            .openBrowser =
                [](QUrl url) { return platform::openInBrowser(std::move(url), platform::defaultBrowserLaunch()); },
            .endProcess = [this] { quit(0); },
            .pasteboard = m_platform.pasteboard,
            .hotkeys = m_platform.hotkeys,
            .updateCheck = &m_services->updateCheck,
            .selfUpdate = &m_services->selfUpdate,
            .runningVersion = [] { return QCoreApplication::applicationVersion(); },
        },
        m_options.autostart, m_options.voiceSettings);
    m_state->initState();
    platform::BootTrace::process().mark(QStringLiteral("application state running"));
    m_links.init(m_options.link);
}

namespace {

// The error's own sentence, for people; the log keeps its type too.
QString sentenceOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ui::failureSentenceUnlogged(e);
    } catch (...) {
    }
    return platform::errorText(error);
}

} // namespace

void RealApp::showLoadFailure(const QString& dataDir, const std::exception_ptr& error) {
    // Logged outside the data folder: the window tells the user nothing in it was changed. One error line, not a
    // crash entry: a store this build refuses is a refusal, and the stack of the code that caught it says nothing.
    // Straight to stderr too, not through the message handler, which would log it into the data folder.
    platform::AppLog log(&platform::failedStartLogsPath, SystemClock::instance(), &platform::fallbackLogsPaths);
    log.appendError(platform::errorText(error), QStringLiteral("startup"));
    QString line = QStringLiteral("Tesra could not start: ") + platform::errorText(error);
    if (log.lastFile()) line += QStringLiteral(" (logged in %1)").arg(*log.lastFile());
    std::fputs((line + u'\n').toLocal8Bit().constData(), stderr);
    m_loadFailure = std::make_unique<LoadFailureWindow>(dataDir, sentenceOf(error), [this] { quit(1); });
    m_loadFailure->show();
    m_loadFailure->raise();
    m_loadFailure->activateWindow();
}

void RealApp::quit(int status) {
    if (m_quitting) return;
    m_quitting = true;
    (void)platform::guarded(quitOnceStopped(status), QStringLiteral("quit"));
}

QCoro::Task<void> RealApp::quitOnceStopped(int status) {
    try {
        // A restore's blob workers write into the blob folder and its batches go through a connection of their own:
        // ended with the loop, they ran on into a freed repository and left that connection, and with it the store's
        // write-ahead log, open. Stopped first, the batch being written is kept and the connection closes.
        if (m_repo) co_await m_repo->backups().stop();
    } catch (...) {
        platform::reportUncaught(std::current_exception(), QStringLiteral("quit"));
    }
    if (m_platform.exit) m_platform.exit(status);
}

void RealApp::takeArguments(const QStringList& arguments) {
    const LaunchOptions later = readLaunchOptions(arguments);
    if (later.link) {
        m_links.dispatch(*later.link);
        return;
    }
    if (m_state && m_state->mounted())
        (void)platform::guarded(m_state->show(platform::Summon::launch), QStringLiteral("second start"));
}

} // namespace tesra::app
