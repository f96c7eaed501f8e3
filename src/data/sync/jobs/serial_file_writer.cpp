#include "data/sync/jobs/serial_file_writer.h"

#include "crypto/background.h"
#include "util/files/atomic_write.h"

namespace tesra::sync {

namespace {

// Built in an ordinary function: GCC 12 miscompiles lambdas that capture a coroutine's parameters.
QFuture<crypto::BackgroundOutcome<bool>> startWrite(QThreadPool& thread, QString path, QByteArray bytes) {
    return crypto::startInBackground(
        thread, [path = std::move(path), bytes = std::move(bytes)] { return files::writeFileAtomically(path, bytes); });
}

} // namespace

SerialFileWriter::SerialFileWriter() {
    // One thread, taking the writes first come first served.
    m_thread.setMaxThreadCount(1);
}

SerialFileWriter::~SerialFileWriter() { m_thread.waitForDone(); }

QCoro::Task<bool> SerialFileWriter::write(QString path, QByteArray bytes) {
    auto written = startWrite(m_thread, std::move(path), std::move(bytes));
    co_return co_await crypto::awaitBackground(std::move(written));
}

} // namespace tesra::sync
