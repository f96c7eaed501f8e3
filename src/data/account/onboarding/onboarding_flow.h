#pragma once

#include "crypto/secret_bytes.h"
#include "data/account/account_result.h"
#include "data/account/auth/supabase_auth.h"
#include "data/account/auth/supabase_session.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>

namespace tesra::account {

class NewDevicePairing;
class OnboardingService;

// After a sign-in: the vault to unlock, or none on this account yet, which a new device that meant to join is
// told and a first device goes on to create.
enum class AfterSignIn { unlock, nothingHere, createVault };

// A sign-up's answer: the session, or none while the address waits for its confirmation.
struct SignedUp {
    std::optional<SupabaseSession> session;
    QString confirmEmail; // the address the confirmation went to, when there is no session
};

// The key a pairing brought, checked against the account. `refused` when the key opens nothing here: the
// pairing is over and the sentence says why, without the offer to start again the other failures carry.
struct ReceivedKey {
    AccountResult<crypto::SecretBytes> key;
    bool refused = false;
};

// The account side of the first run: signing in or up by e-mail or in a browser, where a signed-in account
// goes next, the reset and confirmation e-mails, and this device's half of a pairing. Each call answers a
// result whose sentence is the one the page shows; none throws. A call keeps what it needs, so its page may
// close while it runs; the pages decide whether a late answer still counts.
class OnboardingFlow {
public:
    // `browserMissing` is told the sign-in address when no browser opened it; the sign-in waits on for it.
    using BrowserSignIn =
        std::function<QCoro::Task<SupabaseSession>(SupabaseProvider, std::function<void(const QUrl&)> browserMissing)>;
    // The onboarding service with this install's device id, made for each use.
    using Services = std::function<std::unique_ptr<OnboardingService>()>;

    OnboardingFlow(SupabaseAuth* auth, BrowserSignIn browserSignIn, Services services);

    [[nodiscard]] QCoro::Task<AccountResult<SupabaseSession>> signIn(QString email, QString password) const;
    [[nodiscard]] QCoro::Task<AccountResult<SignedUp>> signUp(QString email, QString password) const;
    [[nodiscard]] QCoro::Task<AccountResult<SupabaseSession>>
    browserSignIn(SupabaseProvider provider, std::function<void(const QUrl&)> browserMissing) const;
    // `joining`: this computer is meant to join a vault the account already has.
    [[nodiscard]] QCoro::Task<AccountResult<AfterSignIn>> route(SupabaseSession session, bool joining) const;
    // The answers are the sentences that say where the e-mail went.
    [[nodiscard]] QCoro::Task<AccountResult<QString>> sendPasswordReset(QString email) const;
    [[nodiscard]] QCoro::Task<AccountResult<QString>> resendConfirmation(QString email) const;

    // The pairing the typed code opens; the caller holds it from here, so dropping it cancels the wait.
    [[nodiscard]] QCoro::Task<AccountResult<std::shared_ptr<NewDevicePairing>>> openPairing(SupabaseSession session,
                                                                                            QString code) const;
    // The comparison code both devices show.
    [[nodiscard]] static QCoro::Task<AccountResult<QString>> handshake(std::shared_ptr<NewDevicePairing> pairing);
    // Waits for the key once the codes were confirmed to match, and checks it against the account.
    [[nodiscard]] QCoro::Task<ReceivedKey> receiveKey(std::shared_ptr<NewDevicePairing> pairing,
                                                      SupabaseSession session) const;

    // What a pairing screen says about a pairing's failure.
    [[nodiscard]] static QString pairingSentence(const std::exception_ptr& failure);
    // What the pairing pages add to a failure after the codes matched: the other device must start over.
    [[nodiscard]] static QString startAgain(const QString& sentence);

private:
    SupabaseAuth* m_auth;
    BrowserSignIn m_browserSignIn;
    Services m_services;
};

} // namespace tesra::account
