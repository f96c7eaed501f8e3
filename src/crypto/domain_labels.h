#pragma once

#include <QByteArray>
#include <QString>

namespace tesra::crypto::labels {

// Every sealing and every key hash is bound to one of these texts. They are part of the stored formats
// (envelopes on the server, keyparams, self-hosted tokens) and are identical on every device and in every
// build: changing one makes everything sealed under it unreadable. Labels ending in ":" take a suffix.
inline constexpr char kItem[] = "tesra.item.v1:";   // + item uid
inline constexpr char kAiRecord[] = "tesra.ai.v1:"; // + item uid
inline constexpr char kBlob[] = "tesra.blob.v1:";   // + blob key
inline constexpr char kMasterKeyWrap[] = "tesra.mkwrap.v1";
inline constexpr char kFingerprint[] = "tesra.mkfp.v1";
inline constexpr char kShare[] = "tesra.share.v1:"; // + share id
inline constexpr char kSelfHostSalt[] = "tesra.selfhost.salt.v1";
inline constexpr char kSelfHostToken[] = "tesra.selfhost.token.v1";

// Sealed backup files: every part is bound to the backup label followed by the part's name, so a part moved
// to another place in the file, or a blob record moved under another name, no longer opens.
inline constexpr char kBackup[] = "tesra.backup.v1:"; // + backup part name
inline constexpr char kBackupManifestPart[] = "manifest";
inline constexpr char kBackupBlobPartPrefix[] = "blob:"; // + blob key
inline constexpr char kBackupKeyWrapPart[] = "bkwrap";
// Hashed with the backup key so the preferences can tell whether the keychain's key is the wrap's.
inline constexpr char kBackupKeyFingerprint[] = "tesra.backup.fp.v1";

// Device pairing: both devices of a pairing must use the same texts, so these never change either.
inline constexpr char kPairKeyExchange[] = "tesra.pair.kex.v1:";  // + pairing id: sealed public keys
inline constexpr char kPairMasterKey[] = "tesra.pair.mk:";        // + pairing id: the sealed master key
inline constexpr char kPairChannel[] = "tesra.pair.chan.v1";      // HKDF info of the agreed channel key
inline constexpr char kPairSas[] = "tesra.pair.sas.v1";           // first bytes hashed for the comparison code
inline constexpr char kCodeChecksum[] = "tesra.code.sum.v1:";     // + code core
inline constexpr char kCodeAccountHint[] = "tesra.code.hint.v1:"; // + account id
inline constexpr char kCodeSalt[] = "tesra.code.salt.v1";         // HKDF salt of a typed code
inline constexpr char kCodePairingIdInfo[] = "id";
inline constexpr char kCodeChannelKeyInfo[] = "key";

// The UTF-8 bytes of a label followed directly by its suffix.
inline QByteArray withSuffix(const char* label, const QString& suffix) { return QByteArray(label) + suffix.toUtf8(); }

} // namespace tesra::crypto::labels
