/*
 * Answers the shell's account questions by forwarding them to the desktop repository. The object
 * holds only a reference to it and caches nothing, so each getter reads the state of the moment.
 * Connects, identity and the device list go through the repository's accounts; the two flags, the
 * vault key and the sync address come from its sync engine. The coroutines catch nothing
 * themselves, so an exception from the awaited call reaches whoever awaits them.
 */
#include "app/neighbours/repo_account.h"

#include "data/account/binding/account_binding.h"
#include "data/repo/local_desk_repo.h"
#include "data/sync/engine/sync_engine.h"

namespace tesra::app {

RepoAccount::RepoAccount(repo::LocalDeskRepo& repo, QObject* parent) : AccountBinding(parent), m_repo(repo) {
    sync::SyncEngine& engine = m_repo.syncEngine();
    // Both engine signals end in the same flagsChanged, which carries no value: a listener has to
    // read signedOut and emailUnverified again to learn what changed.
    connect(&engine, &sync::SyncEngine::signedOutChanged, this, &AccountBinding::flagsChanged);
    connect(&engine, &sync::SyncEngine::emailUnverifiedChanged, this, &AccountBinding::flagsChanged);
}

// The saved binding comes back from config.json and the keychain only: its first sync cycle runs after the
// first frame.
QCoro::Task<void> RepoAccount::tryAutoConnect() { co_await m_repo.accounts().binding().restore(); }

bool RepoAccount::signedOut() const { return m_repo.syncEngine().signedOut(); }

bool RepoAccount::emailUnverified() const { return m_repo.syncEngine().emailUnverified(); }

std::optional<QString> RepoAccount::email() const { return m_repo.accounts().binding().email(); }

// Taking the text by value puts it in the coroutine's own frame, so the caller's string may go
// away while the request is suspended. The connects below do the same with their arguments.
QCoro::Task<void> RepoAccount::resendSignupConfirmation(QString email) {
    co_await m_repo.accounts().auth().resendSignupConfirmation(std::move(email));
}

// Ends the binding: sync stops, key and token are forgotten, config.json and the keychain slots go.
void RepoAccount::disconnectSync() { m_repo.accounts().binding().disconnect(); }

QCoro::Task<void> RepoAccount::connectSupabase(QString email, QString password, QString passphrase) {
    co_await m_repo.accounts().binding().connectSupabase(std::move(email), std::move(password), std::move(passphrase));
}

QCoro::Task<void> RepoAccount::connectSupabaseWithKit(QString email, QString password, QString kitText,
                                                      QString newPassphrase) {
    co_await m_repo.accounts().binding().connectSupabaseWithKit(std::move(email), std::move(password),
                                                                std::move(kitText), std::move(newPassphrase));
}

QCoro::Task<void> RepoAccount::connectSupabaseSession(account::SupabaseSession session, QString passphrase,
                                                      bool createIfMissing) {
    co_await m_repo.accounts().binding().connectSupabaseSession(std::move(session), std::move(passphrase),
                                                                createIfMissing);
}

QCoro::Task<void> RepoAccount::connectSupabaseSessionWithKit(account::SupabaseSession session, QString kitText,
                                                             QString newPassphrase) {
    co_await m_repo.accounts().binding().connectSupabaseSessionWithKit(std::move(session), std::move(kitText),
                                                                       std::move(newPassphrase));
}

QCoro::Task<void> RepoAccount::connectSupabaseSessionWithMk(account::SupabaseSession session,
                                                            crypto::SecretBytes masterKey) {
    co_await m_repo.accounts().binding().connectSupabaseSessionWithMk(std::move(session), std::move(masterKey));
}

int RepoAccount::hiddenPreviousItems() const { return m_repo.mergeOfferCount(); }

// The caller borrows the engine's pointer and must not delete it; ask again at each use, since the
// key is not always in memory.
const crypto::SecretBytes* RepoAccount::masterKey() const { return m_repo.syncEngine().masterKey(); }

std::optional<QString> RepoAccount::userId() const { return m_repo.accounts().binding().userId(); }

account::TokenSource RepoAccount::accessToken() const { return m_repo.accounts().currentToken(); }

bool RepoAccount::vaultCreated() const { return m_repo.accounts().binding().vaultCreated(); }

void RepoAccount::clearVaultCreated() { m_repo.accounts().binding().clearVaultCreated(); }

QCoro::Task<void> RepoAccount::ensureDeviceRegistered(bool onlyIfMissing) {
    co_await m_repo.accounts().registerThisDevice(onlyIfMissing);
}

// A configured sync address is enough here; it does not tell whether the server answers or the
// session is still valid.
bool RepoAccount::hasServer() const { return m_repo.syncEngine().syncUrl().has_value(); }

QCoro::Task<std::optional<int>> RepoAccount::deviceCount() {
    std::optional<int> count;
    co_await m_repo.accounts().ensureDeviceId();
    // The local owner keeps the directory alive in the coroutine frame until the listing below has
    // finished.
    const std::unique_ptr<account::DeviceDirectory> directory = m_repo.accounts().deviceDirectory();
    if (!directory) co_return count;
    const std::optional<QList<account::DeviceEntry>> devices = co_await directory->listOrNull();
    // An empty list still counts: no entries give 0 and three give 3, while a missing directory or
    // an unreadable list leaves the count unset.
    if (devices) count = int(devices->size());
    co_return count;
}

} // namespace tesra::app
