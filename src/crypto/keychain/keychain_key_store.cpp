#include "crypto/keychain/keychain_key_store.h"

#include <QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLibrary>

#include <qt6keychain/keychain.h>

#include <memory>

namespace tesra::crypto {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

template <typename Job>
using JobPtr = std::unique_ptr<Job, DeleteLater>;

template <typename Job>
JobPtr<Job> makeJob(const QString& slot) {
    JobPtr<Job> job(new Job(QString::fromLatin1(KeychainKeyStore::kService)));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(slot);
    return job;
}

// Some backends report failure from inside start(), before an awaiter could connect; catch that first.
QCoro::Task<void> run(QKeychain::Job* job) {
    bool finished = false;
    const QMetaObject::Connection early =
        QObject::connect(job, &QKeychain::Job::finished, job, [&finished] { finished = true; });
    job->start();
    if (!finished) co_await qCoro(job, &QKeychain::Job::finished);
    QObject::disconnect(early);
}

// libsecret keeps one connection to the secret service per process, with the session its secrets travel in. Once
// the service has gone away and come back (the keyring daemon restarted, say when the first keyring was made after a
// failed try), that session no longer exists and every call through the kept connection fails until the process
// ends. After any failure the connection is dropped, so the next call opens a new one. Resolved at run time, as
// qtkeychain loads libsecret; without libsecret there is nothing to drop.
void dropSecretServiceConnection() {
    using Disconnect = void (*)();
    static const auto disconnect =
        reinterpret_cast<Disconnect>(QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect"));
    if (disconnect) disconnect();
}

// Whether a secret service holds its name on the session bus now. Without one, libsecret fails with the bus's own
// error (the name is not provided by any service file), which qtkeychain files with every other failure.
QCoro::Task<bool> secretServiceOnBus() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) co_return false;
    QDBusPendingCallWatcher watcher(
        bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), QStringLiteral("org.freedesktop.secrets")));
    if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<bool> owned = watcher;
    co_return owned.isValid() && owned.value();
}

QCoro::Task<KeychainError::Cause> causeOf(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoBackendAvailable:
        co_return KeychainError::Cause::unavailable;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        co_return KeychainError::Cause::locked;
    default:
        co_return co_await secretServiceOnBus() ? KeychainError::Cause::refused : KeychainError::Cause::unavailable;
    }
}

// Throws the error of a failed job, once its cause is known. The error text of the backend names the failure, never
// the stored value.
QCoro::Task<void> fail(const QKeychain::Job& job, const char* what) {
    dropSecretServiceConnection();
    const std::string text = std::string("keychain ") + what + " failed: " + job.errorString().toStdString();
    const KeychainError::Cause cause = co_await causeOf(job.error());
    throw KeychainError(text, cause);
}

} // namespace

QCoro::Task<std::optional<QString>> KeychainKeyStore::readSlot(QString slot) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(slot);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) co_await fail(*job, "read");
    co_return job->textData();
}

QCoro::Task<void> KeychainKeyStore::writeSlot(QString slot, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(slot);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) co_await fail(*job, "write");
}

QCoro::Task<void> KeychainKeyStore::deleteSlot(QString slot) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(slot);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) co_await fail(*job, "delete");
}

} // namespace tesra::crypto
