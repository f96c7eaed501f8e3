#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tesra::app {

// A request of the account service failed; the text is the sentence to show.
class AccountError : public std::runtime_error {
public:
    explicit AccountError(const QString& sentence) : std::runtime_error(sentence.toStdString()) {}
    [[nodiscard]] QString sentence() const { return QString::fromStdString(what()); }
};

// What the shell asks of the sync account: restoring the binding at start, the banners' flags, the e-mail
// confirmation, this device's registration and the number of devices. The account screens extend it with the
// connect operations.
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
    // Throws AccountError with the service's message, or "Could not resend the confirmation email.".
    virtual QCoro::Task<void> resendSignupConfirmation(QString email) = 0;
    // Registers this device in the account's list; with `onlyIfMissing`, only when the list lacks it. Every
    // failure is swallowed.
    virtual QCoro::Task<void> ensureDeviceRegistered(bool onlyIfMissing) = 0;
    // The account's devices, or none when unbound or unreadable.
    virtual QCoro::Task<std::optional<int>> deviceCount() = 0;
    // Forgets the binding.
    virtual void disconnectSync() = 0;

signals:
    // `signedOut` or `emailUnverified` changed.
    void flagsChanged();
};

// The binding until the account screens exist: nothing is ever bound, so there is nothing to restore,
// confirm, register or count.
class UnboundAccount final : public AccountBinding {
    Q_OBJECT
public:
    using AccountBinding::AccountBinding;

    QCoro::Task<void> tryAutoConnect() override { co_return; }
    [[nodiscard]] bool signedOut() const override { return false; }
    [[nodiscard]] bool emailUnverified() const override { return false; }
    [[nodiscard]] std::optional<QString> email() const override { return std::nullopt; }
    QCoro::Task<void> resendSignupConfirmation(QString /*email*/) override {
        throw AccountError(QStringLiteral("Could not resend the confirmation email."));
        co_return;
    }
    QCoro::Task<void> ensureDeviceRegistered(bool /*onlyIfMissing*/) override { co_return; }
    QCoro::Task<std::optional<int>> deviceCount() override { co_return std::nullopt; }
    void disconnectSync() override {}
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
    std::optional<int> devices;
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
        if (resendFailure) throw AccountError(*resendFailure);
        co_return;
    }
    QCoro::Task<void> ensureDeviceRegistered(bool onlyIfMissing) override {
        calls.append(onlyIfMissing ? QStringLiteral("register if missing") : QStringLiteral("register"));
        co_return;
    }
    QCoro::Task<std::optional<int>> deviceCount() override {
        calls.append(QStringLiteral("deviceCount"));
        co_return devices;
    }
    void disconnectSync() override { calls.append(QStringLiteral("disconnect")); }
};

} // namespace tesra::app
