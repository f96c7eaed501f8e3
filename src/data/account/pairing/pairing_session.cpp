/*
 * Runs the key exchange that both pairing roles share, and the cancellation that can interrupt it.
 * The handshake works on one PairingState: it puts its sealed public key on the relay, waits for
 * the peer's, leaves the agreed key in ckey and returns only the comparison code. A cancel() can
 * arrive while a step is suspended, so the flag is checked again after each await, before the keys
 * are used.
 */
#include "data/account/pairing/pairing_session.h"

#include "data/account/pairing/pairing_crypto.h"
#include "data/account/pairing/pairing_errors.h"
#include "data/sync/api/transport_error.h"

namespace tesra::account {

void PairingState::cancel() {
    cancelled = true;
    // A zeroed ckey still holds a value, so only the flag tells whether the pairing can go on.
    if (ckey) ckey = crypto::SecretBytes(ckey->size());
    channelKey = crypto::SecretBytes(channelKey.size());
    if (relay) relay->abortAll();
}

void PairingState::throwIfCancelled() const {
    if (cancelled) throw PairingCancelled();
}

QCoro::Task<QString> pairingHandshake(std::shared_ptr<PairingState> state, bool trustedSide) {
    const QString ownSlot = trustedSide ? QStringLiteral("tp") : QStringLiteral("np");
    const QString peerSlot = trustedSide ? QStringLiteral("np") : QStringLiteral("tp");
    state->throwIfCancelled();
    const crypto::X25519KeyPair own = PairingCrypto::newEphemeral();
    const QByteArray ownPublic = PairingCrypto::publicBytes(own);
    // Arguments of an awaited call are named first: GCC 12 mishandles temporaries that live across the await.
    const QByteArray offer = PairingCrypto::sealPub(state->channelKey, state->pairingId, ownPublic);
    try {
        co_await state->relay->put(state->pairingId, ownSlot, offer);
    } catch (const sync::ApiTransportError&) {
        // With the flag set, the transport error is reported as PairingCancelled; otherwise it is
        // passed on unchanged.
        state->throwIfCancelled();
        throw;
    }
    state->throwIfCancelled();
    std::function<bool()> cancelled = [state] { return state->cancelled; };
    const QByteArray sealed = co_await waitForSlot(state->relay, state->pairingId, peerSlot, cancelled);
    state->throwIfCancelled();
    const std::optional<QByteArray> peer = PairingCrypto::openPub(state->channelKey, state->pairingId, sealed);
    if (!peer) throw PairingFormatError(QStringLiteral("bad pubkey on channel"));
    const crypto::SecretBytes shared = PairingCrypto::sharedSecret(own.privateKey, *peer);
    // The new device's key is *peer on the trusted side and ownPublic on the other.
    PairingCrypto::Channel channel =
        trustedSide ? PairingCrypto::deriveChannel(state->channelKey, *peer, state->pairingId, shared, ownPublic)
                    : PairingCrypto::deriveChannel(state->channelKey, ownPublic, state->pairingId, shared, *peer);
    state->ckey = std::move(channel.ckey);
    QString sas = channel.sas;
    co_return sas;
}

} // namespace tesra::account
