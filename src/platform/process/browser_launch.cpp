#include "platform/process/browser_launch.h"

#include "util/coro/one_answer.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>

#include <memory>

namespace tesra::platform {
namespace {

Q_LOGGING_CATEGORY(lcBrowser, "tesra.browser")

} // namespace

BrowserLaunchOptions defaultBrowserLaunch(HostOs os) {
    return {.opener = os == HostOs::MacOs ? QStringLiteral("open") : QStringLiteral("xdg-open")};
}

QCoro::Task<bool> openInBrowser(QUrl url, BrowserLaunchOptions options) {
    if (!url.isValid() || options.opener.isEmpty()) co_return false;
    // The answer belongs to this coroutine, not to the opener's process, which may outlive the wait (a browser
    // running in the opener's foreground) or end before it begins (an opener that cannot start says so inside
    // start()).
    const auto answer = std::make_unique<OneAnswer>();
    OneAnswer* raw = answer.get();
    // The process belongs to the application and goes once it ends, whenever that is.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(options.opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, raw,
                     [raw, opener = options.opener](int code, QProcess::ExitStatus how) {
                         const bool opened = how == QProcess::NormalExit && code == 0;
                         if (!opened) qCWarning(lcBrowser) << opener << "could not open the address";
                         raw->give(opened);
                     });
    QObject::connect(process, &QProcess::errorOccurred, raw,
                     [raw, opener = options.opener](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         qCWarning(lcBrowser) << "could not start" << opener;
                         raw->give(false);
                     });
    // Still running by then: a browser in the opener's foreground.
    QTimer::singleShot(options.settle, raw, [raw] { raw->give(true); });
    process->start();
    co_return co_await raw->answer();
}

} // namespace tesra::platform
