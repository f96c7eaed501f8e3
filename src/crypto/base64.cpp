#include "crypto/base64.h"

#include "crypto/crypto_error.h"
#include "crypto/secret_bytes.h"
#include "crypto/secure_random.h"

#include <sodium.h>

#include <string>

namespace tesra::crypto {

namespace {

// Encodes straight from the caller's buffer, so a key never gets an unwiped plain copy on the way.
QString encode(QByteArrayView bytes, int variant) {
    ensureSodium();
    QByteArray text(qsizetype(sodium_base64_encoded_len(size_t(bytes.size()), variant)), Qt::Uninitialized);
    sodium_bin2base64(text.data(), size_t(text.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
                      size_t(bytes.size()), variant);
    const QString result = QString::fromLatin1(text.constData()); // stops at the terminating NUL
    sodium_memzero(text.data(), size_t(text.size()));
    return result;
}

} // namespace

QString toBase64(QByteArrayView bytes) { return encode(bytes, sodium_base64_VARIANT_ORIGINAL); }

std::optional<QByteArray> tryFromBase64(QStringView text) {
    ensureSodium();
    QByteArray ascii;
    ascii.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() > 0x7f) return std::nullopt;
        ascii.append(char(c.unicode()));
    }
    QByteArray out(ascii.size() / 4 * 3 + 3, Qt::Uninitialized);
    size_t written = 0;
    const char* end = nullptr;
    const bool decoded =
        sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), size_t(out.size()), ascii.constData(),
                          size_t(ascii.size()), nullptr, &written, &end, sodium_base64_VARIANT_ORIGINAL) == 0;
    // libsodium stops quietly at the first character it cannot use; strict reading wants all of them used.
    const bool complete = decoded && end == ascii.constData() + ascii.size();
    wipeBytes(ascii);
    if (!complete) {
        wipeBytes(out);
        return std::nullopt;
    }
    out.truncate(qsizetype(written));
    return out;
}

QByteArray fromBase64(QStringView text, const char* what) {
    if (auto bytes = tryFromBase64(text)) return *bytes;
    throw CryptoFormatError(std::string(what) + " is not valid base64");
}

QString toBase64UrlUnpadded(QByteArrayView bytes) { return encode(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING); }

} // namespace tesra::crypto
