/*
 * Holds key bytes in a vector and zeroes them before the storage is released or replaced. The
 * destructor and both assignments go through wipe(), while a move hands over the buffer and leaves
 * the source empty.
 */
#include "crypto/secret_bytes.h"

#include <QDebug>

#include <sodium.h>

#include <algorithm>
#include <ostream>

namespace tesra::crypto {

// A negative size gives an empty buffer instead of a huge unsigned one.
SecretBytes::SecretBytes(qsizetype size) : m_bytes(size_t(std::max<qsizetype>(size, 0)), 0) {}

SecretBytes::SecretBytes(QByteArrayView bytes) : m_bytes(bytes.begin(), bytes.end()) {}

SecretBytes::SecretBytes(const SecretBytes& other) : m_bytes(other.m_bytes) {}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : m_bytes(std::move(other.m_bytes)) { other.m_bytes.clear(); }

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
    // Without this check, self-assignment would wipe the bytes it is about to copy.
    if (this != &other) {
        wipe();
        m_bytes = other.m_bytes;
    }
    return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        wipe();
        m_bytes = std::move(other.m_bytes);
        other.m_bytes.clear();
    }
    return *this;
}

SecretBytes::~SecretBytes() { wipe(); }

void SecretBytes::wipe() {
    // sodium_memzero is not optimised away as a plain memset may be, and it must run before
    // clear() resets the size.
    if (!m_bytes.empty()) sodium_memzero(m_bytes.data(), m_bytes.size());
    m_bytes.clear();
}

bool operator==(const SecretBytes& a, const SecretBytes& b) {
    if (a.size() != b.size()) return false;
    return a.isEmpty() || sodium_memcmp(a.data(), b.data(), size_t(a.size())) == 0;
}

// The array should be the sole owner of its data: data() detaches a shared QByteArray, and then
// just the new copy is zeroed.
void wipeBytes(QByteArray& bytes) {
    if (!bytes.isEmpty()) sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

QDebug operator<<(QDebug debug, const SecretBytes& secret) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "SecretBytes(" << secret.size() << " bytes)";
    return debug;
}

void PrintTo(const SecretBytes& secret, std::ostream* os) { *os << "SecretBytes(" << secret.size() << " bytes)"; }

} // namespace tesra::crypto
