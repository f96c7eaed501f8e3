#include "ui/dialogs/files/file_intake.h"

#include "crypto/background.h"
#include "models/display_labels.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>

namespace tesra::ui::dialogs {

namespace {

// The whole file when it still has the size it was measured at; none otherwise. At most one byte more than
// expected is read, so a file that grew meanwhile cannot make the read unbounded.
std::optional<QByteArray> readMeasured(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.read(size + 1);
    if (bytes.size() != size) return std::nullopt;
    return bytes;
}

// Built in an ordinary function: GCC 12 miscompiles lambdas that capture a coroutine's parameters.
QFuture<crypto::BackgroundOutcome<std::optional<QByteArray>>> readInBackground(QString path, qint64 size) {
    return crypto::startInBackground([path = std::move(path), size] { return readMeasured(path, size); });
}

} // namespace

QCoro::Task<FileIntake> takeInFiles(QStringList paths, qint64 alreadyBytes, qint64 limit) {
    FileIntake intake;
    qint64 total = alreadyBytes;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        const qint64 size = info.size();
        if (!info.isFile() || total + size > limit) {
            ++intake.skipped;
            continue;
        }
        auto reading = readInBackground(path, size);
        const std::optional<QByteArray> bytes = co_await crypto::awaitBackground(std::move(reading));
        if (!bytes) {
            ++intake.skipped;
            continue;
        }
        intake.accepted.append(repo::PickedFile{.name = info.fileName(), .mime = {}, .bytes = *bytes});
        total += size;
    }
    co_return intake;
}

std::optional<QString> skippedFilesMessage(int skipped, qint64 limit) {
    if (skipped == 0) return std::nullopt;
    return QStringLiteral("%1 file%2 skipped, over the %3 limit")
        .arg(skipped)
        .arg(skipped == 1 ? QString() : QStringLiteral("s"), models::humanBytes(limit));
}

} // namespace tesra::ui::dialogs
