#include "data/ai/kestle_command.h"

#include "util/coro/abandoned_frame.h"
#include "util/coro/next_emission.h"
#include "util/time/timer_source.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>

#include <memory>

namespace tesra::ai {
namespace {
Q_LOGGING_CATEGORY(lcKestle, "tesra.kestle")
} // namespace

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

QCoro::Task<std::optional<KestleOutput>> runKestle(QString program, QStringList arguments,
                                                   std::optional<QByteArray> input, KestleRunLimits limits) {
    // Owned by the owner while it lives; the run deletes it when it finishes. An owner destroyed first kills
    // and deletes it, and the signals awaited below then never arrive.
    auto* process = new QProcess(limits.owner);
    const std::unique_ptr<QObject, void (*)(QObject*)> cleanup(process, [](QObject* p) { p->deleteLater(); });
    const AbandonedWith abandoned(process, co_await thisFrame());
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start(QIODevice::ReadWrite);
    // The limit counts from the launch: the program runs from here, whether or not the event loop has seen it
    // start yet, and a clock moved on in between must still stop it.
    bool timedOut = false;
    const auto limit = limits.timers.singleShot(limits.timeLimit, [running = QPointer<QProcess>(process), &timedOut] {
        timedOut = true;
        if (running) running->kill();
    });
    // A program that cannot be executed never emits started(), so wait for the state to settle instead.
    while (process->state() == QProcess::Starting)
        co_await nextEmission(process, &QProcess::stateChanged);
    if (process->error() == QProcess::FailedToStart) {
        qCWarning(lcKestle) << "could not start" << program << process->errorString();
        co_return std::nullopt;
    }
    if (input) process->write(*input);
    process->closeWriteChannel();
    if (process->state() != QProcess::NotRunning) co_await qCoro(process, &QProcess::finished);
    if (timedOut) {
        qCWarning(lcKestle) << arguments.value(0) << "ran out of time and was stopped";
        co_return std::nullopt;
    }
    if (process->exitStatus() != QProcess::NormalExit) {
        qCWarning(lcKestle) << arguments.value(0) << "did not exit normally";
        co_return std::nullopt;
    }
    co_return KestleOutput{.exitCode = process->exitCode(), .text = strictUtf8(process->readAllStandardOutput())};
}

std::optional<json::Value> firstJsonLine(const QString& output) {
    for (const QStringView line : QStringView(output).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(u'{')) return json::tryParse(trimmed);
    }
    return std::nullopt;
}

} // namespace tesra::ai
