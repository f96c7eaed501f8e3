#pragma once

#include <QString>

namespace tesra::platform {

// An exclusive lock on the data folder, held for as long as the object lives: one program per data folder whatever
// runtime folder it was started with and whatever name it reaches the folder by (a link to it names the same folder,
// which is what is locked). The lock is the kernel's (flock) on the folder itself: it goes with the process however
// that ends, leaves nothing behind to clean up, and writes nothing into the folder, so a start that cannot open its
// data leaves the folder as it found it. Programs the application starts do not inherit it.
class DataFolderLock {
public:
    enum class State {
        held,   // this object holds the lock
        busy,   // another process holds it
        failed, // the folder cannot be locked: it does not exist, or its file system has no such locks
    };

    // Tries once, without waiting. `folder` must exist.
    [[nodiscard]] static DataFolderLock tryLock(const QString& folder);

    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    ~DataFolderLock();

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] bool held() const { return m_state == State::held; }
    // Why it failed, in the system's words; empty otherwise.
    [[nodiscard]] const QString& failure() const { return m_failure; }

private:
    DataFolderLock(int fd, State state, QString failure = {});
    void release();

    int m_fd = -1;
    State m_state = State::failed;
    QString m_failure;
};

} // namespace tesra::platform
