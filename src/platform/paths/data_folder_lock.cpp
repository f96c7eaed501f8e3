/*
 * Ties a kernel lock on a folder to an object's life through an open descriptor. tryLock opens the
 * folder, locks it and gives the descriptor to the object, whose release() closes it. m_fd is -1
 * whenever there is nothing to close, as in a busy, failed or moved-from object.
 */
#include "platform/paths/data_folder_lock.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace tesra::platform {

namespace {

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

} // namespace

DataFolderLock::DataFolderLock(int fd, State state, QString failure)
    : m_fd(fd), m_state(state), m_failure(std::move(failure)) {}

DataFolderLock DataFolderLock::tryLock(const QString& folder) {
    // Close-on-exec: a child program that kept the descriptor would keep the folder locked after we ended.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return DataFolderLock(-1, State::failed, systemError(errno));
    int result = 0;
    // A signal may interrupt the call, which is then repeated; a lock held elsewhere ends the loop
    // at once with EWOULDBLOCK.
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) return DataFolderLock(fd, State::held);
    // Saved first, since close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (error == EWOULDBLOCK) return DataFolderLock(-1, State::busy);
    return DataFolderLock(-1, State::failed, systemError(error));
}

// The source is left without a descriptor, so its destructor can't close the one handed over.
DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_state(std::exchange(other.m_state, State::failed)),
      m_failure(std::move(other.m_failure)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        // Gives up this object's own lock first; overwriting m_fd would leave the old folder
        // locked with nothing to close it.
        release();
        m_fd = std::exchange(other.m_fd, -1);
        m_state = std::exchange(other.m_state, State::failed);
        m_failure = std::move(other.m_failure);
    }
    return *this;
}

DataFolderLock::~DataFolderLock() { release(); }

void DataFolderLock::release() {
    // Closing the last descriptor of the open folder releases the lock.
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

} // namespace tesra::platform
