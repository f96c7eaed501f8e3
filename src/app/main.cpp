// Program entry of the Tesra desktop application: boot trace and crash logging first, then either the developer
// gallery or the desktop application on this Linux desktop, one per data folder.
#include "app/entry/launch_options.h"
#include "app/entry/quit_signals.h"
#include "app/entry/real_app.h"
#include "app/gallery/gallery_app.h"
#include "app/introspect/widget_tree_server.h"
#include "app/links/data_folder_claim.h"
#include "app/links/instance_channel.h"
#include "app/surfaces/gem_toast.h"
#include "app/tray/tray_status_item.h"
#include "app/window/display_geometry.h"
#include "crypto/keychain/secure_key_store.h"
#include "data/account/account_endpoints.h"
#include "data/sync/api/api_client.h"
#include "platform/channel/channel_registry.h"
#include "platform/linux/compositing_manager.h"
#include "platform/linux/linux_host.h"
#include "platform/linux/url_scheme_entry.h"
#include "platform/linux/x11_pasteboard.h"
#include "platform/log/app_log.h"
#include "platform/log/boot_trace.h"
#include "platform/log/crash_logging.h"
#include "platform/log/error_guard.h"
#include "platform/paths/data_dir.h"
#include "theme/embedded_fonts.h"
#include "theme/portal_brightness.h"
#include "util/memory/freed_memory.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"
#include "widgets/learn_more.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using namespace tesra;

