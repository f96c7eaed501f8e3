// Program entry of the Tesra desktop application: boot trace and crash logging first, then one desktop
// repository whose load completes before anything is shown.
#include "data/repo/local_desk_repo.h"
#include "data/store/tesra_db.h"
#include "platform/channel/channel_registry.h"
#include "platform/linux/linux_host.h"
#include "platform/log/boot_trace.h"
#include "platform/log/crash_logging.h"
#include "platform/log/error_guard.h"
#include "platform/paths/data_dir.h"
#include "theme/embedded_fonts.h"
#include "util/time/clock.h"
#include "util/time/timer_source.h"

#include <QApplication>
#include <QHostInfo>
#include <QLabel>
#include <QMainWindow>

#include <memory>

namespace {

using namespace tesra;

// Everything the process keeps until it ends.
struct AppState {
    platform::ChannelRegistry channels;
    std::unique_ptr<platform::linux_host::LinuxHost> host;
    std::unique_ptr<repo::LocalDeskRepo> repo;
    std::unique_ptr<QMainWindow> window;
};

QCoro::Task<void> start(AppState& state) {
    // The host answers the method channels from the first call on, so it exists before the repository.
    state.host = std::make_unique<platform::linux_host::LinuxHost>(state.channels);
    repo::LocalDeskRepoDeps deps{
        .dataDir = platform::appDataDir().absolutePath(),
        .host = &state.channels,
        .clock = &SystemClock::instance(),
        .timers = &QtTimerSource::instance(),
        .hostName = [] { return QHostInfo::localHostName(); },
        .computerName = []() -> std::optional<QString> {
            if (!qEnvironmentVariableIsSet("COMPUTERNAME")) return std::nullopt;
            return qEnvironmentVariable("COMPUTERNAME");
        },
        .appVersion = [] { return std::optional<QString>(QCoreApplication::applicationVersion()); },
    };
    state.repo = std::make_unique<repo::LocalDeskRepo>(std::move(deps));
    co_await state.repo->load();
    platform::BootTrace::process().mark(QStringLiteral("repository loaded"));

    state.window = std::make_unique<QMainWindow>();
    state.window->setWindowTitle(QStringLiteral("Tesra"));
    state.window->resize(460, 560);
    const auto summary = state.repo->account();
    state.window->setCentralWidget(new QLabel(
        QStringLiteral("Tesra — %1 items kept in %2").arg(summary ? summary->vaultCount : 0).arg(state.repo->dataDirPath()),
        state.window.get()));
    state.host->setWindow(state.window.get());
    state.window->show();
}

} // namespace

int main(int argc, char** argv) {
    tesra::platform::BootTrace::process().begin();
    tesra::platform::initCrashLogging();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tesra"));
    QApplication::setApplicationVersion(QStringLiteral(TESRA_VERSION));
    tesra::theme::registerEmbeddedFonts();

    AppState state;
    auto startup = tesra::platform::guarded(start(state), QStringLiteral("startup"));
    startup.then([](bool ok) {
        if (!ok) QCoreApplication::exit(1);
    });
    return QApplication::exec();
}
