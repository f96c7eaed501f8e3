#include "crypto/keychain/keychain_key_store.h"

#include <QCoroSignal>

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

[[noreturn]] void fail(const QKeychain::Job& job, const char* what) {
    // The error text of the backend names the failure, never the stored value.
    throw KeychainError(std::string("keychain ") + what + " failed: " + job.errorString().toStdString());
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
