#pragma once

#include <QBuffer>

namespace tesra::test {

// A buffer whose writes fail once more than `limit` bytes have been written, to check that a writer
// reports the failure and leaves the old file in place.
class FailingDevice final : public QBuffer {
public:
    explicit FailingDevice(qint64 limit) : m_limit(limit) {}

protected:
    qint64 writeData(const char* data, qint64 len) override {
        if (m_written + len > m_limit) {
            setErrorString(QStringLiteral("device full"));
            return -1;
        }
        m_written += len;
        return QBuffer::writeData(data, len);
    }

private:
    qint64 m_limit;
    qint64 m_written = 0;
};

} // namespace tesra::test
