#pragma once

#include <QBuffer>
#include <QFile>

#include <algorithm>
#include <cerrno>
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

// A real file on a disk with room for `room` more bytes, as the system writes to it: a write takes what still fits
// and answers short, one with no room at all fails, and either way errno says why (ENOSPC, or EDQUOT for a user's
// share of the disk) while the file sets no error of its own, as a QFile leaves it after a short write.
class FillingFile final : public QFile {
public:
    FillingFile(qint64 room, int error, const QString& path) : QFile(path), m_room(room), m_error(error) {}

protected:
    qint64 writeData(const char* data, qint64 len) override {
        const qint64 fits = std::min(len, m_room);
        const qint64 wrote = fits > 0 ? QFile::writeData(data, fits) : 0;
        if (wrote > 0) m_room -= wrote;
        if (wrote == len) return wrote;
        errno = m_error;
        return wrote > 0 ? wrote : -1;
    }

private:
    qint64 m_room;
    int m_error;
};

} // namespace tesra::test
