#include "data/ai/kestle_command.h"

#include <QCoroSignal>
#include <QLoggingCategory>
#include <QProcess>
#include <QStringDecoder>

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
                                                   std::optional<QByteArray> input) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadWrite);
    // A program that cannot be executed never emits started(), so wait for the state to settle instead.
    while (process.state() == QProcess::Starting)
        co_await qCoro(&process, &QProcess::stateChanged);
    if (process.error() == QProcess::FailedToStart) {
        qCWarning(lcKestle) << "could not start" << program << process.errorString();
        co_return std::nullopt;
    }
    if (input) process.write(*input);
    process.closeWriteChannel();
    if (process.state() != QProcess::NotRunning) co_await qCoro(&process, &QProcess::finished);
    if (process.exitStatus() != QProcess::NormalExit) {
        qCWarning(lcKestle) << arguments.value(0) << "did not exit normally";
        co_return std::nullopt;
    }
    co_return KestleOutput{.exitCode = process.exitCode(), .text = strictUtf8(process.readAllStandardOutput())};
}

std::optional<json::Value> firstJsonLine(const QString& output) {
    for (const QStringView line : QStringView(output).split(u'\n')) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.startsWith(u'{')) return json::tryParse(trimmed);
    }
    return std::nullopt;
}

} // namespace tesra::ai
