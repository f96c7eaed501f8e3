#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

namespace tesra::crypto {

// Standard base64 with "=" padding, as every byte string inside our JSON is written.
[[nodiscard]] QString toBase64(QByteArrayView bytes);
// Strict reading of standard base64: padding required, no white space, no stray bits after the last
// symbol. Anything else throws CryptoFormatError naming `what` (a field name, never the value).
[[nodiscard]] QByteArray fromBase64(QStringView text, const char* what);
[[nodiscard]] std::optional<QByteArray> tryFromBase64(QStringView text);
// base64url with every "=" removed: the share-key fragment and the self-hosted token.
[[nodiscard]] QString toBase64UrlUnpadded(QByteArrayView bytes);

} // namespace tesra::crypto
