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
    // other failures by their sentence.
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

} // namespace tesra::app
