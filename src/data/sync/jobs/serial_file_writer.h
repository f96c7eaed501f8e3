#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QThreadPool>

namespace tesra::sync {

// Replaces small files atomically on a thread of its own, one after the other in the order asked for, so a
// later state of a file is never overwritten by an earlier one still on its way. On the event loop's thread, the
// flush to disk that an atomic replace ends with held it for 60-160 ms after a burst of store writes (the file
// system writes those out with it).
class SerialFileWriter {
public:
    SerialFileWriter();
    // Waits for the writes under way and those waiting.
    ~SerialFileWriter();
    SerialFileWriter(const SerialFileWriter&) = delete;
    SerialFileWriter& operator=(const SerialFileWriter&) = delete;

    // Whether `bytes` replaced the file at `path` (see files::writeFileAtomically). The write goes ahead even
    // when the caller stops waiting.
    [[nodiscard]] QCoro::Task<bool> write(QString path, QByteArray bytes);

private:
    QThreadPool m_thread;
};

} // namespace tesra::sync
