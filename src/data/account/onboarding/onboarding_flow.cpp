/*
 * Gives the onboarding pages results instead of exceptions: each step awaits a service call and
 * turns a failure into a sentence for the screen. Signing in or up yields a session, route() uses
 * it to choose the next page, and a device that joins goes through openPairing(), handshake() and
 * receiveKey() in turn. Pairing failures pass through pairingSentence(), the others through the
 * general sentences logged under kWhere.
 */
#include "data/account/onboarding/onboarding_flow.h"

#include "data/account/onboarding/onboarding_service.h"
#include "data/account/pairing/new_device_pairing.h"
#include "data/account/pairing/pairing_code.h"
#include "data/account/pairing/pairing_errors.h"

namespace tesra::account {

namespace {

const QString kWhere = QStringLiteral("onboarding");

// The calls below are coroutines of their own over copies, not members: the flow goes with its page, which may
// close while a call still waits.

QCoro::Task<AccountResult<SignedUp>> signUpWith(QCoro::Task<SupabaseSession> call) {
    std::optional<SupabaseSession> session;
    try {
        session = co_await std::move(call);
    } catch (const EmailConfirmationPending& e) {
        // A pending confirmation is a successful outcome, not a refusal: the result holds no
        // session but the address to confirm. A finished sign-up is the reverse, a session and an
        // empty address.
        co_return AccountResult<SignedUp>::of({std::nullopt, e.email()});
    } catch (...) {
        co_return AccountResult<SignedUp>::refused(failureSentence(std::current_exception(), kWhere));
    }
    co_return AccountResult<SignedUp>::of({std::move(session), {}});
}

// Owns the service for the whole call, so it stays alive while hasVault() is suspended.
QCoro::Task<AccountResult<AfterSignIn>> routeWith(std::unique_ptr<OnboardingService> service, SupabaseSession session,
                                                  bool joining) {
    const AccountResult<bool> vault = co_await said(service->hasVault(std::move(session)), kWhere);
    if (!vault.ok()) co_return AccountResult<AfterSignIn>::refused(vault.sentence);
    // An existing vault leads to unlock whether or not the user is joining. Without one, joining
    // gives nothingHere, since there is no vault to join, and otherwise createVault.
    co_return AccountResult<AfterSignIn>::of(*vault.value ? AfterSignIn::unlock
                                             : joining    ? AfterSignIn::nothingHere
                                                          : AfterSignIn::createVault);
}

// The sentence the page shows once an e-mail went.
QCoro::Task<AccountResult<QString>> mailed(QCoro::Task<void> call, QString sent) {
    // `call` was already created by the caller; `sent` is kept in this frame and returned only if
    // the call succeeds.
    const AccountResult<Done> done = co_await said(std::move(call), kWhere);
    if (!done.ok()) co_return AccountResult<QString>::refused(done.sentence);
    co_return AccountResult<QString>::of(std::move(sent));
}

QCoro::Task<AccountResult<std::shared_ptr<NewDevicePairing>>> openWith(std::unique_ptr<OnboardingService> service,
                                                                       SupabaseSession session, QString code) {
    using Result = AccountResult<std::shared_ptr<NewDevicePairing>>;
    std::shared_ptr<NewDevicePairing> pairing;
    try {
        // The session is passed on without being moved, because the same call also reads its
        // userId.
        pairing =
            co_await NewDevicePairing::fromCode(service->relayForSession(session), std::move(code), session.userId);
    } catch (...) {
        co_return Result::refused(OnboardingFlow::pairingSentence(std::current_exception()));
    }
    co_return Result::of(std::move(pairing));
}

QCoro::Task<ReceivedKey> receiveWith(std::shared_ptr<NewDevicePairing> pairing, OnboardingFlow::Services services,
                                     SupabaseSession session) {
    using Key = AccountResult<crypto::SecretBytes>;
    // Failures are collected here so that a failed receive, a cancelled pairing and a check that
    // could not be completed all reach the last line, which adds the advice to start again.
    std::exception_ptr failure;
    crypto::SecretBytes key;
    try {
        key = co_await pairing->receiveMk();
    } catch (...) {
        failure = std::current_exception();
    }
    // Dropped meanwhile: the key is checked for no one.
    if (!failure && pairing->cancelled()) failure = std::make_exception_ptr(PairingCancelled());
    if (!failure) {
        // Made only once a key has arrived, so a failed or cancelled pairing creates no service.
        const std::unique_ptr<OnboardingService> service = services();
        try {
            // Copied in: the service is handed a key of its own, and `key` keeps the one passed on.
            co_await service->verifyPairedMk(session, key);
            co_return ReceivedKey{Key::of(std::move(key))};
        } catch (const PairedKeyMismatch&) {
            // The key opens nothing here: zeroed now, not when this frame ends.
            key = crypto::SecretBytes(key.size());
            // A mismatch leaves by its own return: its sentence goes out without the start-again
            // advice, and the second field is set to true for the caller.
            co_return ReceivedKey{Key::refused(OnboardingFlow::pairingSentence(std::current_exception())), true};
        } catch (...) {
            failure = std::current_exception();
        }
    }
    co_return ReceivedKey{Key::refused(OnboardingFlow::startAgain(OnboardingFlow::pairingSentence(failure)))};
}

} // namespace

// signIn(), signUp() and the two e-mail calls need a non-null `auth`; the remaining methods do not
// use it.
OnboardingFlow::OnboardingFlow(SupabaseAuth* auth, BrowserSignIn browserSignIn, Services services)
    : m_auth(auth), m_browserSignIn(std::move(browserSignIn)), m_services(std::move(services)) {}

QCoro::Task<AccountResult<SupabaseSession>> OnboardingFlow::signIn(QString email, QString password) const {
    // Not a coroutine itself: the service call is made at once and its task is wrapped, so no
    // frame here refers back to this object.
    return said(m_auth->signIn(std::move(email), std::move(password)), kWhere);
}

QCoro::Task<AccountResult<SignedUp>> OnboardingFlow::signUp(QString email, QString password) const {
    return signUpWith(m_auth->signUp(std::move(email), std::move(password)));
}

QCoro::Task<AccountResult<SupabaseSession>>
OnboardingFlow::browserSignIn(SupabaseProvider provider, std::function<void(const QUrl&)> browserMissing) const {
    return said(m_browserSignIn(provider, std::move(browserMissing)), kWhere);
}

QCoro::Task<AccountResult<AfterSignIn>> OnboardingFlow::route(SupabaseSession session, bool joining) const {
    // The service is made before the coroutine starts and moved into it, so m_services is not
    // needed after this line.
    return routeWith(m_services(), std::move(session), joining);
}

QCoro::Task<AccountResult<QString>> OnboardingFlow::sendPasswordReset(QString email) const {
    // Built before the next line moves `email` away; afterwards the address could no longer be put
    // in the sentence.
    QString sent = QStringLiteral("Reset link sent to ") + email + QStringLiteral(". Check your email.");
    return mailed(m_auth->sendPasswordReset(std::move(email)), std::move(sent));
}

QCoro::Task<AccountResult<QString>> OnboardingFlow::resendConfirmation(QString email) const {
    QString sent = QStringLiteral("Confirmation email sent to ") + email + u'.';
    return mailed(m_auth->resendSignupConfirmation(std::move(email)), std::move(sent));
}

QCoro::Task<AccountResult<std::shared_ptr<NewDevicePairing>>> OnboardingFlow::openPairing(SupabaseSession session,
                                                                                          QString code) const {
    return openWith(m_services(), std::move(session), std::move(code));
}

// Returns the code that the pairing object's handshake produces. It reads no field of the flow,
// and its shared pointer keeps the pairing alive if the page lets go of its own.
QCoro::Task<AccountResult<QString>> OnboardingFlow::handshake(std::shared_ptr<NewDevicePairing> pairing) {
    QString code;
    try {
        code = co_await pairing->handshake();
    } catch (...) {
        co_return AccountResult<QString>::refused(pairingSentence(std::current_exception()));
    }
    co_return AccountResult<QString>::of(std::move(code));
}

QCoro::Task<ReceivedKey> OnboardingFlow::receiveKey(std::shared_ptr<NewDevicePairing> pairing,
                                                    SupabaseSession session) const {
    // Passes a copy of the factory and not a finished service, because receiveWith() needs one
    // only after the key has come, when this flow may be gone.
    return receiveWith(std::move(pairing), m_services, std::move(session));
}

// Rethrows to choose by type. Sentences picked in the catch blocks are returned without a log
// entry; a failure that matches none of them goes on to failureSentence(), which may log its
// detail. `failure` must not be null.
QString OnboardingFlow::pairingSentence(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PairedKeyMismatch& e) {
        return e.text();
    } catch (const PairingAccountMismatch& e) {
        return e.text();
    } catch (const PairingCodeException& e) {
        // Only a checksum failure suggests a typing slip; any other kind is described as not being
        // a pairing code.
        return e.kind() == PairingCodeError::checksum
                   ? QStringLiteral("That code looks mistyped. Check it and try again.")
                   : QStringLiteral("That doesn't look like a Tesra pairing code.");
    } catch (const PairingTimeout&) {
        return QStringLiteral("Pairing timed out. The code is only live for about two minutes.");
    } catch (...) {
    }
    return failureSentence(failure, kWhere);
}

// The added text begins with a space, so `sentence` should be complete, with its own full stop.
QString OnboardingFlow::startAgain(const QString& sentence) {
    return sentence +
           QStringLiteral(" Start again: choose Add a device on your other device, then enter the new code.");
}

} // namespace tesra::account
