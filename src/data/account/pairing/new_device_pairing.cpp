/*
 * Runs the receiving side of a pairing: the typed code gives the pairing id and channel key, the
 * handshake agrees a further key, and that key opens the master key claimed from the relay. The
 * steps share one PairingState and must run in this order, since receiveMk refuses to start
 * without the agreed key.
 */
#include "data/account/pairing/new_device_pairing.h"

#include "crypto/base64.h"
#include "data/account/pairing/pairing_code.h"
#include "data/account/pairing/pairing_crypto.h"
#include "data/account/pairing/pairing_errors.h"
#include "util/json/json_value.h"

#include <stdexcept>

namespace tesra::account {

// A receiveMk still waiting holds its own reference to the state, so it can see the cancelled flag
// after this object is gone.
NewDevicePairing::~NewDevicePairing() { cancel(); }

QCoro::Task<std::unique_ptr<NewDevicePairing>> NewDevicePairing::fromCode(std::shared_ptr<HttpRelay> relay,
                                                                          QString typedCode, QString accountId) {
    const PairingCode code = PairingCode::parse(typedCode);
    // The account is compared before any request is made. Two symbols can coincide for different
    // accounts, so passing this does not prove that the account is the same.
    if (code.hint() != PairingCrypto::accountHint(accountId).left(2)) throw PairingAccountMismatch();
    PairingCrypto::CodeDerivation derived = code.derive();
    auto state = std::make_shared<PairingState>();
    state->relay = std::move(relay);
    state->pairingId = derived.pairingId;
    state->channelKey = std::move(derived.channelKey);
    std::unique_ptr<NewDevicePairing> pairing(new NewDevicePairing(std::move(state)));
    co_return pairing;
}

QCoro::Task<QString> NewDevicePairing::handshake() { return pairingHandshake(m_state, false); }

QCoro::Task<crypto::SecretBytes> NewDevicePairing::receiveMk() {
    // The local copy keeps the state alive if the pairing is destroyed during the wait; reading
    // m_state after the await would then touch a dead object.
    const std::shared_ptr<PairingState> state = m_state;
    state->throwIfCancelled();
    if (!state->ckey) throw std::logic_error("receiveMk before the handshake");
    // Arguments of an awaited call are named first: GCC 12 mishandles temporaries that live across the await.
    const QString slot = QStringLiteral("mk");
    std::function<bool()> cancelled = [state] { return state->cancelled; };
    const QByteArray sealed = co_await waitForSlot(state->relay, state->pairingId, slot, cancelled, true);
    // The cancel may arrive together with the bytes, so it is checked once more before the key is
    // opened.
    state->throwIfCancelled();
    std::optional<QByteArray> message = PairingCrypto::openMk(*state->ckey, state->pairingId, sealed);
    if (!message) throw PairingFormatError(QStringLiteral("master key did not authenticate"));
    const json::Value parsed = json::parse(*message);
    crypto::wipeBytes(*message);
    QByteArray raw = crypto::fromBase64(parsed.toObject().value(QStringLiteral("mk")).toString(), "mk");
    crypto::SecretBytes key(raw);
    crypto::wipeBytes(raw);
    // Authentication proves who sealed the message, not that its content has the right length, so
    // the size is checked separately.
    if (key.size() != PairingCrypto::kKeyBytes) throw json::TypeError("the paired master key is not 32 bytes");
    co_return key;
}

} // namespace tesra::account