// Ends the event loop with `status`; asked before the loop runs, the exit waits for it.
void exitWith(int status) {
    QMetaObject::invokeMethod(
        qApp, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}

// Why a start ends without running: one error line in the log, and the same on stderr. Not through qCritical, whose
// handler would log it a second time, as a crash with a stack trace, which a refusal is not.
void refuseStart(const QString& why) {
    platform::appendError(why, QStringLiteral("startup"));
    std::fputs((why + u'\n').toLocal8Bit().constData(), stderr);
}

// A start that fails past the point where it can show why in a window says so and ends the process, rather than
// leaving it running without a window.
QCoro::Task<void> runOrLeave(app::RealApp& realApp) {
    try {
        co_await realApp.run();
    } catch (...) {
        refuseStart(QStringLiteral("Tesra could not start: ") + platform::errorText(std::current_exception()));
        exitWith(1);
    }
}

// The gallery runs nothing of the desktop start-up: no native host, status item, hotkeys, pasteboard watcher or
// voice worker. Its desktop repository (the settings surface) keeps its files in a folder of its own that goes
// with the process, so looking at the gallery never changes the real preferences.
int runGallery(const app::LaunchOptions& options) {
    platform::ChannelRegistry channels;
    QNetworkAccessManager network;
    sync::ApiClient api(network, QtTimerSource::instance());
    const std::unique_ptr<crypto::SecureKeyStore> keyStore = crypto::SecureKeyStore::forPlatform();
    QTemporaryDir desktopData;
    app::GalleryApp gallery(options.surface, options.dark,
                            app::GalleryDeps{.clock = SystemClock::instance(),
                                             .timers = QtTimerSource::instance(),
                                             .host = channels,
                                             .api = api,
                                             .keyStore = *keyStore,
                                             .supportDir = platform::appSupportPathFor(platform::appDataPath()),
                                             .desktopDataDir = desktopData.path(),
                                             .apiBase = account::AccountEndpoints::fromEnvironment().apiBase});
    gallery.window().show();
    // The gallery is a plain window: closing it ends the run.
    QApplication::setQuitOnLastWindowClosed(true);
    return QApplication::exec();
}

int runDesktop(const app::LaunchOptions& options, const QStringList& arguments) {
    // A link too long to hand over is refused before anything else: a start that cannot hand its arguments to a
    // running application must not become a second one on the same data folder.
    if (!app::InstanceChannel::fits(arguments)) {
        refuseStart(QStringLiteral("Tesra did not open the link: it is longer than %1 KiB.")
                        .arg(app::InstanceChannel::kMaxRequestBytes / 1024));
        return 2;
    }
    // The folder is locked before anything opens the store in it. One that cannot be made cannot be locked either;
    // the start then goes on to say why in its window.
    QString dataDir = platform::appDataPath();
    try {
        dataDir = platform::appDataDir().absolutePath();
    } catch (const platform::DataDirError&) {
    }
    // A second start on the same data folder hands its arguments to the running one and ends.
    const QString socket = app::InstanceChannel::socketPathFor(dataDir, app::InstanceChannel::runtimeDir());
    app::InstanceChannel instances;
    const app::DataFolderClaim claim = app::DataFolderClaim::make(dataDir, socket, arguments, instances);
    switch (claim.outcome) {
    case app::DataFolderClaim::Outcome::run:
        break;
    case app::DataFolderClaim::Outcome::handedOver:
        return 0;
    case app::DataFolderClaim::Outcome::unanswered:
        // Its request is already on its way to it; running beside it would put two writers on one store.
        refuseStart(QStringLiteral("Tesra is already running for the data folder %1 and did not answer in time; "
                                   "this start ends without starting a second one.")
                        .arg(dataDir));
        return 1;
    case app::DataFolderClaim::Outcome::unreachable:
        refuseStart(QStringLiteral("Tesra is already running for the data folder %1 and cannot be reached from this "
                                   "start (started with another XDG_RUNTIME_DIR?); this start ends without starting "
                                   "a second one.")
                        .arg(dataDir));
        return 1;
    }

    platform::ChannelRegistry channels;
    // This desktop has no animated toast of its own: the Vault's feedback is drawn in a window of ours.
    app::GemToast gemToast;
    // The host answers the method channels from the first call on, so it exists before the repository.
    platform::linux_host::LinuxHost host(channels);
    host.setGemToast([&gemToast] { return gemToast.present(); });
    platform::linux_host::X11Pasteboard pasteboard(host.clipboard());
    app::QtDisplayGeometry displays(platform::linux_host::compositingManagerRunning);
    app::TrayStatusItem tray;
    theme::PortalBrightness brightness;
    app::RealApp realApp(options, app::DesktopPlatform{
                                      .host = channels,
                                      .notifier = host.notifier(),
                                      .displays = displays,
                                      .tray = tray,
                                      .brightness = brightness,
                                      .adoptWindow = [&host](QWidget* window) { host.setWindow(window); },
                                      .ensureDesktopEntry =
                                          [] {
                                              (void)platform::linux_host::UrlSchemeEntry::forUser(
                                                  QCoreApplication::applicationFilePath())
                                                  .ensure();
                                          },
                                      .openUrl = widgets::HelpLinks::defaultLaunch,
                                      .exit = exitWith,
                                      .pasteboard = &pasteboard,
                                      .hotkeys = &host.hotkeys(),
                                  });
    QObject::connect(&instances, &app::InstanceChannel::received,
                     [&realApp](const QStringList& later) { realApp.takeArguments(later); });
    // A logout, Ctrl+C or a closed terminal ends the run as Quit does: the loop ends and what it ran closes in
    // order, the store with it. Killed instead, the next start would take the run for a crash.
    const app::QuitSignals quitSignals([&realApp](int) { realApp.quit(0); });
    auto startup = runOrLeave(realApp);
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    keepLargeBlocksOffTheHeap();
    platform::BootTrace::process().begin();
    platform::initCrashLogging();
    platform::BootTrace::process().mark(QStringLiteral("crash logging"));
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tesra"));
    QApplication::setApplicationVersion(QStringLiteral(TESRA_VERSION));
    // The application lives on in the tray with its window hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    theme::registerEmbeddedFonts();

    const QStringList arguments = QApplication::arguments().mid(1);
    const app::LaunchOptions options = app::readLaunchOptions(arguments);
    // End-to-end tests read the windows back through it; without TESRA_INTROSPECT there is none.
    const std::unique_ptr<app::WidgetTreeServer> introspection = app::WidgetTreeServer::fromEnvironment();
    int status = 1;
    platform::runGuarded([&] { status = options.gallery ? runGallery(options) : runDesktop(options, arguments); },
                         QStringLiteral("main"));
    return status;
}
