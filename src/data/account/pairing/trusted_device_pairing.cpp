/*
 * Drives the trusted side of a pairing. A factory fills a PairingState and builds the text to
 * show, handshake() leaves the agreed key in that state, and approveAndDeliver() seals the master
 * key under it for the relay. The state is shared with running steps, while the master key stays a
 * member of the pairing object.
 */
#include "data/account/pairing/trusted_device_pairing.h"

#include "data/account/pairing/pairing_code.h"
#include "data/account/pairing/pairing_crypto.h"
#include "data/sync/api/transport_error.h"

#include <stdexcept>

namespace tesra::account {

TrustedDevicePairing::TrustedDevicePairing(std::shared_ptr<PairingState> state, crypto::SecretBytes masterKey,
                                           QString qrText, std::optional<QString> code)
    : m_state(std::move(state)), m_masterKey(std::move(masterKey)), m_qrText(std::move(qrText)),
      m_code(std::move(code)) {}

// Running steps hold their own reference to the state, so it outlives this object and they find
// the flag set.
TrustedDevicePairing::~TrustedDevicePairing() { cancel(); }

QCoro::Task<std::unique_ptr<TrustedDevicePairing>> TrustedDevicePairing::display(std::shared_ptr<HttpRelay> relay,
                                                                                 crypto::SecretBytes masterKey) {
    auto state = std::make_shared<PairingState>();
    state->relay = std::move(relay);
    state->pairingId = co_await state->relay->allocate();
    state->channelKey = PairingCrypto::randomChannelKey();
    // Built before the state is moved into the pairing below.
    QString qr = PairingCrypto::buildQr(state->pairingId, state->channelKey);
    std::unique_ptr<TrustedDevicePairing> pairing(
        new TrustedDevicePairing(std::move(state), std::move(masterKey), std::move(qr), std::nullopt));
    co_return pairing;
}

// There is no co_await in here: the id comes from the code instead of from allocate(), so the task
// finishes without suspending.
QCoro::Task<std::unique_ptr<TrustedDevicePairing>>
TrustedDevicePairing::displayWithCode(std::shared_ptr<HttpRelay> relay, crypto::SecretBytes masterKey,
                                      QString accountId) {
    const PairingCode code = PairingCode::mint(accountId);
    PairingCrypto::CodeDerivation derived = code.derive();
    auto state = std::make_shared<PairingState>();
    state->relay = std::move(relay);
    state->pairingId = derived.pairingId;
    state->channelKey = std::move(derived.channelKey);
    QString qr =
        PairingCrypto::buildQrV2(state->pairingId, state->channelKey, PairingCrypto::accountHint(accountId).left(8));
    std::unique_ptr<TrustedDevicePairing> pairing(
        new TrustedDevicePairing(std::move(state), std::move(masterKey), std::move(qr), code.display()));
    co_return pairing;
}

QString TrustedDevicePairing::code() const {
    if (!m_code) throw std::logic_error("this session has no typed code");
    return *m_code;
}

QCoro::Task<QString> TrustedDevicePairing::handshake() { return pairingHandshake(m_state, true); }

QCoro::Task<void> TrustedDevicePairing::approveAndDeliver() {
    // The local copy keeps the state alive if the pairing is dropped during the put; m_masterKey
    // is read only before that await.
    const std::shared_ptr<PairingState> state = m_state;
    state->throwIfCancelled();
    // The cancel check has to come first: cancel() leaves a zeroed ckey in place, which would pass
    // this test.
    if (!state->ckey) throw std::logic_error("approveAndDeliver before the handshake");
    const QByteArray sealed = PairingCrypto::sealMk(*state->ckey, state->pairingId, m_masterKey);
    const QString slot = QStringLiteral("mk");
    try {
        co_await state->relay->put(state->pairingId, slot, sealed);
    } catch (const sync::ApiTransportError&) {
        state->throwIfCancelled();
        throw;
    }
}

// The master key lies outside the shared state, so it is overwritten separately. The destructor
// calls this again after an explicit cancel.
void TrustedDevicePairing::cancel() {
    m_state->cancel();
    m_masterKey = crypto::SecretBytes(m_masterKey.size());
}

} // namespace tesra::account
