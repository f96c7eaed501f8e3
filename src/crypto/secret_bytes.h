#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <iosfwd>
#include <vector>

class QDebug;

namespace tesra::crypto {

// Key material that wipes itself when it goes away. Copies are independent buffers (each wipes its own),
// so handing a key to a background job never leaves an unwiped twin behind. Nothing prints the bytes:
// debug output and test failure messages show only the length.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(qsizetype size); // zero-filled
    explicit SecretBytes(QByteArrayView bytes);
    SecretBytes(const SecretBytes& other);
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(const SecretBytes& other);
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes();

    [[nodiscard]] qsizetype size() const { return qsizetype(m_bytes.size()); }
    [[nodiscard]] bool isEmpty() const { return m_bytes.empty(); }
    [[nodiscard]] unsigned char* data() { return m_bytes.data(); }
    [[nodiscard]] const unsigned char* data() const { return m_bytes.data(); }
    [[nodiscard]] QByteArrayView view() const { return {m_bytes.data(), size()}; }
    // A plain copy for APIs that need a QByteArray; the caller should wipeBytes() it when done.
    [[nodiscard]] QByteArray exposeCopy() const { return view().toByteArray(); }

    // Constant time for equal lengths, so comparing keys leaks nothing through timing.
    friend bool operator==(const SecretBytes& a, const SecretBytes& b);

private:
    void wipe();

    std::vector<unsigned char> m_bytes;
};

// Overwrites a buffer that held secret material (a decoded key, a passphrase's UTF-8 bytes).
void wipeBytes(QByteArray& bytes);

QDebug operator<<(QDebug debug, const SecretBytes& secret);
void PrintTo(const SecretBytes& secret, std::ostream* os);

} // namespace tesra::crypto
