#pragma once

#include "crypto/secret_bytes.h"
#include "data/account/account_error.h"
#include "data/account/auth/supabase_auth.h"
#include "data/account/auth/supabase_session.h"
#include "data/account/devices/device_directory.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <utility>

namespace tesra::app {

// What the shell asks of the sync account: restoring the binding at start, the banners' flags, the e-mail
// confirmation, the connects the onboarding flow hands over, what the follow-up of a connect reads (the
// items left from the previous account, the vault key, the new vault's recovery kit), this device's
// registration and the number of devices.
class AccountBinding : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Restores a saved binding; never fails (the repository then stays unbound).
    virtual QCoro::Task<void> tryAutoConnect() = 0;
    // The session was revoked: sign in again to sync.
    [[nodiscard]] virtual bool signedOut() const = 0;
    // The account's e-mail address is not confirmed yet.
    [[nodiscard]] virtual bool emailUnverified() const = 0;
    [[nodiscard]] virtual std::optional<QString> email() const = 0;
    // Throws account::AccountError with the service's message, or "Could not resend the confirmation email.".
    virtual QCoro::Task<void> resendSignupConfirmation(QString email) = 0;
    // Forgets the binding.
    virtual void disconnectSync() = 0;

    // ---- Connects ----
    // Each binds the repository, or throws what the onboarding flow shows: account::AccountError and the
    // other failures by their sentence, account::EmailConfirmationPending as its waiting step.
    virtual QCoro::Task<void> connectSupabase(QString email, QString password, QString passphrase) = 0;
    virtual QCoro::Task<void> connectSupabaseWithKit(QString email, QString password, QString kitText,
                                                     QString newPassphrase) = 0;
    virtual QCoro::Task<void> connectSupabaseSession(account::SupabaseSession session, QString passphrase,
                                                     bool createIfMissing) = 0;
    virtual QCoro::Task<void> connectSupabaseSessionWithKit(account::SupabaseSession session, QString kitText,
                                                            QString newPassphrase) = 0;
    virtual QCoro::Task<void> connectSupabaseSessionWithMk(account::SupabaseSession session,
                                                           crypto::SecretBytes masterKey) = 0;

    // ---- Read after a connect ----
    // Items of the previous account hidden on this device; 0 once the user dismissed the offer about them.
    [[nodiscard]] virtual int hiddenPreviousItems() const = 0;
    // The vault key while it is in memory.
    [[nodiscard]] virtual const crypto::SecretBytes* masterKey() const = 0;
    [[nodiscard]] virtual std::optional<QString> userId() const = 0;
    // The current access token, asked for at each request.
    [[nodiscard]] virtual account::TokenSource accessToken() const = 0;
    // The last connect made a new vault, so its recovery kit is still to be shown.
    [[nodiscard]] virtual bool vaultCreated() const = 0;
    virtual void clearVaultCreated() = 0;

    // ---- Devices ----
    // Registers this device in the account's list; with `onlyIfMissing`, only when the list lacks it. Every
    // failure is swallowed.
    virtual QCoro::Task<void> ensureDeviceRegistered(bool onlyIfMissing) = 0;
    // A server is bound; without one the number of devices is unknown.
    [[nodiscard]] virtual bool hasServer() const = 0;
    // The number of the account's devices; none when the list could not be read.
    virtual QCoro::Task<std::optional<int>> deviceCount() = 0;

signals:
    // `signedOut` or `emailUnverified` changed.
    void flagsChanged();
};

// A binding whose answers tests set.
class FakeAccount final : public AccountBinding {
    Q_OBJECT
public:
    using AccountBinding::AccountBinding;

    bool isSignedOut = false;
    bool isEmailUnverified = false;
    std::optional<QString> accountEmail;
    std::optional<QString> resendFailure; // the sentence a resend fails with
    bool server = false;
    std::optional<int> devices;
    int hidden = 0;
    std::optional<crypto::SecretBytes> key;
    std::optional<QString> user;
    bool created = false;
    // What the next connect fails with, thrown as it is; none: it binds (sets `key` when it has none).
    std::exception_ptr connectFailure;
    QStringList calls;

    void setFlags(bool signedOutNow, bool unverifiedNow) {
        isSignedOut = signedOutNow;
        isEmailUnverified = unverifiedNow;
        emit flagsChanged();
    }

    QCoro::Task<void> tryAutoConnect() override {
        calls.append(QStringLiteral("tryAutoConnect"));
        co_return;
    }
    [[nodiscard]] bool signedOut() const override { return isSignedOut; }
    [[nodiscard]] bool emailUnverified() const override { return isEmailUnverified; }
    [[nodiscard]] std::optional<QString> email() const override { return accountEmail; }
    QCoro::Task<void> resendSignupConfirmation(QString address) override {
        calls.append(QStringLiteral("resend ") + address);
        if (resendFailure) throw account::AccountError(*resendFailure);
        co_return;
    }
    void disconnectSync() override { calls.append(QStringLiteral("disconnect")); }

    QCoro::Task<void> connectSupabase(QString email, QString, QString passphrase) override {
        return bind(QStringLiteral("connectSupabase %1 %2").arg(email, passphrase));
    }
    QCoro::Task<void> connectSupabaseWithKit(QString email, QString, QString kitText, QString newPassphrase) override {
        return bind(QStringLiteral("connectSupabaseWithKit %1 %2 %3").arg(email, kitText, newPassphrase));
    }
    QCoro::Task<void> connectSupabaseSession(account::SupabaseSession session, QString passphrase,
                                             bool createIfMissing) override {
        return bind(QStringLiteral("connectSupabaseSession %1 %2 %3")
                        .arg(session.userId, passphrase,
                             createIfMissing ? QStringLiteral("create") : QStringLiteral("existing")));
    }
    QCoro::Task<void> connectSupabaseSessionWithKit(account::SupabaseSession session, QString kitText,
                                                    QString newPassphrase) override {
        return bind(
            QStringLiteral("connectSupabaseSessionWithKit %1 %2 %3").arg(session.userId, kitText, newPassphrase));
    }
    QCoro::Task<void> connectSupabaseSessionWithMk(account::SupabaseSession session,
                                                   crypto::SecretBytes masterKey) override {
        return bind(
            QStringLiteral("connectSupabaseSessionWithMk %1 %2 bytes").arg(session.userId).arg(masterKey.size()));
    }

    [[nodiscard]] int hiddenPreviousItems() const override { return hidden; }
    [[nodiscard]] const crypto::SecretBytes* masterKey() const override { return key ? &*key : nullptr; }
    [[nodiscard]] std::optional<QString> userId() const override { return user; }
    [[nodiscard]] account::TokenSource accessToken() const override {
        return []() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> token = QStringLiteral("fake-token");
            co_return token;
        };
    }
    [[nodiscard]] bool vaultCreated() const override { return created; }
    void clearVaultCreated() override { created = false; }

    QCoro::Task<void> ensureDeviceRegistered(bool onlyIfMissing) override {
        calls.append(onlyIfMissing ? QStringLiteral("register if missing") : QStringLiteral("register"));
        co_return;
    }
    [[nodiscard]] bool hasServer() const override { return server; }
    QCoro::Task<std::optional<int>> deviceCount() override {
        calls.append(QStringLiteral("deviceCount"));
        std::optional<int> answer = devices;
        co_return answer;
    }

private:
    QCoro::Task<void> bind(QString call) {
        calls.append(call);
        if (connectFailure) std::rethrow_exception(std::exchange(connectFailure, nullptr));
        if (!key) key = crypto::SecretBytes(QByteArray(32, 'k'));
        co_return;
    }
};

} // namespace tesra::app
