// Connecting an account: the hosted and self-hosted connects, the key parameters, the keychain secrets and
// the account-switch bookkeeping. The merge offer is in account_binding_merge.cpp.
#include "data/account/binding/account_binding.h"

#include "crypto/background.h"
#include "crypto/base64.h"
#include "crypto/keychain/secure_key_store.h"
#include "crypto/recovery_kit.h"
#include "crypto/tesra_crypto.h"
#include "data/account/account_error.h"
#include "data/account/auth/supabase_auth.h"
#include "data/account/binding/binding_host.h"
#include "data/account/binding/self_host_address.h"
#include "data/store/tesra_db.h"
#include "data/sync/api/api_client.h"
#include "data/sync/api/transport_error.h"
#include "data/sync/engine/sync_binding.h"
#include "data/sync/engine/sync_engine.h"
#include "platform/log/app_log.h"

namespace tesra::account {

namespace {

QString withoutTrailingSlashes(QString address) {
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

QString status(int code) { return QString::number(code); }

// The request has no body; callers that send one add it with withJson on the result.
sync::ApiRequest bearerRequest(QByteArray method, const QString& base, const QString& path, const QString& token) {
    return {.method = std::move(method),
            .url = sync::joinUrl(base, path),
            .headers = {{"Authorization", "Bearer " + token.toUtf8()}}};
}

// The passphrase is moved into the closure, so the background work owns its text and does not
// depend on the caller's copy staying alive.
QFuture<crypto::BackgroundOutcome<QString>> selfHostTokenInBackground(QString passphrase) {
    return crypto::startInBackground(
        [passphrase = std::move(passphrase)] { return crypto::TesraCrypto::deriveSelfHostToken(passphrase); });
}

// The key parameters of a 200 answer; a body that is not an object is a failure of the step reading it.
json::Object keyParamsOf(const sync::ApiResponse& answer) {
    auto params = answer.object();
    if (!params) throw json::TypeError("the key parameters are not a JSON object");
    return std::move(*params);
}

// The user id becomes the account key "supabase:" plus id. With an empty id, different accounts
// would share one key and prepareBind would take a switch between them for the same account.
void requireUser(const SupabaseSession& session) {
    if (session.userId.isEmpty()) throw AccountError(QStringLiteral("Sign-in did not return a user."));
}

// A connect whose credentials the keychain did not keep. The keychain's own words name D-Bus objects and sessions:
// the log keeps them, the sentence says what happened and the one thing to do.
[[noreturn]] void throwNotStored(const crypto::KeychainError& failure) {
    platform::appendSyncLog(QStringLiteral("sync credentials: ") + QString::fromUtf8(failure.what()),
                            QStringLiteral("failure"));
    throw AccountError(credentialsNotStored(failure.cause()));
}

} // namespace

QString credentialsNotStored(crypto::KeychainError::Cause cause) {
    QString advice = crypto::keyringAdvice(cause);
    // The advice follows a finished sentence, so its first letter is raised. Indexing position 0
    // requires the advice to hold at least one character.
    advice[0] = advice[0].toUpper();
    return QStringLiteral("Could not store sync credentials in the OS credential store. ") + advice;
}

// m_files reads the directory from m_deps, because deps has already been moved from. This relies
// on m_deps being declared before m_files in the class, as members are initialised in declaration
// order.
AccountBinding::AccountBinding(AccountBindingDeps deps) : m_deps(std::move(deps)), m_files(m_deps.dataDir) {}

QString AccountBinding::hostedBase() const { return withoutTrailingSlashes(m_deps.hostedApiBase); }

// Only an object whose "message" equals this exact text counts. A body that does not parse or is
// an array answers false, and enrollSelfHost then reports the 403 as a wrong passphrase.
bool AccountBinding::isEnrollSecretError(const QByteArray& body) {
    const auto parsed = json::tryParse(body);
    return parsed && parsed->isObject() &&
           parsed->value(QStringLiteral("message")) == json::Value(QStringLiteral("bad enrollment secret"));
}

// ---- Key parameters ----

QCoro::Task<sync::ApiResponse> AccountBinding::getKeyParams(QString base, QString token) {
    // Any status is handed back unjudged, since 401, 404 and 200 mean different things to
    // obtainMasterKey, createVault and bindWithKit. A transport failure leaves through the
    // co_await as an exception.
    sync::ApiRequest out = bearerRequest("GET", base, QStringLiteral("/keyparams"), token);
    const sync::ApiResponse answer = co_await m_deps.api.send(std::move(out));
    co_return answer;
}

QCoro::Task<sync::ApiResponse> AccountBinding::putKeyParams(QString base, QString token, json::Object params,
                                                            bool replace) {
    // Creating a vault writes without "replace=1" and must be ready for a 409; the recovery kit
    // sets it because it means to overwrite the parameters the account holds.
    sync::ApiRequest out =
        bearerRequest("PUT", base, replace ? QStringLiteral("/keyparams?replace=1") : QStringLiteral("/keyparams"),
                      token)
            .withJson(params);
    const sync::ApiResponse answer = co_await m_deps.api.send(std::move(out));
    co_return answer;
}

QCoro::Task<crypto::SecretBytes> AccountBinding::unwrapOrFail(json::Object params, QString passphrase) {
    std::optional<crypto::SecretBytes> key =
        co_await crypto::TesraCrypto::unwrapMasterKey(std::move(params), std::move(passphrase));
    // An empty result means the passphrase did not open the wrapped key, which is an expected user
    // error and so gets a sentence for the screen.
    if (!key) throw AccountError(QStringLiteral("Wrong passphrase for this account."));
    crypto::SecretBytes unwrapped = std::move(*key);
    co_return unwrapped;
}

QCoro::Task<crypto::SecretBytes> AccountBinding::obtainMasterKey(QString base, QString token, QString passphrase,
                                                                 bool createIfMissing, QString unauthorized) {
    // The base and token are passed as copies because createVault needs both again after a 404.
    const sync::ApiResponse answer = co_await getKeyParams(base, token);
    // The sentence for a 401 comes from the caller, as a hosted session and a self-hosted token
    // call for different advice.
    if (answer.status == 401) throw AccountError(unauthorized);
    if (answer.status == 404) {
        // A missing vault is an error only when the caller forbids creating one; otherwise the
        // passphrase just entered becomes the one that wraps the new key.
        if (!createIfMissing) throw AccountError(QStringLiteral("No vault found for this account."));
        crypto::SecretBytes created = co_await createVault(base, token, passphrase);
        co_return created;
    }
    if (answer.status != 200) throw AccountError(QStringLiteral("Server error ") + status(answer.status) + u'.');
    json::Object params = keyParamsOf(answer);
    crypto::SecretBytes key = co_await unwrapOrFail(std::move(params), std::move(passphrase));
    co_return key;
}

QCoro::Task<crypto::SecretBytes> AccountBinding::createVault(QString base, QString token, QString passphrase) {
    // The passphrase is copied here and not moved, since it is needed again below if another
    // device's key has to be unwrapped.
    crypto::KeyParamsAndMasterKey made = co_await crypto::TesraCrypto::createKeyParams(passphrase);
    const sync::ApiResponse written = co_await putKeyParams(base, token, made.keyParams, false);
    // Another new device of the same account may have created the vault in the meantime (its write can
    // even have replaced ours): whatever the account holds now is the vault, so an account never ends up
    // with two master keys. A 409 is that race lost at the write.
    if (written.status != 200 && written.status != 409)
        throw AccountError(QStringLiteral("Could not create the vault key (") + status(written.status) +
                           QStringLiteral(")."));
    // The reread stays empty when the transport fails, and the write's status then decides alone:
    // after a 200 our key stands, after a 409 the connect fails.
    std::optional<sync::ApiResponse> reread;
    try {
        reread = co_await getKeyParams(base, token);
    } catch (const sync::ApiTransportError&) {
    }
    // Anything but a 200 with an object body counts as not knowing what the account holds.
    const std::optional<json::Object> held = reread && reread->status == 200 ? reread->object() : std::nullopt;
    const QString ours = made.keyParams.value(QStringLiteral("wrapped_mk")).stringOr();
    // The wrapped keys are compared as text to tell whose vault won. Suppose our write got a 409
    // and the reread shows another "wrapped_mk": the other device's key is unwrapped and ours is
    // dropped. If that device used a different passphrase, unwrapOrFail throws the
    // wrong-passphrase sentence.
    if (held && held->value(QStringLiteral("wrapped_mk")).stringOr() != ours) {
        crypto::SecretBytes theirs = co_await unwrapOrFail(*held, std::move(passphrase));
        co_return theirs;
    }
    // A 409 that gets this far means the reread showed no other key to adopt, and our own was
    // never accepted, so there is no key to bind with.
    if (written.status != 200)
        throw AccountError(QStringLiteral("Could not create the vault key (") + status(written.status) +
                           QStringLiteral(")."));
    // Set only when this device's own key became the vault. Adopting another device's key leaves
    // the flag alone, so that path does not ask the app shell to show a recovery kit.
    m_vaultCreated = true;
    co_return std::move(made.masterKey);
}

// ---- Hosted ----

QCoro::Task<void> AccountBinding::connectSupabase(QString email, QString password, QString passphrase) {
    SupabaseSession session = co_await m_deps.auth.signIn(std::move(email), std::move(password));
    co_await connectSupabaseSession(std::move(session), std::move(passphrase), true);
}

QCoro::Task<void> AccountBinding::connectSupabaseSession(SupabaseSession session, QString passphrase,
                                                         bool createIfMissing) {
    const QString base = hostedBase();
    requireUser(session);
    // The access token is copied out of the session, which must stay whole until it is moved into
    // the bind below.
    crypto::SecretBytes key =
        co_await obtainMasterKey(base, session.accessToken, std::move(passphrase), createIfMissing,
                                 QStringLiteral("Signed in, but the server rejected the session."));
    co_await bindSupabaseSession(base, std::move(session), std::move(key));
}

QCoro::Task<void> AccountBinding::connectSupabaseWithKit(QString email, QString password, QString kitText,
                                                         QString newPassphrase) {
    SupabaseSession session = co_await m_deps.auth.signIn(std::move(email), std::move(password));
    co_await connectSupabaseSessionWithKit(std::move(session), std::move(kitText), std::move(newPassphrase));
}

QCoro::Task<void> AccountBinding::connectSupabaseSessionWithKit(SupabaseSession session, QString kitText,
                                                                QString newPassphrase) {
    requireUser(session);
    co_await bindWithKit(hostedBase(), std::move(session), std::move(kitText), std::move(newPassphrase));
}

QCoro::Task<void> AccountBinding::bindWithKit(QString base, SupabaseSession session, QString kitText,
                                              QString newPassphrase) {
    // Parsing comes before the first request of this method, so an unreadable kit fails without
    // the account being touched.
    crypto::RecoveryKitContents kit = crypto::RecoveryKit::parse(kitText);
    // A kit is checked against the account before it replaces anything: wrapping a foreign key over the
    // vault would leave every new device unable to open it.
    const sync::ApiResponse current = co_await getKeyParams(base, session.accessToken);
    if (current.status == 401) throw AccountError(QStringLiteral("Signed in, but the server rejected the session."));
    if (current.status == 200) {
        const json::Object params = keyParamsOf(current);
        if (const json::Value* fingerprint = params.find(QStringLiteral("mk_fp"));
            fingerprint && !fingerprint->isNull()) {
            // A fingerprint that is not valid base64 is treated like one that does not match.
            const auto bytes = crypto::tryFromBase64(fingerprint->stringOr());
            if (!bytes || !crypto::TesraCrypto::fingerprintMatches(kit.masterKey, *bytes))
                throw AccountError(QStringLiteral("This recovery kit belongs to a different vault."));
        }
    } else if (current.status != 404) {
        // A 404 is let through: the account has no vault yet, and the write below gives it the
        // kit's key.
        throw AccountError(QStringLiteral("Server error ") + status(current.status) + u'.');
    }
    // Only the wrapping changes. The master key stays the kit's own, now opened by the new
    // passphrase, and it is moved away only in the final bind because the check and this step both
    // read it.
    json::Object rewrapped = co_await crypto::TesraCrypto::_wrapMk(kit.masterKey, std::move(newPassphrase));
    const sync::ApiResponse replaced = co_await putKeyParams(base, session.accessToken, std::move(rewrapped), true);
    if (replaced.status != 200)
        throw AccountError(QStringLiteral("Could not re-wrap the vault key (") + status(replaced.status) +
                           QStringLiteral(")."));
    co_await bindSupabaseSession(std::move(base), std::move(session), std::move(kit.masterKey));
}

// No key parameters are requested here, so the caller must have matched the key to this account
// beforehand.
QCoro::Task<void> AccountBinding::connectSupabaseSessionWithMk(SupabaseSession session, crypto::SecretBytes masterKey) {
    requireUser(session);
    co_await bindSupabaseSession(hostedBase(), std::move(session), std::move(masterKey));
}

QCoro::Task<void> AccountBinding::bindSupabaseSession(QString base, SupabaseSession session,
                                                      crypto::SecretBytes masterKey) {
    co_await m_deps.host.ensureBindingDeviceId();
    m_deps.host.purgeDemoItems();
    // The key uses the user id and not the e-mail, so an account whose address changes is still
    // recognised as the same one.
    const QString accountKey = QStringLiteral("supabase:") + session.userId;
    const QString scope = crypto::SecureKeyStore::scopeFor(base, accountKey);
    // The secrets go first: if the keychain fails, config.json, the members and the engine's
    // binding are not updated for this session.
    const std::optional<crypto::KeychainError> notStored =
        co_await storeSyncSecrets(scope, session.refreshToken, masterKey);
    if (notStored) throwNotStored(*notStored);
    // The file records the scope under which the secrets are found, but neither the tokens nor the
    // master key.
    m_files.write({.url = base,
                   .credentialScope = scope,
                   .authMode = QStringLiteral("supabase"),
                   .mode = QStringLiteral("cloud"),
                   .userId = session.userId,
                   .email = session.email});
    m_files.deleteLegacyKeyFile();
    m_selfHosted = false;
    m_email = session.email;
    m_userId = session.userId;
    // This must run before the engine is bound, so that another account's rows are already held
    // back when syncing starts. The engine is given the negated answer, which is true after a
    // switch.
    const bool sameAccount = prepareBind(accountKey);
    m_deps.engine.bind(sync::SyncBinding{.baseUrl = base,
                                         .accessToken = session.accessToken,
                                         .masterKey = std::move(masterKey),
                                         .credentialScope = scope,
                                         .refreshable = true,
                                         .refreshToken = session.refreshToken,
                                         .accessExpiresAt = session.expiresAt},
                       !sameAccount);
}

// ---- Self-hosted ----

QCoro::Task<void> AccountBinding::connectSelfHost(QString address, QString passphrase, QString enrollSecret) {
    co_await m_deps.host.ensureBindingDeviceId();
    address = withoutTrailingSlashes(address.trimmed());
    // The check stands before the derivation and the enrolment, so no token is sent to a refused
    // address.
    if (plainHttpRefused(address)) throw AccountError(QString::fromLatin1(kPlainHttpRefused));
    // The passphrase is copied, because connectSync still needs it to unwrap or create the vault
    // key once the token is derived.
    auto derivation = selfHostTokenInBackground(passphrase);
    QString token = co_await crypto::awaitBackground(std::move(derivation));
    co_await enrollSelfHost(address, token, std::move(enrollSecret));
    // connectSync can also be called directly, so it trims and checks the address itself; on the
    // address cleaned above, the second trim changes nothing.
    co_await connectSync(std::move(address), std::move(token), std::move(passphrase));
}

QCoro::Task<void> AccountBinding::enrollSelfHost(QString address, QString token, QString enrollSecret) {
    json::Object body;
    // The device id, app version and enrolment secret are left out of the body when there is none,
    // not sent as empty values.
    if (const auto device = m_deps.host.bindingDeviceId()) body.set(QStringLiteral("device_id"), *device);
    body.set(QStringLiteral("label"), m_deps.host.bindingDeviceLabel());
    body.set(QStringLiteral("platform"), QStringLiteral("macos"));
    if (const auto version = m_deps.host.bindingAppVersion()) body.set(QStringLiteral("app_version"), *version);
    if (!enrollSecret.isEmpty()) body.set(QStringLiteral("enroll_secret"), enrollSecret);
    sync::ApiRequest out = bearerRequest("POST", address, QStringLiteral("/enroll"), token).withJson(body);
    std::optional<sync::ApiResponse> answer;
    try {
        answer = co_await m_deps.api.send(std::move(out));
    } catch (const std::exception&) {
        // No answer: the address does not lead to a server (or does not even parse).
    }
    if (!answer)
        throw AccountError(QStringLiteral("Couldn't reach that server. Check the address and that it's running."));
    // A 403 has two causes that only the body tells apart, the enrolment secret or the passphrase
    // behind the token. Only a 200 lets the connect go on.
    switch (answer->status) {
    case 200:
        co_return;
    case 403:
        throw AccountError(isEnrollSecretError(answer->body)
                               ? QStringLiteral("Wrong enrollment secret for this server.")
                               : QStringLiteral("Wrong passphrase for this server."));
    case 401:
        throw AccountError(QStringLiteral("This server rejected the connection."));
    default:
        throw AccountError(QStringLiteral("Server error ") + status(answer->status) + u'.');
    }
}

QCoro::Task<void> AccountBinding::connectSync(QString address, QString token, QString passphrase) {
    co_await m_deps.host.ensureBindingDeviceId();
    address = withoutTrailingSlashes(address.trimmed());
    if (plainHttpRefused(address)) throw AccountError(QString::fromLatin1(kPlainHttpRefused));
    crypto::SecretBytes key = co_await obtainMasterKey(address, token, std::move(passphrase), true,
                                                       QStringLiteral("Unauthorized. Check the token."));
    // The scope is built from address and token together, so a different passphrase, which derives
    // a different token, is a different scope and a different account to prepareBind.
    const QString scope = crypto::SecureKeyStore::scopeFor(address, token);
    // The bearer token takes the slot that holds the refresh token for a hosted account.
    const std::optional<crypto::KeychainError> notStored = co_await storeSyncSecrets(scope, token, key);
    if (notStored) throwNotStored(*notStored);
    m_files.write({.url = address, .credentialScope = scope, .mode = QStringLiteral("selfhost")});
    m_files.deleteLegacyKeyFile();
    m_selfHosted = true;
    const bool sameAccount = prepareBind(QStringLiteral("legacy:") + scope);
    m_deps.engine.bind(
        sync::SyncBinding{
            .baseUrl = address, .accessToken = token, .masterKey = std::move(key), .credentialScope = scope},
        !sameAccount);
}

// ---- Secrets and bookkeeping ----

QCoro::Task<std::optional<crypto::KeychainError>> AccountBinding::storeSyncSecrets(QString scope, QString token,
                                                                                   crypto::SecretBytes key) {
    // A disconnect may still be deleting this scope's slots in the background. Without the wait,
    // that deletion could remove the values written below.
    co_await awaitSlotDeletion(scope);
    crypto::SecureKeyStore& keys = m_deps.keys;
    std::optional<crypto::KeychainError> failure;
    try {
        co_await keys.putRefreshToken(scope, std::move(token));
        co_await keys.putMasterKey(scope, key);
        // Reading the key back catches a keychain that accepts a write without keeping it, while
        // the key can still be refused.
        const std::optional<crypto::SecretBytes> back = co_await keys.getMasterKey(scope);
        if (!back || *back != key) failure.emplace("keychain did not keep the key it was given");
    } catch (const crypto::KeychainError& e) {
        // The whole error is kept for its cause, which credentialsNotStored turns into advice.
        failure = e;
    } catch (const std::exception& e) {
        failure.emplace(e.what());
    }
    if (!failure) co_return std::nullopt;
    // The cleanup waits until after the first try block because a coroutine cannot co_await inside
    // a catch handler. Both slots are cleared, so a token is not left behind without its key.
    try {
        co_await keys.deleteRefreshToken(scope);
        co_await keys.deleteMasterKey(scope);
    } catch (const std::exception&) {
        // A keychain that cannot even delete keeps whatever it kept; nothing else was written.
    }
    co_return failure;
}

bool AccountBinding::prepareBind(const QString& accountKey) {
    BindingHost& host = m_deps.host;
    const std::optional<QString> previous = host.syncedAccount();
    // With no earlier account there is no switch. Going from "supabase:a" to "supabase:b" holds
    // rows for "supabase:a" and releases those held for "supabase:b"; binding "supabase:b" again
    // holds nothing and releases any still held for it.
    const bool switched = previous && *previous != accountKey;
    bool dismissed = host.mergeOfferDismissed();
    const std::optional<QString> holdFor = switched ? previous : std::nullopt;
    const std::optional<QString> releaseFor =
        accountKey == QLatin1String(kPreviousAccount) ? std::nullopt : std::optional(accountKey);
    int released = 0;
    // Without an open store no rows move and the count stays 0, but the account is still saved
    // below.
    if (store::TesraDb* db = host.bindingStore()) released = db->bindAccountRows(holdFor, releaseFor);
    if (switched) {
        // A dismissal applied to the previous account's offer; after a switch the newly held items
        // may be offered again.
        dismissed = false;
        host.forgetCaptureMemory();
    }
    host.saveAccountState(accountKey, dismissed);
    // The recount follows the row changes, so it sees the items just held or released.
    host.recountHeld();
    if (switched || released > 0) host.bindingChanged(true);
    return !switched;
}

} // namespace tesra::account
