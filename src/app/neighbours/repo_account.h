#pragma once

#include "app/neighbours/account_binding.h"

namespace tesra::repo {
class LocalDeskRepo;
}

namespace tesra::app {

// The desktop repository's account as the shell sees it: the connects and the recovery-kit flag of its
// binding, the flags, key and token of its sync engine, the sign-up confirmation of its authentication client
// and its device list.
class RepoAccount final : public AccountBinding {
    Q_OBJECT
public:
    // `repo` must outlive this object.
    explicit RepoAccount(repo::LocalDeskRepo& repo, QObject* parent = nullptr);

    QCoro::Task<void> tryAutoConnect() override;
    [[nodiscard]] bool signedOut() const override;
    [[nodiscard]] bool emailUnverified() const override;
    [[nodiscard]] std::optional<QString> email() const override;
    QCoro::Task<void> resendSignupConfirmation(QString email) override;
    void disconnectSync() override;

    QCoro::Task<void> connectSupabase(QString email, QString password, QString passphrase) override;
    QCoro::Task<void> connectSupabaseWithKit(QString email, QString password, QString kitText,
                                             QString newPassphrase) override;
    QCoro::Task<void> connectSupabaseSession(account::SupabaseSession session, QString passphrase,
                                             bool createIfMissing) override;
    QCoro::Task<void> connectSupabaseSessionWithKit(account::SupabaseSession session, QString kitText,
                                                    QString newPassphrase) override;
    QCoro::Task<void> connectSupabaseSessionWithMk(account::SupabaseSession session,
                                                   crypto::SecretBytes masterKey) override;

    [[nodiscard]] int hiddenPreviousItems() const override;
    [[nodiscard]] const crypto::SecretBytes* masterKey() const override;
    [[nodiscard]] std::optional<QString> userId() const override;
    [[nodiscard]] account::TokenSource accessToken() const override;
    [[nodiscard]] bool vaultCreated() const override;
    void clearVaultCreated() override;

    QCoro::Task<void> ensureDeviceRegistered(bool onlyIfMissing) override;
    [[nodiscard]] bool hasServer() const override;
    QCoro::Task<std::optional<int>> deviceCount() override;

private:
    repo::LocalDeskRepo& m_repo;
};

} // namespace tesra::app
