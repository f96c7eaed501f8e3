#pragma once

#include <stdexcept>

namespace tesra::crypto {

// Input that cannot be what it claims to be (a missing field, bad base64, a sealed part shorter than its
// tag, a nonce or key of the wrong length). Authentication failures are never errors: the open operations
// answer std::nullopt for them. Messages name the defect, never the secret bytes.
class CryptoFormatError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

} // namespace tesra::crypto
