#include "platform/process/qprocess_runner.h"

#include "util/coro/next_emission.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QProcess>

namespace tesra::platform {
namespace {
Q_LOGGING_CATEGORY(lcProcess, "tesra.process")
} // namespace

QCoro::Task<std::optional<ProcessResult>> QProcessRunner::run(QString program, QStringList arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // Copying a bundle or mounting an image may take minutes, so no time limit: wait for the end itself.
    process.start(QIODevice::ReadOnly);
    // A program that cannot be executed never emits started(), so wait for the state to settle instead.
    while (process.state() == QProcess::Starting)
        co_await nextEmission(&process, &QProcess::stateChanged);
    if (process.error() == QProcess::FailedToStart) {
        qCWarning(lcProcess) << "could not start" << program << process.errorString();
        co_return std::nullopt;
    }
    if (process.state() != QProcess::NotRunning) co_await qCoro(&process, &QProcess::finished);
    if (process.exitStatus() != QProcess::NormalExit) {
        qCWarning(lcProcess) << program << "did not exit normally";
        co_return std::nullopt;
    }
    co_return ProcessResult{.exitCode = process.exitCode(),
                            .standardOutput = process.readAllStandardOutput(),
                            .standardError = process.readAllStandardError()};
}

bool QProcessRunner::startDetached(const QString& program, const QStringList& arguments) {
    const bool started = QProcess::startDetached(program, arguments);
    if (!started) qCWarning(lcProcess) << "could not start" << program;
    return started;
}

} // namespace tesra::platform
