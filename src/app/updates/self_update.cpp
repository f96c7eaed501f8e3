/*
 * Carries an update from its web address to a relaunched application in one coroutine,
 * installUpdate. It downloads the image into a fresh folder, hashes it on a background thread, and
 * calls the installer only when the hash matches the one in the update. Each step that fails
 * throws, which keeps the later ones from running. The progress callback is told of each stage and
 * of each new percentage.
 */
#include "app/updates/self_update.h"

#include "crypto/background.h"
#include "platform/install/installer.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <memory>

namespace tesra::app {
namespace {

// The download coroutine can be resumed from the reply's own finished signal, where deleting the
// reply directly would destroy an object still in use.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// Feeds the file to the hash as a device, so a large image is not loaded into memory whole. An
// unreadable file gives nullopt, which verifyInstaller treats as a mismatch.
std::optional<QByteArray> sha256Of(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return std::nullopt;
    return hash.result().toHex();
}

// Built in an ordinary function: GCC 12 miscompiles lambdas that capture a coroutine's parameters.
QFuture<crypto::BackgroundOutcome<std::optional<QByteArray>>> hashInBackground(QString path) {
    return crypto::startInBackground([path = std::move(path)] { return sha256Of(path); });
}

// A folder only this user can enter, made fresh for each install: the image's name is fixed, so nothing the
// manifest says (its version may hold "../") ever becomes part of a path.
QString privateFolder(const QString& root) {
    QTemporaryDir folder(root + QStringLiteral("/tesra-update-XXXXXX"));
    if (!folder.isValid()) throw SelfUpdateFailed("could not make the download folder");
    // The folder object ends with this function and would otherwise delete the directory whose
    // path is being returned.
    folder.setAutoRemove(false);
    return folder.path();
}

} // namespace

SelfUpdate::SelfUpdate(QNetworkAccessManager& network, platform::Installer& installer, std::function<void()> endProcess,
                       SelfUpdateOptions options)
    : m_network(network), m_installer(installer), m_endProcess(std::move(endProcess)), m_options(std::move(options)) {}

bool SelfUpdate::installsItself(const UpdateInfo& update) const {
    return m_options.os == platform::HostOs::MacOs && update.sha256;
}

// The parameters are taken by value so that they live in the coroutine's frame across its
// suspensions. The first check also guarantees the checksum that is dereferenced further down.
QCoro::Task<void> SelfUpdate::installUpdate(UpdateInfo update, Progress progress) {
    if (!installsItself(update)) throw SelfUpdateUnsupported();
    const QUrl url(update.url);
    if (!isWebAddress(url)) throw SelfUpdateFailed("the update is not at a web address");
    const QString image = privateFolder(m_options.tempRoot) + QStringLiteral("/Tesra-update.dmg");
    co_await download(url, image, progress);

    progress(QStringLiteral("Verifying\u2026"));
    if (!co_await verifyInstaller(image, *update.sha256)) {
        QFile::remove(image);
        throw SelfUpdateFailed("installer hash mismatch");
    }
    progress(QStringLiteral("Installing. Tesra will restart\u2026"));
    if (!co_await m_installer.installUpdateFromDiskImage(image)) throw SelfUpdateFailed("could not install the update");
    QFile::remove(image);
    // Must be arranged before the process is ended, since nothing after m_endProcess can be
    // counted on to run.
    m_installer.relaunchInstalledCopyAfterExit();
    m_endProcess();
}

QCoro::Task<void> SelfUpdate::download(QUrl url, QString path, Progress progress) {
    progress(QStringLiteral("Downloading\u2026"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw SelfUpdateFailed("could not write the download");
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(m_options.stall.count()));
    std::unique_ptr<QNetworkReply, DeleteLater> reply{m_network.get(request)};

    qint64 received = 0;
    std::optional<qint64> shownPercent;
    bool writeFailed = false;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), [&, watched = reply.get()] {
        // Keeps the body of an error page out of the image file; the status itself is reported
        // after the await.
        if (watched->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) return;
        const QByteArray chunk = watched->readAll();
        if (file.write(chunk) != chunk.size()) {
            // Aborting also finishes the reply with an error, so this flag is what tells a full
            // disk from a network failure, and it is tested first below.
            writeFailed = true;
            watched->abort();
            return;
        }
        received += chunk.size();
        const qint64 length = watched->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // A missing length reads as 0, and the download then goes on without percentages.
        if (length < 1) return;
        // Whole percent, rounded down: 1,500,000 of 4,000,000 bytes gives 37. The empty optional
        // equals no number, so the first value is reported even when it is 0.
        const qint64 percent = received * 100 / length;
        if (percent == shownPercent) return;
        shownPercent = percent;
        progress(QStringLiteral("Downloading\u2026 %1%").arg(percent));
    });
    if (!reply->isFinished()) co_await reply.get();
    // Flushes what is still buffered before verifyInstaller opens the same path through its own
    // handle.
    file.close();

    if (writeFailed) throw SelfUpdateFailed("could not write the download");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without any answer there is no status, and the reply's error is reported instead. That error
    // also matters after a 200, because the connection can break partway through the body.
    if (status.isValid() && status.toInt() != 200)
        throw SelfUpdateFailed("update download failed: HTTP " + std::to_string(status.toInt()));
    if (reply->error() != QNetworkReply::NoError)
        throw SelfUpdateFailed("update download failed: " + reply->errorString().toStdString());
}

QCoro::Task<bool> SelfUpdate::verifyInstaller(QString path, QString expectedHex) {
    auto hashing = hashInBackground(path);
    const std::optional<QByteArray> actual = co_await crypto::awaitBackground(std::move(hashing));
    // toHex gives lower-case digits, so the expected text is trimmed and lowered to match: " AB12"
    // compares as "ab12".
    co_return actual&& QString::fromLatin1(*actual) == expectedHex.trimmed().toLower();
}

} // namespace tesra::app
