#pragma once

#include <QBuffer>
#include <QFile>

#include <utility>

namespace tesra::test {

// A device whose writes fail once more than `limit` bytes have been written, as on a full disk, to check
// that a writer reports the failure and leaves the old file in place.
template <typename Device>
class FailingAfter final : public Device {
public:
    template <typename... Args>
    explicit FailingAfter(qint64 limit, Args&&... args) : Device(std::forward<Args>(args)...), m_limit(limit) {}

protected:
    qint64 writeData(const char* data, qint64 len) override {
        if (m_written + len > m_limit) {
            this->setErrorString(QStringLiteral("device full"));
            return -1;
        }
        m_written += len;
        return Device::writeData(data, len);
    }

private:
    qint64 m_limit;
    qint64 m_written = 0;
};

// In memory.
using FailingDevice = FailingAfter<QBuffer>;
// A real file at a path, for writers that rename what they wrote.
using FailingFile = FailingAfter<QFile>;

} // namespace tesra::test
