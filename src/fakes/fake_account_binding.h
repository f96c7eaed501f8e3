/*
 * Answers account queries from plain public fields and logs the commands as text in `calls`, so a
 * test sets fields, runs its subject and compares strings. The five connect variants differ just
 * in the text they log: each formats its arguments and hands them to bind(), which logs, then
 * fails or makes sure a key exists. Binding changes no other answer, so the flags, user and server
 * stay as the test set them. Only setFlags() emits flagsChanged(); writing a field directly tells
 * no listener.
 */
#pragma once

#include "app/neighbours/account_binding.h"

#include <QStringList>

#include <exception>
#include <optional>
#include <utility>

namespace tesra::app {

// A binding whose answers tests set.
class FakeAccountBinding final : public AccountBinding {
    Q_OBJECT
public:
    using AccountBinding::AccountBinding;

    bool isSignedOut = false;
    bool isEmailUnverified = false;
    std::optional<QString> accountEmail;
    // Stays set after it is used, so every resend fails until a test resets it, unlike
    // `connectFailure`, which one connect uses up.
    std::optional<QString> resendFailure; // the sentence a resend fails with
    bool server = false;
    std::optional<int> devices;
    int hidden = 0;
    std::optional<crypto::SecretBytes> key;
    // A connect does not fill this in, even when its session carries a user id; a test that needs
    // one after binding sets it.
    std::optional<QString> user;
    bool created = false;
    // What the next connect fails with, thrown as it is; none: it binds (sets `key` when it has none).
    std::exception_ptr connectFailure;
    QStringList calls;

    // Stores both flags before the signal, so a listener reads the new pair together. It emits
    // even when neither value changed.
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
        // The attempt is logged before this, so a failed resend still shows in `calls`. The
        // exception is held by the task and reaches the caller when it awaits.
        if (resendFailure) throw account::AccountError(*resendFailure);
        co_return;
    }
    // Logs only: `key` and the flags keep their values, so masterKey() still answers after a
    // disconnect.
    void disconnectSync() override { calls.append(QStringLiteral("disconnect")); }

    // The unnamed second argument is left out of the log: email "a" with passphrase "p" gives
    // "connectSupabase a p".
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
        // Logs the size of the key rather than its content: user "u1" with a 32-byte key gives
        // "connectSupabaseSessionWithMk u1 32 bytes".
        return bind(
            QStringLiteral("connectSupabaseSessionWithMk %1 %2 bytes").arg(session.userId).arg(masterKey.size()));
    }

    [[nodiscard]] int hiddenPreviousItems() const override { return hidden; }
    // Points into `key`, so the pointer is good only until a test resets the field or the fake is
    // destroyed; null while no key is set.
    [[nodiscard]] const crypto::SecretBytes* masterKey() const override { return key ? &*key : nullptr; }
    [[nodiscard]] std::optional<QString> userId() const override { return user; }
    [[nodiscard]] account::TokenSource accessToken() const override {
        // Captures nothing, so the source can outlive this object.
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
        // The exchange empties `connectFailure` before throwing, so one failure hits one connect
        // and a retry binds. A failed connect leaves `key` untouched.
        if (connectFailure) std::rethrow_exception(std::exchange(connectFailure, nullptr));
        // A key the test set beforehand is kept; otherwise it becomes 32 bytes of 'k', the same in
        // every run.
        if (!key) key = crypto::SecretBytes(QByteArray(32, 'k'));
        co_return;
    }
};

} // namespace tesra::app
