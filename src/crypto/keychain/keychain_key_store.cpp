#include "crypto/keychain/keychain_key_store.h"

#include <QCoroSignal>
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

KeychainError::Cause causeOf(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoBackendAvailable:
        return KeychainError::Cause::unavailable;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return KeychainError::Cause::locked;
    default:
        return KeychainError::Cause::refused;
    }
}

[[noreturn]] void fail(const QKeychain::Job& job, const char* what) {
    dropSecretServiceConnection();
    // The error text of the backend names the failure, never the stored value.
    throw KeychainError(std::string("keychain ") + what + " failed: " + job.errorString().toStdString(),
                        causeOf(job.error()));
}

} // namespace

QCoro::Task<std::optional<QString>> KeychainKeyStore::readSlot(QString slot) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(slot);
    co_await run(job.get());
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) fail(*job, "read");
    co_return job->textData();
}

QCoro::Task<void> KeychainKeyStore::writeSlot(QString slot, QString value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(slot);
    job->setTextData(value);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError) fail(*job, "write");
}

QCoro::Task<void> KeychainKeyStore::deleteSlot(QString slot) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(slot);
    co_await run(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) fail(*job, "delete");
}

} // namespace tesra::crypto
